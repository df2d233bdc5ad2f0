// Bots playing the sample game through real back ends: a seeded run on fresh
// local stores gives the same report again and clears chapter 1; a hundred bots
// keep the rules' invariants after every operation, on each local store and
// against a game server on a fast clock; and the check finds a stored state
// that breaks them.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "bots/bot_player.h"
#include "bots/bot_report.h"
#include "data/content_loader.h"
#include "data/game_database.h"
#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/core/preferences.h"
#include "platform/core/random.h"
#include "player/player_caches.h"
#include "player/player_currency.h"
#include "player/player_formation.h"
#include "player/player_item.h"
#include "server/game_server.h"
#include "server/sqlite_server_store.h"
#include "service/local/local_game_service.h"
#include "service/local/storage_transaction.h"
#include "service/remote/remote_game_service.h"
#include "support/backends.h"
#include "support/temp_folder.h"

namespace qelvar::bots::testing {
namespace {

namespace fs = std::filesystem;
using support::Backend;

constexpr int64_t kHour = 3'600'000;
const char* const kChapterOne[] = {"STAGE_1_1", "STAGE_1_2", "STAGE_1_3", "STAGE_1_4"};

// Loaded once on first use and then shared read-only by all tests and bot threads; the language
// makes the first call of a local static thread-safe. If loading throws, the static stays unset
// and the next call tries again.
const data::GameDatabase& SampleGame() {
  static const std::unique_ptr<data::GameDatabase> game = [] {
    auto loaded = data::LoadContent(QELVAR_CONTENT_DIR);
    if (!loaded.ok()) throw std::runtime_error("the sample game does not load");
    return std::move(loaded.database);
  }();
  return *game;
}

// Spending and waiting both push the manual clock forward at once, so hours of play cost no real
// waiting. The clock is borrowed and must outlive this object.
class ManualBotClock final : public BotClock {
 public:
  explicit ManualBotClock(platform::core::ManualClock& clock) : clock_(clock) {}
  int64_t Now() override { return clock_.NowMilliseconds(); }
  void Spend(int64_t ms) override { clock_.Advance(ms); }
  bool Wait(int64_t ms) override {
    clock_.Advance(ms);
    return true;
  }

 private:
  platform::core::ManualClock& clock_;
};

// One bot on its own fresh store in `folder`, with everything it needs.
struct LocalBot {
  // Each bot starts at the same civil time, and one seed feeds both the service's random source
  // and the bot's own choices. Nothing from the real clock enters a run this way.
  LocalBot(const Backend& backend, const fs::path& folder, uint64_t seed, bool check)
      : clock(platform::core::MillisecondsFromCivil(2026, 1, 1, 9)),
        random(seed),
        prefs({folder / "preferences.json"}),
        caches(SampleGame()),
        botClock(clock) {
    // The folder must exist before the back end is handed it for its store.
    fs::create_directories(folder);
    service = backend.make({folder, SampleGame(), prefs, clock, random, caches});
    BotSettings settings;
    settings.seed = seed;
    settings.checkEveryOperation = check;
    bot = std::make_unique<BotPlayer>(*service, botClock, settings);
  }
  // The order of these members matters. The service is given references to the clock, random
  // source, preferences and caches, and the bot refers to the service and botClock. Members are
  // destroyed in reverse order, so the bot goes first and the things it leans on go last.
  platform::core::ManualClock clock;
  platform::core::RandomSource random;
  platform::core::Preferences prefs;
  player::PlayerCaches caches;
  ManualBotClock botClock;
  std::unique_ptr<service::BaseGameService> service;
  std::unique_ptr<BotPlayer> bot;
};

// `count` bots of `hours` each, two side by side; each one's stats with the
// violations the final check found.
std::vector<BotStats> RunLocal(const Backend& backend, const fs::path& folder, int count, double hours,
                               uint64_t seed, bool check) {
  // Sized before the threads start, so each thread writes to its own element without a lock and
  // nothing is reallocated under the other.
  std::vector<BotStats> stats(static_cast<size_t>(count));
  std::atomic<int> next{0};
  auto work = [&] {
    // The atomic counter hands each index to exactly one of the two threads, whichever is free
    // first.
    for (int i = next++; i < count; i = next++) {
      // Folder and seed come from the index and not from the thread, so it does not matter which
      // thread plays a bot. Seed 11 gives bots 11000, 11001 and so on, and seed 12 starts at
      // 12000, so runs of up to 1000 bots share no seed.
      LocalBot b(backend, folder / std::to_string(i), seed * 1000 + static_cast<uint64_t>(i), check);
      BotStats& s = stats[static_cast<size_t>(i)];
      // A failed sign-in skips the play, but the stats are still taken and the store is still
      // checked.
      if (b.bot->SignIn("bot-" + std::to_string(i))) b.bot->Play(static_cast<int64_t>(hours * kHour));
      // The copy has to come before the loop below, or it would overwrite the violations added
      // there. That final check runs even when checking after each operation is off.
      s = b.bot->Stats();
      for (std::string& broken : b.bot->CheckStoredState()) s.violations.push_back(broken);
    }
  };
  // The calling thread works as the second worker. The join must come before the return, because
  // the lambda uses `stats` and `next` by reference.
  std::thread other(work);
  work();
  other.join();
  return stats;
}

void ExpectAllKeptTheRules(const std::vector<BotStats>& stats) {
  for (size_t i = 0; i < stats.size(); ++i) {
    SCOPED_TRACE("bot " + std::to_string(i));
    EXPECT_EQ(stats[i].fault, "");
    // The streamed part is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(stats[i].violations.empty()) << stats[i].violations.front();
    // A bot that never fought would break no rule either, so it must not pass unnoticed.
    EXPECT_GT(stats[i].battles, 0);
  }
}

TEST(Bots, ASeededRunOnFreshStoresIsReproducibleAndClearsChapterOne) {
  platform::core::LogCapture quiet({.silenceStderr = true});
  const support::TempFolder folder("bots-seeded");
  // Each run gets a folder of its own, so the second starts on empty stores instead of going on
  // with the first one's players. Since two threads share the bots, equal reports also show that
  // scheduling leaves no trace in them.
  auto report = [&](const char* run) {
    return BotReport(SampleGame(), RunLocal(support::SqliteBackend(), folder / run, 4, 2, 11, false),
                     {.hours = 2});
  };
  const BotReport first = report("a");
  EXPECT_EQ(first.Json(), report("b").Json());
  // A share of 1.0 means that each of the four bots cleared the stage.
  for (const char* stage : kChapterOne) EXPECT_EQ(first.ClearedShare(stage), 1.0) << stage;
  EXPECT_EQ(first.Faults(), 0);
  EXPECT_EQ(first.Violations(), 0);
  // Another seed plays otherwise.
  EXPECT_NE(
      first.Json(),
      BotReport(SampleGame(), RunLocal(support::SqliteBackend(), folder / "c", 4, 2, 12, false), {.hours = 2})
          .Json());
}

class BotsOnEachLocalStore : public ::testing::TestWithParam<Backend> {};
INSTANTIATE_TEST_SUITE_P(Stores, BotsOnEachLocalStore,
                         ::testing::Values(support::SqliteBackend(), support::DocumentStoreBackend()),
                         [](const auto& info) { return info.param.name; });

TEST_P(BotsOnEachLocalStore, AHundredBotsKeepTheInvariantsAfterEveryOperation) {
  platform::core::LogCapture quiet({.silenceStderr = true});
  const support::TempFolder folder("bots-hundred");
  // A hundred bots for one hour each from seed 5, with the check switched on after each operation.
  const std::vector<BotStats> stats = RunLocal(GetParam(), folder.path(), 100, 1, 5, true);
  ExpectAllKeptTheRules(stats);
  int64_t writes = 0;
  // The lookup with count comes first because at() throws for an operation that a bot never
  // called. More than 300 calls among 100 bots means over three each on average.
  for (const BotStats& s : stats)
    for (const char* op : {"LevelUpItem", "EquipItem", "OpenLootBox", "SetFormation"})
      if (s.operations.count(op)) writes += s.operations.at(op).calls;
  EXPECT_GT(writes, 300) << "the bots manage their cards, not only fight";
}

// The check reads what the store holds: each way of breaking a rule behind the
// bot's back is reported.
struct Tamper {
  const char* what;
  const char* reported;  // part of the line the check gives
  // Runs inside an open write transaction and gets the id of the player whose records it changes.
  std::function<void(service::local::StorageTransaction&, const std::string& me)> apply;
};

class BrokenStoredState : public ::testing::TestWithParam<Tamper> {};

TEST_P(BrokenStoredState, IsReported) {
  platform::core::LogCapture quiet({.silenceStderr = true});
  const support::TempFolder folder("bots-broken");
  LocalBot b(support::SqliteBackend(), folder.path(), 3, false);
  ASSERT_TRUE(b.bot->SignIn("bot"));
  ASSERT_TRUE(b.bot->PlayOneBattle());
  // The store must pass the check before it is tampered with; otherwise the report below could
  // come from the play and prove nothing about the change.
  ASSERT_TRUE(b.bot->CheckStoredState().empty());
  // The storage is reached through the local service class. A cast to a reference throws
  // std::bad_cast if the back end were of another kind, so no null check is needed.
  auto& local = dynamic_cast<service::local::LocalGameService&>(*b.service);
  // Writes straight to the storage, past the service operations that would keep the rules. The
  // transaction is finished before the check reads the store again.
  local.Storage().Transact(service::local::TransactionKind::Write,
                           [&](service::local::RecordTransaction& records) {
                             service::local::StorageTransaction txn(records, SampleGame());
                             GetParam().apply(txn, b.bot->PlayerId());
                             return true;
                           });
  const std::vector<std::string> broken = b.bot->CheckStoredState();
  ASSERT_FALSE(broken.empty());
  // Only the first reported line is compared, so a new case must make its own rule the first one
  // reported.
  EXPECT_NE(broken.front().find(GetParam().reported), std::string::npos) << broken.front();
}

// Gives the first listed item that is a character, or the first that is not, and null if there is
// none. The cases use the result directly, so they rely on the sign-in and the one battle leaving
// the player with an item of each kind.
player::PlayerItemPtr FirstOf(service::local::StorageTransaction& txn, const std::string& me,
                              bool character) {
  for (const auto& item : txn.ListItems(me))
    if ((item->CharacterData() != nullptr) == character) return item;
  return nullptr;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenStoredState,
    ::testing::Values(Tamper{"gold that no result accounts for", "where the results' changes make",
                             [](auto& txn, const std::string& me) {
                               // One more GOLD without a result to explain it puts the stored
                               // amount 1 above what the results add up to.
                               auto gold = txn.FindCurrency(me, "GOLD");
                               gold->amount += 1;
                               txn.UpdateCurrencyAmount(*gold);
                             }},
                      Tamper{"a character stacked", "above its stack of 1",
                             [](auto& txn, const std::string& me) {
                               auto knight = FirstOf(txn, me, true);
                               knight->amount = 2;
                               txn.UpdateItem(*knight);
                             }},
                      Tamper{"equipment worn by a character the player lacks", "no character of the player",
                             [](auto& txn, const std::string& me) {
                               auto sword = FirstOf(txn, me, false);
                               // Has the form of a real id but matches none of the player's items,
                               // so the reference points nowhere.
                               sword->equipItemId = "00000000-0000-4000-8000-000000000000";
                               sword->equipPosition = "WEAPON";
                               txn.UpdateItemEquipment(*sword);
                             }},
                      Tamper{"a formation holding a missing character", "no character of the player",
                             [](auto& txn, const std::string& me) {
                               auto slot = txn.ListFormations(me).front();
                               slot->itemId = "00000000-0000-4000-8000-000000000000";
                               txn.UpdateFormationItem(*slot);
                             }},
                      Tamper{"a negative amount", "x-1",
                             [](auto& txn, const std::string& me) {
                               auto sword = FirstOf(txn, me, false);
                               sword->amount = -1;
                               txn.UpdateItem(*sword);
                             }}),
    [](const auto& info) {
      // Test names may hold only letters and digits here, so the rest is dropped: "a negative
      // amount" becomes "anegativeamount". Two descriptions that differ only in spaces or
      // punctuation would clash. The cast matters because isalnum is undefined for negative char
      // values.
      std::string name;
      for (const char* c = info.param.what; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
      return name;
    });

// A server whose time runs an hour a second: stamina waits take moments.
TEST(Bots, AHundredBotsAgainstAGameServerOnATestClockMeetOnlyTheGamesRefusals) {
  platform::core::LogCapture quiet({.silenceStderr = true});
  const support::TempFolder folder("bots-server");
  // Two hours of play are 7200 seconds, which pass in two real seconds. The server and the bots
  // read this one clock, so they agree on when stamina is back.
  platform::core::ScaledClock clock(3600);
  server::GameServerSettings settings;
  settings.http.threads = 2;
  settings.hashThreads = 1;
  settings.requestLog = "";
  // Bots on a fast clock send far more than a person does.
  settings.playerLimit = {1e9, 1e9};
  settings.signInLimit = {1e9, 1e9};
  server::GameServer gameServer(settings, SampleGame(),
                                std::make_unique<server::SqliteServerStore>(server::SqliteServerStoreSettings{
                                    .dbPath = (folder / "server.sqlite3").string(), .readers = 2}),
                                &clock);
  std::string error;
  ASSERT_TRUE(gameServer.Start(error)) << error;

  // Unlike ManualBotClock this cannot move time, since the server shares the clock, so Spend and
  // Wait both sleep until enough of it has passed. A sleep of 2 ms is 7.2 seconds of game time, so
  // a wait can overshoot by at least that much.
  class ServerTime final : public BotClock {
   public:
    explicit ServerTime(const platform::core::Clock& clock) : clock_(clock) {}
    int64_t Now() override { return clock_.NowMilliseconds(); }
    void Spend(int64_t ms) override { Wait(ms); }
    bool Wait(int64_t ms) override {
      const int64_t until = Now() + ms;
      while (Now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      return true;
    }

   private:
    const platform::core::Clock& clock_;
  };

  constexpr int kBots = 100;
  std::vector<BotStats> stats(kBots);
  std::vector<std::thread> bots;
  for (int i = 0; i < kBots; ++i)
    bots.emplace_back([&, i] {
      const fs::path home = folder / std::to_string(i);
      fs::create_directories(home);
      platform::core::Preferences prefs({home / "preferences.json"});
      player::PlayerCaches caches(SampleGame());
      service::remote::RemoteServiceSettings remote;
      remote.backend.url = "http://127.0.0.1:" + std::to_string(gameServer.Port());
      remote.backend.deviceId = "bot-" + std::to_string(i);
      // A hundred clients share two server threads, so an answer may be slow without being lost.
      remote.backend.requestTimeoutMs = 60'000;
      // The remote service gets the real clock, and only the bot lives on the fast one. On the
      // fast clock 60'000 ms would be over in about 17 real milliseconds.
      platform::core::SystemClock real;
      service::remote::RemoteGameService service(remote, SampleGame(), prefs, real, caches);
      ServerTime time(clock);
      BotSettings botSettings;
      botSettings.seed = static_cast<uint64_t>(i + 1);
      // Answers arrive over HTTP, so while the bot waits for one it has to keep stepping the
      // service and its client. The local runs set no pump.
      botSettings.pump = [&] {
        service.Step(0.0f);
        service.Client().Wait(1);
      };
      BotPlayer bot(service, time, botSettings);
      if (bot.SignIn("bot-" + std::to_string(i))) bot.Play(2 * kHour);
      stats[static_cast<size_t>(i)] = bot.Stats();
      for (std::string& broken : bot.CheckStoredState())
        stats[static_cast<size_t>(i)].violations.push_back(broken);
    });
  for (std::thread& t : bots) t.join();
  // The server stops only after the joins, because each bot's final check still reads its state
  // through the service.
  gameServer.Stop();
  ExpectAllKeptTheRules(stats);
  const BotReport report(SampleGame(), stats, {.hours = 2});
  EXPECT_EQ(report.ClearedShare("STAGE_1_1"), 1.0);
  for (const BotStats& s : stats)
    for (const auto& [name, op] : s.operations)
      for (const auto& [code, n] : op.errors)
        EXPECT_TRUE(code.rfind("ERROR_NOT_ENOUGH_", 0) == 0 || code == "ERROR_CANNOT_EVOLVE")
            << name << " answered " << code;
}

}  // namespace
}  // namespace qelvar::bots::testing
