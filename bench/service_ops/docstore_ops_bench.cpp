// The document-store game service beside the SQLite one for the same operations,
// and beside a bare LMDB loop that makes the same number of document gets and
// puts in one write transaction per operation (the counts are the store's own for
// that very call). Durability is matched: the store's default NoMetaSync (an app
// crash loses nothing, a power cut never damages the file but may undo the last
// commits) beside SQLite's WAL with synchronous=NORMAL, which promises the same;
// and Full (every commit survives a power cut) beside synchronous=FULL. The bare
// loop opens its file with the store's flags. Set QELVAR_BENCH_DIR to measure on
// a chosen disk; the default is the temporary folder.

#include <lmdb.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "data/game_database.h"
#include "platform/core/clock.h"
#include "platform/core/guid.h"
#include "platform/core/log.h"
#include "platform/core/preferences.h"
#include "platform/core/random.h"
#include "player/player.h"
#include "player/player_caches.h"
#include "service/local/docstore/document_store_game_service.h"
#include "service/local/sqlite/sqlite_game_service.h"
#include "service/local/storage_transaction.h"

namespace {

using namespace qelvar;
namespace docstore = service::local::docstore;
namespace sqlite = service::local::sqlite;
using namespace qelvar::bench;
namespace op = service::op;
using service::local::RecordTransaction;
using service::local::StorageTransaction;

// Sets both how many materials GiveItems makes and how many deletions LevelUp expects. The 10 in
// the operation's printed name is plain text and has to be changed with it.
constexpr int kLevelUpMaterials = 10;
constexpr int kSoldItems = 20;

// The same gets and puts with nothing around them: one sub-database of
// document-sized values, one write transaction per operation.
class BareLmdb {
 public:
  // Opens the file and fills it with kDocuments values in one transaction, so the gets of
  // Operation find their keys. The number of sub-databases can be set only between create and
  // open, which fixes the order of the calls here.
  BareLmdb(const std::filesystem::path& path, docstore::DocStoreStorageSettings settings) {
    // With MDB_NOSUBDIR the path names the data file itself, not a folder that holds it.
    unsigned flags = MDB_NOSUBDIR | MDB_NOTLS;
    // NoMetaSync leaves out the flush of the meta page at commit. Full adds no flag, so a commit
    // syncs both the data and the meta page.
    if (settings.durability == platform::docdb::Durability::NoMetaSync) flags |= MDB_NOMETASYNC;
    Check(mdb_env_create(&env_), "create");
    // 256 << 20 is 268,435,456 bytes. The fill needs about 4 MB, and later puts replace values of
    // the same size under the same keys, so the number of documents stays at 20,000.
    Check(mdb_env_set_mapsize(env_, std::size_t{256} << 20), "map size");
    // A named sub-database can be opened only if this limit is above zero; one, "docs", is used.
    Check(mdb_env_set_maxdbs(env_, 4), "max dbs");
    Check(mdb_env_open(env_, path.c_str(), flags, 0600), "open");
    MDB_txn* txn = nullptr;
    Check(mdb_txn_begin(env_, nullptr, 0, &txn), "begin");
    // The handle opened here stays usable in later transactions once this one commits, so
    // Operation doesn't open it again.
    Check(mdb_dbi_open(txn, "docs", MDB_CREATE, &dbi_), "dbi");
    for (int i = 0; i < kDocuments; ++i) {
      std::string key = Key(i);
      // Both MDB_val only point at the strings; the put copies the bytes into the map, so key may
      // go away at the end of the turn.
      MDB_val k{key.size(), key.data()}, v{value_.size(), value_.data()};
      Check(mdb_put(txn, dbi_, &k, &v, 0), "fill");
    }
    Check(mdb_txn_commit(txn), "commit");
  }
  ~BareLmdb() { mdb_env_close(env_); }

  // Runs the gets, then the puts, in one write transaction. Keys walk on from where the last call
  // stopped: from 0, three gets and two puts read doc-0 to doc-2 and write doc-3 and doc-4, and
  // the next call starts at doc-5.
  void Operation(int gets, int puts) {
    MDB_txn* txn = nullptr;
    Check(mdb_txn_begin(env_, nullptr, 0, &txn), "begin");
    for (int i = 0; i < gets; ++i) {
      // The remainder keeps the number within 0 to 19,999, so after doc-19999 the walk returns to
      // doc-0 and stays on keys the constructor has filled.
      std::string key = Key(next_++ % kDocuments);
      MDB_val k{key.size(), key.data()}, v{};
      Check(mdb_get(txn, dbi_, &k, &v), "get");
      // LMDB hands back a pointer into its map instead of a copy. Passing it on here makes the
      // compiler treat the result as used.
      benchmark::DoNotOptimize(v.mv_data);
    }
    for (int i = 0; i < puts; ++i) {
      std::string key = Key(next_++ % kDocuments);
      MDB_val k{key.size(), key.data()}, v{value_.size(), value_.data()};
      Check(mdb_put(txn, dbi_, &k, &v, 0), "put");
    }
    Check(mdb_txn_commit(txn), "commit");
  }

 private:
  static constexpr int kDocuments = 20'000;
  static std::string Key(int i) { return "doc-" + std::to_string(i); }
  static void Check(int rc, const char* what) {
    // Any code but 0 ends the process, a key that isn't found included, so a loop that did less
    // work than asked can't yield a rate.
    if (rc != 0) Die(std::string("bare LMDB ") + what + ": " + mdb_strerror(rc));
  }

  MDB_env* env_ = nullptr;
  MDB_dbi dbi_ = 0;
  long next_ = 0;
  // About the size of an item document.
  std::string value_ = std::string(180, 'v');
};

// One service with its own player, signed in as the current player of its caches
// for its calls.
struct Side {
  // Members are destroyed in reverse order, so the service goes before the caches and preferences
  // it was built with. Keep it declared after them.
  std::unique_ptr<platform::core::Preferences> preferences;
  std::unique_ptr<player::PlayerCaches> caches;
  std::unique_ptr<service::BaseGameService> service;
  // Login replaces the token; StartStage sets the session that FinishStage then uses up.
  std::string playerId, token, username, session;
  std::string target;              // the character that is levelled up
  std::vector<std::string> items;  // made for the next level-up or sale

  // The reference form of dynamic_cast throws if the service isn't a LocalGameService; both
  // services made in MakeWorld go through here.
  service::local::GameStorage& Storage() {
    return dynamic_cast<service::local::LocalGameService&>(*service).Storage();
  }
  const data::GameDatabase& Database() const { return caches->Database(); }

  // Writes the login to the preferences and makes a fresh Player with the same id and token
  // current in the caches. ThreeBackEnds calls it before starting the clock.
  void SignIn() {
    service->SetPrefsLogin(playerId, token);
    auto current = std::make_shared<player::Player>(&Database());
    current->id = playerId;
    current->loginToken = token;
    caches->SetCurrentPlayer(current);
  }
  // Relies on Call having run the callback before it returns: the id is tested on the next
  // statement, and an empty one means the registration failed.
  void RegisterPlayer(const std::string& name) {
    service->Call(op::Register{.username = name, .password = "secret"}, [&](const service::PlayerResult& r) {
      playerId = r.player->id;
      token = r.player->loginToken;
    });
    if (playerId.empty()) Die("the benchmark player could not register");
    username = name;
  }
};

// Everything one durability mode needs. The store pointer doesn't own anything: it points into
// docs.service and is good only while that service lives.
struct World {
  std::unique_ptr<data::GameDatabase> content;
  platform::core::SystemClock clock;
  // Both sources start from the same seed, so neither service gets a different stream to begin
  // with.
  platform::core::RandomSource sqliteRandom{1}, docsRandom{1};
  Side sqlite, docs;
  docstore::DocStoreStorage* store = nullptr;
  std::unique_ptr<BareLmdb> bare;
  long next = 0;
};

// --- the operations, the same on both services; each false when it failed ---

bool Validate(World&, Side& s) {
  // Stays false unless the callback has run by the time Call returns; the other operations detect
  // failure the same way.
  bool ok = false;
  s.service->Call(op::ValidateLoginToken{.refreshToken = false},
                  [&](const service::PlayerResult&) { ok = true; });
  return ok;
}

// ThreeBackEnds compares op.run with this function's address to recognise the one operation made
// of seven transactions.
bool SevenLists(World&, Side& s) {
  int ok = 0;
  // Generic, because the seven calls deliver different result types.
  auto count = [&](const auto&) { ++ok; };
  s.service->Call(op::GetAuthList{}, count);
  s.service->Call(op::GetItemList{}, count);
  s.service->Call(op::GetCurrencyList{}, count);
  s.service->Call(op::GetStaminaList{}, count);
  s.service->Call(op::GetFormationList{}, count);
  s.service->Call(op::GetUnlockItemList{}, count);
  s.service->Call(op::GetClearStageList{}, count);
  return ok == 7;
}

bool Login(World&, Side& s) {
  std::string token;
  s.service->Call(op::Login{.username = s.username, .password = "secret"},
                  [&](const service::PlayerResult& r) { token = r.player->loginToken; });
  if (token.empty()) return false;
  // The renewed token has to be kept and signed in with, or the next turn would use the old one.
  // This happens inside the timed span on both sides.
  s.token = token;
  s.SignIn();
  return true;
}

bool Register(World& w, Side& s) {
  bool ok = false;
  // Both services draw from one counter, so a name isn't asked for twice in a world: one may get
  // player-0 and the other player-1.
  s.service->Call(op::Register{.username = "player-" + std::to_string(w.next++), .password = "secret"},
                  [&](const service::PlayerResult&) { ok = true; });
  return ok;
}

bool StartStage(World&, Side& s) {
  // Emptied first, so that a session left from an earlier turn can't pass for a new one.
  s.session.clear();
  s.service->Call(op::StartStage{.stageDataId = "BENCH_STAGE"},
                  [&](const service::StartStageResult& r) { s.session = r.session; });
  return !s.session.empty();
}

bool FinishStage(World&, Side& s) {
  bool ok = false;
  // Takes the session that StartStage, run as this operation's preparation, left in the side.
  s.service->Call(op::FinishStage{.session = s.session,
                                  .battleResult = service::BaseGameService::BATTLE_RESULT_WIN,
                                  .deadCharacters = 0},
                  [&](const service::FinishStageResult&) { ok = true; });
  return ok;
}

// Untimed: fresh items of a kind for the next operation, the target back at
// level 1 and a balance that never runs out.
bool GiveItems(Side& s, const char* dataId, int count) {
  // The list holds just this turn's items; ids of earlier turns belong to items already sold or
  // fed.
  s.items.clear();
  const std::string failure =
      s.Storage().Transact(service::local::TransactionKind::Write, [&](RecordTransaction& records) {
        StorageTransaction txn(records, s.Database());
        for (int i = 0; i < count; ++i) {
          player::PlayerItem item(&s.Database());
          item.id = platform::core::NewGuid();
          item.playerId = s.playerId;
          item.dataId = dataId;
          txn.InsertItem(item);
          s.items.push_back(item.id);
        }
        player::PlayerItem target(&s.Database());
        target.id = s.target;
        // Undoes the last level-up, so that each turn raises the same character from the same
        // start.
        target.exp = 0;
        txn.UpdateItemExp(target);
        player::PlayerCurrency soft(&s.Database());
        soft.playerId = s.playerId;
        soft.dataId = s.Database().softCurrency.id;
        soft.amount = 1'000'000'000;
        txn.UpdateCurrencyAmount(soft);
        return true;
      });
  // Transact reports success as an empty string.
  return failure.empty();
}

bool PrepareLevelUp(World&, Side& s) {
  return GiveItems(s, "FODDER", kLevelUpMaterials);
}
bool PrepareSell(World&, Side& s) {
  return GiveItems(s, "GEAR", kSoldItems);
}


bool LevelUp(World&, Side& s) {
  bool ok = false;
  s.service->Call(op::LevelUpItem{.itemId = s.target, .materials = OneOfEach(s.items)},
                  [&](const service::ItemResult& r) {
                    // Succeeds only if all ten materials were used up, not merely if the call was
                    // answered.
                    ok = r.deleteItemIds.size() == static_cast<size_t>(kLevelUpMaterials);
                  });
  return ok;
}

bool Sell(World&, Side& s) {
  bool ok = false;
  s.service->Call(op::SellItems{.items = OneOfEach(s.items)}, [&](const service::ItemResult& r) {
    ok = r.deleteItemIds.size() == static_cast<size_t>(kSoldItems);
  });
  return ok;
}

struct Op {
  const char* name;
  bool (*run)(World&, Side&);
  // Null for operations that use nothing up, such as the logins and lists.
  bool (*prepare)(World&, Side&) = nullptr;  // untimed, before each turn
};

// StartStage appears twice: as an operation of its own, and as the preparation of FinishStage,
// which needs a new session for each turn.
const Op kOps[] = {{"ValidateLoginToken", Validate},
                   {"SevenLists", SevenLists},
                   {"Login", Login},
                   {"Register", Register},
                   {"StartStage", StartStage},
                   {"FinishStage+drops", FinishStage, StartStage},
                   {"LevelUpItem/10", LevelUp, PrepareLevelUp},
                   {"SellItems/20", Sell, PrepareSell}};

// The three take turns, one operation each, so that a change in the machine's
// load bends all three alike. The bare loop repeats the gets and puts the store
// has just made for the same call (a set of seven lists counts all seven).
void ThreeBackEnds(benchmark::State& state, World* w, Op op) {
  using Clock = std::chrono::steady_clock;
  // The rates come from these three sums and not from the library's own time, which covers the
  // whole turn with its preparation.
  Clock::duration sqliteTime{}, docsTime{}, bareTime{};
  long gets = 0, puts = 0;
  int turn = 0;
  for (auto _ : state) {
    // Both sides are prepared before either is timed, each under its own sign-in because
    // StartStage runs as the current player.
    if (op.prepare) {
      w->sqlite.SignIn();
      if (!op.prepare(*w, w->sqlite)) state.SkipWithError("prepare failed");
      w->docs.SignIn();
      if (!op.prepare(*w, w->docs)) state.SkipWithError("prepare failed");
    }
    auto runSqlite = [&] {
      w->sqlite.SignIn();
      auto start = Clock::now();
      bool ok = op.run(*w, w->sqlite);
      sqliteTime += Clock::now() - start;
      return ok;
    };
    auto runDocs = [&] {
      w->docs.SignIn();
      int reads = 0, writes = 0;
      auto start = Clock::now();
      bool ok;
      // LastTouched is read after each of the seven calls, as one reading after the last would
      // miss the other six transactions.
      if (op.run == SevenLists) {
        // Seven transactions: sum what each touched.
        ok = true;
        auto count = [&](const auto&) {
          reads += w->store->LastTouched().reads;
          writes += w->store->LastTouched().writes;
        };
        w->docs.service->Call(op::GetAuthList{}, count);
        w->docs.service->Call(op::GetItemList{}, count);
        w->docs.service->Call(op::GetCurrencyList{}, count);
        w->docs.service->Call(op::GetStaminaList{}, count);
        w->docs.service->Call(op::GetFormationList{}, count);
        w->docs.service->Call(op::GetUnlockItemList{}, count);
        w->docs.service->Call(op::GetClearStageList{}, count);
      } else {
        ok = op.run(*w, w->docs);
        // Taken straight after the operation, before another transaction on the store can replace
        // the counts.
        reads = w->store->LastTouched().reads;
        writes = w->store->LastTouched().writes;
      }
      docsTime += Clock::now() - start;
      gets += reads;
      puts += writes;
      // One bare transaction per store transaction.
      const int transactions = op.run == SevenLists ? 7 : 1;
      auto bareStart = Clock::now();
      // Spreads the counts over the transactions without losing a remainder: 16 reads over 7 give
      // 3 to the first two and 2 to the other five, 6 + 10 = 16.
      for (int t = 0; t < transactions; ++t)
        w->bare->Operation(reads / transactions + (t < reads % transactions ? 1 : 0),
                           writes / transactions + (t < writes % transactions ? 1 : 0));
      bareTime += Clock::now() - bareStart;
      return ok;
    };
    // Even turns start with SQLite, odd ones with the document store. If the first fails, &&
    // leaves the second out.
    bool ok = (turn++ % 2 == 0) ? (runSqlite() && runDocs()) : (runDocs() && runSqlite());
    if (!ok) {
      state.SkipWithError("an operation failed");
      break;
    }
  }
  w->sqlite.caches->SetCurrentPlayer(nullptr);
  w->docs.caches->SetCurrentPlayer(nullptr);
  const double n = static_cast<double>(state.iterations());
  // Operations over summed seconds: 500 iterations that took 0.25 s in SQLite give 2,000 per
  // second.
  state.counters["sqlite_per_second"] = n / std::chrono::duration<double>(sqliteTime).count();
  state.counters["docstore_per_second"] = n / std::chrono::duration<double>(docsTime).count();
  state.counters["bare_lmdb_per_second"] = n / std::chrono::duration<double>(bareTime).count();
  // Averages per operation, since the counts can differ from turn to turn.
  state.counters["gets"] = static_cast<double>(gets) / n;
  state.counters["puts"] = static_cast<double>(puts) / n;
}

// Builds both services on the same content, each with its own preferences, caches, random source
// and file, then gives each a player and a level-up target. The caller owns the result; main
// deletes it.
World* MakeWorld(const std::filesystem::path& folder, bool full) {
  std::filesystem::create_directories(folder);
  auto* w = new World;
  w->content = support::MakeBenchGame();
  w->sqlite.caches = std::make_unique<player::PlayerCaches>(*w->content);
  w->docs.caches = std::make_unique<player::PlayerCaches>(*w->content);
  w->sqlite.preferences = std::make_unique<platform::core::Preferences>(
      platform::core::PreferencesSettings{folder / "sqlite-preferences.json"});
  w->docs.preferences = std::make_unique<platform::core::Preferences>(
      platform::core::PreferencesSettings{folder / "docs-preferences.json"});
  sqlite::SqliteStorageSettings sql{(folder / "qelvarDb.sqlite3").string(),
                                    full ? sqlite::Synchronous::Full : sqlite::Synchronous::Normal, 5000};
  w->sqlite.service = std::make_unique<sqlite::SQLiteGameService>(
      sql, *w->content, *w->sqlite.preferences, w->clock, w->sqliteRandom, *w->sqlite.caches, TestSpeed());
  docstore::DocumentStoreSettings docs;
  docs.dbPath = (folder / "qelvarDb.db").string();
  docs.isMobilePlatform = false;
  docs.storage.durability =
      full ? platform::docdb::Durability::Full : platform::docdb::Durability::NoMetaSync;
  auto docsService = std::make_unique<docstore::DocumentStoreGameService>(
      docs, *w->content, *w->docs.preferences, w->clock, w->docsRandom, *w->docs.caches, TestSpeed());
  if (!docsService->GetStorage().IsAvailable()) Die(docsService->GetStorage().OpenFailure());
  // Taken while the pointer still has its concrete type. Moving the unique_ptr below doesn't move
  // the service, so the address stays good.
  w->store = &docsService->GetStorage();
  w->docs.service = std::move(docsService);
  for (Side* side : {&w->sqlite, &w->docs}) {
    side->RegisterPlayer("bench");
    // The target is written straight to storage, and GiveItems later finds it by this id.
    side->target = platform::core::NewGuid();
    const std::string failure =
        side->Storage().Transact(service::local::TransactionKind::Write, [&](RecordTransaction& records) {
          StorageTransaction txn(records, side->Database());
          player::PlayerItem target(&side->Database());
          target.id = side->target;
          target.playerId = side->playerId;
          target.dataId = "FODDER";
          txn.InsertItem(target);
          return true;
        });
    if (!failure.empty()) Die("the level-up target could not be made");
  }
  // Gets the very storage settings the document store was given, so both files sync alike.
  w->bare = std::make_unique<BareLmdb>(folder / "bare.mdb", docs.storage);
  return w;
}

class RateReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // The median of the repetitions: a shared machine makes single runs jumpy.
    for (const auto& run : runs) {
      // Skips the mean and the other aggregates, which would overwrite the median under the same
      // key.
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      for (const auto& [counter, value] : run.counters)
        rates[run.run_name.function_name + "#" + counter] = value.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  platform::core::ConfigureLog({.file = {}, .toStderr = true, .minLevel = platform::core::LogLevel::Warning});
  // Declared before the worlds so that it outlives them: they are deleted before main returns and
  // this folder goes.
  const support::TempFolder folder("docstore-ops", BenchFolderParent());

  const std::pair<bool, const char*> modes[] = {{false, "NoMetaSync|NORMAL"}, {true, "Full|FULL"}};
  std::vector<World*> worlds;
  // The worlds are made here but the benchmarks run later, so the pointers handed over must stay
  // good until RunSpecifiedBenchmarks is done.
  for (const auto& [full, modeName] : modes) {
    World* w = MakeWorld(folder / (full ? "full" : "normal"), full);
    worlds.push_back(w);
    for (const Op& op : kOps) {
      // Real time counts the wait for the disk at a commit, which processor time would leave out.
      benchmark::RegisterBenchmark((std::string(modeName) + "/" + op.name).c_str(), ThreeBackEnds, w, op)
          ->MinTime(0.3)
          ->UseRealTime()
          ->Repetitions(3)
          ->ReportAggregatesOnly(true);
    }
  }
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  auto rate = [&](const std::string& name, const char* counter) {
    auto it = reporter.rates.find(name + "#" + counter);
    // A benchmark that was filtered out or failed has no rate and gives 0; the table then skips
    // its row, which also avoids dividing by zero.
    return it == reporter.rates.end() ? 0.0 : it->second;
  };
  std::printf("\n%-40s %14s %18s %20s %7s %12s\n", "operation (store | SQLite mode)", "SQLite",
              "document store", "bare LMDB loop", "ratio", "gets+puts");
  for (const auto& [full, modeName] : modes) {
    for (const Op& op : kOps) {
      const std::string name = std::string(modeName) + "/" + op.name;
      const double sql = rate(name, "sqlite_per_second"), docs = rate(name, "docstore_per_second"),
                   bare = rate(name, "bare_lmdb_per_second");
      if (docs == 0 || bare == 0) continue;
      std::printf("%-40s %9.0f op/s %13.0f op/s %15.0f op/s %7.2f %6.1f+%.1f\n",
                  (std::string(op.name) + " (" + modeName + ")").c_str(), sql, docs, bare, docs / bare,
                  rate(name, "gets"), rate(name, "puts"));
    }
  }
  std::printf("ratio: document store over the bare LMDB loop of the same gets and puts.\n");

  // Closes the files of both services and of the bare loop while the folder still exists.
  for (World* w : worlds) {
    w->sqlite.service.reset();
    w->docs.service.reset();
    w->bare.reset();
    delete w;
  }
  benchmark::Shutdown();
  return 0;
}
