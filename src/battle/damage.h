#pragma once
// A hit carrier: flies from its attacker to the target's hit point and applies
// the hit when its mover stops, on the fixed step, in creation order.

#include <cstdint>

#include "battle/fwd.h"
#include "battle/rules/skill_action.h"
#include "data/animation_data.h"
#include "platform/scene/component.h"
#include "platform/scene/fwd.h"
#include "platform/scene/object_handle.h"

namespace qelvar::battle {

class BaseDamage : public platform::scene::Component {};

class Damage : public BaseDamage {
 public:
  enum class SpawnMode : int32_t { SpawnAtAttacker = 0, SpawnAtTarget = 1 };
  enum class HitSpawnMode : int32_t { HitAtBody = 0, HitAtFloor = 1 };

  data::CharacterEffectData hitEffects;
  float missileSpeed = 0;
  SpawnMode spawnMode = SpawnMode::SpawnAtAttacker;
  HitSpawnMode hitSpawnMode = HitSpawnMode::HitAtBody;
  float spawnOffsetY = 0;

  platform::scene::ComponentHandle<CharacterEntity> attacker;
  platform::scene::ComponentHandle<CharacterEntity> target;
  HitValues values;

  void Setup(CharacterEntity& attacker, CharacterEntity& target, HitValues values);
  void FixedUpdate(float fixedDelta) override;
  void Read(platform::scene::JsonReader& reader);

 private:
  bool armed_ = false;
};

}  // namespace qelvar::battle
