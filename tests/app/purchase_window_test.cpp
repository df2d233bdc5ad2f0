// Packages bought in the real game, offscreen, with the desktop test store, on
// each back end: the shop's button buys, the header and the reward dialog show
// what was granted, and the store is confirmed once. A game killed (SIGKILL)
// between the grant and the confirmation is not granted again when the store
// offers the purchase at the next start: the test runs itself again as a child
// whose store waits before confirming, and kills it there.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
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
#include "platform/core/files.h"
#include "platform/core/log.h"
#include "platform/input/key_code.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "platform/store/test_store_keys.h"
#include "platform/widgets/button.h"
#include "platform/widgets/rect_transform.h"
#include "player/player_caches.h"
#include "player/player_currency.h"
#include "server/game_server.h"
#include "server/server_content.h"
#include "server/sqlite_server_store.h"
#include "service/base_game_service.h"
#include "service/operations.h"
#include "support/temp_folder.h"
#include "ui/ui_item.h"
#include "ui/ui_shop.h"

namespace qelvar::app {
namespace {

namespace fs = std::filesystem;
namespace Key = platform::input::Key;
namespace store = platform::store;

constexpr const char* kBundle = "qelvar.starter_bundle";  // 5,000 gold, 60 gems and two items
// Shared by the parent, its child process and the restarts, so that all of them sign in as the
// same guest.
constexpr const char* kDevice = "purchase-window-device";
// Set in the child: its data folder, its back end, and the file its store writes before waiting.
constexpr const char* kChildEnv = "QELVAR_PURCHASE_CHILD";

enum class Backend { Sqlite, DocumentStore, Server };

// The name ends up in the test names, the child's filter, the child's environment and the
// screenshot's file name, so these must agree.
std::string Name(Backend backend) {
  switch (backend) {
    case Backend::Sqlite: return "Sqlite";
    case Backend::DocumentStore: return "DocumentStore";
    case Backend::Server: return "Server";
  }
  return "";
}

// A game server that trusts the test store of one data folder.
std::unique_ptr<server::GameServer> StartServer(const fs::path& folder, std::unique_ptr<data::GameDatabase>& content,
                                                const std::string& package = "org.qelvar.test") {
  std::string error;
  // Handed out through the parameter because the server is built on this database; the caller has
  // to keep it for as long as the server lives.
  content = server::LoadServerContent(QELVAR_CONTENT_DIR, error);
  if (!content) return nullptr;
  // The keys lie in the data folder that the game uses, under the same root. Server and test store
  // thus share one set, and the server can check what that store signs.
  auto keys = store::TestStoreKeys::InFolder(folder / "data" / "test-store" / "keys", &error);
  if (!keys) return nullptr;
  server::GameServerSettings settings;
  settings.http.threads = 1;
  settings.hashThreads = 1;
  settings.requestLog = "";
  settings.receipts.appleRoot = keys->AppleRootPem();
  settings.receipts.appleBundleId = "org.qelvar.test";
  settings.receipts.appleEnvironment = "Sandbox";
  settings.receipts.googleKey = keys->GoogleKeyBase64();
  // A receipt for another package name is refused, which gives a test a server that turns down a
  // genuine purchase.
  settings.receipts.googlePackageName = package;
  auto made = std::make_unique<server::GameServer>(
      settings, *content,
      std::make_unique<server::SqliteServerStore>(
          server::SqliteServerStoreSettings{.dbPath = (folder / "qelvarServer.sqlite3").string()}));
  if (!made->Start(error)) return nullptr;
  return made;
}

std::unique_ptr<GameApp> MakeApp(const fs::path& dataDir, Backend backend, const std::string& serverUrl,
                                 const fs::path& hold = {}) {
  GameAppOptions o;
  o.contentDir = QELVAR_CONTENT_DIR;
  o.dataDir = dataDir;
  o.deviceId = kDevice;
  // At most one of the two choices below applies. With neither, as for Sqlite, the game runs on
  // its default back end.
  o.documentStore = backend == Backend::DocumentStore;
  if (backend == Backend::Server) o.serverUrl = serverUrl;
  o.serviceSettings.passwordHash = service::local::PasswordHashSettings::TestSpeed();
  o.storeAnswer = store::TestStoreAnswer::Complete;
  // With a path given, the store writes that file once it is about to confirm and then waits,
  // which marks the moment between grant and confirmation.
  o.store.holdBeforeConfirm = hold;
  std::string error;
  auto app = GameApp::Create(o, &error);
  EXPECT_TRUE(app) << error;
  return app;
}

// Frames (over real time: a server answers in later frames) until `done`.
bool Until(UiDriver& ui, const std::function<bool()>& done, int seconds = 30) {
  // The steady clock keeps the limit right even if the system time is changed during the wait.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done() && std::chrono::steady_clock::now() < end) {
    ui.Frames(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Asked once more, so a condition met by the very last frame still counts.
  return done();
}

// The guest of this device, named and loaded, without the screens: the restarts below.
bool SignIn(GameApp& app, UiDriver& ui) {
  // The answer may come in a later frame, so the callback holds on to the app and the frames have
  // to go on until it has run.
  app.Service().Call(service::op::GuestLogin{.deviceId = kDevice}, [&app](const service::PlayerResult& guest) {
    guest.player->profileName = "Buyer";  // no name dialog here
    app.Instance().OnGameServiceLogin(guest);
  });
  // Both are needed: the balances are read from the loaded data, and a purchase before purchasing
  // is ready is turned away.
  return Until(ui, [&] { return app.Instance().IsPlayerDataLoaded() && app.Instance().IsPurchasingInitialized(); });
}

int32_t Gems(GameApp& app) {
  auto gems = app.Caches().Currency("GEM");
  return gems ? gems->amount : -1;
}

class PurchaseWindow : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    // The header's amounts are compared as text, such as "6,500", so the separator must not depend
    // on the machine's locale.
    i18n::LanguageManager::SetNumberLocale(i18n::MakeDigitGroupLocale(','));
    // Started once per test and left running over the restarts of the game, as a real server would
    // be.
    if (GetParam() == Backend::Server) {
      server_ = StartServer(folder_.path(), serverContent_);
      ASSERT_TRUE(server_);
      url_ = "http://127.0.0.1:" + std::to_string(server_->Port());
    }
  }
  // Taken down from the user to the used: the driver works on the app, and the app may still talk
  // to the server.
  void TearDown() override {
    ui_.reset();
    app_.reset();
    if (server_) server_->Stop();
  }

  void Start(const fs::path& hold = {}) {
    // The old game is gone before the new one opens the same data folder, as after a real restart.
    // The driver goes first because it refers to the app.
    ui_.reset();
    app_.reset();
    app_ = MakeApp(folder_ / "data", GetParam(), url_, hold);
    ASSERT_TRUE(app_);
    ui_ = std::make_unique<UiDriver>(*app_);
    ui_->Settle();
  }

  // Looks the card up by its package and skips those without data or out of sight, so a click on
  // the result lands on something shown. Null if there is none.
  ui::UIIapPackage* Card(const std::string& id) {
    for (ui::UIIapPackage* card : app_->World().FindComponents<ui::UIIapPackage>())
      if (card->data && card->data->Id() == id && card->Object().ActiveInHierarchy()) return card;
    return nullptr;
  }

  // The order of the members matters at the end: the folder outlives everything stored in it, and
  // the content outlives the server.
  const support::TempFolder folder_{"purchase-window"};
  std::unique_ptr<data::GameDatabase> serverContent_;
  std::unique_ptr<server::GameServer> server_;
  std::string url_;
  std::unique_ptr<GameApp> app_;
  std::unique_ptr<UiDriver> ui_;
};

TEST_P(PurchaseWindow, TheShopsButtonBuysAPackageAndShowsWhatItBrought) {
  platform::core::LogCapture quiet({.silenceStderr = true});
  Start();
  ASSERT_TRUE(ui_->Click("Login/Start"));
  ASSERT_TRUE(Until(*ui_, [&] { return ui_->Shown("Login/LoginDialog/Panel"); }));
  ASSERT_TRUE(ui_->Click("Login/LoginDialog/Panel/Guest"));
  ASSERT_TRUE(Until(*ui_, [&] { return ui_->Shown("Shell/InputDialog/Panel"); }));
  ui_->Type("Buyer");
  ui_->Key(Key::Return);
  // The header can appear before the store is ready, so the test waits for both before it opens
  // the shop.
  ASSERT_TRUE(Until(*ui_, [&] { return ui_->Shown("Manage/Header") && app_->Instance().IsPurchasingInitialized(); }));
  ASSERT_TRUE(ui_->Click("Manage/Menu/Shop"));

  ui::UIIapPackage* card = Card(kBundle);
  ASSERT_TRUE(card && card->textPrice.Get());
  EXPECT_EQ(card->textPrice.Get()->text, "4.99 USD") << "the store's price";
  // The click goes to the middle of the button on the screen, so it takes the way of a real click
  // and needs no path to this one card.
  ASSERT_TRUE(ui_->ClickAt(platform::widgets::ScreenRectOf(card->buttonBuy.Get()->Object()).Center()));
  ASSERT_TRUE(Until(*ui_, [&] { return ui_->Shown("Shell/RewardItemsDialog/Panel"); }));
  ui_->Settle();
  // The back end is part of the name, so the runs do not overwrite each other's picture.
  const fs::path shot = fs::path(QELVAR_SHOTS_DIR) / ("package-bought-" + Name(GetParam()) + ".png");
  std::string error;
  EXPECT_TRUE(ui_->Shot(shot, &error)) << error;

  // 50 gems from the start and 60 from the bundle make 110; 1,500 gold and 5,000 make 6,500.
  EXPECT_EQ(ui_->TextOf("Manage/Header/Gems/Amount"), "110");
  EXPECT_EQ(ui_->TextOf("Manage/Header/Gold/Amount"), "6,500");
  auto* items = ui_->Find("Shell/RewardItemsDialog/Panel/Items");
  ASSERT_TRUE(items);
  EXPECT_EQ(items->GetComponentsInChildren<ui::UIItem>().size(), 2u) << "the Marksman and the Steel Sword";
  EXPECT_EQ(app_->Store().Confirmations(), 1);
  EXPECT_TRUE(app_->Store().PendingPurchases().empty());

  // Nothing is offered again at the next start.
  Start();
  ASSERT_TRUE(SignIn(*app_, *ui_));
  // A few frames in which a purchase offered by mistake could still arrive; checking at once could
  // miss it.
  ui_->Frames(10);
  EXPECT_EQ(Gems(*app_), 110);
  // Each store counts from zero, so this speaks for the new start alone.
  EXPECT_EQ(app_->Store().Confirmations(), 0);
}

TEST_P(PurchaseWindow, AGameKilledBetweenTheGrantAndTheConfirmationIsNotGrantedAgain) {
  platform::core::LogCapture quiet({.silenceStderr = true});
  const fs::path held = folder_ / "held";
  // The same program, running only the child's part below, in a process of its own.
  const std::string filter = "--gtest_filter=*DISABLED_ChildBuysAndWaitsBeforeConfirming/" + Name(GetParam());
  // The texts and the environment are ready before the fork. With the server's threads in the
  // parent, the forked copy should do no more than open, redirect and exec, since allocating there
  // could block on a lock held by a thread that was not copied.
  const std::string childLog = (folder_ / "child.log").string();
  ::setenv(kChildEnv, (folder_.path().string() + "|" + Name(GetParam()) + "|" + url_).c_str(), 1);
  // On the Server back end the server stays in this process, so killing the child ends the game
  // and leaves the server with its grant.
  const pid_t child = ::fork();
  if (child == 0) {
    // Its lines to a file of its own: the test's output is the parent's.
    const int log = ::open(childLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (log >= 0) {
      ::dup2(log, 1);
      ::dup2(log, 2);
    }
    ::execl("/proc/self/exe", "purchase-child", filter.c_str(), "--gtest_also_run_disabled_tests", nullptr);
    ::_exit(127);
  }
  ::unsetenv(kChildEnv);
  ASSERT_GT(child, 0);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!fs::exists(held) && std::chrono::steady_clock::now() < end) {
    int status = 0;
    // Does not block: it returns the child's id only if the child has already ended. The test then
    // fails at once with the child's log instead of waiting out the minute.
    if (::waitpid(child, &status, WNOHANG) == child)
      FAIL() << "the child ended before its confirmation (" << status << "):\n"
             << platform::core::ReadTextFile(childLog).value_or("");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(child, SIGKILL);
  // This wait blocks until the killed child is gone, so its files are released before the game
  // opens the same folder, and it leaves no zombie behind.
  int status = 0;
  ::waitpid(child, &status, 0);
  // Asserted after the kill and not in the loop, so a child that ran out of time is not left
  // running.
  ASSERT_TRUE(fs::exists(held)) << "the child never reached its confirmation";
  // A child that ended by itself would have an exit code here, and the test would not have hit the
  // moment it is about.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

  Start();
  ASSERT_EQ(app_->Store().PendingPurchases().size(), 0u) << "read at the store's start";
  ASSERT_TRUE(SignIn(*app_, *ui_));
  // The new store offers the purchase again, the back end answers that it is already granted, and
  // the store can close it.
  ASSERT_TRUE(Until(*ui_, [&] { return app_->Store().Confirmations() == 1; }));
  // A second grant would show as 170, which is 50 and twice 60.
  EXPECT_EQ(Gems(*app_), 110) << "granted once, before the kill";
  EXPECT_TRUE(app_->Store().PendingPurchases().empty());
  EXPECT_FALSE(ui_->Shown("Shell/RewardItemsDialog/Panel")) << "nothing new to show";
}

// The child's part, run only by the test above.
TEST_P(PurchaseWindow, DISABLED_ChildBuysAndWaitsBeforeConfirming) {
  const char* env = std::getenv(kChildEnv);
  // Skipped without the variable, for instance when someone runs the disabled tests by hand.
  if (!env) GTEST_SKIP();
  const std::string text = env;
  // The text has three parts. From "/tmp/x|Sqlite|" come the folder "/tmp/x", the name "Sqlite"
  // and an empty address, which is what the local back ends pass.
  const size_t first = text.find('|');
  const size_t second = text.find('|', first + 1);
  ASSERT_EQ(Name(GetParam()), text.substr(first + 1, second - first - 1));
  // The parent's folder, not the fixture's own folder_, which SetUp also made in this process. The
  // purchase has to end up where the parent looks for it.
  const fs::path folder = text.substr(0, first);
  platform::core::LogCapture quiet({.silenceStderr = true});
  auto app = MakeApp(folder / "data", GetParam(), text.substr(second + 1), folder / "held");
  ASSERT_TRUE(app);
  UiDriver ui(*app);
  ASSERT_TRUE(SignIn(*app, ui));
  ASSERT_TRUE(app->Instance().Purchase(kBundle));
  // The store waits inside its confirmation until it is killed.
  Until(ui, [] { return false; }, 60);
  // Reached only if no kill comes. It leaves without running destructors, and the plain exit code
  // makes the parent's check for a signal fail.
  std::_Exit(3);
}

// The local back ends' refusals are the game instance's tests; a server refuses what it cannot check.
TEST(PurchaseOnAServer, ARefusedGrantStaysOpenAndIsGrantedOnceOnTheNextStart) {
  platform::core::LogCapture quiet({.silenceStderr = true});
  i18n::LanguageManager::SetNumberLocale(i18n::MakeDigitGroupLocale(','));
  const support::TempFolder folder("purchase-refused");
  std::unique_ptr<data::GameDatabase> content;
  // This server expects another package name than the receipts carry, so it refuses a purchase
  // that is otherwise valid.
  auto refusing = StartServer(folder.path(), content, "org.other");
  ASSERT_TRUE(refusing);
  {
    auto app = MakeApp(folder / "data", Backend::Server, "http://127.0.0.1:" + std::to_string(refusing->Port()));
    ASSERT_TRUE(app);
    UiDriver ui(*app);
    ASSERT_TRUE(SignIn(*app, ui));
    // The purchase is paid for in the store but not granted; the checks below want an error shown,
    // 50 gems and one purchase still open.
    ASSERT_TRUE(app->Instance().Purchase(kBundle));
    ASSERT_TRUE(Until(ui, [&] { return ui.Shown("Shell/MessageDialog/Panel"); })) << "the refusal is shown";
    EXPECT_EQ(Gems(*app), 50);
    EXPECT_EQ(app->Store().PendingPurchases().size(), 1u);
    EXPECT_EQ(app->Store().Confirmations(), 0);
  }
  // Stopped and destroyed before its successor opens the same database file, with the game already
  // closed by the end of the block.
  refusing->Stop();
  refusing.reset();

  // The same folder and keys, now with the matching package name. The guest is still known and the
  // open purchase can be checked.
  auto trusting = StartServer(folder.path(), content);
  ASSERT_TRUE(trusting);
  const std::string url = "http://127.0.0.1:" + std::to_string(trusting->Port());
  // The first round grants the kept purchase, 50 + 60 = 110. The second must change nothing.
  for (int start = 0; start < 2; ++start) {
    auto app = MakeApp(folder / "data", Backend::Server, url);
    ASSERT_TRUE(app);
    UiDriver ui(*app);
    ASSERT_TRUE(SignIn(*app, ui));
    // Only the first start has something to confirm; in the second round this wait would run into
    // its time limit.
    if (start == 0) {
      ASSERT_TRUE(Until(ui, [&] { return app->Store().Confirmations() == 1; }));
    }
    // Leaves time for a late second grant to show before the balance is read.
    ui.Frames(10);
    EXPECT_EQ(Gems(*app), 110) << "granted once, start " << start;
    EXPECT_TRUE(app->Store().PendingPurchases().empty());
  }
  trusting->Stop();
}

// The endings of these names are what the child's filter is built from, so both must come from
// Name.
INSTANTIATE_TEST_SUITE_P(Backends, PurchaseWindow,
                         ::testing::Values(Backend::Sqlite, Backend::DocumentStore, Backend::Server),
                         [](const auto& info) { return Name(info.param); });

}  // namespace
}  // namespace qelvar::app
