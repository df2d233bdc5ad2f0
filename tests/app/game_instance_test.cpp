// The game instance over the local SQLite service: loading counter, the error
// queue, the nine-list load and its retries, one instance per run.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <variant>

#include "app/game_instance.h"
#include "data/content_loader.h"
#include "i18n/language_manager.h"
#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/core/preferences.h"
#include "platform/core/random.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "platform/widgets/input_field.h"
#include "platform/widgets/text.h"
#include "player/player_caches.h"
#include "service/game_service_error_code.h"
#include "service/local/sqlite/sqlite_game_service.h"
#include "service/operations.h"
#include "support/temp_folder.h"
#include "ui/ui_input_dialog.h"

namespace qelvar::app {
namespace {

namespace fs = std::filesystem;
using platform::scene::SceneObject;

// The real local service, with one list that fails a chosen number of times.
class FlakyService : public service::local::sqlite::SQLiteGameService {
 public:
  using SQLiteGameService::SQLiteGameService;
  // Each failed request takes one off, so 1 fails the next request and lets the one after it
  // through.
  int clearStageFailures = 0;
  // Counts failed and forwarded requests alike, which lets a test tell a retry from a first
  // request.
  int clearStageCalls = 0;

 protected:
  // A clear-stage request is finished right here with UNKNOW while failures remain, without
  // reaching the real service; other operations, and clear-stage requests once the number is 0,
  // are forwarded unchanged.
  void Dispatch(PendingCall call) override {
    if (std::holds_alternative<service::op::GetClearStageList>(*call.operation)) {
      ++clearStageCalls;
      if (clearStageFailures > 0) {
        --clearStageFailures;
        call.finish(service::Fail<service::ClearStageListResult>(service::GameServiceErrorCode::UNKNOW));
        return;
      }
    }
    SQLiteGameService::Dispatch(std::move(call));
  }
};

// Owns what a GameInstance only points to: database, preferences, service and world. A test calls
// MakeInstance first and then SignIn when it needs loaded player data.
class GameInstanceTest : public ::testing::Test {
 protected:
  // The order matters: the caches are built on the content database, and the service on the
  // database, preferences and caches, so each must exist before the next line uses it.
  void SetUp() override {
    auto loaded = data::LoadContent(QELVAR_CONTENT_DIR);
    ASSERT_TRUE(loaded.ok());
    db_ = std::move(loaded.database);
    caches_ = std::make_unique<player::PlayerCaches>(*db_);
    prefs_.emplace(platform::core::PreferencesSettings{dir_ / "prefs.json"});
    service_ = std::make_unique<FlakyService>(
        service::local::sqlite::SqliteStorageSettings{.dbPath = (dir_ / "db.sqlite3").string()}, *db_,
        *prefs_, clock_, random_, *caches_,
        service::local::LocalServiceSettings{service::local::PasswordHashSettings::TestSpeed()});
    languages_.Start();
  }

  // Users go before what they use: the world holds the instance with its raw service pointer, and
  // the service was built on the caches.
  void TearDown() override {
    world_.reset();
    service_.reset();
    caches_.reset();
  }

  // The instance with a loading object and a message dialog, as a shell would make it.
  GameInstance& MakeInstance(bool withLoading = true, bool withDialog = true) {
    SceneObject& root = world_->CreateObject("GameInstance");
    // Filled in while still detached, because a GameInstance reports missing parts as soon as it
    // is added to an object; fields set after AttachComponent would come too late for that check.
    auto instance = std::make_unique<GameInstance>();
    instance->gameDatabase = db_.get();
    instance->gameService = service_.get();
    instance->preferences = &*prefs_;
    instance->loginScene.clear();
    instance->manageScene.clear();
    if (withLoading) {
      loading_ = &world_->CreateObject("Loading", &root);
      instance->loadingObject = loading_->Handle();
    }
    if (withDialog) {
      SceneObject& d = world_->CreateObject("Dialog", &root);
      auto& title = world_->CreateObject("Title", &d).AddComponent<platform::widgets::Text>();
      auto& content = world_->CreateObject("Content", &d).AddComponent<platform::widgets::Text>();
      auto dialog = std::make_unique<ui::UIMessageDialog>();
      dialog->textTitle = title.HandleAs<platform::widgets::Text>();
      dialog->titleContent = content.HandleAs<platform::widgets::Text>();
      // The object takes ownership of the dialog, so the pointer kept here for the tests is good
      // only as long as world_ lives.
      dialog_ = &static_cast<ui::UIMessageDialog&>(d.AttachComponent(std::move(dialog), true));
      instance->messageDialog = dialog_->HandleAs<ui::UIMessageDialog>();
    }
    if (withInput_) {
      SceneObject& d = world_->CreateObject("InputDialog", &root);
      auto& field = world_->CreateObject("Field", &d).AddComponent<platform::widgets::InputField>();
      auto dialog = std::make_unique<ui::UIInputDialog>();
      dialog->inputContent = field.HandleAs<platform::widgets::InputField>();
      input_ = &static_cast<ui::UIInputDialog&>(d.AttachComponent(std::move(dialog), true));
      instance->inputDialog = input_->HandleAs<ui::UIInputDialog>();
    }
    return static_cast<GameInstance&>(root.AttachComponent(std::move(instance), true));
  }

  // Calls the service directly and hands the result to the instance's login handler, which goes on
  // to load the player data. The tests look at the outcome right after this returns, so they count
  // on the local service answering within the call.
  void SignIn(GameInstance& instance) {
    service_->Call(service::op::GuestLogin{.deviceId = "device"}, [&](const service::PlayerResult& r) {
      r.player->profileName = "Tester";  // no name dialog in these tests
      instance.OnGameServiceLogin(r);
    });
  }

  // Declared first and therefore destroyed last, after the preferences and the service whose files
  // lie in it.
  support::TempFolder dir_{"app"};
  std::unique_ptr<data::GameDatabase> db_;
  std::unique_ptr<player::PlayerCaches> caches_;
  std::optional<platform::core::Preferences> prefs_;
  // A clock that moves only by hand and a fixed seed below keep time and chance the same from run
  // to run.
  platform::core::ManualClock clock_{platform::core::MillisecondsFromCivil(2026, 1, 1)};
  platform::core::RandomSource random_{5};
  std::unique_ptr<FlakyService> service_;
  i18n::LanguageManager languages_;
  std::unique_ptr<platform::scene::World> world_ = std::make_unique<platform::scene::World>(
      platform::scene::WorldSettings{.contentDir = QELVAR_CONTENT_DIR});
  SceneObject* loading_ = nullptr;
  ui::UIMessageDialog* dialog_ = nullptr;
  ui::UIInputDialog* input_ = nullptr;
  // Has to be set before MakeInstance, which reads it once to decide whether to build the input
  // dialog.
  bool withInput_ = false;
};

TEST_F(GameInstanceTest, TheLoadingIndicatorStaysUpWhileAnyCallIsOpen) {
  GameInstance& instance = MakeInstance();
  EXPECT_FALSE(loading_->ActiveSelf());
  // The count goes to 3, the two closes bring it to 1 and the object stays up; the third close
  // reaches 0 and turns it off.
  for (int i = 0; i < 3; ++i) instance.ShowLoading();
  instance.HideLoading();
  instance.HideLoading();
  EXPECT_TRUE(loading_->ActiveSelf());
  instance.HideLoading();
  EXPECT_FALSE(loading_->ActiveSelf());
  instance.HideLoading();
  EXPECT_EQ(instance.countLoading, 0) << "never below 0";
  SignIn(instance);
  EXPECT_EQ(instance.countLoading, 0) << "every service call closed its count";
}

TEST_F(GameInstanceTest, ErrorsArrivingWhileTheDialogIsOpenAreShownOneAfterAnother) {
  GameInstance& instance = MakeInstance();
  std::vector<int> confirmed;
  // The first error opens the dialog and the next two wait behind it. Each OnClickYes below runs
  // the callback of the error shown and brings up the next.
  instance.OnGameServiceError("ERROR_NOT_ENOUGH_SOFT_CURRENCY", [&] { confirmed.push_back(1); });
  instance.OnGameServiceError("ERROR_NOT_ENOUGH_HARD_CURRENCY", [&] { confirmed.push_back(2); });
  instance.OnGameServiceError("ERROR_NO_SUCH_TEXT", [&] { confirmed.push_back(3); });
  ASSERT_TRUE(dialog_->IsVisible());
  EXPECT_EQ(dialog_->Title(), i18n::LanguageManager::GetText("TEXT_TITLE_ERROR_DIALOG"));
  EXPECT_EQ(dialog_->Content(), i18n::LanguageManager::GetText("ERROR_NOT_ENOUGH_SOFT_CURRENCY"));
  dialog_->OnClickYes();
  ASSERT_TRUE(dialog_->IsVisible()) << "the second error follows";
  EXPECT_EQ(dialog_->Content(), i18n::LanguageManager::GetText("ERROR_NOT_ENOUGH_HARD_CURRENCY"));
  dialog_->OnClickYes();
  ASSERT_TRUE(dialog_->IsVisible());
  EXPECT_EQ(dialog_->Content(), "") << "a code without a text shows no raw code";
  dialog_->OnClickYes();
  EXPECT_FALSE(dialog_->IsVisible());
  EXPECT_EQ(confirmed, (std::vector<int>{1, 2, 3}));
}

TEST_F(GameInstanceTest, AReloadChangesSceneOnceAfterAllNineLists) {
  GameInstance& instance = MakeInstance();
  int completed = 0;
  bool allCachedWhenDone = false;
  instance.onPlayerDataLoaded = [&] {
    ++completed;
    // Recorded inside the callback, since a look after SignIn could not tell a callback that came
    // too early from one that came on time.
    allCachedWhenDone =
        !caches_->items.Values().empty() && instance.isPlayerClearStageListLoaded;
  };
  SignIn(instance);
  EXPECT_EQ(completed, 1);
  EXPECT_TRUE(allCachedWhenDone);
  // The second load starts with the first one's results already in place. If its loaded flags were
  // kept, the first answer could count as the last and the callback would run too often.
  instance.GetAllPlayerData(LoadAllPlayerDataState::GoToManageScene);
  EXPECT_EQ(completed, 2) << "an earlier complete load must not finish the next one early";
}

TEST_F(GameInstanceTest, AFailedListIsAskedAgainWhenTheErrorIsConfirmed) {
  GameInstance& instance = MakeInstance();
  int completed = 0;
  instance.onPlayerDataLoaded = [&] { ++completed; };
  // Set before SignIn because the load, and with it the first clear-stage request, runs inside
  // that call.
  service_->clearStageFailures = 1;
  SignIn(instance);
  EXPECT_EQ(completed, 0);
  ASSERT_TRUE(dialog_->IsVisible());
  EXPECT_EQ(service_->clearStageCalls, 1);
  // Confirming the error is what triggers the retry; the failures are used up by now, so this
  // request reaches the real service and completes the load.
  dialog_->OnClickYes();
  EXPECT_EQ(service_->clearStageCalls, 2) << "the same list, not all nine";
  EXPECT_EQ(completed, 1);
}

TEST_F(GameInstanceTest, AStaleTokenDuringTheLoadSignsOut) {
  GameInstance& instance = MakeInstance();
  SignIn(instance);
  ASSERT_NE(caches_->CurrentPlayer(), nullptr);
  // The token is replaced in both the preferences and the cached player, so that neither still
  // holds the one issued at sign-in.
  service_->SetPrefsLogin(caches_->CurrentPlayerId(), "not-the-token");
  caches_->CurrentPlayer()->loginToken = "not-the-token";
  instance.GetAllPlayerData(LoadAllPlayerDataState::GoToManageScene);
  // Several lists may queue an error, so the loop confirms until the dialog stays shut instead of
  // counting clicks. It ends only because confirming here signs out; asking again with the same
  // token would keep failing.
  ASSERT_TRUE(dialog_->IsVisible());
  while (dialog_->IsVisible()) dialog_->OnClickYes();
  EXPECT_EQ(caches_->CurrentPlayer(), nullptr);
  EXPECT_FALSE(instance.IsPlayerDataLoaded());
}

TEST_F(GameInstanceTest, ABlankProfileNameIsAskedForBeforeTheDataLoads) {
  withInput_ = true;
  GameInstance& instance = MakeInstance();
  int completed = 0;
  instance.onPlayerDataLoaded = [&] { ++completed; };
  // Goes around SignIn, which would fill in a profile name; three spaces must count as no name.
  service_->Call(service::op::GuestLogin{.deviceId = "device"}, [&](const service::PlayerResult& r) {
    r.player->profileName = "   ";
    instance.OnGameServiceLogin(r);
  });
  ASSERT_TRUE(input_->IsVisible());
  EXPECT_EQ(completed, 0);
  input_->SetInputContent("  ");
  input_->OnClickYes();
  ASSERT_TRUE(dialog_->IsVisible()) << "white space is refused before any call";
  EXPECT_EQ(dialog_->Content(), i18n::LanguageManager::GetText("ERROR_EMPTY_PROFILE_NAME"));
  dialog_->OnClickYes();
  ASSERT_TRUE(input_->IsVisible()) << "confirming the error asks again";
  input_->SetInputContent("Hero");
  input_->OnClickYes();
  EXPECT_EQ(caches_->CurrentPlayer()->profileName, "Hero");
  // The load waits for an accepted name, so the count moves from 0 to 1 only after "Hero" goes
  // through.
  EXPECT_EQ(completed, 1);
}

TEST_F(GameInstanceTest, ASecondInstanceGoesAway) {
  platform::core::LogCapture capture({.silenceStderr = true});
  GameInstance& first = MakeInstance();
  GameInstance& second = MakeInstance(false, false);
  // The step gives a removal put off to the frame time to happen; second may no longer refer to a
  // live component afterwards and is not read again.
  world_->Step(0.01f);
  EXPECT_EQ(GameInstance::Of(*world_), &first);
  (void)second;
  EXPECT_EQ(world_->Find("GameInstance"), &first.Object());
}

TEST_F(GameInstanceTest, MissingPartsAreReportedNotFatal) {
  platform::core::LogCapture capture({.silenceStderr = true});
  SceneObject& root = world_->CreateObject("Bare");
  // No step follows, so the four messages must be logged while the component is being added.
  root.AddComponent<GameInstance>();
  EXPECT_TRUE(capture.Contains(platform::core::LogLevel::Error, "`Game Database` has not been set"));
  // The text is matched as the game logs it, "attacted" included, so the two must change together.
  EXPECT_TRUE(
      capture.Contains(platform::core::LogLevel::Error, "`Game Service` component has not been attacted"));
  // Without a database or service the log gets errors, while a missing dialog or loading object
  // only warns.
  EXPECT_TRUE(capture.Contains(platform::core::LogLevel::Warning, "`Message Dialog` has not been set"));
  EXPECT_TRUE(capture.Contains(platform::core::LogLevel::Warning, "`Loading Object` has not been set"));
}

}  // namespace
}  // namespace qelvar::app
