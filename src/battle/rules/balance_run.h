#pragma once
// Many headless fights of one stage with one party, spread over threads, summed
// up for the balance tool and the benchmarks.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "battle/rules/battle_simulator.h"
#include "data/fwd.h"

namespace qelvar::battle {

struct PartyMember {
  const data::CharacterItem* character = nullptr;
  int32_t level = 1;
  // An owned item of `inventory` instead (its exp and equipment count); wins over the two above.
  std::string itemId;
};

struct BalanceRunSettings {
  const data::GameDatabase* database = nullptr;
  const data::Stage* stage = nullptr;
  std::vector<PartyMember> party;  // index = formation position; an absent character leaves the slot empty
  PartyMember helper;              // none when its character is absent
  // A player's items (for owned party members and their equipment); copied for each run.
  std::vector<player::PlayerItemPtr> inventory;
  int32_t runs = 1000;
  int32_t threads = 1;
  uint64_t seed = 1;  // run i fights with seed + i, whatever the thread count
  int32_t maxTurns = 5000;
  PlayStyle partyPlay = PlayStyle::Auto;
  // Called now and then from the worker threads with the runs done so far.
  std::function<void(int32_t done)> progress;
};

struct BalanceSummary {
  int32_t runs = 0;
  int32_t wins = 0;
  int32_t timeouts = 0;
  int64_t turns = 0;
  int64_t deadCharacters = 0;
  std::map<std::string, int64_t> damageByCharacter;

  double WinRate() const { return runs ? static_cast<double>(wins) / runs : 0; }
  double MeanTurns() const { return runs ? static_cast<double>(turns) / runs : 0; }
  double MeanDeaths() const { return runs ? static_cast<double>(deadCharacters) / runs : 0; }
  void Add(const SimulationResult& r);
  void Merge(const BalanceSummary& other);
};

// One fight: the party's items are made afresh, so that runs share nothing.
SimulationResult RunOneBalanceFight(const BalanceRunSettings& settings, uint64_t seed);
BalanceSummary RunBalance(const BalanceRunSettings& settings);

}  // namespace qelvar::battle
