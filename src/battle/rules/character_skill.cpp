/*
 * Counts a skill's cool-down in turns: the counter starts full, OnUseSkill zeroes it, and
 * IncreaseTurnsCount lifts it back up to the limit the level gives.
 */
#include "battle/rules/character_skill.h"

#include "data/skill.h"

namespace qelvar::battle {

CharacterSkill::CharacterSkill(int32_t level, const data::BaseSkill* skill)
    : BaseCharacterSkill(level, skill) {
  turnsCount = CoolDownTurns();
}

const data::Skill* CharacterSkill::CastedSkill() const {
  return dynamic_cast<const data::Skill*>(Skill);
}

int32_t CharacterSkill::CoolDownTurns() const {
  const data::Skill* skill = CastedSkill();
  return skill ? skill->GetCoolDownTurns(Level) : 0;
}

float CharacterSkill::GetCoolDownDurationRate() const {
  const int32_t turns = CoolDownTurns();
  // Keeps the division from a zero divisor; a skill that isn't a data::Skill has zero turns and
  // ends here too.
  if (turns <= 0) return 1;
  return static_cast<float>(turnsCount) / static_cast<float>(turns);
}

float CharacterSkill::GetCoolDownDuration() const {
  return static_cast<float>(CoolDownTurns() - turnsCount);
}

void CharacterSkill::IncreaseTurnsCount() {
  if (turnsCount < CoolDownTurns()) ++turnsCount;
}

}  // namespace qelvar::battle
