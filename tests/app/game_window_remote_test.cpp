// The game in its window on a game server: a guest signs in by the screens, is
// asked for a name (a new account has none), and the header shows what the
// server keeps. Answers come in later frames, over real time.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/game_app.h"
#include "app/game_instance.h"
#include "app/ui_driver.h"
#include "data/game_database.h"
#include "i18n/language_manager.h"
#include "platform/core/log.h"
#include "platform/input/key_code.h"
#include "platform/scene/scene_object.h"
#include "platform/widgets/rect_transform.h"
#include "platform/widgets/text.h"
#include "server/game_server.h"
#include "server/server_content.h"
#include "server/sqlite_server_store.h"
#include "support/temp_folder.h"

namespace qelvar::app {
namespace {

namespace Key = platform::input::Key;

// Server and game run in one process and talk over loopback HTTP. The virtual clock is not
// switched on here, so every step that needs an answer polls through until().
TEST(GameWindowOnAServer, AGuestSignsInIsNamedAndSeesWhatTheServerKeeps) {
  const support::TempFolder folder("window-remote");
  platform::core::LogCapture quiet({.silenceStderr = true});
  i18n::LanguageManager::SetNumberLocale(i18n::MakeDigitGroupLocale(','));
  std::string error;
  // The server is built on *content, so content is declared before it and outlives it. The folder
  // comes earlier still, and is removed only after the server has released its database.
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
  // The port is asked of the running server, so this has to come after Start().
  o.serverUrl = "http://127.0.0.1:" + std::to_string(gameServer.Port());
  auto app = GameApp::Create(o, &error);
  ASSERT_TRUE(app) << error;
  UiDriver ui(*app);
  // Runs a frame, sleeps briefly and asks again, for at most 20 seconds. A timeout returns false
  // and leaves the failing to the caller. The condition is evaluated once more at the end, so a
  // change made by the last frame still counts, and conditions must be free of side effects.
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
  // Gold gets a wait of its own because it may reach the header in a later frame than the name.
  // The message reads the text again, so a timeout reports what was last shown.
  EXPECT_TRUE(until([&] { return ui.TextOf("Manage/Header/Gold/Amount") == "1,500"; }))
      << ui.TextOf("Manage/Header/Gold/Amount");
  EXPECT_EQ(ui.TextOf("Manage/Header/Stamina/Amount"), "30/30");
  EXPECT_TRUE(app->DbPath().empty()) << "no local save on a server";
}

// Two players of one server, one window at a time: Ben starts a stage (a player who
// fought lately is offered as a helper); Aria plays stage 1-1 with
// Ben as her helper and sends him the request the win offers; Ben accepts it on his
// Friends screen, and each is then on the other's friend list.
class TwoPlayersOnAServer : public ::testing::Test {
 protected:
  void SetUp() override {
    i18n::LanguageManager::SetNumberLocale(i18n::MakeDigitGroupLocale(','));
    std::string error;
    content_ = server::LoadServerContent(QELVAR_CONTENT_DIR, error);
    ASSERT_TRUE(content_) << error;
    server::GameServerSettings settings;
    settings.http.threads = 1;
    settings.hashThreads = 1;
    settings.requestLog = "";
    // This one server lives through the whole test while Open() replaces only the window, so what
    // one player does is still there for the other.
    server_ = std::make_unique<server::GameServer>(
        settings, *content_,
        std::make_unique<server::SqliteServerStore>(
            server::SqliteServerStoreSettings{.dbPath = (folder_ / "qelvarServer.sqlite3").string()}));
    ASSERT_TRUE(server_->Start(error)) << error;
    shots_ = std::filesystem::path(QELVAR_SHOTS_DIR) / "TwoPlayersOnAServer";
    std::filesystem::remove_all(shots_);
    std::filesystem::create_directories(shots_);
  }
  void TearDown() override {
    // The window closes while the server still runs. The members then go in reverse order: server
    // before content, and the folder last.
    ui_.reset();
    app_.reset();
  }

  // Opens the game as the player of `device` and signs in as a guest (named `name` when new).
  void Open(const std::string& device, const std::string& name) {
    // Only one window exists at a time, so opening the next player closes the previous one, even
    // in the middle of a battle. Folder and device id both come from `device`: opening
    // "ben-device" a second time returns to Ben's account instead of making a new one.
    ui_.reset();
    app_.reset();
    GameAppOptions o;
    o.contentDir = QELVAR_CONTENT_DIR;
    o.dataDir = folder_ / device;
    o.deviceId = device;
    o.serverUrl = "http://127.0.0.1:" + std::to_string(server_->Port());
    std::string error;
    app_ = GameApp::Create(o, &error);
    ASSERT_TRUE(app_) << error;
    ui_ = std::make_unique<UiDriver>(*app_);
    ui_->Settle();
    ASSERT_TRUE(ui_->Click("Login/Start"));
    ASSERT_TRUE(Until([&] { return ui_->Shown("Login/LoginDialog/Panel"); }));
    ASSERT_TRUE(ui_->Click("Login/LoginDialog/Panel/Guest"));
    // Either screen may follow. Ben's first visit brings the name dialog, his second goes straight
    // to the header, and waiting for the dialog alone would time out there.
    ASSERT_TRUE(Until([&] { return ui_->Shown("Shell/InputDialog/Panel") || ui_->Shown("Manage/Header"); }));
    if (ui_->Shown("Shell/InputDialog/Panel")) {
      ui_->Type(name);
      ui_->Key(Key::Return);
    }
    ASSERT_TRUE(Until([&] { return ui_->TextOf("Manage/Header/Player/Name") == name; }));
  }

  // Starts from the manage screen, where Open() ends, and leaves the game on its way to the
  // preparation screen. Callers wait for what they need there.
  void PrepareFirstStage() {
    ASSERT_TRUE(ui_->Click("Manage/Menu/Stages"));
    ASSERT_TRUE(Until([&] { return ui_->Shown("Manage/Content/Stages/Chapter1List/Content/Card/Prepare"); }));
    ASSERT_TRUE(ui_->Click("Manage/Content/Stages/Chapter1List/Content/Card/Prepare"));
  }

  // The limit is real time, not game time. It only bounds a failure, since a condition that is met
  // returns at once.
  bool Until(const std::function<bool()>& done, int seconds = 60) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done() && std::chrono::steady_clock::now() < end) {
      ui_->Frames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }

  // The card of the list under `content` whose Name reads `name`.
  platform::scene::SceneObject* CardNamed(const std::string& content, const std::string& name) const {
    // Cards in a list share their object name, so a path cannot pick one out; the text of the Name
    // child does. Hidden cards do not count, and a missing list gives nullptr, so this can be
    // polled before the list exists. Callers look the card up afresh each time instead of keeping
    // the pointer across frames.
    auto* list = ui_->Find(content);
    if (!list) return nullptr;
    for (auto* card : list->Children())
      if (auto* text = card->Find("Name"))
        if (card->ActiveSelf() && text->GetComponent<platform::widgets::Text>()->text == name) return card;
    return nullptr;
  }
  bool ClickIn(platform::scene::SceneObject* card, const std::string& child) {
    // Takes a null card, so the result of CardNamed() can be passed in directly. A missing or
    // hidden child returns false without a click; otherwise the pointer clicks the centre of its
    // rectangle.
    auto* o = card ? card->Find(child) : nullptr;
    return o && o->ActiveInHierarchy() && ui_->ClickAt(platform::widgets::ScreenRectOf(*o).Center());
  }
  void Shot(const std::string& step) {
    std::string error;
    EXPECT_TRUE(ui_->Shot(shots_ / (std::to_string(++shots_taken_) + "-" + step + ".png"), &error)) << error;
  }

  const support::TempFolder folder_{"window-friends"};
  platform::core::LogCapture quiet_{{.silenceStderr = true}};
  std::unique_ptr<data::GameDatabase> content_;
  std::unique_ptr<server::GameServer> server_;
  std::unique_ptr<GameApp> app_;
  std::unique_ptr<UiDriver> ui_;
  std::filesystem::path shots_;
  int shots_taken_ = 0;
};

TEST_F(TwoPlayersOnAServer, AHelperIsSentARequestAfterTheWinAndAcceptsIt) {
  Open("ben-device", "Ben");
  PrepareFirstStage();
  ASSERT_TRUE(ui_->Click("Manage/Content/Preparation/Start/Label"));
  // Ben's battle only has to begin, not end. Once its header shows, the next Open() closes his
  // window.
  ASSERT_TRUE(Until([&] { return ui_->Shown("Battle/Header/AutoPlay"); }));

  Open("aria-device", "Aria");
  PrepareFirstStage();
  const std::string helpers = "Manage/Content/Preparation/Helpers/Content";
  ASSERT_TRUE(Until([&] { return CardNamed(helpers, "Ben") != nullptr; })) << "a recent player is a helper";
  EXPECT_TRUE(ui_->Shown(helpers + "/Card/Request")) << "on a server a helper can be asked to be a friend";
  // Picking Ben here is what the offer after the win rests on.
  ASSERT_TRUE(ClickIn(CardNamed(helpers, "Ben"), "Frame"));
  Shot("preparation");
  // Set before Start is clicked, so that the first battle already draws from it.
  app_->Instance().battleSeed = 1;
  ASSERT_TRUE(ui_->Click("Manage/Content/Preparation/Start/Label"));
  ASSERT_TRUE(Until([&] { return ui_->Shown("Battle/Header/AutoPlay"); }));
  ASSERT_TRUE(ui_->Click("Battle/Header/AutoPlay"));
  // Twice the speed: a slow machine pays for the battle's frames, not for its outcome.
  ASSERT_TRUE(ui_->Click("Battle/Header/Speed"));
  // Two start parties lose stage 1-1 about half the time: each attempt draws from its own
  // seed, so every machine fights the same battles, and a lost one is fought again.
  bool won = false;
  // The first battle uses seed 1, and a loss in attempt 0 sets seed 2 for the next. The four
  // battles watched here therefore run on seeds 1 to 4.
  for (int attempt = 0; attempt < 4 && !won; ++attempt) {
    ASSERT_TRUE(Until([&] { return ui_->Shown("Battle/Win/Panel") || ui_->Shown("Battle/Lose/Panel"); }, 240))
        << "the battle ends";
    won = ui_->Shown("Battle/Win/Panel");
    if (won) break;
    app_->Instance().battleSeed = attempt + 2;
    ASSERT_TRUE(ui_->Click("Battle/Lose/Panel/Restart"));
    // Without this wait the next pass could still see the old Lose panel and count one defeat
    // twice.
    ASSERT_TRUE(Until([&] { return !ui_->Shown("Battle/Lose/Panel"); })) << "the restart is paid and begins";
  }
  ASSERT_TRUE(won) << "one of four battles is won";
  ASSERT_TRUE(Until([&] { return ui_->Shown("Battle/FriendOffer/Request"); })) << "the win offers Ben";
  ui_->Settle();
  Shot("friend-offer");
  EXPECT_EQ(ui_->TextOf("Battle/FriendOffer/Player/Name"), "Ben");
  ASSERT_TRUE(ui_->Click("Battle/FriendOffer/Request"));
  ASSERT_TRUE(Until([&] { return !ui_->Shown("Battle/FriendOffer/Request"); })) << "sent: the offer is done";
  ASSERT_TRUE(ui_->Click("Battle/Win/Panel/Manage"));
  ASSERT_TRUE(Until([&] { return ui_->Shown("Manage/Header"); }));
  ASSERT_TRUE(ui_->Click("Manage/Menu/Friends"));
  // The card must be there with its Request button switched off. A card that has not arrived yet
  // keeps the wait going instead of passing as "not offered".
  EXPECT_TRUE(Until([&] {
    auto* helper = CardNamed("Manage/Content/Friends/Helpers/Content", "Ben");
    return helper && helper->Find("Request") && !helper->Find("Request")->ActiveSelf();
  })) << "asked once, Ben is not offered again (asking again is refused)";

  Open("ben-device", "Ben");
  ASSERT_TRUE(ui_->Click("Manage/Menu/Friends"));
  const std::string requests = "Manage/Content/Friends/Requests/Content";
  ASSERT_TRUE(Until([&] { return CardNamed(requests, "Aria") != nullptr; })) << "Ben sees Aria's request";
  Shot("request");
  ASSERT_TRUE(ClickIn(CardNamed(requests, "Aria"), "Accept"));
  const std::string friends = "Manage/Content/Friends/Friends/Content";
  ASSERT_TRUE(Until([&] { return CardNamed(friends, "Aria") != nullptr; })) << "Aria is Ben's friend";
  // The two lists are waited for separately, as they need not change in the same frame.
  EXPECT_TRUE(Until([&] { return CardNamed(requests, "Aria") == nullptr; })) << "and the request is gone";
  EXPECT_TRUE(Until([&] {
    auto* helper = CardNamed("Manage/Content/Friends/Helpers/Content", "Aria");
    return helper && helper->Find("Request") && !helper->Find("Request")->ActiveSelf();
  })) << "a friend among the helpers is not offered again";
  // No wait is needed: the check above already found Aria's card in this same list, so it is
  // filled. The name comes from the game's content, not from a player account.
  auto* lent = CardNamed("Manage/Content/Friends/Helpers/Content", app_->Database().fakePlayers.at(0).profileName);
  ASSERT_NE(lent, nullptr);
  EXPECT_FALSE(lent->Find("Request")->ActiveSelf()) << "nor is a helper the game lends";
  Shot("friends");

  // Aria's last window closed before Ben accepted, so the friendship shown here has to come from
  // the server.
  Open("aria-device", "Aria");
  ASSERT_TRUE(ui_->Click("Manage/Menu/Friends"));
  EXPECT_TRUE(Until([&] { return CardNamed(friends, "Ben") != nullptr; })) << "Ben is Aria's friend too";
}

}  // namespace
}  // namespace qelvar::app
