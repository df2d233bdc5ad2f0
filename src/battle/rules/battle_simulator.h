#pragma once
// Fights a stage at once, with no time, pictures or service: every character
// chooses automatically. For the balance tool, the benchmarks and tests.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "battle/rules/battle.h"
#include "battle/rules/skilled_play.h"

namespace qelvar::battle {

// Runs each action at once, with the same draws in the same order as the scene
// does when no hit carrier flies.
class InstantActionRunner : public ActionRunner {
 public:
  void RunAction(BaseCharacterEntity& character) override;
};

struct SimulationResult {
  bool won = false;
  bool timedOut = false;  // the turn limit ended it (counted as a loss)
  int32_t turns = 0;
  int32_t wavesReached = 0;
  int32_t deadCharacters = 0;  // of the party, helper included
  // Damage dealt by each party member, by its slot label ("KNIGHT@P0").
  std::map<std::string, int64_t> damageByCharacter;
};

struct SimulationSetup {
  BattleSettings settings;
  std::vector<player::PlayerItemPtr> party;  // index = formation position
  const player::Player* helper = nullptr;
  int32_t maxTurns = 5000;
  PlayStyle partyPlay = PlayStyle::Auto;
  std::vector<BattleListener*> listeners;  // e.g. a TurnLog
};

SimulationResult SimulateBattle(const SimulationSetup& setup);

}  // namespace qelvar::battle
