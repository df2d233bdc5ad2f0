#pragma once
// One run of the game with its screens: the content, the save on the local SQLite back end,
// the languages, sound, the renderer (a window, or an offscreen picture for tests and the
// tour), the world with the shell (game instance, dialogs, loading indicator) and the frame
// loop. The window program, the tour and the end-to-end tests all drive this same object.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/store/test_store.h"
#include "service/local/local_game_service.h"

namespace qelvar::data {
class GameDatabase;
}
namespace qelvar::i18n {
class LanguageManager;
}
namespace qelvar::platform::input {
class Input;
}
namespace qelvar::platform::render {
class Renderer;
}
namespace qelvar::platform::scene {
class World;
}
namespace qelvar::player {
class PlayerCaches;
}
namespace qelvar::service {
class BaseGameService;
}

namespace qelvar::app {

class GameInstance;

struct GameAppOptions {
  std::filesystem::path contentDir;
  std::filesystem::path dataDir;  // preferences and, unless dbFile is set, the save
  std::optional<std::filesystem::path> dbFile;
  std::string serverUrl;  // a game server to play on; empty: the preference, else the local save
  bool window = false;  // false: an offscreen picture, no display needed
  int width = 1280;
  int height = 720;
  std::string deviceId;      // empty: the device's own id
  bool virtualClock = false;  // time moves only with the frames (tests and the tour)
  // The local save in a document-store file (qelvarDb.db in the data folder) instead of SQLite.
  bool documentStore = false;
  service::local::LocalServiceSettings serviceSettings;
  // The desktop test store. Its products file and folder, when empty, are the
  // content's store/products.json and test-store/ in the data folder. Ask: the
  // window asks the player whether each purchase completes.
  platform::store::TestStoreSettings store;
  platform::store::TestStoreAnswer storeAnswer = platform::store::TestStoreAnswer::Ask;
};

class GameApp {
 public:
  // None (with *error set) when the content has faults or no picture can be made.
  static std::unique_ptr<GameApp> Create(const GameAppOptions& options, std::string* error = nullptr);
  ~GameApp();
  GameApp(const GameApp&) = delete;
  GameApp& operator=(const GameApp&) = delete;

  platform::scene::World& World();
  platform::input::Input& Input();
  platform::render::Renderer& Renderer();
  GameInstance& Instance();
  service::BaseGameService& Service();
  platform::store::TestStore& Store();
  player::PlayerCaches& Caches();
  i18n::LanguageManager& Languages();
  const data::GameDatabase& Database() const;
  // The local save; empty when the game plays on a server.
  const std::filesystem::path& DbPath() const;

  // One frame of `seconds`: the service clock, the world's step and its drawing, shown in the
  // window. With a screenshot path the picture is saved first (false when that fails).
  bool Frame(float seconds, const std::filesystem::path* screenshot = nullptr, std::string* error = nullptr);
  // The window's loop, until the player has confirmed leaving. Returns the exit code.
  int Run();
  // The player confirmed leaving (by the dialog).
  bool QuitConfirmed() const;

 private:
  struct Impl;
  explicit GameApp(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Whether a window can be shown: a display is named and SDL is not told to draw offscreen.
bool HasDisplay();

}  // namespace qelvar::app
