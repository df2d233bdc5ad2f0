/*
 * Builds the whole game from its options and drives it frame by frame. Create loads the content,
 * chooses a remote, document or SQLite service, sets up languages, sound and picture, and then
 * gives the world pointers to these parts before it loads the shell screen. Impl owns them all,
 * and the order in which it lets go of them matters because the world's components use the others.
 * Frame advances time, service, store and world by one step, and Run calls it in real time until
 * the player confirms quitting.
 */
#include "app/game_app.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/game_instance.h"
#include "app/login_scene.h"
#include "battle/battle_components.h"
#include "battle/game_play_manager.h"
#include "platform/widgets/button.h"
#include "data/content_loader.h"
#include "data/game_database.h"
#include "i18n/language_file.h"
#include "i18n/language_manager.h"
#include "platform/audio/audio_system.h"
#include "platform/audio/sound_source.h"
#include "platform/core/clock.h"
#include "platform/core/device_id.h"
#include "platform/core/log.h"
#include "platform/core/preferences.h"
#include "platform/core/random.h"
#include "platform/input/input.h"
#include "platform/input/sdl_input.h"
#include "platform/render/render_components.h"
#include "platform/render/render_target.h"
#include "platform/render/renderer.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "platform/widgets/widget_components.h"
#include "platform/widgets/widget_system.h"
#include "player/player_caches.h"
#include "service/local/docstore/document_store_game_service.h"
#include "service/local/sqlite/sqlite_game_service.h"
#include "service/remote/remote_game_service.h"
#include "ui/ui_components.h"
#include "ui/ui_game_components.h"
#include "ui/ui_screen_parts.h"
#include "util/audio_settings.h"

namespace qelvar::app {

namespace fs = std::filesystem;
namespace scene = platform::scene;

namespace {

constexpr platform::render::Color kBackground{14, 17, 26, 255};
constexpr const char* kEnglish = "ENG";

// English (the built-in texts) first, then every language file of the content by name.
std::vector<i18n::Language> LoadLanguages(const fs::path& contentDir) {
  std::vector<i18n::Language> languages{{kEnglish, {}}};
  std::vector<fs::path> files;
  std::error_code ec;
  // With the error code, a missing languages folder gives an empty loop instead of an exception,
  // and English alone remains.
  for (const auto& entry : fs::directory_iterator(contentDir / "languages", ec))
    if (entry.path().extension() == ".json") files.push_back(entry.path());
  // Directory order is unspecified; sorting keeps the language list the same on each start.
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files)
    if (auto language = i18n::LoadLanguage(contentDir / "languages", file.stem().string()))
      languages.push_back(std::move(*language));
  return languages;
}

// A pattern's {0}, {1}, ... replaced (a translation is text, never a format to obey).
std::string Filled(std::string pattern, const std::vector<std::string>& values) {
  for (size_t i = 0; i < values.size(); ++i) {
    const std::string mark = "{" + std::to_string(i) + "}";
    // The search goes on behind the inserted value, so a value that itself contains "{0}" cannot
    // be replaced again and again. For example "{0} for {1}" with Gems and 1.99 USD becomes "Gems
    // for 1.99 USD".
    for (size_t at = pattern.find(mark); at != std::string::npos; at = pattern.find(mark, at + values[i].size())) {
      pattern.replace(at, mark.size(), values[i]);
    }
  }
  return pattern;
}

void RegisterComponents() {
  platform::widgets::RegisterWidgetComponents();
  platform::render::RegisterRenderComponents();
  platform::audio::RegisterAudioComponents();
  battle::RegisterBattleComponents();
  ui::RegisterUiComponents();
  ui::RegisterGameUiComponents();
  util::RegisterAudioSettingComponents();
  RegisterAppComponents();
}

}  // namespace

// The offscreen and dummy video drivers count as no display even when DISPLAY is set, and a
// variable that is set but empty counts as unset.
bool HasDisplay() {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (driver && (std::string(driver) == "offscreen" || std::string(driver) == "dummy")) return false;
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wayland && *wayland);
}

// Members are destroyed in reverse order, so what the service refers to (database, preferences,
// clocks, random source and caches) is declared above it and outlives it. Keep that order when
// adding members.
struct GameApp::Impl {
  GameAppOptions options;
  std::unique_ptr<data::GameDatabase> database;
  std::unique_ptr<platform::core::Preferences> prefs;
  platform::core::SystemClock systemClock;
  std::unique_ptr<platform::core::ManualClock> manualClock;
  platform::core::RandomSource random;
  std::unique_ptr<player::PlayerCaches> caches;
  std::unique_ptr<service::BaseGameService> service;
  std::unique_ptr<platform::store::TestStore> store;
  fs::path dbPath;
  i18n::LanguageManager languages;
  std::unique_ptr<platform::audio::AudioSystem> audio;
  std::unique_ptr<platform::render::Renderer> renderer;
  std::unique_ptr<scene::World> world;
  // Found in the world by Create and not owned here; it must not be used once the world is reset.
  GameInstance* instance = nullptr;
  bool quitConfirmed = false;

  ~Impl() {
    // The world's components reach the service and the caches until they are gone.
    world.reset();
    // This static is shared by the process, so it is cleared only while it still points at these
    // preferences; another app may have set its own since.
    if (util::AudioManager::defaultPreferences == prefs.get()) util::AudioManager::defaultPreferences = nullptr;
    platform::widgets::Button::onAnyPress = nullptr;
  }
};

GameApp::GameApp(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defaulted here and not in the header, because destroying the unique_ptr needs the complete Impl.
GameApp::~GameApp() = default;

// Gives null on failure, with the reason in error when the caller passed one. An early return
// destroys the partly built Impl, so its destructor must cope with members that are still null.
std::unique_ptr<GameApp> GameApp::Create(const GameAppOptions& options, std::string* error) {
  auto fail = [&](std::string message) -> std::unique_ptr<GameApp> {
    if (error) *error = std::move(message);
    return nullptr;
  };
  auto impl = std::make_unique<Impl>();
  impl->options = options;
  auto loaded = data::LoadContent(options.contentDir);
  if (!loaded.ok()) {
    std::string faults;
    // Collects all the errors into one message, a line each, so the content can be corrected in
    // one go; issues that are not errors are left out.
    for (const auto& issue : loaded.issues)
      if (issue.IsError()) faults += "\n  " + issue.ToString();
    return fail("the content in " + options.contentDir.generic_string() + " has faults:" + faults);
  }
  impl->database = std::move(loaded.database);
  std::error_code ec;
  fs::create_directories(options.dataDir, ec);
  impl->prefs = std::make_unique<platform::core::Preferences>(
      platform::core::PreferencesSettings{options.dataDir / "preferences.json"});
  // Points at a member of Impl and not at a local, because the local services take the clock by
  // reference and live on after Create returns. The virtual clock starts at the present local time
  // and is advanced by Frame.
  const platform::core::Clock* clock = &impl->systemClock;
  if (options.virtualClock) {
    impl->manualClock = std::make_unique<platform::core::ManualClock>(platform::core::LocalNowMilliseconds());
    clock = impl->manualClock.get();
  }
  impl->caches = std::make_unique<player::PlayerCaches>(*impl->database);
  // An address in the options wins over the one saved in the preferences. When both are empty the
  // game plays on a local save.
  const std::string serverUrl = options.serverUrl.empty()
                                    ? impl->prefs->GetString(service::remote::RemoteGameService::PREFS_SERVER_URL, "")
                                    : options.serverUrl;
  // This branch opens no database file, so DbPath stays empty.
  if (!serverUrl.empty()) {
    // A server keeps its own clock and the player's save: the game only asks it.
    service::remote::RemoteServiceSettings settings;
    settings.backend.url = serverUrl;
    settings.backend.deviceId = options.deviceId.empty() ? platform::core::DeviceId(*impl->prefs) : options.deviceId;
    impl->service = std::make_unique<service::remote::RemoteGameService>(settings, *impl->database, *impl->prefs,
                                                                         impl->systemClock, *impl->caches);
  } else if (options.documentStore) {
    impl->dbPath = options.dbFile ? *options.dbFile : options.dataDir / "qelvarDb.db";
    service::local::docstore::DocumentStoreSettings settings;
    settings.dbPath = impl->dbPath.string();
    settings.isMobilePlatform = false;
    auto local = std::make_unique<service::local::docstore::DocumentStoreGameService>(
        settings, *impl->database, *impl->prefs, *clock, impl->random, *impl->caches, options.serviceSettings);
    // A failed open still leaves a service object, so its storage must be asked before the service
    // is kept. Otherwise the game would start on a save it cannot use.
    if (!local->GetStorage().IsAvailable()) return fail(local->GetStorage().OpenFailure());
    impl->service = std::move(local);
  } else {
    impl->dbPath = options.dbFile ? *options.dbFile : options.dataDir / "qelvarDb.sqlite3";
    auto local = std::make_unique<service::local::sqlite::SQLiteGameService>(
        service::local::sqlite::SqliteStorageSettings{.dbPath = impl->dbPath.string()}, *impl->database,
        *impl->prefs, *clock, impl->random, *impl->caches, options.serviceSettings);
    if (!local->GetStorage().IsAvailable()) return fail(local->GetStorage().OpenFailure());
    impl->service = std::move(local);
  }

  impl->languages.languageList = LoadLanguages(options.contentDir);
  impl->languages.defaultLanguageKey = impl->prefs->GetString(ui::UISettings::PREFS_LANGUAGE, kEnglish);
  impl->languages.Start();

  // An offscreen picture is still a picture: only the --headless session runs without one.
  platform::audio::SetHeadlessRun(false);
  platform::audio::AudioSettings audioSettings;
  audioSettings.contentDir = options.contentDir;
  audioSettings.openDevice = options.window;
  impl->audio = std::make_unique<platform::audio::AudioSystem>(audioSettings);
  // Both of these are process-wide statics, and the destructor of Impl takes them back so that
  // they do not outlive this app.
  util::AudioManager::defaultPreferences = impl->prefs.get();
  platform::widgets::Button::onAnyPress = [] { battle::PlaySoundEffect("sounds/click"); };

  platform::render::RendererSettings rs;
  rs.width = options.width;
  rs.height = options.height;
  rs.window = options.window;
  rs.title = "Qelvar";
  rs.contentDir = options.contentDir;
  std::string rendererError;
  impl->renderer = platform::render::Renderer::Create(rs, &rendererError);
  if (!impl->renderer) return fail("no picture to draw into: " + rendererError);

  RegisterComponents();
  impl->world = std::make_unique<scene::World>(scene::WorldSettings{.contentDir = options.contentDir});
  scene::World& world = *impl->world;
  auto& widgets = platform::widgets::WidgetSystem::Of(world);
  // Takes the size the renderer really has, not the one asked for, and does so before a screen is
  // loaded.
  widgets.SetScreenSize({static_cast<float>(impl->renderer->Width()), static_cast<float>(impl->renderer->Height())});
  if (options.window) widgets.textInputHook = platform::render::SetTextInputActive;
  platform::render::Renderer* renderer = impl->renderer.get();
  // The callback holds a plain pointer, which stays valid because Impl resets the world before the
  // renderer goes. The frame begun here is ended by Frame, after a screenshot if one is wanted.
  world.SetDrawCallback([renderer](scene::World& w) {
    renderer->BeginFrame(kBackground);
    platform::render::DrawWorld(w, *renderer);
  });
  // The world is lent these objects while Impl keeps owning them. They are provided before the
  // shell screen loads, because its components wake during the load and may look them up.
  world.Provide<data::GameDatabase>(impl->database.get());
  world.Provide<service::BaseGameService>(impl->service.get());
  world.Provide<platform::core::Preferences>(impl->prefs.get());
  world.Provide<i18n::LanguageManager>(&impl->languages);

  platform::store::TestStoreSettings storeSettings = options.store;
  // The defaults fill only what the options left empty: products come from the content folder, the
  // store's own files go beside the save.
  if (storeSettings.productsFile.empty()) storeSettings.productsFile = options.contentDir / "store" / "products.json";
  if (storeSettings.folder.empty()) storeSettings.folder = options.dataDir / "test-store";
  impl->store = std::make_unique<platform::store::TestStore>(storeSettings);
  impl->store->answer = options.storeAnswer;
  world.Provide<platform::store::Store>(impl->store.get());

  scene::SceneObject& audioObject = world.CreateObject("Audio");
  audioObject.AddComponent<util::AudioManager>();
  // Keeps the sound object alive when another scene is loaded, such as the login scene the shell
  // opens.
  world.DontDestroyOnLoad(audioObject);

  // The shell's game instance opens the login scene as it wakes.
  if (world.LoadScreen("shell").empty()) return fail("cannot load the screen 'shell'");
  impl->instance = GameInstance::Of(world);
  if (!impl->instance) return fail("the screen 'shell' has no game instance");
  if (!options.deviceId.empty()) impl->instance->deviceId = options.deviceId;
  // The unique_ptr is moved into the GameApp below, but the Impl it points to stays where it is,
  // so the callbacks can capture its address.
  Impl* raw = impl.get();
  impl->instance->onQuit = [raw] { raw->quitConfirmed = true; };
  // The test store's question, in the game's own dialog.
  impl->store->onAsk = [raw](const platform::store::Product& product, std::function<void(bool)> decide) {
    // The dialog takes three separate callbacks that must all reach the same decision. The shared
    // pointer gives them one copy of it; the first answers yes and the other two no.
    auto answer = std::make_shared<std::function<void(bool)>>(std::move(decide));
    raw->instance->ShowMessageDialog(
        i18n::LanguageManager::GetText("TEXT_TITLE_TEST_STORE_DIALOG"),
        Filled(i18n::LanguageManager::GetText("FORMAT_TEST_STORE_PURCHASE"),
               {product.localizedTitle, product.localizedPrice + " " + product.isoCurrencyCode}),
        [answer] { (*answer)(true); }, [answer] { (*answer)(false); }, [answer] { (*answer)(false); });
  };
  return std::unique_ptr<GameApp>(new GameApp(std::move(impl)));
}

scene::World& GameApp::World() { return *impl_->world; }
platform::input::Input& GameApp::Input() { return platform::input::Input::Of(*impl_->world); }
platform::render::Renderer& GameApp::Renderer() { return *impl_->renderer; }
GameInstance& GameApp::Instance() { return *impl_->instance; }
service::BaseGameService& GameApp::Service() { return *impl_->service; }
platform::store::TestStore& GameApp::Store() { return *impl_->store; }
player::PlayerCaches& GameApp::Caches() { return *impl_->caches; }
i18n::LanguageManager& GameApp::Languages() { return impl_->languages; }
const data::GameDatabase& GameApp::Database() const { return *impl_->database; }
const fs::path& GameApp::DbPath() const { return impl_->dbPath; }
bool GameApp::QuitConfirmed() const { return impl_->quitConfirmed; }

bool GameApp::Frame(float seconds, const fs::path* screenshot, std::string* error) {
  // The clock counts whole milliseconds: a step of 1.0 adds 1000, and a step of 1/60 adds 16 with
  // the fraction dropped. It moves before the service and the world step, so both see the new
  // time.
  if (impl_->manualClock) impl_->manualClock->Advance(static_cast<int64_t>(seconds * 1000));
  impl_->service->Step(seconds);
  impl_->store->Pump();
  impl_->world->Step(seconds);
  bool saved = true;
  // The picture must be read before EndFrame finishes it. Without a screenshot the result is true.
  if (screenshot) saved = impl_->renderer->SaveScreenshot(*screenshot, error);
  impl_->renderer->EndFrame();
  return saved;
}

int GameApp::Run() {
  platform::input::SdlEventPump pump(Input());
  pump.onOtherEvent = [this](const SDL_Event& e) {
    // The window's close button asks first, as Escape does.
    if (e.type == SDL_QUIT) impl_->instance->RequestQuit();
  };
  auto last = std::chrono::steady_clock::now();
  while (!impl_->quitConfirmed) {
    // Read anew on each pass, since the size of the window can change while the game runs.
    pump.windowSize = {static_cast<float>(impl_->renderer->Width()), static_cast<float>(impl_->renderer->Height())};
    pump.Pump();
    auto now = std::chrono::steady_clock::now();
    // A long stall is cut to a tenth of a second: after a pause of 2 seconds the game moves on by
    // 0.1, not by one huge step.
    float dt = std::min(0.1f, std::chrono::duration<float>(now - last).count());
    last = now;
    Frame(dt);
    // Vsync paces most windows; this keeps a software window from spinning.
    std::this_thread::sleep_until(now + std::chrono::milliseconds(8));
  }
  return 0;
}

}  // namespace qelvar::app
