// `qelvar-content icons` as an author runs it, on the sample game's capture scene.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <array>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "platform/core/files.h"
#include "platform/render/pixel_image.h"

namespace qelvar::util {
namespace {

namespace fs = std::filesystem;
using TempDir = support::TempFolder;
using platform::render::Color;
using platform::render::PixelImage;

// The exit code stays at -1 when the tool can't be started or is ended by a signal, so it can't be
// mistaken for a normal exit with 0 or 1.
struct Outcome {
  int exitCode = -1;
  std::string out;
};

// Makes one shell word of any text. Inside single quotes only the quote itself is special, so it
// closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The tool with these arguments, standard output captured, standard error dropped.
Outcome Tool(const std::string& arguments) {
  Outcome run;
  // The arguments go to the shell as they are, so that one string can hold several. Callers must
  // put paths through Quote themselves.
  const std::string command = Quote(QELVAR_CONTENT_TOOL) + " " + arguments + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  std::array<char, 4096> buffer;
  size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) run.out.append(buffer.data(), n);
  // Called after the output has been read to its end, so the tool is never cut off while writing.
  // The result is a wait status, from which the real exit code has to be extracted.
  const int status = pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

nlohmann::json ReadJson(const fs::path& file) {
  return nlohmann::json::parse(*platform::core::ReadTextFile(file));
}

const fs::path kContent = QELVAR_CONTENT_DIR;

TEST(IconsCommand, MakesATransparentIconOfEveryCharactersBattlePicture) {
  TempDir dir;
  // The test never creates the folder "made", so the tool has to do it.
  const Outcome run = Tool("icons character_icons --size 128 --content " + Quote(kContent.string()) +
                           " --out " + Quote((dir / "made").string()));
  ASSERT_EQ(run.exitCode, 0) << run.out;

  // One icon per character, in the order of the content, each named on its line.
  const nlohmann::json characters = ReadJson(kContent / "data" / "characters.json");
  // Only items of kind "character" count, in file order. Icon n belongs to the nth of these, not
  // to the nth item of the file.
  std::vector<std::string> ids;
  for (const auto& item : characters["items"])
    if (item["kind"] == "character") ids.push_back(item["id"]);
  // Without this, content with no characters would let the loop below pass without checking
  // anything.
  ASSERT_FALSE(ids.empty());
  std::istringstream lines(run.out);
  // Holds the raw bytes of each icon. Two equal pictures collapse into one entry, and the set ends
  // up smaller than the list of ids.
  std::set<std::string> distinct;
  for (size_t n = 1; n <= ids.size(); ++n) {
    const fs::path file = dir / "made" / ("character_" + std::to_string(n) + ".png");
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, file.string() + "\t" + ids[n - 1]);
    auto bytes = platform::core::ReadTextFile(file);
    ASSERT_TRUE(bytes) << file;
    distinct.insert(*bytes);
    auto icon = platform::render::DecodePng(*bytes);
    ASSERT_TRUE(icon) << file;
    ASSERT_EQ(icon->Width(), 128);
    ASSERT_EQ(icon->Height(), 128);
    for (auto [x, y] : {std::pair{0, 0}, std::pair{127, 0}, std::pair{0, 127}, std::pair{127, 127}})
      EXPECT_EQ(icon->At(x, y).a, 0) << "corner of " << file;
    // The picture is white: its centre holds opaque white, and its soft edges are white too.
    int opaqueInTheMiddle = 0;
    for (int y = 32; y < 96; ++y)
      for (int x = 32; x < 96; ++x) opaqueInTheMiddle += icon->At(x, y) == Color::White();
    EXPECT_GT(opaqueInTheMiddle, 200) << file;
    // Every pixel that shows at all must be pure white, whatever its alpha. A grey one would mean
    // that background had leaked into a soft edge.
    for (int y = 0; y < 128; ++y)
      for (int x = 0; x < 128; ++x)
        if (Color c = icon->At(x, y); c.a > 0) {
          ASSERT_EQ(c, (Color{255, 255, 255, c.a})) << file << " " << x << "," << y;
        }
  }
  EXPECT_EQ(distinct.size(), ids.size()) << "each shows its own character";
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "made"), fs::directory_iterator{}),
            static_cast<std::ptrdiff_t>(ids.size()))
      << "nothing else is left in the folder";
}

// Runs no tool: it compares the content files with each other, so a character added to the data
// but not to the capture scene is noticed here.
TEST(IconsCommand, TheSampleSceneShowsEachCharacterAsTheBattleDrawsIt) {
  // Every character's icon, as the common battle template draws it.
  const nlohmann::json scene = ReadJson(kContent / "scenes" / "character_icons.json");
  const nlohmann::json battlePicture = ReadJson(kContent / "scenes" / "prefabs" / "battle_assets" /
                                                "character.json")["children"][0]["components"][0];
  // Pictures by character id, taken from the first component of each child of "Characters". The
  // sprite must therefore stay the first component there, as in the battle template.
  std::map<std::string, nlohmann::json> sprites;
  for (const auto& object : scene["objects"])
    if (object["name"] == "Characters")
      for (const auto& child : object["children"]) sprites[child["name"]] = child["components"][0];
  std::vector<std::string> listed;
  // Objects without components are passed over by way of the empty default array.
  for (const auto& object : scene["objects"])
    for (const auto& component : object.value("components", nlohmann::json::array()))
      if (component["type"] == "IconCaptureController")
        for (const auto& path : component["objects"]) listed.push_back(path);

  const nlohmann::json characters = ReadJson(kContent / "data" / "characters.json");
  std::vector<std::string> expected;
  for (const auto& item : characters["items"]) {
    if (item["kind"] != "character") continue;
    const std::string id = item["id"];
    expected.push_back("Characters/" + id);
    // Must come before the lookups below, because indexing a map with an unknown id would insert
    // an empty entry.
    ASSERT_TRUE(sprites.count(id)) << id << " has no picture in the capture scene";
    // White at the common template's size: the screens tint icons, the battle's models colour them.
    EXPECT_EQ(sprites[id]["image"], "icons/" + std::string(item["icon"])) << id;
    EXPECT_EQ(sprites[id]["width"], battlePicture["width"]) << id;
    EXPECT_EQ(sprites[id]["height"], battlePicture["height"]) << id;
  }
  // Compares order as well as content, since the order of this list decides which number each
  // character's icon gets.
  EXPECT_EQ(listed, expected);
}

TEST(IconsCommand, RefusesWhatIsNoCaptureScene) {
  TempDir dir;
  const std::string out = " --content " + Quote(kContent.string()) + " --out " + Quote(dir.path().string());
  // Exactly 1, so a crash (-1) or a shell that can't find the tool (127) doesn't count as a
  // refusal.
  for (const char* scene : {"no_such_scene", "../data/game", "sandbox"})
    EXPECT_EQ(Tool(std::string("icons ") + scene + out).exitCode, 1) << scene;
  EXPECT_TRUE(fs::is_empty(dir.path()));
  // Standard error is dropped, so the options are found only if the help goes to standard output.
  const Outcome help = Tool("icons --help");
  EXPECT_EQ(help.exitCode, 0);
  for (const char* option : {"SCENE", "--out", "--size", "--content"})
    EXPECT_NE(help.out.find(option), std::string::npos);
}

}  // namespace
}  // namespace qelvar::util
