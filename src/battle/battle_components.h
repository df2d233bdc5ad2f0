#pragma once

namespace qelvar::battle {

// Registers the battle's component types for scene files (once per process).
void RegisterBattleComponents();

}  // namespace qelvar::battle
