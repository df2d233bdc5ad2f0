// qelvar --headless end to end on a fresh data folder: three stages through the
// SQLite back end, then a second session that goes on from the saved state; the
// same through a game server.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "app/headless_session.h"
#include "data/game_database.h"
#include "platform/core/log.h"
#include "platform/core/preferences.h"
#include "player/player_item.h"
#include "server/game_server.h"
#include "server/server_content.h"
#include "server/sqlite_server_store.h"
#include "service/base_game_service.h"
#include "service/local/sqlite/sqlite_storage.h"
#include "service/local/storage_transaction.h"
#include "support/temp_folder.h"

namespace qelvar::app {
namespace {

namespace fs = std::filesystem;

// The stages open after a session that began with one: the first and each it unlocked.
std::string OpenAfter(const std::string& session) {
  // The count starts at one because the first stage is open before anything is played. A report
  // that names an unlock adds one, a report of "none" adds nothing: after "1-2", "1-3" and "none"
  // the result is 1 + 1 + 1 + 0, so "3 open stage(s)".
  int open = 1;
  for (size_t at = session.find("new unlocks: "); at != std::string::npos;
       at = session.find("new unlocks: ", at + 1))
    open += session.compare(at, 17, "new unlocks: none") == 0 ? 0 : 1;
  // The wording must match what a session prints, since the tests look for this exact text in the
  // output of the next session.
  return std::to_string(open) + " open stage(s)";
}

TEST(Headless, PlaysThreeStagesAndGoesOnFromTheSavedState) {
  const support::TempFolder folder("headless");
  const fs::path dir = folder / "data";  // made by the first run
  platform::core::LogCapture quiet({.silenceStderr = true});
  HeadlessOptions o;
  o.contentDir = QELVAR_CONTENT_DIR;
  o.dataDir = dir;
  o.stages = 3;
  // A fixed seed keeps the battles the same from run to run; the checks below rely on how they
  // end.
  o.seed = 1;
  o.deviceId = "headless-test";
  o.strategy = HeadlessOptions::Strategy::None;  // one stage after the other, as the counts below say
  std::ostringstream out, err;
  // A result of 0 means the session ran to its end. Errors go to a stream of their own, which is
  // shown when the check fails.
  ASSERT_EQ(RunHeadless(o, out, err), 0) << err.str();
  const std::string first = out.str();
  EXPECT_NE(first.find("Stage 1-1"), std::string::npos) << first;
  EXPECT_NE(first.find("won"), std::string::npos) << first;
  EXPECT_NE(first.find("new unlocks: 1-2"), std::string::npos) << first;
  EXPECT_TRUE(fs::exists(dir / "qelvarDb.sqlite3"));

  // Fresh streams matter here: the search below asserts that "Stage 1-1" is absent, and the first
  // session's text would break it. The options keep the same data folder, which is what makes this
  // a continuation.
  std::ostringstream again, err2;
  o.stages = 1;
  ASSERT_EQ(RunHeadless(o, again, err2), 0) << err2.str();
  EXPECT_EQ(again.str().find("Stage 1-1"), std::string::npos) << "the first stage was won before:\n"
                                                              << again.str();
  // The expected count is worked out from the first session's own reports, so the test holds
  // whichever of the three stages were won after the first.
  EXPECT_NE(again.str().find(OpenAfter(first)), std::string::npos) << first << again.str();

  std::ostringstream shots, err3;
  // A third session on the same save, again one stage long. The folder check also catches a folder
  // that was not made, as is_empty throws for a path that does not exist.
  o.screenshotEvery = 200;
  o.screenshotDir = dir / "shots";
  ASSERT_EQ(RunHeadless(o, shots, err3), 0) << err3.str();
  EXPECT_FALSE(fs::is_empty(dir / "shots"));
}

TEST(Headless, PlaysOnAGameServerAndGoesOnFromWhatTheServerKept) {
  const support::TempFolder folder("headless-remote");
  platform::core::LogCapture quiet({.silenceStderr = true});
  std::string error;
  // Declared before the server and so destroyed after it, because the server is built on this
  // database.
  std::unique_ptr<data::GameDatabase> content = server::LoadServerContent(QELVAR_CONTENT_DIR, error);
  ASSERT_TRUE(content) << error;
  server::GameServerSettings settings;
  settings.http.threads = 1;
  settings.hashThreads = 1;
  settings.requestLog = "";
  server::GameServer gameServer(
      settings, *content,
      std::make_unique<server::SqliteServerStore>(
          server::SqliteServerStoreSettings{.dbPath = (folder / "qelvarServer.sqlite3").string()}));
  // The server has to be started before the address is put together below: the settings name no
  // port, so the test asks for the one in use.
  ASSERT_TRUE(gameServer.Start(error)) << error;

  // No device id is given here, unlike in the first test. The session has to keep one in the data
  // folder, and the second run depends on finding it there.
  HeadlessOptions o;
  o.contentDir = QELVAR_CONTENT_DIR;
  o.dataDir = folder / "data";
  o.stages = 3;
  o.seed = 1;
  o.strategy = HeadlessOptions::Strategy::None;
  o.serverUrl = "http://127.0.0.1:" + std::to_string(gameServer.Port());
  std::ostringstream out, err;
  ASSERT_EQ(RunHeadless(o, out, err), 0) << err.str();
  const std::string first = out.str();
  EXPECT_NE(first.find("Server: " + o.serverUrl), std::string::npos) << first;
  EXPECT_NE(first.find("Stage 1-1 Forest Edge: won"), std::string::npos) << first;
  EXPECT_NE(first.find("new unlocks: 1-2"), std::string::npos) << first;
  // This is the file the first test expects from a local session; here the progress belongs in the
  // server's database instead.
  EXPECT_FALSE(std::filesystem::exists(o.dataDir / "qelvarDb.sqlite3")) << "no local save on a server";

  // The device's stored id signs the same guest in again, with what the server kept.
  std::ostringstream again, err2;
  o.stages = 1;
  ASSERT_EQ(RunHeadless(o, again, err2), 0) << err2.str();
  EXPECT_NE(again.str().find("Signed in as Guest-"), std::string::npos) << again.str();
  EXPECT_EQ(again.str().find("Stage 1-1"), std::string::npos) << "the first stage was won before:\n" << again.str();
  EXPECT_NE(again.str().find(OpenAfter(first)), std::string::npos) << first << again.str();
}

// What the strategy does between battles shows in the save: the bot wears its
// equipment (the start items come unworn) and says when it clears a stage.
TEST(Headless, TheBotStrategyManagesTheTeamBetweenBattlesAndNoneDoesNot) {
  platform::core::LogCapture quiet({.silenceStderr = true});
  // Both runs share the seed, the stage count and the frame time, so a difference in worn items
  // comes from the strategy.
  for (const auto strategy : {HeadlessOptions::Strategy::Bot, HeadlessOptions::Strategy::None}) {
    const bool bot = strategy == HeadlessOptions::Strategy::Bot;
    SCOPED_TRACE(bot ? "bot" : "none");
    // Made inside the loop so that each strategy begins with an empty folder and cannot pick up
    // the other's save.
    const support::TempFolder folder("headless-strategy");
    HeadlessOptions o;
    o.contentDir = QELVAR_CONTENT_DIR;
    o.dataDir = folder / "data";
    o.stages = 3;
    o.seed = 1;
    o.frameTime = 0.2f;
    o.strategy = strategy;
    std::ostringstream out, err;
    ASSERT_EQ(RunHeadless(o, out, err), 0) << err.str();
    // The line break is part of the search on purpose: without it "player level 1" would also
    // match "player level 10".
    EXPECT_NE(out.str().find("Cleared 1-1 Forest Edge after 1 battle(s), player level 1\n"),
              std::string::npos)
        << out.str();

    // The session has returned by now, so its files can be opened from outside. The preferences
    // give the id of the player it made, and that id selects the items in the database.
    platform::core::Preferences prefs({o.dataDir / "preferences.json"});
    const std::string me = prefs.GetString(service::BaseGameService::PREFS_PLAYER_ID, "");
    std::string error;
    std::unique_ptr<data::GameDatabase> content = server::LoadServerContent(QELVAR_CONTENT_DIR, error);
    ASSERT_TRUE(content) << error;
    service::local::sqlite::SqliteStorage store({.dbPath = (o.dataDir / "qelvarDb.sqlite3").string()});
    int worn = 0;
    store.Transact(service::local::TransactionKind::Read, [&](service::local::RecordTransaction& records) {
      service::local::StorageTransaction txn(records, *content);
      // An item that nobody wears has an empty equipItemId, so the sum counts the worn ones.
      for (const auto& item : txn.ListItems(me)) worn += item->equipItemId.empty() ? 0 : 1;
      return true;
    });
    if (bot) {
      // A lower bound, so that further items put on along the way do not fail the test.
      EXPECT_GE(worn, 2) << "the start sword and armour are worn";
    } else {
      EXPECT_EQ(worn, 0);
    }
  }
}

TEST(Headless, ReportsAServerThatDoesNotAnswer) {
  const support::TempFolder folder("headless-nowhere");
  platform::core::LogCapture quiet({.silenceStderr = true});
  HeadlessOptions o;
  o.contentDir = QELVAR_CONTENT_DIR;
  o.dataDir = folder / "data";
  // Nothing is expected to listen on port 1 of the local machine, so the connection fails without
  // leaving the computer.
  o.serverUrl = "http://127.0.0.1:1";
  std::ostringstream out, err;
  // The failure must come back as a result of 1 with a readable reason on the error stream, not as
  // an exception or a crash.
  EXPECT_EQ(RunHeadless(o, out, err), 1);
  EXPECT_NE(err.str().find("does not answer"), std::string::npos) << err.str();
}

}  // namespace
}  // namespace qelvar::app
