/*
 * Holds the scene side of a fighter, while health, targets and skills stay with the bound rule
 * object. Bind comes first, then SetFormation, then one action routine at a time. The movement
 * fields are shared between MoveTo, which sets them, OnTriggerStay, which marks contact, and
 * MoveRoutine, which ends the walk. Damages links the carriers in flight to the routines that wait
 * for them.
 */
#pragma once
// A fighter on the field: the picture, the moves and the timed action routines
// of one BaseCharacterEntity, and the animator parameters that drive its motion.

#include <cstdint>
#include <string>
#include <vector>

#include "battle/fwd.h"
#include "battle/rules/base_character_entity.h"
#include "battle/rules/skill_action.h"
#include "data/fwd.h"
#include "platform/physics/collider.h"
#include "platform/scene/component.h"
#include "platform/scene/fwd.h"
#include "platform/scene/object_handle.h"
#include "platform/scene/routine.h"
#include "platform/scene/vec3.h"

namespace qelvar::battle {

class CharacterEntity : public platform::scene::Component, public platform::physics::ContactListener {
 public:
  // Names a state whose clip is replaced; the ANIM_KEY_ names below are animator parameters.
  static constexpr const char* ANIM_ACTION_STATE = "_Action";
  static constexpr const char* ANIM_KEY_IS_DEAD = "IsDead";
  static constexpr const char* ANIM_KEY_SPEED = "Speed";
  static constexpr const char* ANIM_KEY_ACTION_STATE = "ActionState";
  static constexpr const char* ANIM_KEY_DO_ACTION = "DoAction";
  static constexpr const char* ANIM_KEY_HURT = "Hurt";

  // Authored holders; the model itself when not set.
  platform::scene::ObjectHandle uiContainer;
  platform::scene::ObjectHandle bodyEffectContainer;
  platform::scene::ObjectHandle floorEffectContainer;
  platform::scene::ObjectHandle damageContainer;
  bool forceHideCharacterStats = false;

  // Makes Update report a speed of 1 for a living fighter, even when its mover stands still.
  bool forcePlayMoving = false;
  bool IsMovingToTarget = false;
  // Where the current walk ends; MoveRoutine snaps to it when there is no target character.
  platform::scene::Vec3 targetPosition;
  // The character being approached, empty for a walk to a plain point once the last approach has
  // finished.
  platform::scene::ComponentHandle<CharacterEntity> targetCharacter;
  // Set by contact with targetCharacter and reset at the start of a walk.
  bool isReachedTargetCharacter = false;
  platform::scene::ObjectHandle container;  // its slot
  // Carriers still on their way; AllDamagesLanded removes the ones that are gone.
  std::vector<platform::scene::ComponentHandle<Damage>> Damages;

  void Bind(BaseCharacterEntity& logic, GamePlayManager& manager, GamePlayFormation& formation);
  BaseCharacterEntity* Logic() const { return logic_; }
  GamePlayManager* Manager() const { return manager_; }
  GamePlayFormation* Formation() const { return formation_; }

  platform::scene::SceneObject& UiContainer() const;
  platform::scene::SceneObject& BodyEffectContainer() const;
  platform::scene::SceneObject& FloorEffectContainer() const;
  platform::scene::SceneObject& DamageContainer() const;

  // Places it in its slot, facing the foes, spawnOffset behind the slot.
  void SetFormation(platform::scene::SceneObject& slot);
  // The returned handle can be awaited until the walk ends; a new call stops the walk in progress.
  platform::scene::RoutineHandle MoveTo(platform::scene::Vec3 position, float speed);
  platform::scene::RoutineHandle MoveTo(CharacterEntity& character, float speed);
  void TurnToEnemyFormation();
  void ChangeActionClip(const std::string& clip, float length);
  void ClearActionState();
  void PlayAnimation(const data::AnimationData* animation);
  // A hit through a carrier when the template exists, otherwise at once.
  void Attack(CharacterEntity* target, const std::string& damageTemplate, HitValues values);
  bool AllDamagesLanded();

  // Both end by calling the manager's NotifyEndAction, after the fighter has gone back to its slot
  // if that still exists.
  platform::scene::Routine DoAttackActionRoutine();
  platform::scene::Routine DoSkillActionRoutine();

  // Told by the manager.
  void OnHurt();
  void OnDead();

  void Awake() override;
  void Update(const platform::scene::FrameTime& time) override;
  void OnTriggerStay(platform::physics::Collider& other) override;
  // The first touch counts as well, so arrival does not depend on a later stay event.
  void OnTriggerEnter(platform::physics::Collider& other) override { OnTriggerStay(other); }
  void Read(platform::scene::JsonReader& reader);

 private:
  platform::scene::Routine MoveRoutine();
  void SetBool(const char* key, bool value);
  void SetInteger(const char* key, int value);
  void SetFloat(const char* key, float value);

  // Null until Bind, and not owned.
  BaseCharacterEntity* logic_ = nullptr;
  GamePlayManager* manager_ = nullptr;
  GamePlayFormation* formation_ = nullptr;
  // The latest walk, kept so that the next MoveTo can stop it.
  platform::scene::RoutineHandle move_;
};

}  // namespace qelvar::battle
