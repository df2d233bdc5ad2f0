/*
 * Turns combat text kinds and battle outcomes into short fixed words. The returned pointers refer
 * to string literals, so callers must not free them.
 */
#include "battle/rules/battle_types.h"

namespace qelvar::battle {

const char* CombatTextKindName(CombatTextKind kind) {
  switch (kind) {
    case CombatTextKind::Damage:
      return "damage";
    case CombatTextKind::Critical:
      return "critical";
    case CombatTextKind::Block:
      return "block";
    case CombatTextKind::Heal:
      return "heal";
    case CombatTextKind::Poison:
      return "poison";
    case CombatTextKind::Miss:
      return "miss";
  }
  // Reached only by a value outside the enumerators; without a default case, compilers can warn
  // when a new kind is missing above.
  return "?";
}

const char* BattleOutcomeName(BattleOutcome outcome) {
  switch (outcome) {
    case BattleOutcome::NextTurn:
      return "next turn";
    case BattleOutcome::WaveCleared:
      return "wave cleared";
    case BattleOutcome::Won:
      return "won";
    case BattleOutcome::Lost:
      return "lost";
  }
  return "?";
}

}  // namespace qelvar::battle
