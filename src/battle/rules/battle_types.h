#pragma once
// Small shared names of the battle layer.

#include <cstdint>

namespace qelvar::battle {

// The action number of the normal attack; any other number indexes the skills.
inline constexpr int32_t ACTION_ATTACK = -100;

enum class CombatTextKind { Damage, Critical, Block, Heal, Poison, Miss };

const char* CombatTextKindName(CombatTextKind kind);

// What the end of an action leads to.
enum class BattleOutcome {
  NextTurn,     // both sides stand
  WaveCleared,  // the party stands, the wave is gone and more waves follow
  Won,          // the last wave is gone
  Lost,         // the party is gone
};

const char* BattleOutcomeName(BattleOutcome outcome);

}  // namespace qelvar::battle
