/*
 * Builds one running game per test and gives the test two views of it: the driver clicks, types
 * and reads texts on the screen, while the save helpers query the SQLite file at the app's own
 * path. A test acts through the driver, then compares both views. SetUp() empties the folders and
 * ends by calling Start(), which makes the app first and the driver on top of it. They are
 * released in the opposite order, before the data folder is deleted.
 */
#pragma once
// The real game, offscreen, played by simulated pointer and keys only; a fresh save in a
// folder of its own per test and a picture of each step in the build folder.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/game_app.h"
#include "app/game_instance.h"
#include "app/ui_driver.h"
#include "i18n/language_manager.h"
#include "player/player_caches.h"
#include "save_file.h"
#include "service/local/password_hash.h"

namespace qelvar::app::testing {

namespace fs = std::filesystem;

inline constexpr const char* kContent = "Manage/Content";

inline std::string At(const std::string& path) { return std::string(kContent) + "/" + path; }

class GameWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Process id and test name together keep tests that run at the same time in separate processes
    // out of each other's save.
    dir_ = fs::temp_directory_path() / ("qelvar-window-" + std::to_string(::getpid()) + "-" + name);
    shots_ = fs::path(QELVAR_SHOTS_DIR) / name;
    fs::remove_all(dir_);
    fs::remove_all(shots_);
    fs::create_directories(shots_);
    // Digit groups by comma, whatever the machine's locale: the texts below are compared.
    i18n::LanguageManager::SetNumberLocale(i18n::MakeDigitGroupLocale(','));
    Start();
  }

  void TearDown() override {
    ui_.reset();
    app_.reset();
    std::error_code ec;
    // The error_code overload reports a failed delete through ec, so cleanup does not throw. The
    // pictures in shots_ stay until the next run of the same test.
    fs::remove_all(dir_, ec);
  }

  void Start() {
    // The old pair goes before a new app opens the same dir_. Start() does not clear that folder,
    // so calling it again within a test restarts the game on the existing save.
    ui_.reset();
    app_.reset();
    GameAppOptions o;
    o.contentDir = QELVAR_CONTENT_DIR;
    o.dataDir = dir_;
    o.virtualClock = true;
    o.deviceId = "window-test-device";
    o.serviceSettings.passwordHash = service::local::PasswordHashSettings::TestSpeed();
    std::string error;
    app_ = GameApp::Create(o, &error);
    ASSERT_TRUE(app_) << error;
    ui_ = std::make_unique<UiDriver>(*app_);
    ui_->Settle();
  }

  void Shot(const std::string& step) {
    std::string error;
    EXPECT_TRUE(ui_->Shot(shots_ / (std::to_string(++shots_taken_) + "-" + step + ".png"), &error)) << error;
  }

  SaveFile Save() const { return SaveFile(app_->DbPath()); }
  std::string PlayerId() const { return app_->Caches().CurrentPlayerId(); }
  // An item the player does not own reads as "", which is how tests check that a material was used
  // up or an item sold.
  std::string ItemId(const std::string& dataId) const {
    return Save().Value("SELECT id FROM playerItem WHERE playerId = ?1 AND dataId = ?2", {PlayerId(), dataId})
        .value_or("");
  }
  std::string Gold() const {
    return Save().Value("SELECT amount FROM playerCurrency WHERE playerId = ?1 AND dataId = 'GOLD'", {PlayerId()})
        .value_or("none");
  }
  // Positions count from zero, so position 2 is the third slot. A missing row and an empty itemId
  // both read as "".
  std::string Slot(const std::string& formation, int position) const {
    return Save()
        .Value("SELECT itemId FROM playerFormation WHERE playerId = ?1 AND dataId = ?2 AND position = ?3",
               {PlayerId(), formation, std::to_string(position)})
        .value_or("");
  }
  std::string HeaderGold() const { return ui_->TextOf("Manage/Header/Gold/Amount"); }
  std::string CardTitle(const std::string& path) const { return ui_->TextOf(path + "/Title"); }

  void SignInAsGuest() {
    ASSERT_TRUE(ui_->Click("Login/Start"));
    ASSERT_TRUE(ui_->Shown("Login/LoginDialog/Panel")) << "no stored login: the login dialog opens";
    EXPECT_FALSE(ui_->Shown("Shell/MessageDialog/Panel")) << "and no error is shown for it";
    ASSERT_TRUE(ui_->Click("Login/LoginDialog/Panel/Guest"));
  }

  fs::path dir_, shots_;
  int shots_taken_ = 0;
  std::unique_ptr<GameApp> app_;
  std::unique_ptr<UiDriver> ui_;
};

}  // namespace qelvar::app::testing
