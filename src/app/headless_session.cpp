/*
 * Plays a whole game session unattended: loads the content, opens the save file or reaches the
 * server, builds a small world around one GameInstance, signs a guest in and fights the requested
 * number of rounds. RunHeadless holds all the state in its locals, and the callbacks given to the
 * service, the instance and the battle manager write into them (loadedData, won, lost, turns)
 * while the loops poll. A local back end answers inside Call, but a remote one answers only as the
 * service is stepped, so waits outside a battle go through settle. Each round picks a stage, waits
 * for stamina, starts it, steps frames until it ends, prints the outcome and lets the bot act.
 */
#include "app/headless_session.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/game_instance.h"
#include "battle/battle_components.h"
#include "battle/game_play_manager.h"
#include "bots/bot_player.h"
#include "data/content_loader.h"
#include "data/game_database.h"
#include "i18n/language_manager.h"
#include "platform/core/clock.h"
#include "platform/core/device_id.h"
#include "platform/core/log.h"
#include "platform/core/preferences.h"
#include "platform/core/random.h"
#include "platform/render/render_target.h"
#include "platform/render/renderer.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "platform/widgets/text.h"
#include "player/player_caches.h"
#include "service/base_game_service.h"
#include "service/game_service_result.h"
#include "service/local/sqlite/sqlite_game_service.h"
#include "service/remote/remote_game_service.h"

namespace qelvar::app {

namespace fs = std::filesystem;
using platform::scene::SceneObject;

namespace {

// Keeps the order of the database's stage list, which is what makes "first" and "last" meaningful
// in NextStage. Empty entries in the list are skipped.
std::vector<const data::BaseStage*> OpenStages(const player::PlayerCaches& caches) {
  std::vector<const data::BaseStage*> open;
  for (const data::BaseStage* stage : caches.Database().stages)
    if (stage && caches.IsStageUnlocked(stage)) open.push_back(stage);
  return open;
}

// The first open stage not yet won, or the last open one when all are.
const data::BaseStage* NextStage(const player::PlayerCaches& caches) {
  const auto open = OpenStages(caches);
  for (const data::BaseStage* stage : open)
    if (!caches.ClearStage(stage->Id())) return stage;
  // Null comes back only when nothing at all is unlocked; RunHeadless ends the session on it.
  return open.empty() ? nullptr : open.back();
}

std::string StageName(const data::BaseStage& stage) {
  return stage.stageNumber + " " + stage.title;
}

// Falls back step by step: the data's title, then the raw data id for an item without data, then
// "?" for a null item, so a reward line can be printed in each case.
std::string ItemTitle(const player::PlayerItemPtr& item) {
  const data::BaseItem* data = item ? item->ItemData() : nullptr;
  return data ? data->title : (item ? item->dataId : std::string("?"));
}

// The session's clock for the bot's judging: the session itself waits for
// stamina and lets the frames run.
class SessionClock final : public bots::BotClock {
 public:
  // Keeps a reference, so the service must outlive the clock; in RunHeadless the service is
  // declared earlier and therefore destroyed later.
  explicit SessionClock(const service::BaseGameService& service) : service_(service) {}
  int64_t Now() override { return service_.ServiceTimeMilliseconds(); }
  void Spend(int64_t) override {}
  bool Wait(int64_t) override { return true; }

 private:
  const service::BaseGameService& service_;
};

// Hands ownership to the object but returns the component with its own type, so callers can go on
// using it after their unique_ptr is empty.
template <class T>
T& Attach(SceneObject& object, std::unique_ptr<T> component) {
  return static_cast<T&>(object.AttachComponent(std::move(component), true));
}

}  // namespace

// The order of the locals matters, as they are destroyed in reverse: the bot and the world go
// before the service, and the service before the caches, preferences, clocks and database it was
// given. Keep that order when adding or moving one.
int RunHeadless(const HeadlessOptions& o, std::ostream& out, std::ostream& err) {
  auto loaded = data::LoadContent(o.contentDir);
  if (!loaded.ok()) {
    for (const auto& issue : loaded.issues)
      if (issue.IsError()) err << "error: " << issue.ToString() << "\n";
    return 1;
  }
  std::error_code ec;
  // The error_code overload reports through ec instead of throwing; on the local path, a database
  // that cannot be opened is reported further down.
  fs::create_directories(o.dataDir, ec);
  platform::core::Preferences prefs({o.dataDir / "preferences.json"});
  // The local file plays on virtual time (a stage short of stamina moves the
  // clock on); a server keeps its own clock, so a session there runs on real time.
  const std::string serverUrl =
      o.serverUrl.empty() ? prefs.GetString(service::remote::RemoteGameService::PREFS_SERVER_URL, "") : o.serverUrl;
  // One switch for the whole session: it selects the clock, the back end and the way stamina is
  // waited for. An address in the options wins over the one in the preferences.
  const bool remote = !serverUrl.empty();
  // Starts at the present local time and then moves only through Advance: by one recovery period
  // at a time while waiting for stamina, and by the frame time in battle.
  platform::core::ManualClock clock(platform::core::LocalNowMilliseconds());
  platform::core::SystemClock realClock;
  const platform::core::Clock& serviceClock = remote ? static_cast<const platform::core::Clock&>(realClock) : clock;
  // The XOR gives the service a different seed from the first battle, which takes the plain seed,
  // so the two do not draw the same sequence. Without a seed the source is default-made.
  platform::core::RandomSource serviceRandom =
      o.seed ? platform::core::RandomSource(*o.seed ^ 0x9e3779b97f4a7c15ull) : platform::core::RandomSource();
  player::PlayerCaches caches(*loaded.database);
  // Resolved once, so that the server settings and the guest login below send the same id.
  const std::string deviceId = o.deviceId.empty() ? platform::core::DeviceId(prefs) : o.deviceId;
  std::unique_ptr<service::BaseGameService> ownedService;
  service::remote::RemoteGameService* remoteService = nullptr;
  if (remote) {
    service::remote::RemoteServiceSettings settings;
    settings.backend.url = serverUrl;
    settings.backend.deviceId = deviceId;
    auto made = std::make_unique<service::remote::RemoteGameService>(settings, *loaded.database, prefs,
                                                                     serviceClock, caches);
    // A plain pointer kept beside the owner for the calls that only the remote service has. It
    // stays null for a local session, and settle and the frame loop use that as their test.
    remoteService = made.get();
    ownedService = std::move(made);
  } else {
    const fs::path dbPath = o.dbFile ? *o.dbFile : o.dataDir / "qelvarDb.sqlite3";
    auto made = std::make_unique<service::local::sqlite::SQLiteGameService>(
        service::local::sqlite::SqliteStorageSettings{.dbPath = dbPath.string()}, *loaded.database, prefs, clock,
        serviceRandom, caches);
    if (!made->GetStorage().IsAvailable()) {
      err << "qelvar: " << made->GetStorage().OpenFailure() << "\n";
      return 1;
    }
    out << "Save file: " << dbPath.string() << "\n";
    ownedService = std::move(made);
  }
  service::BaseGameService& service = *ownedService;
  // Steps the service until done() holds or `seconds` of real time have passed;
  // a local back end has answered already.
  auto settle = [&](const std::function<bool()>& done, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // With a local back end the loop never runs and only the final check counts. A condition that
    // is always false therefore makes a timed wait on a server and returns at once on the local
    // file.
    while (remoteService && !done() && std::chrono::steady_clock::now() < until) {
      service.Step(0.0f);
      // Checked again after the step, so that an answer that has just arrived does not cost
      // another wait.
      if (!done()) remoteService->Client().Wait(10);
    }
    return done();
  };
  if (remote) {
    // Waits for a verdict of either kind, for up to 30 seconds; whether the server can be used is
    // asked separately below.
    settle([&] { return remoteService->Client().IsAvailabilityKnown(); }, 30);
    if (!remoteService->Client().IsAvailable()) {
      err << "qelvar: the game server at " << serverUrl << " does not answer\n";
      return 1;
    }
    out << "Server: " << serverUrl << "\n";
  }
  i18n::LanguageManager languages;
  languages.Start();

  battle::RegisterBattleComponents();
  platform::scene::World world({.contentDir = o.contentDir});

  // The shell: loading indicator and a message dialog whose answers the session gives.
  SceneObject& root = world.CreateObject("GameInstance");
  SceneObject& loading = world.CreateObject("Loading", &root);
  SceneObject& dialogObject = world.CreateObject("MessageDialog", &root);
  auto& titleText = world.CreateObject("Title", &dialogObject).AddComponent<platform::widgets::Text>();
  auto& contentText = world.CreateObject("Content", &dialogObject).AddComponent<platform::widgets::Text>();
  // Just the two texts are wired. No buttons are needed, because answerDialog calls OnClickYes
  // itself.
  auto dialogComponent = std::make_unique<ui::UIMessageDialog>();
  dialogComponent->textTitle = titleText.HandleAs<platform::widgets::Text>();
  dialogComponent->titleContent = contentText.HandleAs<platform::widgets::Text>();
  auto& dialog = Attach(dialogObject, std::move(dialogComponent));
  // The settings are filled in while the component is still unattached, because GameInstance
  // expects them before it becomes part of an object; Attach must stay last.
  auto instanceComponent = std::make_unique<GameInstance>();
  instanceComponent->gameDatabase = loaded.database.get();
  instanceComponent->gameService = &service;
  instanceComponent->preferences = &prefs;
  instanceComponent->messageDialog = dialog.HandleAs<ui::UIMessageDialog>();
  instanceComponent->loadingObject = loading.Handle();
  instanceComponent->loginScene.clear();  // this shell has no login or manage scene
  instanceComponent->manageScene.clear();
  GameInstance& instance = Attach(root, std::move(instanceComponent));
  const data::GameDatabase& db = *loaded.database;

  int confirmedErrors = 0;
  bool failed = false;
  auto answerDialog = [&] {
    // Called after each wait and each frame; with no dialog up it does nothing.
    if (!dialog.IsVisible()) return;
    err << "error: " << (dialog.Content().empty() ? dialog.Title() : dialog.Content()) << "\n";
    // The count runs over the whole session and is not reset between stages. The first three
    // dialogs are answered with yes; the fourth makes it 4 > 3, sets failed and is left open, so a
    // repeating error cannot keep the session going forever.
    if (++confirmedErrors > 3) {
      failed = true;
      return;
    }
    dialog.OnClickYes();
  };

  // Guest sign-in; a guest without a name gets one so that no name dialog is needed.
  bool loadedData = false;
  instance.onPlayerDataLoaded = [&] { loadedData = true; };
  service.Call(
      service::op::GuestLogin{.deviceId = deviceId},
      [&](const service::PlayerResult& r) {
        // The result goes straight on when there is no player, when the player already has a name,
        // or when the id is too short to cut six characters from.
        if (!r.player || !r.player->profileName.empty() || r.player->id.size() < 6) {
          instance.OnGameServiceLogin(r);
          return;
        }
        // The login is stored by hand here because OnGameServiceLogin, which normally does it,
        // runs only after the renaming, and the renaming is itself a call made for the signed-in
        // player.
        caches.SetCurrentPlayer(r.player);
        service.SetPrefsLogin(r.player->id, r.player->loginToken);
        // An id beginning "a1b2c3d4" gives the name "Guest-a1b2c3".
        service.Call(
            service::op::SetProfileName{.profileName = "Guest-" + r.player->id.substr(0, 6)},
            [&](const service::PlayerResult& named) {
              instance.OnGameServiceSetProfileNameResult(named);
              instance.OnGameServiceLogin(named);
            },
            [&](const std::string& error) { instance.OnGameServiceError(error); });
      },
      [&](const std::string& error) { instance.OnGameServiceError(error); });
  // A visible dialog ends the wait too, since after an error loadedData would never be set and the
  // full minute would pass.
  settle([&] { return loadedData || dialog.IsVisible(); }, 60);
  answerDialog();
  player::PlayerPtr me = caches.CurrentPlayer();
  if (!me || !loadedData || failed) {
    err << "qelvar: the guest sign-in or the player data load failed\n";
    return 1;
  }
  out << fmt::format("Signed in as {} (level {}), {} open stage(s)\n", me->profileName, me->Level(),
                     OpenStages(caches).size());

  // Made only when screenshots are asked for, so that an ordinary session needs no graphics at
  // all.
  std::unique_ptr<platform::render::Renderer> renderer;
  if (o.screenshotEvery > 0) {
    fs::create_directories(o.screenshotDir, ec);
    std::string error;
    platform::render::RendererSettings settings;
    settings.contentDir = o.contentDir;
    renderer = platform::render::Renderer::Create(settings, &error);
    if (!renderer) {
      err << "qelvar: no picture for screenshots: " << error << "\n";
      return 1;
    }
  }

  // Every battle plays on its own; the shell hears how it ends.
  std::optional<service::FinishStageResult> won;
  bool lost = false;
  int turns = 0;
  // Runs for each new battle, because the handlers belong to that battle's manager and have to be
  // set again on the next one.
  instance.onBattleCreated = [&](battle::Battle&) {
    battle::GamePlayManager* manager = battle::GamePlayManager::Singleton;
    manager->onWin = [&](const service::FinishStageResult& r) { won = r; };
    // The manager is captured by value: it is a local of the enclosing callback, which has
    // returned long before a battle is lost. The turn count is read before Giveup is called.
    manager->onLose = [&, manager] {
      turns = manager->GetBattle() ? manager->GetBattle()->TurnCount : 0;
      lost = true;
      manager->Giveup({});
    };
  };
  std::unique_ptr<SessionClock> botClock;
  std::unique_ptr<bots::BotPlayer> bot;
  if (o.strategy == HeadlessOptions::Strategy::Bot) {
    botClock = std::make_unique<SessionClock>(service);
    bots::BotSettings botSettings;
    botSettings.seed = o.seed ? *o.seed : std::random_device{}();
    // Gives the bot a way to let server answers arrive, about 5 ms at a time. A local back end has
    // answered before Call returns, so it needs no pump.
    if (remoteService) botSettings.pump = [&] { settle([] { return false; }, 0.005); };
    bot = std::make_unique<bots::BotPlayer>(service, *botClock, botSettings);
    bot->Attach();
  }

  // Lets the battles play without input. Saved with the preferences, so it stays set in this data
  // directory after the session.
  prefs.SetInt(service::BaseGameService::PREFS_IS_AUTO_PLAY, 1);
  prefs.Save();

  // Both parts are needed: a changed session shows that the service has accepted the start, and
  // the manager shows that the battle scene is there to be stepped.
  auto started = [&](const std::string& previousSession) {
    return instance.playingBattle.session != previousSession && battle::GamePlayManager::Singleton;
  };
  // Time is virtual here: a stage short of stamina waits on the clock, before it
  // is asked for, until enough has come back; an expected wait is no error.
  auto StartWithStamina = [&](const data::BaseStage& stage) {
    const data::Stamina& stamina = db.stageStamina;
    // Milliseconds for one point of stamina: a duration of 5 in a unit of 60,000 ms gives 300,000.
    // The lower limit of 1 keeps a zero duration from producing waits that never move the clock.
    const int64_t period =
        std::max<int64_t>(1, stamina.recoverDuration) * data::StaminaUnitMilliseconds(stamina.recoverUnit);
    int64_t waited = 0;
    if (remote && !caches.HaveEnoughStageStamina(stage.requireStamina)) {
      // The server refreshes the stamina when a stage starts: wait the real time
      // the missing points take, then count them in as it will.
      const player::PlayerStaminaPtr stored = caches.StageStamina();
      const int32_t have = stored ? stored->amount : 0;
      const int64_t since = stored ? service.ServiceTimeMilliseconds() - stored->recoveredTime : 0;
      // The time already run towards the next point is taken off. Needing 10 with 7 in store, at
      // 300,000 ms a point and 120,000 ms since the last recovery, gives 3 * 300,000 - 120,000 =
      // 780,000 ms, printed as 13 minutes; the printed figure is rounded up.
      const int64_t wait = std::max<int64_t>(0, (stage.requireStamina - have) * period - since);
      out << fmt::format("  waiting {} minute(s) for stamina\n", (wait + 59'999) / 60'000);
      // The extra second is a margin, so that the server does not find the last point still
      // missing.
      settle([] { return false; }, static_cast<double>(wait) / 1000.0 + 1.0);
      if (stored) {
        // A changed copy replaces the cached record instead of the shared one being edited in
        // place. Just the amount is raised; the recovery time stays as stored.
        auto recovered = std::make_shared<player::PlayerStamina>(*stored);
        recovered->amount = std::max(have, stage.requireStamina);
        caches.staminas.Put(recovered);
      }
    }
    // Local only: moves the virtual clock one period per pass until the cache shows enough. The
    // limit of 10,000 passes ends the loop for a stage that asks for more than the stamina can
    // ever reach.
    for (int tries = 0; !remote && tries < 10'000 && !caches.HaveEnoughStageStamina(stage.requireStamina);
         ++tries) {
      clock.Advance(period);
      waited += period;
      // The stored stamina is refreshed at every token check.
      service.Call(service::op::ValidateLoginToken{.refreshToken = false});
      // Reads the refreshed amount back into the caches, where the loop condition looks; without
      // it the loop would test the old value.
      service.Call(service::op::GetStaminaList{},
                   [&](const service::StaminaListResult& r) { caches.staminas.PutRange(r.list); });
    }
    if (waited > 0) out << fmt::format("  waited {} minutes for stamina\n", waited / 60000);
    // Taken before the start, because a local back end may put the new session in place before
    // StartStage returns.
    const std::string previous = instance.playingBattle.session;
    battle::BaseGamePlayManager::StartStage(instance, &stage, bot ? bot->Helper() : nullptr);
    settle([&] { return started(previous) || dialog.IsVisible(); }, 60);
    if (started(previous)) return true;
    answerDialog();
    return false;
  };

  // Counts over all stages, unlike frames, so that screenshot names do not repeat from one battle
  // to the next.
  int64_t frame = 0;
  int exitCode = 0;
  int battles = 0;
  bool finished = false;
  // Not touched by settle, which steps the service with zero time; the real time spent waiting
  // there reaches the service with the first frame step afterwards.
  auto lastStep = std::chrono::steady_clock::now();
  for (int n = 0; n < o.stages && exitCode == 0; ++n) {
    const data::BaseStage* stage = bot ? bot->NextStage() : nullptr;
    // The bot has no stage left to offer. The message is printed once, and the remaining rounds
    // fall through to NextStage.
    if (bot && !stage && !finished) {
      out << "Every stage is cleared\n";
      finished = true;
    }
    // With every stage won a player replays the last one.
    if (!stage) stage = NextStage(caches);
    if (!stage) {
      err << "qelvar: no stage is open\n";
      return 1;
    }
    // Noted before the fight together with the open stages, because winning updates the caches and
    // the report needs the difference.
    const bool clearedBefore = caches.ClearStage(stage->Id()) != nullptr;
    const auto openBefore = OpenStages(caches);
    won.reset();
    lost = false;
    // Seeded by round, not by stage: with seed 7 the third round (n = 2) plays with 9, even when
    // it repeats a stage.
    if (o.seed) instance.battleSeed = *o.seed + static_cast<uint64_t>(n);
    if (!StartWithStamina(*stage)) {
      err << "qelvar: stage " << StageName(*stage) << " did not start\n";
      exitCode = 1;
      break;
    }
    int frames = 0;
    while (!won && !lost && !failed && frames < o.maxFramesPerStage) {
      world.Step(o.frameTime);
      // The service's clock refresh counts real seconds, however fast the frames run.
      const auto now = std::chrono::steady_clock::now();
      service.Step(std::chrono::duration<float>(now - lastStep).count());
      lastStep = now;
      // Frames run faster than real time: while a call is out, give it a moment.
      if (remoteService && remoteService->Pending() > 0) remoteService->Client().Wait(1);
      // Cut to whole milliseconds: a frame of 1/30 s moves the clock by 33.
      clock.Advance(static_cast<int64_t>(o.frameTime * 1000));
      ++frames;
      ++frame;
      // Noted every frame because onWin does not record the turns, and the manager may be gone by
      // the time the result is printed.
      if (battle::GamePlayManager* m = battle::GamePlayManager::Singleton; m && m->GetBattle())
        turns = m->GetBattle()->TurnCount;
      // The renderer is tested first, so the remainder is never taken with a screenshotEvery of 0.
      if (renderer && frame % o.screenshotEvery == 0) {
        renderer->BeginFrame(platform::render::Color{40, 48, 64, 255});
        platform::render::DrawWorld(world, *renderer);
        renderer->SaveScreenshot(o.screenshotDir / fmt::format("frame_{:06}.png", frame));
        renderer->EndFrame();
      }
      answerDialog();
    }
    // Reached when too many errors were shown or the frame limit ran out with no result.
    if (failed || (!won && !lost)) {
      err << "qelvar: stage " << StageName(*stage) << " did not end\n";
      exitCode = 1;
      break;
    }
    ++battles;
    // A lost stage counts as a played round: the session goes on and the exit code stays 0.
    if (lost) {
      out << fmt::format("Stage {}: lost after {} turns; given up\n", StageName(*stage), turns);
      if (bot) bot->AfterBattle();
      continue;
    }
    const service::FinishStageResult& r = *won;
    out << fmt::format("Stage {}: won in {} turns, rating {}\n", StageName(*stage), turns, r.rating);
    std::string rewards =
        fmt::format("  rewards: +{} player exp, +{} exp per character, +{} {}", r.rewardPlayerExp,
                    r.rewardCharacterExp, r.rewardSoftCurrency, db.softCurrency.id);
    // An empty entry is printed as "? x0".
    for (const auto& item : r.rewardItems)
      rewards += fmt::format(", {} x{}", ItemTitle(item), item ? item->amount : 0);
    out << rewards << "\n";
    std::string unlocks;
    const auto openAfter = OpenStages(caches);
    // Stages are compared by address, which works because both lists point into the same database.
    const std::set<const data::BaseStage*> before(openBefore.begin(), openBefore.end());
    for (const data::BaseStage* s : openAfter)
      if (!before.count(s)) unlocks += (unlocks.empty() ? "" : ", ") + StageName(*s);
    out << "  new unlocks: " << (unlocks.empty() ? "none" : unlocks) << "\n";
    // Printed only for a first win. The battle count covers the whole session, lost ones included.
    if (!clearedBefore) {
      const player::PlayerPtr player = caches.CurrentPlayer();
      out << fmt::format("Cleared {} after {} battle(s), player level {}\n", StageName(*stage), battles,
                         player ? player->Level() : 0);
    }
    if (bot) bot->AfterBattle();
  }
  return exitCode;
}

}  // namespace qelvar::app
