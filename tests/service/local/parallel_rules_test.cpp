// The game rules of many players at once: eight players on eight threads over
// one SQLite file and over one document-store file give each player the same
// answers and the same saved state as the same players one after the other.
// Run under ThreadSanitizer by CI.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "data/content_loader.h"
#include "data/game_database.h"
#include "platform/core/clock.h"
#include "platform/core/random.h"
#include "service/base_game_service.h"
#include "service/local/docstore/doc_store_storage.h"
#include "service/local/game_rules.h"
#include "service/local/sqlite/sqlite_storage.h"
#include "support/files.h"
#include "support/temp_folder.h"

namespace qelvar::service::local {
namespace {

namespace fs = std::filesystem;

// Players are numbered 0 to 7, and the number alone decides how a session goes, through its
// remainders by 2 and 3.
constexpr int kPlayers = 8;

using StorageFactory = std::function<std::unique_ptr<GameStorage>(const fs::path& file,
                                                                  platform::core::RandomSource& random)>;

// How to open one kind of storage. A factory may hand the random source to the storage by address,
// so callers declare the source before the storage and it is destroyed after it.
struct Store {
  const char* name;
  const char* file;
  StorageFactory open;
};

// One player's session through the rules, answered as text: each answer's
// error code and, at the end, what the player holds (without the random ids).
class Session {
 public:
  // Each session owns its clock and its random source, so what it draws depends on the player's
  // number and not on how the threads take turns. Player 3 is seeded with 1003 in both runs. The
  // clock and the source are declared before rules_, which is built from them.
  Session(GameStorage& storage, const data::GameDatabase& database, int player)
      : storage_(storage),
        database_(database),
        random_(1000 + static_cast<uint64_t>(player)),
        rules_(database, clock_, random_, GameRulesSettings{PasswordHashSettings::TestSpeed()}),
        player_(player) {}

  // Registers a fixed name such as "player-3", which is why the serial and the parallel run each
  // need a file of their own.
  std::string Play() {
    const PlayerResult account =
        Run(Caller{}, op::Register{.username = "player-" + std::to_string(player_), .password = "secret"});
    // Without an account there is nobody to play as, so the log ends after its one line, which
    // holds the error.
    if (!account.player) return log_.str();
    me_ = {account.player->id, account.player->loginToken};

    const ItemListResult items = Run(me_, op::GetItemList{});
    const std::string knight = IdOf(items, "KNIGHT");
    Run(me_, op::EquipItem{.characterId = knight, .equipmentId = IdOf(items, "IRON_SWORD"), .equipPosition = "WEAPON"});
    // Gives 4, 5 or 6 fights. Player 5 fights 4 + 5 % 3 = 6 times and reports 2, 0, 1, 2, 0 and 1
    // dead characters, so that sessions differ from one another.
    for (int fight = 0; fight < 4 + player_ % 3; ++fight) {
      const StartStageResult started = Run(me_, op::StartStage{.stageDataId = "STAGE_1_1"});
      Run(me_, op::FinishStage{.session = started.session,
                               .battleResult = BaseGameService::BATTLE_RESULT_WIN,
                               .deadCharacters = (fight + player_) % 3});
    }
    const ItemResult drawn = Run(me_, op::OpenLootBox{.lootBoxDataId = "BRONZE_CHEST", .packIndex = player_ % 2});
    // What the chest holds depends on the session's random source. The first item drawn is spent
    // as material and the last one is sold, the latter only when there are at least two, so that
    // one item is not used for both.
    if (!drawn.createItems.empty()) {
      Run(me_, op::LevelUpItem{.itemId = knight, .materials = {{drawn.createItems.front()->id, 1}}});
    }
    if (drawn.createItems.size() > 1) Run(me_, op::SellItems{.items = {{drawn.createItems.back()->id, 1}}});
    Run(me_, op::SetFormation{.characterId = IdOf(items, "ARCHER"), .formationName = "STAGE_FORMATION_B",
                              .position = player_ % 3});
    Run(me_, op::SelectFormation{.formationName = "STAGE_FORMATION_B"});
    Holdings();
    return log_.str();
  }

 private:
  // Runs one operation in a transaction of its own, as a write or a read according to the access
  // the operation declares. The kind is settled at compile time.
  template <class Op>
  typename Op::Result Run(const Caller& caller, const Op& operation) {
    constexpr TransactionKind kind =
        Op::kInfo.access == Access::Write ? TransactionKind::Write : TransactionKind::Read;
    auto result = InTransaction<typename Op::Result>(
        storage_, database_, kind, [&](StorageTransaction& txn) { return rules_.Handle(txn, caller, operation); });
    // Logged after the transaction has returned, so an operation leaves one line however often its
    // body ran. A refusal is logged too and does not stop the session.
    log_ << Op::kInfo.name << " " << (result.Success() ? "ok" : result.error) << "\n";
    return result;
  }

  // Takes the first match. When there is none, the empty id goes on to the operation, and its
  // answer shows up in the log.
  static std::string IdOf(const ItemListResult& items, const std::string& dataId) {
    for (const auto& item : items.list)
      if (item->dataId == dataId) return item->id;
    return {};
  }

  // Describes items by their data id, amount and experience. A worn sword could read "item
  // IRON_SWORD x1 exp 0 worn WEAPON".
  void Holdings() {
    std::vector<std::string> lines;
    const ItemListResult items = Run(me_, op::GetItemList{});
    for (const auto& item : items.list) {
      lines.push_back("item " + item->dataId + " x" + std::to_string(item->amount) + " exp " +
                      std::to_string(item->exp) + (item->equipItemId.empty() ? "" : " worn " + item->equipPosition));
    }
    // Binding to the list member keeps the whole returned result alive until the loop ends.
    for (const auto& currency : Run(me_, op::GetCurrencyList{}).list)
      lines.push_back("currency " + currency->dataId + " " + std::to_string(currency->amount));
    for (const auto& cleared : Run(me_, op::GetClearStageList{}).list)
      lines.push_back("cleared " + cleared->dataId + " " + std::to_string(cleared->bestRating));
    for (const auto& slot : Run(me_, op::GetFormationList{}).list) {
      // A slot names its item by id, so the id is looked up among the items and replaced by the
      // data id. It stays empty when no item matches.
      std::string who;
      for (const auto& item : items.list)
        if (item->id == slot->itemId) who = item->dataId;
      lines.push_back("slot " + slot->dataId + " " + std::to_string(slot->position) + " " + who);
    }
    // Sorted so that the order in which a storage lists its records does not count as a
    // difference. The answers logged earlier keep their order.
    std::sort(lines.begin(), lines.end());
    for (const std::string& line : lines) log_ << line << "\n";
  }

  GameStorage& storage_;
  const data::GameDatabase& database_;
  platform::core::ManualClock clock_{platform::core::MillisecondsFromCivil(2026, 6, 1)};
  platform::core::RandomSource random_;
  GameRules rules_;
  int player_;
  Caller me_;
  std::ostringstream log_;
};

class ParallelRules : public ::testing::TestWithParam<Store> {
 protected:
  void SetUp() override {
    auto loaded = data::LoadContent(support::FixturePath("saves/content"));
    ASSERT_TRUE(loaded.ok());
    database_ = std::move(loaded.database);
  }

  // One database serves all the sessions, which see it through a const reference.
  std::unique_ptr<data::GameDatabase> database_;
  support::TempFolder dir_{"parallel"};
};

TEST_P(ParallelRules, EachPlayerGetsWhatASerialRunGives) {
  std::vector<std::string> serial(kPlayers);
  {
    // Only there because the factory asks for a source. The rules draw from the session's own.
    platform::core::RandomSource unused;
    auto storage = GetParam().open(dir_ / (std::string("serial-") + GetParam().file), unused);
    // One storage serves the eight sessions in turn, which gives the text the threads are measured
    // against.
    for (int p = 0; p < kPlayers; ++p) serial[p] = Session(*storage, *database_, p).Play();
  }

  // Each thread has its own connection (or handle) on the one file, as the server's workers do.
  std::vector<std::string> parallel(kPlayers);
  std::vector<std::thread> threads;
  const fs::path shared = dir_ / (std::string("parallel-") + GetParam().file);
  { platform::core::RandomSource unused; GetParam().open(shared, unused); }  // made before the race
  for (int p = 0; p < kPlayers; ++p) {
    // The number is captured by value because the loop goes on changing it. The rest is captured
    // by reference and outlives the threads, which are joined below. The result vector already has
    // its full size, so each thread writes only its own element.
    threads.emplace_back([&, p] {
      platform::core::RandomSource rewind;
      auto storage = GetParam().open(shared, rewind);
      parallel[p] = Session(*storage, *database_, p).Play();
    });
  }
  // The results may be read only after every thread has ended.
  for (std::thread& t : threads) t.join();

  for (int p = 0; p < kPlayers; ++p) {
    // Two runs that failed in the same way would also be equal, so the serial one must show that
    // it got past the registration.
    EXPECT_NE(serial[p].find("GetItemList ok"), std::string::npos) << serial[p];
    EXPECT_EQ(parallel[p], serial[p]) << "player " << p;
  }
}

// Prints the name, as the struct also holds a std::function with no readable form.
void PrintTo(const Store& store, std::ostream* out) { *out << store.name; }

INSTANTIATE_TEST_SUITE_P(
    Stores, ParallelRules,
    ::testing::Values(
        Store{"Sqlite", "game.sqlite3",
              [](const fs::path& file, platform::core::RandomSource&) -> std::unique_ptr<GameStorage> {
                return std::make_unique<sqlite::SqliteStorage>(sqlite::SqliteStorageSettings{.dbPath = file.string()});
              }},
        Store{"DocumentStore", "game.db",
              [](const fs::path& file, platform::core::RandomSource& random) -> std::unique_ptr<GameStorage> {
                docstore::DocStoreStorageSettings settings;
                settings.dbPath = file.string();
                // The document store is given the address of the caller's source, while the SQLite
                // factory above ignores it.
                return std::make_unique<docstore::DocStoreStorage>(settings, &random);
              }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qelvar::service::local
