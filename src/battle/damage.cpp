/*
 * Carries one hit from attacker to target. Setup stores both ends and arms the carrier, then
 * either starts its mover or puts it on the target at once. FixedUpdate waits for the mover to
 * stop, places the effects, runs the attack between the two logic objects and destroys the
 * carrier.
 */
#include "battle/damage.h"

#include <algorithm>

#include "battle/character_entity.h"
#include "battle/game_effect.h"
#include "battle/targeting_rigidbody.h"
#include "platform/scene/json_reader.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"

namespace qelvar::battle {

void Damage::Setup(CharacterEntity& from, CharacterEntity& to, HitValues hit) {
  attacker = from.HandleAs<CharacterEntity>();
  target = to.HandleAs<CharacterEntity>();
  values = hit;
  armed_ = true;
  platform::scene::SceneObject& holder =
      hitSpawnMode == HitSpawnMode::HitAtFloor ? to.FloorEffectContainer() : to.BodyEffectContainer();
  platform::scene::Vec3 point = holder.WorldPosition();
  auto* mover = Object().GetComponent<TargetingRigidbody>();
  if (missileSpeed <= 0 || !mover) {
    Object().SetWorldPosition(point);
  } else {
    point.y += spawnOffsetY;
    mover->StartMove(point, missileSpeed);
  }
  // The attacker lists its hits under way; FixedUpdate takes the entry out again on landing.
  from.Damages.push_back(HandleAs<Damage>());
}

void Damage::FixedUpdate(float) {
  if (!armed_) return;
  auto* mover = Object().GetComponent<TargetingRigidbody>();
  // Without a mover the hit lands on the first fixed step after Setup.
  if (mover && mover->IsMoving) return;
  // Disarmed before anything is applied, so a further step on this object cannot land the hit
  // twice.
  armed_ = false;
  CharacterEntity* from = attacker.Get();
  CharacterEntity* to = target.Get();
  if (to) InstantiateEffects(hitEffects, *to);
  if (from && to && from->Logic() && to->Logic())
    from->Logic()->Attack(to->Logic(), values.pAtkRate, values.mAtkRate, values.hitCount, values.fixDamage);
  // Entries whose hit no longer exists are swept out along with this one.
  if (from) std::erase_if(from->Damages, [&](const auto& h) { return h.Get() == this || !h; });
  target.Reset();
  World().Destroy(Object());
}

void Damage::Read(platform::scene::JsonReader& r) {
  auto effects = r.Child("hitEffects");
  if (r.Has("hitEffects")) {
    hitEffects.bodyEffect = effects.String("bodyEffect");
    hitEffects.floorEffect = effects.String("floorEffect");
  }
  missileSpeed = r.Float("missileSpeed", missileSpeed);
  spawnMode = static_cast<SpawnMode>(r.Int("spawnMode", 0));
  hitSpawnMode = static_cast<HitSpawnMode>(r.Int("hitSpawnMode", 0));
  spawnOffsetY = r.Float("spawnOffsetY", spawnOffsetY);
}

}  // namespace qelvar::battle
