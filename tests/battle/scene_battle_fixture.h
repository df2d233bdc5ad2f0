/*
 * Runs whole battles against a real scene world and a real database service, with the host
 * replaced by one that records what it is told. SetUp loads the content, builds the caches,
 * preferences, service and host on top of it, hands the host to the world and signs in a guest, so
 * a test can start a stage at once. Time passes only when a test steps the world, and the battle
 * seed, clock and service random source are fixed so that runs repeat. TearDown takes the objects
 * apart in the reverse order of their use.
 */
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
#include <variant>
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
#include "player/player_caches.h"
#include "service/local/sqlite/sqlite_game_service.h"
#include "service/operations.h"
#include "support/temp_folder.h"

namespace qelvar::battle::testing {

namespace fs = std::filesystem;

// Counts or stores the manager's calls instead of showing anything. Loading the battle scene is
// really done, while going to the manage scene is just counted, so the battle stays in place to be
// inspected.
class TestHost : public BattleHost {
 public:
  // Holds references and owns nothing, so the service, preferences, caches and world must outlive
  // their use through the host.
  TestHost(service::BaseGameService& service, platform::core::Preferences& prefs, player::PlayerCaches& caches,
           platform::scene::World& world)
      : service_(service), prefs_(prefs), caches_(caches), world_(world) {}

  service::BaseGameService* BattleService() override { return &service_; }
  platform::core::Preferences* Prefs() override { return &prefs_; }
  player::PlayerCaches* Caches() override { return &caches_; }
  void OnGameServiceStartStageResult(const service::StartStageResult& r) override {
    caches_.staminas.Put(r.stamina);
  }
  void OnGameServiceFinishStageResult(const service::FinishStageResult& r) override { finishes.push_back(r); }
  void OnGameServiceError(const std::string& error, std::function<void()> onConfirm) override {
    errors.push_back(error);
    // The confirmation is kept and not run, which lets a test look at the state while the error is
    // still showing. A later error replaces it.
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
  player::PlayerCaches& caches_;
  platform::scene::World& world_;
};

// The real local service; the finish call can be made to fail a number of times.
class BattleService : public service::local::sqlite::SQLiteGameService {
 public:
  using SQLiteGameService::SQLiteGameService;
  // Counts down by one for each finish that is refused; at 0 the finish goes on to the real
  // service.
  int finishFailures = 0;
  std::string finishError = "ERROR_UNKNOW";
  // One entry for each finish sent, refused ones included, so its size counts attempts and not
  // successes. sentDeadCharacters grows in step with it.
  std::vector<std::string> finishedSessions;
  std::vector<int32_t> sentDeadCharacters;
  // Held: stage starts and revives wait, as a remote answer would, until Release; a refused
  // start answers with startError instead.
  bool holdPayments = false;
  std::string startError;
  std::vector<PendingCall> held;
  void Release() {
    // The list is taken out before the loop, because an answer may lead to a new call that is held
    // in turn, and adding to the vector being walked would break the loop. The calls go straight
    // to the base Dispatch, so they are not held again while holdPayments is still set.
    std::vector<PendingCall> calls = std::move(held);
    held.clear();
    for (auto& call : calls) SQLiteGameService::Dispatch(std::move(call));
  }

 protected:
  void Dispatch(PendingCall call) override {
    const bool start = std::get_if<service::op::StartStage>(&*call.operation) != nullptr;
    // A refusal is checked before holding, so a start with startError set is answered at once even
    // while payments are held.
    if (start && !startError.empty()) {
      call.finish(service::Fail<service::StartStageResult>(startError.c_str()));
      return;
    }
    if (holdPayments && (start || std::get_if<service::op::ReviveCharacters>(&*call.operation))) {
      held.push_back(std::move(call));
      return;
    }
    if (const auto* finish = std::get_if<service::op::FinishStage>(&*call.operation)) {
      // Recorded before the failure check, so that a refused attempt is seen as well.
      finishedSessions.push_back(finish->session);
      sentDeadCharacters.push_back(finish->deadCharacters);
      if (finishFailures > 0) {
        --finishFailures;
        call.finish(service::Fail<service::FinishStageResult>(finishError.c_str()));
        return;
      }
    }
    SQLiteGameService::Dispatch(std::move(call));
  }
};

class SceneBattle : public ::testing::Test {
 protected:
  static fs::path BattleData() { return fs::path(QELVAR_CONTENT_DIR).parent_path() / "tests/battle/data"; }
  // The game data the battles are fought with: a frozen copy, so that balance
  // changes of the sample game never move a golden log.
  virtual fs::path GameContent() const { return BattleData() / "golden_content"; }

  void SetUp() override {
    // The component types must be known before a scene that uses them is loaded.
    RegisterBattleComponents();
    auto loaded = data::LoadContent(GameContent());
    ASSERT_TRUE(loaded.ok()) << (loaded.issues.empty() ? "" : loaded.issues[0].ToString());
    // The caches and the service are built on references to this database, so it is moved to its
    // final place first.
    database_ = std::move(loaded.database);
    caches_ = std::make_unique<player::PlayerCaches>(*database_);
    prefs_.emplace(platform::core::PreferencesSettings{dir_ / "prefs.json"});
    service_ = std::make_unique<BattleService>(
        service::local::sqlite::SqliteStorageSettings{.dbPath = (dir_ / "db.sqlite3").string()}, *database_,
        *prefs_, clock_, serviceRandom_, *caches_,
        service::local::LocalServiceSettings{service::local::PasswordHashSettings::TestSpeed()});
    host_ = std::make_unique<TestHost>(*service_, *prefs_, *caches_, *world_);
    // The world gets a bare pointer, and host_ remains the owner.
    world_->Provide<BattleHost>(host_.get());
    SignInAsGuest();
    host_->battleSeed = 1;
    // Attaches the log as soon as a battle is created, so no turn is lost. It applies to each
    // battle of the test, and they all write to the same log.
    host_->onBattleCreated = [this](Battle& battle) { battle.listeners.push_back(&log_); };
  }

  void TearDown() override {
    // The scene goes before the host it was given.
    world_.reset();
    host_.reset();
    service_.reset();
    caches_.reset();
  }

  void SignInAsGuest() {
    // The answers arrive before Call returns, which is why the player can be checked straight
    // after. The login token is stored first, since the list calls below are made as this player.
    service_->Call(service::op::GuestLogin{.deviceId = "test-device"}, [&](const service::PlayerResult& r) {
      caches_->SetCurrentPlayer(r.player);
      service_->SetPrefsLogin(r.player->id, r.player->loginToken);
    });
    ASSERT_NE(caches_->CurrentPlayer(), nullptr);
    service_->Call(service::op::GetItemList{},
                   [&](const service::ItemListResult& r) { caches_->items.PutRange(r.list); });
    service_->Call(service::op::GetFormationList{},
                   [&](const service::FormationListResult& r) { caches_->formations.PutRange(r.list); });
    service_->Call(service::op::GetCurrencyList{},
                   [&](const service::CurrencyListResult& r) { caches_->currencies.PutRange(r.list); });
  }

  const data::BaseStage* Stage(const std::string& id) const { return database_->Stages.Find(id); }

  GamePlayManager* Manager() const { return GamePlayManager::Singleton; }

  // Steps fixed frames until `done` or the frame budget runs out; true when done.
  bool StepUntil(const std::function<bool()>& done, int maxFrames = 30 * 60 * 10) {
    // The condition is tested before each step, so one that already holds costs no frame, and once
    // more after the last. The default budget is 18000 frames, ten minutes of game time at 30
    // frames a second.
    for (int i = 0; i < maxFrames; ++i) {
      if (done()) return true;
      world_->Step(1.0f / 30.0f);
    }
    return done();
  }

  // Declared first and so destroyed last, after the service and preferences that keep their files
  // in it.
  support::TempFolder dir_{"battle"};
  std::unique_ptr<data::GameDatabase> database_;
  std::unique_ptr<player::PlayerCaches> caches_;
  std::optional<platform::core::Preferences> prefs_;
  platform::core::ManualClock clock_{platform::core::MillisecondsFromCivil(2026, 1, 1)};
  // A fixed seed of the service's own, separate from the battle seed, so its draws repeat too.
  platform::core::RandomSource serviceRandom_{99};
  std::unique_ptr<BattleService> service_;
  std::unique_ptr<platform::scene::World> world_ = std::make_unique<platform::scene::World>(
      platform::scene::WorldSettings{.contentDir = QELVAR_CONTENT_DIR});
  std::unique_ptr<TestHost> host_;
  TurnLog log_;
};

}  // namespace qelvar::battle::testing
