/*
 * Plays out on the field what the rules decide for one fighter. Bind ties the rule-side character
 * to this component, SetFormation puts it in its slot, and the two action routines then walk,
 * animate, hit and return, ending with NotifyEndAction to the manager. Movement goes through
 * TargetingRigidbody, while MoveRoutine watches for arrival or for contact with the target. Hits
 * travel on Damage carriers, and the routines wait until these are gone before the fighter walks
 * home. Update feeds the animator from the rule state and the mover's speed.
 */
#include "battle/character_entity.h"

#include <algorithm>

#include "battle/damage.h"
#include "battle/game_effect.h"
#include "battle/game_play_formation.h"
#include "battle/game_play_manager.h"
#include "battle/rules/battle.h"
#include "battle/targeting_rigidbody.h"
#include "data/animation_data.h"
#include "data/skill.h"
#include "platform/anim/animator.h"
#include "platform/physics/rigidbody.h"
#include "platform/scene/json_reader.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"

namespace qelvar::battle {

using platform::scene::NextFrame;
using platform::scene::Routine;
using platform::scene::RoutineHandle;
using platform::scene::SceneObject;
using platform::scene::Vec3;
using platform::scene::WaitSeconds;
using platform::scene::WaitUntil;

namespace {
// The handle is resolved on each call, so a holder that is unset or no longer there falls back to
// the model itself.
SceneObject& Or(const platform::scene::ObjectHandle& h, SceneObject& fallback) {
  SceneObject* o = h.Get();
  return o ? *o : fallback;
}
}  // namespace

void CharacterEntity::Awake() {
  if (!Object().GetComponent<TargetingRigidbody>()) Object().AddComponent<TargetingRigidbody>();
  // Contact with the target ends a walk through OnTriggerStay, so the collider has to act as a
  // trigger.
  if (auto* collider = Object().GetComponent<platform::physics::Collider>()) collider->isTrigger = true;
}

// Links both ways: the action routines get from a rule character back to its picture by casting
// `view` to CharacterEntity. Call it before starting an action routine, since those use logic_ and
// manager_ without a null check. The pointers are not owned and must stay valid while this
// component uses them.
void CharacterEntity::Bind(BaseCharacterEntity& logic, GamePlayManager& manager,
                           GamePlayFormation& formation) {
  logic_ = &logic;
  manager_ = &manager;
  formation_ = &formation;
  logic.view = this;
}

SceneObject& CharacterEntity::UiContainer() const {
  return Or(uiContainer, Object());
}
SceneObject& CharacterEntity::BodyEffectContainer() const {
  return Or(bodyEffectContainer, Object());
}
SceneObject& CharacterEntity::FloorEffectContainer() const {
  return Or(floorEffectContainer, Object());
}
SceneObject& CharacterEntity::DamageContainer() const {
  return Or(damageContainer, Object());
}

void CharacterEntity::SetFormation(SceneObject& slot) {
  container = slot.Handle();
  Object().SetParent(&slot);
  // The local reset comes first, so a scale or turn from an earlier parent does not carry over
  // into the new slot.
  Object().Local().position = {};
  Object().Local().rotationY = 0;
  Object().Local().scale = {1, 1, 1};
  Object().SetActive(true);
  float yaw = 0;
  if (formation_ && formation_->TryGetHeadingToFoeRotation(yaw)) {
    Object().SetWorldRotationY(yaw);
    const float back = manager_ ? manager_->spawnOffset : 0;
    // Forward is read after the turn, so the step back leads away from the foes: with spawnOffset
    // 2 the fighter stands 2 units behind its slot. Without a heading it stays on the slot.
    Object().SetWorldPosition(slot.WorldPosition() - Object().Forward() * back);
  }
  // The physics body is moved along, so that it agrees with the transform.
  if (auto* body = Object().GetComponent<platform::physics::Rigidbody>())
    body->MovePosition(Object().WorldPosition());
}

RoutineHandle CharacterEntity::MoveTo(Vec3 position, float speed) {
  // The earlier walk is stopped first, so two MoveRoutines do not drive the same mover. The
  // contact flag is cleared before the new walk, or an old contact would end it at once.
  move_.Stop();
  if (auto* mover = Object().GetComponent<TargetingRigidbody>()) mover->StopMove();
  isReachedTargetCharacter = false;
  targetPosition = position;
  IsMovingToTarget = true;
  if (auto* mover = Object().GetComponent<TargetingRigidbody>()) mover->StartMove(position, speed);
  move_ = StartRoutine(MoveRoutine());
  return move_;
}

RoutineHandle CharacterEntity::MoveTo(CharacterEntity& character, float speed) {
  // Set before the walk starts, since OnTriggerStay compares contacts with it. The destination is
  // the target's position at this moment; contact with its collider can end the walk sooner.
  targetCharacter = character.HandleAs<CharacterEntity>();
  return MoveTo(character.Object().WorldPosition(), speed);
}

Routine CharacterEntity::MoveRoutine() {
  auto* mover = Object().GetComponent<TargetingRigidbody>();
  while (mover && mover->IsMoving && !isReachedTargetCharacter) co_await NextFrame();
  IsMovingToTarget = false;
  if (mover) mover->StopMove();
  // With a target still there the fighter stays where it met it. Otherwise it faces the foes and
  // snaps to the exact destination, removing what the mover left short or overshot.
  if (!targetCharacter.IsAlive()) {
    TurnToEnemyFormation();
    Object().SetWorldPosition(targetPosition);
    if (auto* body = Object().GetComponent<platform::physics::Rigidbody>())
      body->MovePosition(targetPosition);
  }
  // Forgotten at the end, so that the walk home counts as a plain move to a point.
  targetCharacter.Reset();
}

void CharacterEntity::TurnToEnemyFormation() {
  float yaw = 0;
  if (formation_ && formation_->TryGetHeadingToFoeRotation(yaw)) {
    Object().SetWorldRotationY(yaw);
    if (auto* body = Object().GetComponent<platform::physics::Rigidbody>()) body->SetRotationY(yaw);
  }
}

// Like its two siblings it skips a missing animator or parameter, so a model need not have the
// full set.
void CharacterEntity::SetBool(const char* key, bool value) {
  if (auto* a = Object().GetComponent<platform::anim::Animator>(); a && a->HasParameter(key))
    a->SetBool(key, value);
}
void CharacterEntity::SetInteger(const char* key, int value) {
  if (auto* a = Object().GetComponent<platform::anim::Animator>(); a && a->HasParameter(key))
    a->SetInteger(key, value);
}
void CharacterEntity::SetFloat(const char* key, float value) {
  if (auto* a = Object().GetComponent<platform::anim::Animator>(); a && a->HasParameter(key))
    a->SetFloat(key, value);
}

// Puts the named clip into the shared action state, so one state serves different attacks and
// casts.
void CharacterEntity::ChangeActionClip(const std::string& clip, float length) {
  auto* a = Object().GetComponent<platform::anim::Animator>();
  if (!a) return;
  platform::anim::AnimationClip c;
  c.name = clip;
  c.length = length;
  c.motion = "lunge";
  a->SetOverrideClip(ANIM_ACTION_STATE, c);
}

// Clears both keys because PlayAnimation may have set either one.
void CharacterEntity::ClearActionState() {
  SetInteger(ANIM_KEY_ACTION_STATE, 0);
  SetBool(ANIM_KEY_DO_ACTION, false);
}

void CharacterEntity::PlayAnimation(const data::AnimationData* animation) {
  if (!animation) return;
  if (animation->type == data::AnimationDataType::ChangeAnimationByClip) {
    ChangeActionClip(animation->animationClip, animation->AnimationDuration());
    SetBool(ANIM_KEY_DO_ACTION, true);
  } else {
    SetInteger(ANIM_KEY_ACTION_STATE, animation->animationActionState);
  }
}

void CharacterEntity::Attack(CharacterEntity* target, const std::string& damageTemplate, HitValues v) {
  if (!target || !target->Logic() || !logic_) return;
  SceneObject* carrier = nullptr;
  if (HasAsset(World(), damageTemplate)) carrier = InstantiateAsset(World(), damageTemplate);
  Damage* damage = carrier ? carrier->GetComponent<Damage>() : nullptr;
  if (!damage) {
    // A carrier without a Damage component is removed and the hit is applied at once, so a faulty
    // template does not cost the attack its effect.
    if (carrier) World().Destroy(*carrier);
    logic_->Attack(target->Logic(), v.pAtkRate, v.mAtkRate, v.hitCount, v.fixDamage);
    return;
  }
  const SceneObject& from = DamageContainer();
  carrier->SetWorldPosition(from.WorldPosition());
  carrier->SetWorldRotationY(from.WorldRotationY());
  if (auto* body = carrier->GetComponent<platform::physics::Rigidbody>())
    body->MovePosition(from.WorldPosition());
  damage->Setup(*this, *target, v);
}

bool CharacterEntity::AllDamagesLanded() {
  // Handles whose Damage no longer exists are dropped here; an empty list therefore means that
  // nothing is still in flight.
  std::erase_if(Damages, [](const auto& h) { return !h; });
  return Damages.empty();
}

// Walks up if the attack is not ranged, strikes at the hit time, waits for the carriers, finishes
// the animation and goes back to the slot.
Routine CharacterEntity::DoAttackActionRoutine() {
  BaseCharacterEntity& c = *logic_;
  GamePlayManager& manager = *manager_;
  c.IsDoingAction = true;
  const data::BaseAttackAnimationData* animation = c.DrawAttackAnimation();
  auto* target = c.ActionTarget ? static_cast<CharacterEntity*>(c.ActionTarget->view) : nullptr;
  if (!data::IsRangeAttackOf(animation) && target) co_await MoveTo(*target, manager.doActionMoveSpeed);
  PlayAnimation(animation);
  const float duration = data::AnimationDurationOf(animation);
  const float hitTime = data::HitDurationOf(animation);
  co_await WaitSeconds(hitTime);
  // The target may have been destroyed meanwhile (only a dead foe of a finished wave can be).
  target = c.ActionTarget ? static_cast<CharacterEntity*>(c.ActionTarget->view) : nullptr;
  Attack(target, data::DamageTemplateOf(animation), NormalAttackValues());
  co_await WaitUntil([this] { return AllDamagesLanded(); });
  // The rest of the animation runs after the carriers land: with duration 1.2, hit time 0.5 and
  // 0.3 in flight, the walk home starts after about 1.5 seconds. A hit time beyond the duration
  // gives no further wait.
  co_await WaitSeconds(std::max(0.0f, duration - hitTime));
  ClearActionState();
  if (SceneObject* slot = container.Get())
    co_await MoveTo(slot->WorldPosition(), manager.actionDoneMoveSpeed);
  // Cleared before the manager is told, so it finds the fighter free when it picks what comes
  // next.
  c.IsDoingAction = false;
  manager.NotifyEndAction(*this);
}

Routine CharacterEntity::DoSkillActionRoutine() {
  BaseCharacterEntity& c = *logic_;
  GamePlayManager& manager = *manager_;
  c.IsDoingAction = true;
  CharacterSkill* skill = c.SelectedSkill();
  const data::Skill* definition = skill ? skill->CastedSkill() : nullptr;
  // Without a skill definition the routine still goes home and reports the end, so the turn does
  // not hang.
  if (definition) {
    const auto* cast = dynamic_cast<const data::SkillCastAnimationData*>(definition->castAnimation);
    if (data::CastAtMapCenterOf(cast))
      co_await MoveTo(manager.MapCenterPosition(), manager.doActionMoveSpeed);
    std::vector<platform::scene::ObjectHandle> castEffects;
    if (const data::CharacterEffectData* effects = data::CastEffectsOf(cast))
      castEffects = InstantiateEffects(*effects, *this);
    PlayAnimation(cast);
    co_await WaitSeconds(data::AnimationDurationOf(cast));
    ClearActionState();
    DestroyEffects(castEffects);

    // Buffs come after the cast and before the attacks, and also apply for a skill that has no
    // attacks.
    ApplySkillBuffs(c, *skill);
    co_await NextFrame();

    if (!definition->attacks.empty()) {
      // One approach serves the whole skill; later close attacks strike from where the fighter
      // already stands.
      bool reached = false;
      for (const data::SkillAttack& entry : definition->attacks) {
        std::vector<BaseCharacterEntity*> foes = c.Manager().GetFoes(c);
        const auto* animation = dynamic_cast<const data::AttackAnimationData*>(entry.attackAnimation);
        auto* target = c.ActionTarget ? static_cast<CharacterEntity*>(c.ActionTarget->view) : nullptr;
        if (!data::IsRangeAttackOf(animation) && !reached && target) {
          co_await MoveTo(*target, manager.doActionMoveSpeed);
          reached = true;
        }
        PlayAnimation(animation);
        const float duration = data::AnimationDurationOf(animation);
        const float hitTime = data::HitDurationOf(animation);
        co_await WaitSeconds(hitTime);
        const HitValues v = SkillAttackValues(entry, skill->Level);
        const std::string carrier = data::DamageTemplateOf(animation);
        ForEachSkillAttackHit(c, entry, foes, [&](BaseCharacterEntity& hit) {
          Attack(static_cast<CharacterEntity*>(hit.view), carrier, v);
        });
        co_await WaitSeconds(std::max(0.0f, duration - hitTime));
        ClearActionState();
        co_await NextFrame();
      }
      // Carriers of all entries are awaited together here, so a later attack may begin while an
      // earlier one's carrier is still in flight.
      co_await WaitUntil([this] { return AllDamagesLanded(); });
    }
  }
  if (SceneObject* slot = container.Get())
    co_await MoveTo(slot->WorldPosition(), manager.actionDoneMoveSpeed);
  c.IsDoingAction = false;
  manager.NotifyEndAction(*this);
}

void CharacterEntity::OnHurt() {
  auto* a = Object().GetComponent<platform::anim::Animator>();
  // Triggers have no helper like SetBool, so the parameter check is made here.
  if (!a || !a->HasParameter(ANIM_KEY_HURT)) return;
  a->ResetTrigger(ANIM_KEY_HURT);
  a->SetTrigger(ANIM_KEY_HURT);
}

void CharacterEntity::OnDead() {
  // Drops a pending action pose; the IsDead flag itself follows from Update.
  ClearActionState();
}

void CharacterEntity::Update(const platform::scene::FrameTime&) {
  if (!logic_ || !logic_->Item()) {
    SetBool(ANIM_KEY_IS_DEAD, false);
    SetFloat(ANIM_KEY_SPEED, 0);
    return;
  }
  SetBool(ANIM_KEY_IS_DEAD, !logic_->IsAlive());
  // A dead fighter leaves Speed at its last value.
  if (!logic_->IsAlive()) return;
  float speed = 0;
  if (forcePlayMoving) {
    speed = 1;
  } else if (auto* mover = Object().GetComponent<TargetingRigidbody>(); mover && mover->IsMoving) {
    // The length of the wanted velocity, so (3, 0, 4) gives 5; standing still gives 0.
    speed = mover->desiredVelocity.Length();
  }
  SetFloat(ANIM_KEY_SPEED, speed);
}

void CharacterEntity::OnTriggerStay(platform::physics::Collider& other) {
  CharacterEntity* target = targetCharacter.Get();
  // Looking up through the parents lets a collider on a child object count as its fighter.
  // Contacts with others are ignored, so passing an ally does not stop the walk.
  if (target && other.Object().GetComponentInParent<CharacterEntity>() == target)
    isReachedTargetCharacter = true;
}

void CharacterEntity::Read(platform::scene::JsonReader& r) {
  r.ObjectRef("uiContainer", uiContainer);
  r.ObjectRef("bodyEffectContainer", bodyEffectContainer);
  r.ObjectRef("floorEffectContainer", floorEffectContainer);
  r.ObjectRef("damageContainer", damageContainer);
  forceHideCharacterStats = r.Bool("forceHideCharacterStats", forceHideCharacterStats);
}

}  // namespace qelvar::battle
