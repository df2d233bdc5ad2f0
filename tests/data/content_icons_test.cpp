/*
 * Checks that the pictures the content names exist, are credited and are not shared where they
 * should differ. The first test writes a small content folder of its own and compares the loader's
 * warnings word for word. The others read the sample content in QELVAR_CONTENT_DIR, so adding or
 * renaming a picture there can make them fail without any change to the code.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "support/temp_folder.h"
#include "data/content_loader.h"
#include "support/files.h"

namespace qelvar::data {
namespace {

namespace fs = std::filesystem;

// Keeps the order of the issues, which the exact comparison below depends on.
std::vector<std::string> Warnings(const ContentLoadResult& r) {
  std::vector<std::string> out;
  for (const auto& issue : r.issues) {
    if (!issue.IsError()) out.push_back(issue.ToString());
  }
  return out;
}

// "coins" has its file and gives no warning. "gem" is a proper name without a file, while
// "../../secret" is refused for its form and gets no second warning about a missing file. Both are
// warnings only, so the load still succeeds.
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
  // The generic form uses forward slashes on each platform, as the expected messages do.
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
  // Counting the pictures keeps the test from passing on a folder that holds none.
  size_t count = 0;
  for (const auto& entry : fs::directory_iterator(icons)) {
    if (entry.path().extension() != ".svg") continue;
    ++count;
    const std::string name = entry.path().filename().string();
    // The leading spaces and the comma tie the match to a whole name, so "sword.svg" is not taken
    // as credited by a line for "broadsword.svg".
    EXPECT_NE(credits.str().find("  " + name + ", "), std::string::npos) << name << " has no credit line";
  }
  EXPECT_GT(count, 0u);
}

// Every "icon" a definition of the content names, and every "icons/<name>" picture of the
// JSON files under `dir`, with the file that names it.
void CollectIcons(const fs::path& dir, bool definitions, std::multimap<std::string, std::string>& out) {
  // A std::function, because a lambda cannot call itself by name without one.
  std::function<void(const nlohmann::json&, const std::string&)> walk = [&](const nlohmann::json& v,
                                                                            const std::string& file) {
    if (v.is_array()) {
      for (const auto& x : v) walk(x, file);
    } else if (v.is_object()) {
      for (const auto& [key, x] : v.items()) {
        // The bare name counts only in definitions. In scenes a picture is recognised by its
        // "icons/" prefix, wherever the string stands.
        if (definitions && key == "icon" && x.is_string()) out.emplace(x.get<std::string>(), file);
        walk(x, file);
      }
    } else if (v.is_string() && v.get<std::string>().starts_with("icons/")) {
      // Cuts off the six characters of "icons/", so that both kinds of naming end up as the same
      // key.
      out.emplace(v.get<std::string>().substr(6), file);
    }
  };
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.path().extension() != ".json") continue;
    std::ifstream in(entry.path());
    walk(nlohmann::json::parse(in), fs::relative(entry.path(), QELVAR_CONTENT_DIR).generic_string());
  }
}

TEST(ContentIcons, SceneryHasPicturesOfItsOwn) {
  const fs::path content = QELVAR_CONTENT_DIR;
  std::multimap<std::string, std::string> scenery, others;
  CollectIcons(content / "scenes/prefabs/battle_assets/scenery", false, scenery);
  CollectIcons(content / "data", true, others);
  for (const char* folder : {"scenes/battle", "scenes/prefabs/battle_assets/effects",
                             "scenes/prefabs/battle_assets/hits", "screens"})
    CollectIcons(content / folder, false, others);
  // Guards against an emptied or moved folder, which would leave nothing to compare.
  ASSERT_GE(scenery.size(), 5u);
  std::set<std::string> seen;
  for (const auto& [icon, file] : scenery) {
    EXPECT_TRUE(fs::is_regular_file(content / "icons" / (icon + ".svg"))) << icon;
    // The insert fails on a second use, even within one file, since the multimap keeps every
    // mention.
    EXPECT_TRUE(seen.insert(icon).second) << icon << " stands for two pieces of scenery";
    auto [from, to] = others.equal_range(icon);
    // Reports each clash and carries on, so one run shows all the files involved.
    for (auto it = from; it != to; ++it)
      ADD_FAILURE() << file << " draws " << icon << ", which " << it->second << " uses too";
  }
}

}  // namespace
}  // namespace qelvar::data
