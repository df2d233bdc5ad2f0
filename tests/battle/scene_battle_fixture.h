#pragma once
// A battle in a real scene, stepped headless: the sample scene and templates, a
// frozen copy of the sample game's data, and the local SQLite service in a
// temporary folder behind a small host.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "battle/battle_components.h"
#include "battle/battle_host.h"
#include "battle/game_play_manager.h"
#include "battle/rules/turn_log.h"
#include "data/content_loader.h"
#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/core/preferences.h"
#include "platform/core/random.h"
#include "platform/scene/world.h"
#include "player/player.h"
#include "player/player_currency.h"
#include "player/player_formation.h"
#include "player/player_item.h"
#include "player/player_stamina.h"
#include "service/local/sqlite/sqlite_game_service.h"

namespace qelvar::battle::testing {

namespace fs = std::filesystem;

class TestHost : public BattleHost {
 public:
  TestHost(service::BaseGameService& service, platform::core::Preferences& prefs,
           platform::scene::World& world)
      : service_(service), prefs_(prefs), world_(world) {}

  service::BaseGameService* BattleService() override { return &service_; }
  platform::core::Preferences* Prefs() override { return &prefs_; }
  void OnGameServiceStartStageResult(const service::StartStageResult& r) override {
    player::PlayerStamina::SetData(r.stamina);
  }
  void OnGameServiceFinishStageResult(const service::FinishStageResult& r) override { finishes.push_back(r); }
  void OnGameServiceError(const std::string& error, std::function<void()> onConfirm) override {
    errors.push_back(error);
    pendingConfirm = std::move(onConfirm);
  }
  void LoadBattleScene() override { world_.LoadScene("battle/battle"); }
  void LoadManageScene() override { ++manageLoads; }
  void GetAllPlayerDataThenManageScene() override { ++reloads; }

  std::vector<service::FinishStageResult> finishes;
  std::vector<std::string> errors;
  std::function<void()> pendingConfirm;
  int manageLoads = 0;
  int reloads = 0;

 private:
  service::BaseGameService& service_;
  platform::core::Preferences& prefs_;
  platform::scene::World& world_;
};

// The real local service; the finish call can be made to fail a number of times.
class BattleService : public service::local::sqlite::SQLiteGameService {
 public:
  using SQLiteGameService::SQLiteGameService;
  int finishFailures = 0;
  std::string finishError = "ERROR_UNKNOW";
  std::vector<std::string> finishedSessions;
  std::vector<int32_t> sentDeadCharacters;

 protected:
  void DoFinishStage(const std::string& playerId, const std::string& loginToken, const std::string& session,
                     uint16_t battleResult, int32_t deadCharacters,
                     service::FinishAction<service::FinishStageResult> onFinish) override {
    finishedSessions.push_back(session);
    sentDeadCharacters.push_back(deadCharacters);
    if (finishFailures > 0) {
      --finishFailures;
      onFinish(service::Fail<service::FinishStageResult>(finishError.c_str()));
      return;
    }
    SQLiteGameService::DoFinishStage(playerId, loginToken, session, battleResult, deadCharacters,
                                     std::move(onFinish));
  }
};

class SceneBattle : public ::testing::Test {
 protected:
  static fs::path GoldenContent() {
    return fs::path(QELVAR_CONTENT_DIR).parent_path() / "tests/battle/data/golden_content";
  }

  void SetUp() override {
    RegisterBattleComponents();
    dir_ = fs::temp_directory_path() / ("qelvar-battle-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    auto loaded = data::LoadContent(GoldenContent());
    ASSERT_TRUE(loaded.ok()) << (loaded.issues.empty() ? "" : loaded.issues[0].ToString());
    database_ = std::move(loaded.database);
    player::BasePlayerData::SetGameDatabase(database_.get());
    prefs_.emplace(platform::core::PreferencesSettings{dir_ / "prefs.json"});
    service_ = std::make_unique<BattleService>(
        service::local::sqlite::SqliteStorageSettings{.dbPath = (dir_ / "db.sqlite3").string()}, *database_,
        *prefs_, clock_, serviceRandom_,
        service::local::LocalServiceSettings{service::local::PasswordHashSettings::TestSpeed()});
    host_ = std::make_unique<TestHost>(*service_, *prefs_, *world_);
    BattleHost::SetCurrent(host_.get());
    SignInAsGuest();
    BaseGamePlayManager::BattleSeed = 1;
    GamePlayManager::onBattleCreated = [this](Battle& battle) { battle.listeners.push_back(&log_); };
  }

  void TearDown() override {
    GamePlayManager::onBattleCreated = nullptr;
    BaseGamePlayManager::BattleSeed.reset();
    host_.reset();
    world_.reset();
    BattleHost::SetCurrent(nullptr);
    player::Player::SetCurrentPlayer(nullptr);
    player::PlayerItem::ClearData();
    player::PlayerFormation::ClearData();
    player::PlayerCurrency::ClearData();
    player::BasePlayerData::SetGameDatabase(nullptr);
    service_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  void SignInAsGuest() {
    service_->GuestLogin("test-device", [&](const service::PlayerResult& r) {
      player::Player::SetCurrentPlayer(r.player);
      service_->SetPrefsLogin(r.player->id, r.player->loginToken);
    });
    ASSERT_NE(player::Player::CurrentPlayer(), nullptr);
    service_->GetItemList([](const service::ItemListResult& r) { player::PlayerItem::SetDataRange(r.list); });
    service_->GetFormationList(
        [](const service::FormationListResult& r) { player::PlayerFormation::SetDataRange(r.list); });
    service_->GetCurrencyList(
        [](const service::CurrencyListResult& r) { player::PlayerCurrency::SetDataRange(r.list); });
  }

  const data::BaseStage* Stage(const std::string& id) const { return database_->Stages.Find(id); }

  GamePlayManager* Manager() const { return GamePlayManager::Singleton; }

  // Steps fixed frames until `done` or the frame budget runs out; true when done.
  bool StepUntil(const std::function<bool()>& done, int maxFrames = 30 * 60 * 10) {
    for (int i = 0; i < maxFrames; ++i) {
      if (done()) return true;
      world_->Step(1.0f / 30.0f);
    }
    return done();
  }

  fs::path dir_;
  std::unique_ptr<data::GameDatabase> database_;
  std::optional<platform::core::Preferences> prefs_;
  platform::core::ManualClock clock_{platform::core::MillisecondsFromCivil(2026, 1, 1)};
  platform::core::RandomSource serviceRandom_{99};
  std::unique_ptr<BattleService> service_;
  std::unique_ptr<platform::scene::World> world_ = std::make_unique<platform::scene::World>(
      platform::scene::WorldSettings{.contentDir = QELVAR_CONTENT_DIR});
  std::unique_ptr<TestHost> host_;
  TurnLog log_;
};

}  // namespace qelvar::battle::testing
