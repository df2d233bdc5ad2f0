#pragma once
// One bot: a guest account that plays the game like a sensible person, every
// action a service call as the screens make it. After each battle it judges the
// next stage with the battle rules' simulator (and replays a won one while the
// next is too hard), levels its team up with the weakest spare items, evolves
// what it can, wears the best equipment, sells what it has no use for, opens the
// loot boxes it can afford and keeps its strongest characters in the selected
// formation. It waits for stamina on the clock it is given.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bots/bot_clock.h"
#include "player/fwd.h"
#include "service/base_game_service.h"

namespace qelvar::bots {

struct BotSettings {
  uint64_t seed = 1;  // the bot's choices and its battles
  // Simulated fights that judge a stage, and the chances that decide.
  int32_t judgeRuns = 12;
  double tryAbove = 0.5;     // the next stage is fought at this chance or better
  double replayAbove = 0.8;  // a won stage this safe is farmed meanwhile
  // Play time a person spends: per battle turn (auto-play, double speed) and on
  // the screens around each battle.
  int64_t turnMilliseconds = 1'000;
  int64_t menuMilliseconds = 15'000;
  // Gold kept back from loot boxes for levelling up.
  int32_t goldReserve = 1'000;
  // Called while an answer is out (a remote back end steps and waits here);
  // none: the back end answers before a call returns.
  std::function<void()> pump;
  int32_t maxPumps = 60'000;
  // Checks the stored state after every operation that writes (slow; for tests).
  bool checkEveryOperation = false;
};

struct StageClear {
  std::string stageId;
  int64_t playMilliseconds = 0;  // since the bot's first battle
  int32_t battles = 0;           // fought until then, this one included
  int32_t playerLevel = 0;
};

// Gold and gems by play hour: what came in and what went out up to its end.
struct CurrencyHour {
  std::map<std::string, int64_t> earned, spent;
};

struct OperationStats {
  int64_t calls = 0;
  std::map<std::string, int64_t> errors;  // by error code
  std::vector<int64_t> microseconds;      // one per call, real time
};

struct BotStats {
  int32_t battles = 0;
  int32_t wins = 0;
  int64_t playMilliseconds = 0;
  int32_t playerLevel = 0;
  bool finished = false;  // every stage cleared
  std::vector<StageClear> clears;
  std::map<std::string, int64_t> earned, spent;  // by currency
  std::vector<CurrencyHour> hours;
  std::map<std::string, OperationStats> operations;  // by operation name
  // Broken rules found in the stored state or in a result; empty when all held.
  std::vector<std::string> violations;
  // A fault that stopped the bot (no answer, an unexpected error); empty when none.
  std::string fault;
};

class BotPlayer {
 public:
  // The service's caches become the bot's: one bot per service.
  BotPlayer(service::BaseGameService& service, BotClock& clock, BotSettings settings);

  // Signs in as a guest of the device and loads the lists a client loads.
  bool SignIn(const std::string& deviceId);
  // Plays battles until `milliseconds` of play time have passed, the game is
  // finished or a fault stops it; false on a fault.
  bool Play(int64_t milliseconds);
  // One battle and what the bot does after it; false on a fault.
  bool PlayOneBattle();

  // For a session that signs in and fights its battles itself (the headless
  // game): takes the signed-in player from the caches and fetches the helpers.
  void Attach();
  // The stage the bot would fight next (none when every stage is cleared), and
  // what it does after a battle fought elsewhere.
  const data::BaseStage* NextStage() { return ChooseStage(); }
  void AfterBattle();
  const player::PlayerPtr& Helper() const { return helper_; }

  // The rules' invariants over the state the back end holds (read through the
  // service): no negative amount, no stack above its maximum, each equipment on
  // one character of the player, formations of owned characters only, and the
  // currencies equal to what the results changed. One line per broken rule.
  std::vector<std::string> CheckStoredState();

  const BotStats& Stats() const { return stats_; }
  std::string PlayerId() const;
  // A line per stage cleared and per management step, when set.
  std::function<void(const std::string&)> onProgress;

 private:
  struct Judged {
    double chance = 0;
    std::string party;  // the party it was judged for
  };

  template <class Op>
  typename Op::Result Send(Op operation);
  template <class Op>
  typename Op::Result Await(Op operation);
  void Note(const std::string& what);
  bool Faulted() const { return !stats_.fault.empty(); }
  bool Load();

  const data::BaseStage* ChooseStage();
  double Chance(const data::BaseStage& stage);
  bool WaitForStamina(int32_t need);
  bool Fight(const data::BaseStage& stage);
  void Manage();
  void KeepBestTeam();
  void EquipBest();
  void EvolveWhatCan();
  void LevelUpTeam();
  void SellSurplus();
  void OpenLootBoxes();

  std::vector<player::PlayerItemPtr> Team() const;
  std::vector<player::PlayerItemPtr> Spare() const;
  std::string PartyKey() const;
  int32_t Amount(const std::string& currency) const;
  void Change(const std::string& currency, int64_t by);
  void Take(const std::vector<player::PlayerCurrencyPtr>& reported);
  void CloseHours();
  void CheckIfAsked();

  service::BaseGameService& service_;
  player::PlayerCaches& caches_;
  const data::GameDatabase& db_;
  BotClock& clock_;
  BotSettings settings_;
  std::mt19937_64 random_;
  BotStats stats_;
  int64_t startedAt_ = -1;
  // The balances the results account for, by currency.
  std::map<std::string, int64_t> ledger_;
  std::map<std::string, Judged> judged_;
  player::PlayerPtr helper_;
  bool checking_ = false;
};

}  // namespace qelvar::bots
