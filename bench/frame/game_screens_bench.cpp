// The game's own screens: the manage scene with 200 item cards in the character list and the
// battle screen with every panel open and 20 combat texts up, drawn at 1280x720 in the software
// renderer, and the start-up of the game up to its login screen. The
// frame is also taken apart (the components' steps, the layout, the drawing) to show where its
// time goes.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/game_app.h"
#include "app/game_instance.h"
#include "app/ui_driver.h"
#include "battle/game_play_manager.h"
#include "battle/rules/base_character_entity.h"
#include "battle/ui_battle.h"
#include "data/game_database.h"
#include "platform/core/guid.h"
#include "platform/core/log.h"
#include "platform/render/render_target.h"
#include "platform/render/renderer.h"
#include "platform/scene/world.h"
#include "platform/widgets/widget_system.h"
#include "player/player_caches.h"
#include "service/base_game_service.h"
#include "service/local/password_hash.h"
#include "service/local/sqlite/sqlite_game_service.h"
#include "service/local/storage_transaction.h"
#include "ui/ui_item.h"

namespace {

namespace fs = std::filesystem;
using qelvar::app::GameApp;
using qelvar::app::GameAppOptions;
using Clock = std::chrono::steady_clock;

constexpr double kScreensAimFps = 60;
constexpr double kAimStartSeconds = 1.0;
constexpr int kCards = 200;

fs::path TempDir(const std::string& name) {
  return fs::temp_directory_path() / ("qelvar-bench-" + name + "-" + std::to_string(::getpid()));
}

GameAppOptions Options(const fs::path& dir) {
  GameAppOptions o;
  o.contentDir = QELVAR_CONTENT_DIR;
  o.dataDir = dir;
  o.virtualClock = true;
  o.deviceId = "bench-device";
  o.serviceSettings.passwordHash = qelvar::service::local::PasswordHashSettings::TestSpeed();
  return o;
}

// A named guest with 200 characters of every kind and level, on the character screen.
std::unique_ptr<GameApp> ManageSceneWithCards(const fs::path& dir) {
  fs::remove_all(dir);
  auto app = GameApp::Create(Options(dir));
  if (!app) return nullptr;
  auto& service = dynamic_cast<qelvar::service::local::sqlite::SQLiteGameService&>(app->Service());
  std::string me;
  service.Call(qelvar::service::op::GuestLogin{.deviceId = "bench-device"},
               [&](const qelvar::service::PlayerResult& r) {
                 app->Caches().SetCurrentPlayer(r.player);
                 app->Service().SetPrefsLogin(r.player->id, r.player->loginToken);
                 me = r.player->id;
               });
  service.Call(qelvar::service::op::SetProfileName{.profileName = "Bench"});
  const char* kinds[] = {"KNIGHT", "PALADIN", "TEMPLAR", "ARCHER", "MARKSMAN", "ACOLYTE", "PRIEST",
                         "SAINT",  "APPRENTICE", "SORCERER", "ARCHMAGE", "ROGUE", "ASSASSIN"};
  service.GetStorage().Transact(qelvar::service::local::TransactionKind::Write,
                                [&](qelvar::service::local::RecordTransaction& records) {
                                  qelvar::service::local::StorageTransaction txn(records, app->Database());
                                  for (int i = 0; i < kCards; ++i) {
                                    auto item = txn.Make<qelvar::player::PlayerItem>();
                                    item->id = qelvar::platform::core::NewGuid();
                                    item->playerId = me;
                                    item->dataId = kinds[i % 13];
                                    item->exp = (i * 97) % 4000;
                                    txn.InsertItem(*item);
                                  }
                                  return true;
                                });
  // The stored login resumed through the login screen, as a player would.
  qelvar::app::UiDriver ui(*app);
  ui.Settle();
  ui.Click("Login/Start");
  ui.Click("Manage/Menu/Characters");
  return app;
}

void BM_ManageSceneWith200ItemCards(benchmark::State& state) {
  qelvar::platform::core::LogCapture quiet({.silenceStderr = true});
  const fs::path dir = TempDir("manage");
  auto app = ManageSceneWithCards(dir);
  auto* list = app ? app->World().Find("Manage/Content/Characters/List") : nullptr;
  auto* items = list ? list->GetComponent<qelvar::ui::UIItemList>() : nullptr;
  if (!items || items->Count() < kCards) {
    state.SkipWithError("the character list did not fill");
    return;
  }
  for (auto _ : state) app->Frame(1.0f / 60);
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["aim_fps"] = kScreensAimFps;
  state.counters["cards"] = static_cast<double>(items->Count());
  state.counters["draw_calls"] = app->Renderer().LastStats().drawCalls;

  // Where a frame's time goes: the steps without drawing, the layout alone, the drawing alone.
  auto& world = app->World();
  auto& renderer = app->Renderer();
  auto& widgets = qelvar::platform::widgets::WidgetSystem::Of(world);
  constexpr int kRuns = 60;
  auto time = [&](auto&& body) {
    auto start = Clock::now();
    for (int i = 0; i < kRuns; ++i) body();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / kRuns;
  };
  world.SetDrawCallback({});
  state.counters["steps_ms"] = time([&] { world.Step(1.0f / 60); });
  state.counters["layout_ms"] = time([&] { widgets.Layout(); });
  state.counters["draw_ms"] = time([&] {
    renderer.BeginFrame();
    qelvar::platform::render::DrawWorld(world, renderer);
    renderer.EndFrame();
  });
  app.reset();
  fs::remove_all(dir);
}
BENCHMARK(BM_ManageSceneWith200ItemCards)->Unit(benchmark::kMillisecond)->UseRealTime();

// The battle screen at its busiest: stage 1-1 at the first manual turn (header, action panel,
// every stat bar), with the pause, win and lose panels and the friend offer open over it and 20
// combat texts up. The open pause panel holds battle time, so the texts stay.
void BM_BattleScreenWithEveryPanel(benchmark::State& state) {
  qelvar::platform::core::LogCapture quiet({.silenceStderr = true});
  const fs::path dir = TempDir("battle");
  fs::remove_all(dir);
  auto app = GameApp::Create(Options(dir));
  if (!app) {
    state.SkipWithError("the game did not start");
    return;
  }
  app->Service().Call(qelvar::service::op::GuestLogin{.deviceId = "bench-device"},
                      [&](const qelvar::service::PlayerResult& r) {
                        app->Caches().SetCurrentPlayer(r.player);
                        app->Service().SetPrefsLogin(r.player->id, r.player->loginToken);
                      });
  app->Service().Call(qelvar::service::op::SetProfileName{.profileName = "Bench"});
  qelvar::app::UiDriver ui(*app);
  ui.Settle();
  ui.Click("Login/Start");
  app->Instance().StartStage(app->Database().Stages.Find("STAGE_1_1"), nullptr, {});
  for (int i = 0; i < 60 * 60 && !ui.Shown("Battle/Actions"); ++i) ui.Frames(1);
  auto* manager = qelvar::battle::GamePlayManager::Singleton;
  if (!manager || !ui.Shown("Battle/Actions")) {
    state.SkipWithError("no manual turn came");
    return;
  }
  auto& world = app->World();
  for (auto* panel : world.FindComponents<qelvar::battle::UIPauseGame>(true)) panel->Show();
  for (auto* panel : world.FindComponents<qelvar::battle::UIWin>(true)) panel->Show();
  for (auto* panel : world.FindComponents<qelvar::battle::UILose>(true)) panel->Show();
  for (auto* panel : world.FindComponents<qelvar::battle::UIFriendRequestOffer>(true)) panel->Show();
  std::vector<qelvar::battle::BaseCharacterEntity*> characters;
  for (auto* side : {&manager->GetBattle()->playerFormation, &manager->GetBattle()->foeFormation})
    for (auto* c : side->Characters) characters.push_back(c);
  for (int i = 0; i < 20; ++i) {
    auto& c = *characters[static_cast<size_t>(i) % characters.size()];
    switch (i % 4) {
      case 0: manager->SpawnDamageText(100 + i, c); break;
      case 1: manager->SpawnCriticalText(200 + i, c); break;
      case 2: manager->SpawnHealText(30 + i, c); break;
      default: manager->SpawnMissText(c); break;
    }
  }
  ui.Frames(2);
  for (auto _ : state) app->Frame(1.0f / 60);
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["aim_fps"] = kScreensAimFps;
  state.counters["texts"] = static_cast<double>(world.FindComponents<qelvar::battle::UICombatText>().size());
  state.counters["draw_calls"] = app->Renderer().LastStats().drawCalls;
  std::string error;
  if (const char* shot = std::getenv("QELVAR_BENCH_SHOT")) ui.Shot(shot, &error);
  app.reset();
  fs::remove_all(dir);
}
BENCHMARK(BM_BattleScreenWithEveryPanel)->Unit(benchmark::kMillisecond)->UseRealTime();

// From nothing to the login screen drawn: the content read and checked, the save opened, the
// languages, the renderer, the shell and the login scene, and the first frame.
void BM_StartUpToTheLoginScreen(benchmark::State& state) {
  qelvar::platform::core::LogCapture quiet({.silenceStderr = true});
  const fs::path dir = TempDir("start");
  double worst = 0;
  for (auto _ : state) {
    fs::remove_all(dir);
    auto start = Clock::now();
    auto app = GameApp::Create(Options(dir));
    if (!app) {
      state.SkipWithError("the game did not start");
      return;
    }
    app->Frame(1.0f / 60);
    worst = std::max(worst, std::chrono::duration<double>(Clock::now() - start).count());
    state.PauseTiming();
    app.reset();
    state.ResumeTiming();
  }
  state.counters["worst_s"] = worst;
  state.counters["aim_s"] = kAimStartSeconds;
  fs::remove_all(dir);
}
BENCHMARK(BM_StartUpToTheLoginScreen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace
