#pragma once
// A buff a character holds: attributes while it lasts, and a heal or a poison
// applied once when given and once at the start of each of the holder's turns.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "battle/rules/fwd.h"
#include "data/attributes.h"
#include "data/fwd.h"

namespace qelvar::battle {

// Something shown on the receiver while the buff lasts (a looping effect).
class BuffEffect {
 public:
  virtual ~BuffEffect() = default;
  virtual void Remove() = 0;
};

class BaseCharacterBuff {
 public:
  BaseCharacterBuff(int32_t level, const data::BaseSkill* skill, int32_t buffIndex,
                    BaseCharacterEntity* giver, BaseCharacterEntity* receiver);
  virtual ~BaseCharacterBuff();
  BaseCharacterBuff(const BaseCharacterBuff&) = delete;
  BaseCharacterBuff& operator=(const BaseCharacterBuff&) = delete;

  BaseCharacterEntity* Giver;
  BaseCharacterEntity* Receiver;
  int32_t Level;
  const data::BaseSkill* Skill;
  int32_t BuffIndex;
  std::vector<const data::BaseSkillBuff*> buffs;  // fetched once from the skill
  std::vector<std::unique_ptr<BuffEffect>> effects;

  // "<skill id>_<buff index>": a receiver holds at most one buff per id.
  const std::string& Id() const { return id_; }
  const data::BaseSkillBuff* Buff() const;
  data::CalculationAttributes Attributes() const;
  float PAtkHealRate() const;
  float MAtkHealRate() const;

  virtual float GetRemainsDurationRate() const = 0;
  virtual float GetRemainsDuration() const = 0;

  // Removes the effects shown on the receiver; safe to call twice.
  void BuffRemove();

 private:
  std::string id_;
};

class CharacterBuff : public BaseCharacterBuff {
 public:
  // Shows the effects and applies the first heal (or poison) at once.
  CharacterBuff(int32_t level, const data::BaseSkill* skill, int32_t buffIndex, BaseCharacterEntity* giver,
                BaseCharacterEntity* receiver);

  int32_t healAmount = 0;  // positive heals, negative damages
  int32_t turnsCount = 0;  // receiver's turns counted so far

  const data::SkillBuff* CastedBuff() const;
  int32_t ApplyTurns() const;
  int32_t TurnsCount() const { return turnsCount; }
  int32_t RemainsTurns() const { return ApplyTurns() - turnsCount; }
  bool IsEnd() const { return turnsCount >= ApplyTurns(); }
  float GetRemainsDurationRate() const override;
  float GetRemainsDuration() const override;

  void ApplyHeal();
  void IncreaseTurnsCount();
};

}  // namespace qelvar::battle
