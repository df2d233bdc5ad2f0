// The document store's calls beside a bare LMDB loop of the same gets and puts, in the
// same durability mode and one transaction per call. The mode is the store's default
// (NOMETASYNC: a killed process loses nothing, a power cut cannot damage the file);
// QELVAR_BENCH_DURABILITY=full measures flushing the header page too. Set
// QELVAR_BENCH_DIR to measure on a chosen disk; the default is the temporary folder.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>
#include <lmdb.h>
#include <nlohmann/json.hpp>

#include "platform/docdb/database.h"
#include "support/temp_folder.h"

namespace {

namespace docdb = qelvar::platform::docdb;
using nlohmann::json;

// Seeding makes 100 * 10 = 1000 documents. The lookups and updates take n % kPlayers, so they stay
// within the seeded players.
constexpr int kPlayers = 100;
constexpr int kItemsPerPlayer = 10;

// Written out because g++ 12 warns falsely on "item-" + std::to_string(n).
std::string Numbered(std::string_view prefix, long n) {
  std::string text(prefix);
  text += std::to_string(n);
  return text;
}

// Item(3, 7) has Id "item-3-7" and PlayerId "player-3". Both stores are filled from this function,
// so they hold the same documents.
json Item(int player, int n) {
  return {{"Id", Numbered("item-", player) + Numbered("-", n)},
          {"PlayerId", Numbered("player-", player)},
          {"DataId", "sword"},
          {"Amount", n},
          {"Exp", 120},
          {"EquipItemId", ""},
          {"EquipPosition", ""}};
}

// LMDB returns 0 on success. Any other code, a missing key included, ends the program, so no rate
// is printed for work that failed.
void Check(int rc, const char* what) {
  if (rc != 0) {
    std::fprintf(stderr, "%s: %s\n", what, mdb_strerror(rc));
    std::exit(1);
  }
}

void Check(const docdb::Status& status) {
  if (!status) {
    std::fprintf(stderr, "%s\n", status.message.c_str());
    std::exit(1);
  }
}

// The MDB_val points into the string and copies nothing, so the string must outlive its use and
// stay unchanged. The cast is there because mv_data is not const.
MDB_val Val(const std::string& text) {
  return {text.size(), const_cast<char*>(text.data())};
}

// QELVAR_BENCH_DIR, else the temporary folder.
std::filesystem::path BenchFolderParent() {
  const char* dir = std::getenv("QELVAR_BENCH_DIR");
  return dir ? std::filesystem::path(dir) : std::filesystem::path();
}

// Both stores live in one folder and so on the same disk. Members are destroyed in reverse order,
// so folder, declared first, outlasts the database handles.
struct World {
  qelvar::support::TempFolder folder{"docdb-bench", BenchFolderParent()};
  docdb::Database db;
  docdb::Collection items;
  MDB_env* env = nullptr;
  MDB_dbi docs = 0, byPlayer = 0;
  // Shared by both insert benchmarks and never reset: the library may call a benchmark function
  // several times while it settles the iteration count, and a counter starting from 0 again would
  // repeat ids.
  long nextInsert = 0;
};

World* world = nullptr;

void SetUpWorld() {
  world = new World;

  const char* durability = std::getenv("QELVAR_BENCH_DURABILITY");
  // Only the exact word "full" selects full flushing; unset or any other value leaves NOMETASYNC.
  // The same flag sets the mode of both stores, which keeps the comparison fair.
  const bool full = durability != nullptr && std::string_view(durability) == "full";
  docdb::DatabaseSettings settings;
  settings.durability = full ? docdb::Durability::Full : docdb::Durability::NoMetaSync;
  std::printf("durability: %s\n", full ? "full" : "NOMETASYNC");
  auto opened = docdb::Database::Open(world->folder / "store.db", settings);
  Check(opened.status);
  world->db = opened.value;
  world->items = world->db.GetCollection("playerItem");
  Check(world->items.EnsureTextIndex("PlayerId"));

  // The limits on named databases and map size are set before the environment is opened. Two named
  // databases are used, within the limit of 4. The map is 64 << 20 bytes, 64 MiB; once it is full,
  // a put fails and Check stops the run.
  Check(mdb_env_create(&world->env), "create");
  Check(mdb_env_set_maxdbs(world->env, 4), "maxdbs");
  Check(mdb_env_set_mapsize(world->env, std::size_t{64} << 20), "mapsize");
  // MDB_NOSUBDIR makes the path the data file itself instead of a directory. MDB_NOTLS ties reader
  // slots to transactions instead of threads.
  Check(mdb_env_open(world->env, (world->folder / "bare.db").c_str(),
                     MDB_NOSUBDIR | MDB_NOTLS | (full ? 0u : unsigned{MDB_NOMETASYNC}), 0600),
        "open");
  MDB_txn* txn = nullptr;
  Check(mdb_txn_begin(world->env, nullptr, 0, &txn), "begin");
  Check(mdb_dbi_open(txn, "docs", MDB_CREATE, &world->docs), "dbi");
  // MDB_DUPSORT lets one player key hold many values, here the ids of that player's items. It is
  // the hand-made counterpart of the PlayerId index above.
  Check(mdb_dbi_open(txn, "byPlayer", MDB_CREATE | MDB_DUPSORT, &world->byPlayer), "dbi");

  // Seeds both stores in one pass, with one transaction each. The bare transaction stays open
  // around the store's own and is committed after it.
  Check(world->db.Write([&](docdb::WriteTransaction& write) {
    for (int p = 0; p < kPlayers; ++p) {
      for (int n = 0; n < kItemsPerPlayer; ++n) {
        json item = Item(p, n);
        if (auto s = write.Insert(world->items, item); !s) return s;
        // Named copies, because the MDB_vals below point into them until both puts are done.
        std::string id = item["Id"], player = item["PlayerId"], text = item.dump();
        MDB_val k = Val(id), v = Val(text), pk = Val(player), pv = Val(id);
        Check(mdb_put(txn, world->docs, &k, &v, 0), "put");
        Check(mdb_put(txn, world->byPlayer, &pk, &pv, 0), "put");
      }
    }
    return docdb::Status::Ok();
  }));
  // Besides saving the seed, this commit makes the two database handles opened in the transaction
  // usable by later ones.
  Check(mdb_txn_commit(txn), "commit");
}

void TearDownWorld() {
  // Both stores are closed before the delete below ends the folder object that holds their files.
  mdb_env_close(world->env);
  world->db = {};
  world->items = {};
  delete world;
}

// --- the document store ---

void DocdbInsert(benchmark::State& state) {
  for (auto _ : state) {
    // Player 101 lies outside the seeded 0 to 99, so inserts never change the ten items per player
    // that the text lookups count on.
    json item = Item(kPlayers + 1, static_cast<int>(world->nextInsert++));
    Check(world->items.Insert(item));
  }
  state.SetItemsProcessed(state.iterations());
}

void DocdbFindById(benchmark::State& state) {
  int n = 0;
  for (auto _ : state) {
    // Always an item that was seeded: n = 142 asks for "item-42-3".
    auto found = world->items.FindById(Numbered("item-", n % kPlayers) + "-3");
    benchmark::DoNotOptimize(found);
    ++n;
  }
  state.SetItemsProcessed(state.iterations());
}

void DocdbFindByText(benchmark::State& state) {
  int n = 0;
  for (auto _ : state) {
    auto found = world->items.Find(docdb::Condition::Where("PlayerId", Numbered("Player-", n % kPlayers)));
    if (found.value.size() != kItemsPerPlayer) std::exit(1);
    ++n;
  }
  state.SetItemsProcessed(state.iterations());
}

void DocdbUpdate(benchmark::State& state) {
  int n = 0;
  for (auto _ : state) {
    json item = Item(n % kPlayers, 5);
    // The amount changes on each round, so later updates of the same id write a different
    // document.
    item["Amount"] = n;
    Check(world->items.Update(item).status);
    ++n;
  }
  state.SetItemsProcessed(state.iterations());
}

// --- bare LMDB: the same values by key, one transaction per call ---

void BareInsert(benchmark::State& state) {
  for (auto _ : state) {
    // Player 102 keeps these ids apart from those of DocdbInsert as well as from the seed.
    json item = Item(kPlayers + 2, static_cast<int>(world->nextInsert++));
    std::string id = item["Id"], text = item.dump();
    MDB_txn* txn = nullptr;
    Check(mdb_txn_begin(world->env, nullptr, 0, &txn), "begin");
    MDB_val k = Val(id), v = Val(text);
    // With MDB_NOOVERWRITE an id that is already present is an error, so this can only ever add a
    // document.
    Check(mdb_put(txn, world->docs, &k, &v, MDB_NOOVERWRITE), "put");
    Check(mdb_txn_commit(txn), "commit");
  }
  state.SetItemsProcessed(state.iterations());
}

void BareFindById(benchmark::State& state) {
  int n = 0;
  for (auto _ : state) {
    std::string id = Numbered("item-", n % kPlayers) + "-3";
    MDB_txn* txn = nullptr;
    Check(mdb_txn_begin(world->env, nullptr, MDB_RDONLY, &txn), "begin");
    MDB_val k = Val(id), v{};
    Check(mdb_get(txn, world->docs, &k, &v), "get");
    // The value points into LMDB's map and is valid only while the transaction lives, so it is
    // parsed before the abort. For a read-only transaction, abort simply ends it.
    json found = json::parse(std::string_view(static_cast<const char*>(v.mv_data), v.mv_size));
    benchmark::DoNotOptimize(found);
    mdb_txn_abort(txn);
    ++n;
  }
  state.SetItemsProcessed(state.iterations());
}

void BareFindByText(benchmark::State& state) {
  int n = 0;
  for (auto _ : state) {
    std::string player = Numbered("player-", n % kPlayers);
    MDB_txn* txn = nullptr;
    Check(mdb_txn_begin(world->env, nullptr, MDB_RDONLY, &txn), "begin");
    MDB_cursor* cursor = nullptr;
    Check(mdb_cursor_open(txn, world->byPlayer, &cursor), "cursor");
    MDB_val k = Val(player), id{};
    std::vector<json> found;
    // MDB_SET goes to the player's first id and MDB_NEXT_DUP steps through the others under the
    // same key. The loop stops at any nonzero code, the normal end included; the size check below
    // catches a list cut short.
    for (int rc = mdb_cursor_get(cursor, &k, &id, MDB_SET); rc == 0;
         rc = mdb_cursor_get(cursor, &k, &id, MDB_NEXT_DUP)) {
      MDB_val v{};
      Check(mdb_get(txn, world->docs, &id, &v), "get");
      found.push_back(json::parse(std::string_view(static_cast<const char*>(v.mv_data), v.mv_size)));
    }
    if (found.size() != kItemsPerPlayer) std::exit(1);
    // LMDB does not free the cursors of a read-only transaction with it, so each must be closed
    // here.
    mdb_cursor_close(cursor);
    mdb_txn_abort(txn);
    ++n;
  }
  state.SetItemsProcessed(state.iterations());
}

void BareUpdate(benchmark::State& state) {
  int n = 0;
  for (auto _ : state) {
    json item = Item(n % kPlayers, 5);
    item["Amount"] = n;
    std::string id = item["Id"], text = item.dump();
    MDB_txn* txn = nullptr;
    Check(mdb_txn_begin(world->env, nullptr, 0, &txn), "begin");
    MDB_val k = Val(id), old{};
    // The old value is not used, but the get fails for a missing id, whereas the put alone would
    // quietly insert it.
    Check(mdb_get(txn, world->docs, &k, &old), "get");
    MDB_val v = Val(text);
    Check(mdb_put(txn, world->docs, &k, &v, 0), "put");
    Check(mdb_txn_commit(txn), "commit");
    ++n;
  }
  state.SetItemsProcessed(state.iterations());
}

// Keeps each run's rate so that the pairs can be printed side by side at the end.
class PairReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      auto it = run.counters.find("items_per_second");
      // function_name is the bare registered name, such as "docdb/Insert", without the time
      // settings the console adds, so main can look it up. A later run of the same name replaces
      // the rate.
      if (it != run.counters.end()) rates[run.run_name.function_name] = it->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  SetUpWorld();
  // The three arrays are matched by index, so a new operation needs an entry at the same place in
  // each, and the loop bound of 4 raised.
  const char* ops[] = {"Insert", "FindById", "FindByText", "Update"};
  void (*docdbRuns[])(benchmark::State&) = {DocdbInsert, DocdbFindById, DocdbFindByText, DocdbUpdate};
  void (*bareRuns[])(benchmark::State&) = {BareInsert, BareFindById, BareFindByText, BareUpdate};
  for (int i = 0; i < 4; ++i) {
    // Real time: a durable commit waits for the disk, not the processor.
    benchmark::RegisterBenchmark((std::string("docdb/") + ops[i]).c_str(), docdbRuns[i])
        ->MinTime(0.5)
        ->UseRealTime();
    benchmark::RegisterBenchmark((std::string("lmdb/") + ops[i]).c_str(), bareRuns[i])
        ->MinTime(0.5)
        ->UseRealTime();
  }
  PairReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n%-12s %16s %20s %8s\n", "operation", "document store", "bare LMDB loop", "ratio");
  for (const char* op : ops) {
    auto ours = reporter.rates.find(std::string("docdb/") + op);
    auto bare = reporter.rates.find(std::string("lmdb/") + op);
    // A benchmark filter on the command line can leave out one side of a pair, and then there is
    // no ratio to print.
    if (ours == reporter.rates.end() || bare == reporter.rates.end()) continue;
    // The ratio is store over bare: 5000 op/s against 10000 op/s prints 0.50.
    std::printf("%-12s %12.0f op/s %16.0f op/s %8.2f\n", op, ours->second, bare->second,
                ours->second / bare->second);
  }
  TearDownWorld();
  benchmark::Shutdown();
  return 0;
}
