// The game's scenes, screens and card templates load without a fault, and every text they
// name is in the language table (in German too).

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "app/game_app.h"
#include "i18n/language_file.h"
#include "i18n/language_manager.h"
#include "i18n/screen_texts.h"
#include "platform/core/log.h"
#include "platform/scene/world.h"
#include "service/local/password_hash.h"

namespace qelvar::app {
namespace {

namespace fs = std::filesystem;

// Two tests check the game's content files as a whole. One starts the app on a throwaway data
// folder, opens the manage scene, instantiates the ui prefabs and fails on captured log lines of
// Warning or above. The other reads screens and prefabs as raw text, collects the keys they name
// and looks them up in the language table.
std::string ReadAll(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Screens are listed by name while prefabs come from the folder, so a new prefab is scanned
// without a change here but a new screen has to be added.
std::vector<fs::path> GameFiles() {
  const fs::path content = QELVAR_CONTENT_DIR;
  std::vector<fs::path> files;
  for (const char* screen : {"shell", "login", "manage"}) files.push_back(content / "screens" / (std::string(screen) + ".json"));
  for (const auto& e : fs::directory_iterator(content / "scenes" / "prefabs" / "ui")) files.push_back(e.path());
  return files;
}

TEST(GameContent, EveryGameSceneScreenAndCardLoadsWithoutAFault) {
  // The process id keeps test runs going on at the same time out of each other's save.
  const fs::path dir = fs::temp_directory_path() / ("qelvar-game-content-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  // Capture begins before the app exists, so faults logged during its start count too.
  platform::core::LogCapture capture({.silenceStderr = true});
  {
    // The inner block ends the app's life before the log is read and the folder removed, so
    // messages from shutdown are checked as well.
    GameAppOptions o;
    o.contentDir = QELVAR_CONTENT_DIR;
    o.dataDir = dir;
    o.serviceSettings.passwordHash = service::local::PasswordHashSettings::TestSpeed();
    std::string error;
    auto app = GameApp::Create(o, &error);
    ASSERT_TRUE(app) << error;
    EXPECT_EQ(app->World().SceneName(), "login/login");
    ASSERT_TRUE(app->World().LoadScene("manage/manage"));
    app->Frame(1.0f / 60);
    for (const auto& e : fs::directory_iterator(fs::path(QELVAR_CONTENT_DIR) / "scenes" / "prefabs" / "ui"))
      EXPECT_NE(app->World().Instantiate("ui/" + e.path().stem().string()), nullptr) << e.path();
    app->Frame(1.0f / 60);
  }
  for (const auto& line : capture.Lines())
    if (line.level >= platform::core::LogLevel::Warning) ADD_FAILURE() << line.text;
  fs::remove_all(dir);
}

TEST(GameContent, EveryTextAScreenNamesIsInTheTableAndInGerman) {
  i18n::LanguageManager languages;
  languages.Start();
  auto german = i18n::LoadLanguage(fs::path(QELVAR_CONTENT_DIR) / "languages", "de");
  ASSERT_TRUE(german);
  std::set<std::string> named;
  // Needs exactly one space after the colon and a value of capitals and underscores alone;
  // "dataKey": "TEXT_TITLE_ERROR_DIALOG" yields TEXT_TITLE_ERROR_DIALOG.
  const std::regex key(R"re("(?:dataKey|levelFormat|displayStatsFormat)": "([A-Z_]+)")re");
  for (const fs::path& file : GameFiles()) {
    const std::string text = ReadAll(file);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), key); it != std::sregex_iterator(); ++it)
      named.insert((*it)[1]);
  }
  // Without this floor, a change in the JSON spacing could leave the set empty and the loop below
  // would pass having checked nothing.
  EXPECT_GT(named.size(), 40u);
  for (const std::string& k : named) EXPECT_TRUE(i18n::LanguageManager::Texts.count(k)) << k;
  for (const auto& entry : i18n::ScreenTexts()) EXPECT_TRUE(german->ContainKey(entry.key)) << entry.key;
}

}  // namespace
}  // namespace qelvar::app
