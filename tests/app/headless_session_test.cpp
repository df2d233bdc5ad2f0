// qelvar --headless end to end on a fresh data folder: three stages through the
// SQLite back end, then a second session that goes on from the saved state; the
// same through a game server.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "app/headless_session.h"
#include "data/game_database.h"
#include "platform/core/log.h"
#include "server/game_server.h"
#include "server/server_content.h"
#include "server/sqlite_server_store.h"
#include "support/temp_folder.h"

namespace qelvar::app {
namespace {

namespace fs = std::filesystem;

TEST(Headless, PlaysThreeStagesAndGoesOnFromTheSavedState) {
  const support::TempFolder folder("headless");
  const fs::path dir = folder / "data";  // made by the first run
  platform::core::LogCapture quiet({.silenceStderr = true});
  HeadlessOptions o;
  o.contentDir = QELVAR_CONTENT_DIR;
  o.dataDir = dir;
  o.stages = 3;
  o.seed = 1;
  o.deviceId = "headless-test";
  std::ostringstream out, err;
  ASSERT_EQ(RunHeadless(o, out, err), 0) << err.str();
  const std::string first = out.str();
  EXPECT_NE(first.find("Stage 1-1"), std::string::npos) << first;
  EXPECT_NE(first.find("won"), std::string::npos) << first;
  EXPECT_NE(first.find("new unlocks: 1-2"), std::string::npos) << first;
  EXPECT_TRUE(fs::exists(dir / "qelvarDb.sqlite3"));

  std::ostringstream again, err2;
  o.stages = 1;
  ASSERT_EQ(RunHeadless(o, again, err2), 0) << err2.str();
  EXPECT_EQ(again.str().find("Stage 1-1"), std::string::npos) << "the first stage was won before:\n"
                                                              << again.str();
  EXPECT_NE(again.str().find("2 open stage(s)"), std::string::npos) << again.str();

  std::ostringstream shots, err3;
  o.screenshotEvery = 200;
  o.screenshotDir = dir / "shots";
  ASSERT_EQ(RunHeadless(o, shots, err3), 0) << err3.str();
  EXPECT_FALSE(fs::is_empty(dir / "shots"));
}

TEST(Headless, PlaysOnAGameServerAndGoesOnFromWhatTheServerKept) {
  const support::TempFolder folder("headless-remote");
  platform::core::LogCapture quiet({.silenceStderr = true});
  std::string error;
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
  ASSERT_TRUE(gameServer.Start(error)) << error;

  HeadlessOptions o;
  o.contentDir = QELVAR_CONTENT_DIR;
  o.dataDir = folder / "data";
  o.stages = 3;
  o.seed = 1;
  o.serverUrl = "http://127.0.0.1:" + std::to_string(gameServer.Port());
  std::ostringstream out, err;
  ASSERT_EQ(RunHeadless(o, out, err), 0) << err.str();
  const std::string first = out.str();
  EXPECT_NE(first.find("Server: " + o.serverUrl), std::string::npos) << first;
  EXPECT_NE(first.find("Stage 1-1 Forest Edge: won"), std::string::npos) << first;
  EXPECT_NE(first.find("new unlocks: 1-2"), std::string::npos) << first;
  EXPECT_FALSE(std::filesystem::exists(o.dataDir / "qelvarDb.sqlite3")) << "no local save on a server";

  // The device's stored id signs the same guest in again, with what the server kept.
  std::ostringstream again, err2;
  o.stages = 1;
  ASSERT_EQ(RunHeadless(o, again, err2), 0) << err2.str();
  EXPECT_NE(again.str().find("Signed in as Guest-"), std::string::npos) << again.str();
  EXPECT_EQ(again.str().find("Stage 1-1"), std::string::npos) << "the first stage was won before:\n" << again.str();
  EXPECT_NE(again.str().find("2 open stage(s)"), std::string::npos) << again.str();
}

TEST(Headless, ReportsAServerThatDoesNotAnswer) {
  const support::TempFolder folder("headless-nowhere");
  platform::core::LogCapture quiet({.silenceStderr = true});
  HeadlessOptions o;
  o.contentDir = QELVAR_CONTENT_DIR;
  o.dataDir = folder / "data";
  o.serverUrl = "http://127.0.0.1:1";
  std::ostringstream out, err;
  EXPECT_EQ(RunHeadless(o, out, err), 1);
  EXPECT_NE(err.str().find("does not answer"), std::string::npos) << err.str();
}

}  // namespace
}  // namespace qelvar::app
