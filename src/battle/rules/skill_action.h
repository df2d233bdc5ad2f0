#pragma once
// The parts of an action that decide who is hit or buffed. Both the scene's timed
// routines and the instant simulator run them, so the draws come in one order.

#include <cstdint>
#include <functional>
#include <vector>

#include "battle/rules/fwd.h"
#include "data/fwd.h"

namespace qelvar::battle {

struct HitValues {
  float pAtkRate = 1;
  float mAtkRate = 1;
  int32_t hitCount = 1;
  int32_t fixDamage = 0;
};

// The normal attack: both attacks at full rate, one hit.
inline HitValues NormalAttackValues() {
  return {};
}
HitValues SkillAttackValues(const data::SkillAttack& entry, int32_t level);

// Every buff entry of the skill to its receivers (the buff routine, without waits).
void ApplySkillBuffs(BaseCharacterEntity& caster, const CharacterSkill& skill);

// The receivers of one attack entry: the selected target first when the scope
// names it, then the random extra hits from `foes` (taken before the entry's hits).
// `hit` is called for each receiver in turn, and may launch a carrier or hit at once.
void ForEachSkillAttackHit(BaseCharacterEntity& caster, const data::SkillAttack& entry,
                           std::vector<BaseCharacterEntity*> foes,
                           const std::function<void(BaseCharacterEntity&)>& hit);

}  // namespace qelvar::battle
