// Saves written by an earlier version open and play on with the current stores:
// the same player signs in, keeps what it had, and fights on.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "data/content_loader.h"
#include "platform/core/clock.h"
#include "platform/core/preferences.h"
#include "platform/core/random.h"
#include "player/player_caches.h"
#include "service/base_game_service.h"
#include "service/local/docstore/document_store_game_service.h"
#include "service/local/sqlite/sqlite_game_service.h"
#include "support/files.h"
#include "support/temp_folder.h"

namespace qelvar::service::local {
namespace {

namespace fs = std::filesystem;

// One save and what must be found in it. The folder also picks the service in SetUp: "sqlite"
// opens the SQLite one, and another name opens the document store. The file name is joined to the
// copied folder, so it must match a file of the fixture.
struct OldSave {
  const char* name;
  const char* folder;
  const char* file;
  const char* deviceId;
  size_t items;
  size_t clearStages;
};

// Names the case in a failure message instead of dumping the struct's bytes. GoogleTest finds it
// through the namespace of OldSave, so the two must stay together.
void PrintTo(const OldSave& save, std::ostream* out) { *out << save.name; }

class OldSaves : public ::testing::TestWithParam<OldSave> {
 protected:
  // Builds from the bottom up: the database first, then the caches made from it, and the service
  // last, because it takes references to them all.
  void SetUp() override {
    // The test wins a stage and buys a package, so it plays on a copy and the fixture stays the
    // same for the next run.
    support::CopyFolder(support::FixturePath("saves") / GetParam().folder, dir_.path());
    auto loaded = data::LoadContent(support::FixturePath("saves/content"));
    // A fatal failure here ends SetUp, and GoogleTest then skips the test body, so service_ is not
    // used while it is still null.
    ASSERT_TRUE(loaded.ok());
    database_ = std::move(loaded.database);
    caches_ = std::make_unique<player::PlayerCaches>(*database_);
    // The preferences are read from the copied folder as well, since the test expects them to name
    // the saved player.
    prefs_ = std::make_unique<platform::core::Preferences>(
        platform::core::PreferencesSettings{dir_ / "preferences.json"});
    const std::string path = (dir_ / GetParam().file).string();
    const LocalServiceSettings settings{PasswordHashSettings::TestSpeed()};
    // Compared as std::string, because == on two const char pointers would compare addresses.
    if (std::string(GetParam().folder) == "sqlite") {
      service_ = std::make_unique<sqlite::SQLiteGameService>(sqlite::SqliteStorageSettings{.dbPath = path},
                                                             *database_, *prefs_, clock_, random_, *caches_,
                                                             settings);
    } else {
      docstore::DocumentStoreSettings store;
      store.dbPath = path;
      store.isMobilePlatform = false;
      service_ = std::make_unique<docstore::DocumentStoreGameService>(store, *database_, *prefs_, clock_, random_,
                                                                      *caches_, settings);
    }
  }

  void TearDown() override { service_.reset(); }

  // Declared first and so destroyed last, after the members that work on files in the folder.
  support::TempFolder dir_{"old-save"};
  std::unique_ptr<data::GameDatabase> database_;
  std::unique_ptr<player::PlayerCaches> caches_;
  std::unique_ptr<platform::core::Preferences> prefs_;
  platform::core::ManualClock clock_{platform::core::MillisecondsFromCivil(2027, 1, 1)};
  platform::core::RandomSource random_{3};
  std::unique_ptr<LocalGameService> service_;
};

TEST_P(OldSaves, OpenAndPlayOn) {
  const std::string playerId = service_->GetPrefsPlayerId();
  ASSERT_FALSE(playerId.empty());

  PlayerResult resumed;
  // The callback must have run by the time Call returns, because resumed is read on the next line.
  // The calls below rely on the same.
  service_->Call(op::ValidateLoginToken{.refreshToken = true}, [&](const PlayerResult& r) { resumed = r; },
                 [](const std::string& error) { FAIL() << "stored login refused: " << error; });
  ASSERT_TRUE(resumed.player);
  EXPECT_EQ(resumed.player->id, playerId);
  caches_->SetCurrentPlayer(resumed.player);

  ItemListResult items;
  service_->Call(op::GetItemList{}, [&](const ItemListResult& r) { items = r; });
  // Counted before the stage is fought, so that nothing won there can change the numbers.
  EXPECT_EQ(items.list.size(), GetParam().items);
  ClearStageListResult cleared;
  service_->Call(op::GetClearStageList{}, [&](const ClearStageListResult& r) { cleared = r; });
  EXPECT_EQ(cleared.list.size(), GetParam().clearStages);

  StartStageResult started;
  service_->Call(op::StartStage{.stageDataId = "STAGE_1_1"}, [&](const StartStageResult& r) { started = r; },
                 [](const std::string& error) { FAIL() << "stage refused: " << error; });
  ASSERT_FALSE(started.session.empty());
  FinishStageResult won;
  service_->Call(op::FinishStage{.session = started.session, .battleResult = BaseGameService::BATTLE_RESULT_WIN},
                 [&](const FinishStageResult& r) { won = r; },
                 [](const std::string& error) { FAIL() << "finish refused: " << error; });
  EXPECT_EQ(won.rating, 3);
  ASSERT_TRUE(won.player);
  // Compares with the record from the sign-in, which the win must therefore leave unchanged.
  EXPECT_GT(won.player->exp, resumed.player->exp);

  // The table of granted receipts, which the file lacked, is made: a purchase
  // is granted once.
  const op::OpenIapPackage_Android bought{
      .iapPackageDataId = "qelvar.gems_small", .data = "{\"purchase\":1}", .signature = ""};
  // The same purchase is delivered twice. Both deliveries must be answered with success, but only
  // the first changes currencies: two of them on delivery 0 and none on delivery 1.
  for (int delivery = 0; delivery < 2; ++delivery) {
    ItemResult opened;
    service_->Call(bought, [&](const ItemResult& r) { opened = r; },
                   [](const std::string& error) { FAIL() << "purchase refused: " << error; });
    EXPECT_EQ(opened.updateCurrencies.size(), delivery == 0 ? 2u : 0u) << "delivery " << delivery;
  }

  PlayerResult guest;
  // The device id is the one belonging to the save, so this login must lead back to the stored
  // account and not to a fresh one.
  service_->Call(op::GuestLogin{.deviceId = GetParam().deviceId}, [&](const PlayerResult& r) { guest = r; });
  ASSERT_TRUE(guest.player);
  EXPECT_EQ(guest.player->id, playerId) << "the same guest signs in again";
}

// The counts describe the fixture files and must change along with them. Each name becomes the end
// of a test name, so it may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Stores, OldSaves,
                         ::testing::Values(OldSave{.name = "Sqlite",
                                                   .folder = "sqlite",
                                                   .file = "qelvarDb.sqlite3",
                                                   .deviceId = "76a1d54c-a122-40dd-91f7-8076768f3416",
                                                   .items = 5,
                                                   .clearStages = 2},
                                           OldSave{.name = "DocumentStore",
                                                   .folder = "docstore",
                                                   .file = "qelvarDb.db",
                                                   .deviceId = "fixture-device",
                                                   .items = 6,
                                                   .clearStages = 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qelvar::service::local
