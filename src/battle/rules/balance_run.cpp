/*
 * Plays many simulated fights from one set of settings and adds them into one summary. RunBalance
 * hands out run indexes to its workers; each run builds a setup of its own, simulates it and goes
 * into that worker's partial summary. The partials are merged only after the threads have joined,
 * so the sums need no lock.
 */
#include "battle/rules/balance_run.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "data/base_item.h"
#include "data/game_database.h"
#include "player/player.h"

namespace qelvar::battle {

void BalanceSummary::Add(const SimulationResult& r) {
  ++runs;
  wins += r.won ? 1 : 0;
  timeouts += r.timedOut ? 1 : 0;
  turns += r.turns;
  deadCharacters += r.deadCharacters;
  for (const auto& [label, damage] : r.damageByCharacter) damageByCharacter[label] += damage;
}

void BalanceSummary::Merge(const BalanceSummary& o) {
  runs += o.runs;
  wins += o.wins;
  timeouts += o.timeouts;
  turns += o.turns;
  deadCharacters += o.deadCharacters;
  for (const auto& [label, damage] : o.damageByCharacter) damageByCharacter[label] += damage;
}

SimulationResult RunOneBalanceFight(const BalanceRunSettings& settings, uint64_t seed) {
  SimulationSetup setup;
  setup.settings.database = settings.database;
  setup.settings.stage = settings.stage;
  setup.settings.seed = seed;
  setup.maxTurns = settings.maxTurns;
  setup.partyPlay = settings.partyPlay;
  // Items keep mutable caches: every run works on copies of its own.
  setup.settings.inventory.reserve(settings.inventory.size());
  for (const auto& owned : settings.inventory)
    if (owned) setup.settings.inventory.push_back(owned->Clone());
  setup.party.reserve(settings.party.size());
  for (size_t i = 0; i < settings.party.size(); ++i) {
    const PartyMember& m = settings.party[i];
    if (!m.itemId.empty()) {
      player::PlayerItemPtr found;
      // Searches the copies, not the shared inventory. With duplicate ids the last match wins; an
      // unknown id pushes null.
      for (const auto& owned : setup.settings.inventory)
        if (owned->id == m.itemId) found = owned;
      setup.party.push_back(found);
      continue;
    }
    if (!m.character) {
      // The null holds the slot, so later members keep their position.
      setup.party.push_back(nullptr);
      continue;
    }
    auto item = player::PlayerItem::CreateActorItemWithLevel(settings.database, *m.character, m.level);
    // The slot index keeps these ids distinct: the third member gets "_Party2".
    item->id = "_Party" + std::to_string(i);
    setup.party.push_back(item);
  }
  player::Player helper(settings.database);
  if (settings.helper.character) {
    // Built only to turn the helper's level into the experience a player stores.
    auto probe = player::PlayerItem::CreateActorItemWithLevel(settings.database, *settings.helper.character,
                                                              settings.helper.level);
    helper.mainCharacter = settings.helper.character->Id();
    helper.mainCharacterExp = probe->exp;
    setup.helper = &helper;
  }
  return SimulateBattle(setup);
}

BalanceSummary RunBalance(const BalanceRunSettings& settings) {
  const int32_t runs = std::max(0, settings.runs);
  // 8 threads for 3 runs gives 3; 0 runs still gives one worker, which stops at its first index.
  const int32_t threads = std::clamp(settings.threads, 1, std::max(1, runs));
  std::atomic<int32_t> next{0};
  std::atomic<int32_t> done{0};
  std::vector<BalanceSummary> partial(static_cast<size_t>(threads));
  auto work = [&](size_t t) {
    for (;;) {
      const int32_t i = next.fetch_add(1);
      if (i >= runs) return;
      // The seed follows the run index, not the worker: base 100 gives run 5 seed 105 on any
      // thread.
      partial[t].Add(RunOneBalanceFight(settings, settings.seed + static_cast<uint64_t>(i)));
      const int32_t finished = done.fetch_add(1) + 1;
      // Runs on whichever worker finished the fight, so calls can overlap. 100 runs report at 64
      // and 100.
      if (settings.progress && (finished % 64 == 0 || finished == runs)) settings.progress(finished);
    }
  };
  std::vector<std::thread> pool;
  for (int32_t t = 1; t < threads; ++t) pool.emplace_back(work, static_cast<size_t>(t));
  // The calling thread is worker 0, so the pool holds one thread fewer.
  work(0);
  for (auto& th : pool) th.join();
  BalanceSummary total;
  for (const auto& p : partial) total.Merge(p);
  return total;
}

}  // namespace qelvar::battle
