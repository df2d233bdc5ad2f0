#pragma once
// A skill as a character carries it into battle, with its cool-down.

#include <cstdint>

#include "data/fwd.h"

namespace qelvar::battle {

class BaseCharacterSkill {
 public:
  BaseCharacterSkill(int32_t level, const data::BaseSkill* skill) : Level(level), Skill(skill) {}
  virtual ~BaseCharacterSkill() = default;

  int32_t Level;
  const data::BaseSkill* Skill;

  virtual float GetCoolDownDurationRate() const = 0;
  virtual float GetCoolDownDuration() const = 0;
};

class CharacterSkill : public BaseCharacterSkill {
 public:
  // Starts ready: every skill can be used in the first turn.
  CharacterSkill(int32_t level, const data::BaseSkill* skill);

  int32_t turnsCount = 0;  // owner's turns since the skill was last used

  const data::Skill* CastedSkill() const;
  int32_t CoolDownTurns() const;
  int32_t TurnsCount() const { return turnsCount; }
  int32_t RemainsTurns() const { return CoolDownTurns() - turnsCount; }
  bool IsReady() const { return turnsCount >= CoolDownTurns(); }
  // A skill without cool-down reads as fully recharged.
  float GetCoolDownDurationRate() const override;
  float GetCoolDownDuration() const override;

  void IncreaseTurnsCount();
  void OnUseSkill() { turnsCount = 0; }
};

}  // namespace qelvar::battle
