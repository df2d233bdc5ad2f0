#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "data/content_loader.h"
#include "support/files.h"
#include "support/temp_folder.h"

namespace qelvar::data {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Warnings(const ContentLoadResult& r) {
  std::vector<std::string> out;
  for (const auto& issue : r.issues) {
    if (!issue.IsError()) out.push_back(issue.ToString());
  }
  return out;
}

TEST(ContentIcons, EveryNamedIconMustBeAFileOfTheIconFolder) {
  const support::TempFolder folder("icons-content");
  const fs::path& dir = folder.path();
  support::WriteFile(dir / "icons" / "coins.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
  support::WriteFile(dir / "data" / "game.json", R"({"game": {
    "playerMaxLevel": 5, "playerExpTable": {"minValue": 1, "maxValue": 2},
    "softCurrency": {"id": "GOLD", "icon": "coins"},
    "hardCurrency": {"id": "GEM", "icon": "gem"},
    "stageFormations": [{"id": "F", "icon": "../../secret"}]
  }})");
  const std::string data = (dir / "data" / "game.json").generic_string();
  const std::string icons = (dir / "icons").generic_string();

  const auto r = LoadContent(dir);
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(Warnings(r), (std::vector<std::string>{
                             data + " /game/hardCurrency/icon: no icon 'gem' in " + icons,
                             data + " /game/stageFormations/0/icon: icon '../../secret' is not a plain file name "
                                    "(letters, digits, '-', '_' and '.')",
                         }));

  // Texts in memory have no icon folder to check against.
  EXPECT_TRUE(
      Warnings(LoadContentFiles({{"game.json", support::ReadFile(dir / "data" / "game.json")}})).empty());
}

TEST(ContentIcons, SampleIconsAreCreditedWithTheirLicense) {
  const fs::path icons = fs::path(QELVAR_CONTENT_DIR) / "icons";
  std::ifstream in(icons / "CREDITS");
  ASSERT_TRUE(in) << "content/icons/CREDITS";
  std::stringstream credits;
  credits << in.rdbuf();
  EXPECT_NE(credits.str().find("CC BY 3.0"), std::string::npos);
  EXPECT_NE(credits.str().find("https://creativecommons.org/licenses/by/3.0/"), std::string::npos);
  size_t count = 0;
  for (const auto& entry : fs::directory_iterator(icons)) {
    if (entry.path().extension() != ".svg") continue;
    ++count;
    const std::string name = entry.path().filename().string();
    EXPECT_NE(credits.str().find("  " + name + ", "), std::string::npos) << name << " has no credit line";
  }
  EXPECT_GT(count, 0u);
}

}  // namespace
}  // namespace qelvar::data
