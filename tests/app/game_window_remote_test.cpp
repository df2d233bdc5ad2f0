// The game in its window on a game server: a guest signs in by the screens, is
// asked for a name (a new account has none), and the header shows what the
// server keeps. Answers come in later frames, over real time.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/game_app.h"
#include "app/ui_driver.h"
#include "data/game_database.h"
#include "i18n/language_manager.h"
#include "platform/core/log.h"
#include "platform/input/key_code.h"
#include "server/game_server.h"
#include "server/server_content.h"
#include "server/sqlite_server_store.h"
#include "support/temp_folder.h"

namespace qelvar::app {
namespace {

namespace Key = platform::input::Key;

TEST(GameWindowOnAServer, AGuestSignsInIsNamedAndSeesWhatTheServerKeeps) {
  const support::TempFolder folder("window-remote");
  platform::core::LogCapture quiet({.silenceStderr = true});
  i18n::LanguageManager::SetNumberLocale(i18n::MakeDigitGroupLocale(','));
  std::string error;
  std::unique_ptr<data::GameDatabase> content = server::LoadServerContent(QELVAR_CONTENT_DIR, error);
  ASSERT_TRUE(content) << error;
  server::GameServerSettings settings;
  settings.http.threads = 1;
  settings.hashThreads = 1;
  settings.requestLog = "";
  server::GameServer gameServer(settings, *content,
                                std::make_unique<server::SqliteServerStore>(server::SqliteServerStoreSettings{
                                    .dbPath = (folder / "qelvarServer.sqlite3").string()}));
  ASSERT_TRUE(gameServer.Start(error)) << error;

  GameAppOptions o;
  o.contentDir = QELVAR_CONTENT_DIR;
  o.dataDir = folder / "data";
  o.deviceId = "window-on-a-server";
  o.serverUrl = "http://127.0.0.1:" + std::to_string(gameServer.Port());
  auto app = GameApp::Create(o, &error);
  ASSERT_TRUE(app) << error;
  UiDriver ui(*app);
  auto until = [&](const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < end) {
      ui.Frames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
  };
  ui.Settle();

  ASSERT_TRUE(ui.Click("Login/Start"));
  ASSERT_TRUE(until([&] { return ui.Shown("Login/LoginDialog/Panel"); }))
      << "on a server a stored login is never resumed: the login dialog opens";
  ASSERT_TRUE(ui.Click("Login/LoginDialog/Panel/Guest"));
  ASSERT_TRUE(until([&] { return ui.Shown("Shell/InputDialog/Panel"); })) << "a new account is asked for its name";
  ui.Type("Rhea");
  ui.Key(Key::Return);
  ASSERT_TRUE(until([&] { return ui.Shown("Manage/Header") && ui.TextOf("Manage/Header/Player/Name") == "Rhea"; }));
  EXPECT_TRUE(until([&] { return ui.TextOf("Manage/Header/Gold/Amount") == "1,500"; }))
      << ui.TextOf("Manage/Header/Gold/Amount");
  EXPECT_EQ(ui.TextOf("Manage/Header/Stamina/Amount"), "30/30");
  EXPECT_TRUE(app->DbPath().empty()) << "no local save on a server";
}

}  // namespace
}  // namespace qelvar::app
