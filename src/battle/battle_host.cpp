/*
 * Keeps the process-wide pointer to the current host, which is not owned here and is null until
 * set.
 */
#include "battle/battle_host.h"

namespace qelvar::battle {

namespace {
BattleHost* current = nullptr;
}

BattleHost* BattleHost::Current() {
  return current;
}
void BattleHost::SetCurrent(BattleHost* host) {
  current = host;
}

}  // namespace qelvar::battle
