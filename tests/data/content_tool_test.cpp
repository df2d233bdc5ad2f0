// The content tool as a user runs it, and the schema it prints checked by a
// standard JSON Schema validator against the sample game and broken copies.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>

#include "support/temp_folder.h"
#include "data/content_export.h"
#include "data/content_loader.h"

namespace qelvar::data {
namespace {

namespace fs = std::filesystem;

// An exitCode of -1 means that there is no exit status to report: the pipe could not be opened, or
// the process did not end by exiting, for example because a signal killed it.
struct Outcome {
  int exitCode = -1;
  std::string out;
};

// Makes one shell word of any path. Nothing is special between single quotes except the quote
// itself, which is written by closing, adding an escaped quote and opening again: it's becomes
// 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs a command line, standard output captured, standard error dropped or captured after it.
Outcome Shell(const std::string& command, bool withErrors = false) {
  Outcome run;
  // popen carries standard output only, so standard error has to be merged into it by the shell or
  // thrown away.
  FILE* pipe = popen((command + (withErrors ? " 2>&1" : " 2>/dev/null")).c_str(), "r");
  if (!pipe) return run;
  std::array<char, 4096> buffer;
  size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) run.out.append(buffer.data(), n);
  // pclose waits for the process to end and gives a wait status, not an exit code; WEXITSTATUS has
  // a meaning only once WIFEXITED holds.
  const int status = pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The arguments go to the shell as they stand, which allows several in one string. A caller must
// therefore put each path through Quote itself.
Outcome Tool(const std::string& arguments, bool withErrors = false) {
  return Shell(Quote(QELVAR_CONTENT_TOOL) + " " + arguments, withErrors);
}

// Two folders below this one are used: invalid, a content folder that every command has to refuse,
// and schema-broken, single files that are each tried alongside the sample game.
const fs::path kFixtures = fs::path(QELVAR_TEST_DATA_DIR) / ".." / "fixtures" / "content";

// Tests of this file run side by side in several processes: each writes into a folder of its own.
using TempDir = support::TempFolder;

TEST(ContentTool, EveryCommandAnswersHelp) {
  const std::map<std::string, std::vector<std::string>> commands = {
      {"check", {"DIR"}},
      {"list", {"KIND", "--content"}},
      {"export", {"--out", "--content"}},
      {"schema", {"--out"}},
      {"curves", {"ID", "--json", "--svg", "--tier", "--item"}},
  };
  const Outcome top = Tool("--help");
  EXPECT_EQ(top.exitCode, 0);
  for (const auto& [command, options] : commands) {
    // The general help has to name the command, and the command's own help its options. A renamed
    // option must be changed in the table above too.
    EXPECT_NE(top.out.find(command), std::string::npos) << command;
    const Outcome help = Tool(command + " --help");
    EXPECT_EQ(help.exitCode, 0) << command;
    for (const std::string& option : options) EXPECT_NE(help.out.find(option), std::string::npos) << command;
  }
}

TEST(ContentTool, CheckExportListAndCurvesOnTheSampleGame) {
  const std::string content = "--content " + Quote(QELVAR_CONTENT_DIR);
  const Outcome check = Tool("check " + Quote(QELVAR_CONTENT_DIR));
  EXPECT_EQ(check.exitCode, 0);
  EXPECT_EQ(check.out.find("warning"), std::string::npos) << check.out;

  const Outcome exported = Tool("export " + content);
  ASSERT_EQ(exported.exitCode, 0);
  // The tool must print exactly what the library call returns in this process, with no extra
  // heading or newline.
  EXPECT_EQ(exported.out, ExportContent(*LoadContent(QELVAR_CONTENT_DIR).database));
  const TempDir temp;
  const fs::path out = temp / "export.json";
  // With --out the file must hold the same text that went to standard output without it.
  ASSERT_EQ(Tool("export " + content + " --out " + Quote(out.string())).exitCode, 0);
  std::ifstream file(out);
  std::stringstream written;
  written << file.rdbuf();
  EXPECT_EQ(written.str(), exported.out);

  const Outcome list = Tool("list stages " + content);
  EXPECT_EQ(list.exitCode, 0);
  // A line of the list is the id, a tab and the title. The first stage of the sample game is
  // written out here, so changing that stage's id or title, or the order of stages, means changing
  // this line.
  EXPECT_EQ(list.out.substr(0, list.out.find('\n')), "STAGE_1_1\tForest Edge");
  // An unknown kind is a mistake in the command line and gives 2; an id that the content lacks
  // gives 1, as the last check of this test shows.
  EXPECT_EQ(Tool("list potions " + content).exitCode, 2);

  const Outcome curves = Tool("curves COMMON --json " + content);
  ASSERT_EQ(curves.exitCode, 0);
  const auto json = nlohmann::json::parse(curves.out);
  // Both are arrays with one entry per level, so unequal lengths would mean that values and levels
  // no longer line up.
  EXPECT_EQ(json["level"].size(), json["expTable"].size());
  const fs::path svg = temp / "knight.svg";
  const Outcome plotted = Tool("curves KNIGHT --svg " + Quote(svg.string()) + " " + content);
  EXPECT_EQ(plotted.exitCode, 0);
  EXPECT_TRUE(plotted.out.empty()) << "with --svg alone nothing else is printed";
  EXPECT_GT(fs::file_size(svg), 1000u);
  EXPECT_EQ(Tool("curves NO_SUCH_THING " + content).exitCode, 1);
}

TEST(ContentTool, TheContentFolderMayBeNamedBeforeOrAfterTheCommand) {
  const std::string content = "--content " + Quote(QELVAR_CONTENT_DIR);
  const Outcome after = Tool("list items " + content);
  ASSERT_EQ(after.exitCode, 0);
  EXPECT_FALSE(after.out.empty());
  const Outcome before = Tool(content + " list items");
  EXPECT_EQ(before.exitCode, 0);
  EXPECT_EQ(before.out, after.out);
  // Content that fails to load shows that the option was really used: had the tool ignored it and
  // read some good folder, the exit code would not be 1.
  const std::string broken = "--content " + Quote((kFixtures / "invalid").string());
  EXPECT_EQ(Tool(broken + " check").exitCode, 1) << "check reads --content when no DIR is given";
  EXPECT_EQ(Tool(broken + " export").exitCode, 1);
  EXPECT_EQ(Tool("export " + broken).exitCode, 1);
}

// The kinds the README names: the sections of the content files' table and those of the tool's row.
std::set<std::string> ReadmeListKinds() {
  // The README is looked for beside the content folder. If it cannot be opened the loop reads no
  // line and the set stays empty, which the caller's check on the number of kinds turns into a
  // failure.
  std::ifstream in(fs::path(QELVAR_CONTENT_DIR).parent_path() / "README.md");
  std::set<std::string> kinds;
  bool inFileTable = false;
  // Collects what stands between pairs of backticks. In "`a`, `b`" the first pair is at 0 and 2,
  // the search goes on from 3, and the second pair is found at 5 and 7. Going on from end + 1
  // keeps a closing backtick from being taken for an opening one; a backtick without a partner
  // ends the search.
  auto backticked = [&](const std::string& text) {
    for (size_t at = text.find('`'); at != std::string::npos; at = text.find('`', at)) {
      const size_t end = text.find('`', at + 1);
      if (end == std::string::npos) break;
      kinds.insert(text.substr(at + 1, end - at - 1));
      at = end + 1;
    }
  };
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("| file | sections |")) inFileTable = true;
    // A blank line ends the table, so rows of later tables are not read as file rows.
    if (inFileTable && line.empty()) inFileTable = false;
    // Rows of data start with a backticked file name; the heading and the dashes under it do not,
    // and are passed over.
    if (inFileTable && line.starts_with("| `")) {
      // The sections are in the second cell, between the second and third bar. The file name in
      // the first cell must not be taken for a kind.
      const size_t second = line.find('|', 1), third = line.find('|', second + 1);
      backticked(line.substr(second, third - second));
    }
    if (line.starts_with("| `qelvar-content COMMAND`")) {
      // The kinds stand between these two marks. "`list KIND`" is 11 characters long with its
      // backticks, and skipping them keeps "list KIND" itself out of the set.
      const size_t from = line.find("`list KIND`"), to = line.find("`export");
      if (from != std::string::npos && to != std::string::npos)
        backticked(line.substr(from + 11, to - from - 11));
    }
  }
  kinds.erase("game");  // one object of settings, not a list of definitions
  return kinds;
}

TEST(ContentTool, ListTakesEveryKindTheReadmeNames) {
  const std::set<std::string> kinds = ReadmeListKinds();
  // Guards against a vacuous pass: if the README's layout changes and nothing is recognised, the
  // loop below would have nothing to check.
  ASSERT_GT(kinds.size(), 10u);
  EXPECT_TRUE(kinds.count("attackAnimations") && kinds.count("skillCastAnimations"));
  const std::string content = " --content " + Quote(QELVAR_CONTENT_DIR);
  for (const std::string& kind : kinds) {
    const Outcome listed = Tool("list " + Quote(kind) + content);
    EXPECT_EQ(listed.exitCode, 0) << kind;
    EXPECT_FALSE(listed.out.empty()) << kind;
  }
  // The newline directly after the id shows that these entries are printed without a tab and
  // title.
  EXPECT_EQ(Tool("list attackAnimations" + content).out.substr(0, 6), "SLASH\n");
  EXPECT_EQ(Tool("list skillCastAnimations" + content).out.substr(0, 5), "CAST\n");
}

// A copy of the sample game to break.
fs::path CopyOfTheSampleGame(const TempDir& temp) {
  // Tests write into the copy because the sample folder is shared with tests that run at the same
  // time.
  const fs::path dir = temp / "content";
  fs::create_directories(dir);
  for (const char* part : {"data", "icons", "languages"})
    fs::copy(fs::path(QELVAR_CONTENT_DIR) / part, dir / part, fs::copy_options::recursive);
  return dir;
}

// Binary mode keeps the bytes as they are on disk, so that cutting the text by length cuts the
// file at the same place.
std::string FileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ContentTool, CheckTellsACutFileFirstAndEscapesBytesThatAreNoText) {
  const TempDir temp;
  const fs::path dir = CopyOfTheSampleGame(temp);
  // The text must be read before the next statement, since opening the file for writing empties
  // it.
  const std::string tiers = FileText(dir / "data" / "tiers.json");
  // The stream is a temporary: it is flushed and closed at the end of the statement, so the tool
  // started below sees the whole text.
  std::ofstream(dir / "data" / "tiers.json", std::ios::binary) << tiers.substr(0, tiers.size() / 2);
  std::ofstream(dir / "data" / "zz.json", std::ios::binary) << "{\"foes\": [{\"id\": \"BAD\xFF\"}]}";
  // Standard error is captured as well, so the checks below hold whichever of the two streams
  // carries a message.
  const Outcome check = Tool("check " + Quote(dir.string()), true);
  EXPECT_EQ(check.exitCode, 1);
  const std::string first = check.out.substr(0, check.out.find('\n'));
  EXPECT_NE(first.find("tiers.json:"), std::string::npos) << check.out;
  EXPECT_NE(first.find("malformed JSON"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("zz.json:1:"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("BAD\\xFF"), std::string::npos) << check.out;
  // The byte must appear as the four characters \xFF and in no other form.
  EXPECT_EQ(check.out.find('\xFF'), std::string::npos) << "no raw byte reaches the terminal";
}

TEST(ContentTool, CheckReadsTheLanguageFiles) {
  const TempDir temp;
  const fs::path dir = CopyOfTheSampleGame(temp);
  const fs::path languages = dir / "languages";
  // Two mistakes are planted: a key with two letters swapped, LEVLE, and a format that leaves out
  // {2}. The correctly spelled key beside them must raise nothing.
  std::ofstream(languages / "fr.json") << R"({"TEXT_TITLE_LEVEL": "Niveau", "TEXT_TITLE_LEVLE": "Niveau",
    "FORMAT_FORMAT_ATTRIBUTE": "{0} : {1}"})";
  const Outcome warned = Tool("check " + Quote(dir.string()), true);
  EXPECT_EQ(warned.exitCode, 0) << warned.out;
  EXPECT_NE(warned.out.find("warning: " + (languages / "fr.json").generic_string() +
                            " /TEXT_TITLE_LEVLE: no such text key"),
            std::string::npos)
      << warned.out;
  EXPECT_NE(
      warned.out.find("/FORMAT_FORMAT_ATTRIBUTE: the text fills in {0}, {1} where the English text fills "
                      "in {0}, {1}, {2}"),
      std::string::npos)
      << warned.out;
  // The total is exact, so the sample's own language files may not add a warning of their own.
  EXPECT_NE(warned.out.find("; 2 warnings"), std::string::npos) << warned.out;

  // The text stops after a comma with its brace still open. Unlike the two mistakes above this is
  // an error, and the exit code goes from 0 to 1.
  std::ofstream(languages / "it.json") << R"({"TEXT_TITLE_LEVEL": "Livello",)";
  const Outcome refused = Tool("check " + Quote(dir.string()), true);
  EXPECT_EQ(refused.exitCode, 1) << refused.out;
  EXPECT_NE(refused.out.find("error: " + (languages / "it.json").generic_string() + ":1:"), std::string::npos)
      << refused.out;
}

TEST(ContentTool, BrokenContentIsRefusedByEveryCommand) {
  const std::string broken = Quote((kFixtures / "invalid").string());
  EXPECT_EQ(Tool("check " + broken).exitCode, 1);
  const Outcome exported = Tool("export --content " + broken);
  EXPECT_EQ(exported.exitCode, 1);
  EXPECT_TRUE(exported.out.empty()) << "no half document on standard output";
  EXPECT_EQ(Tool("list items --content " + broken).exitCode, 1);
  EXPECT_EQ(Tool("curves COMMON --content " + broken).exitCode, 1);
}

// Validates files with Debian's jsonschema against the schema the tool prints;
// one line per file: its path, a tab, and "ok" or the first faults.
class ContentSchema : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so a machine without the validator
    // reports a skip and not a failure.
    if (Shell("/usr/bin/python3 -c 'import jsonschema'").exitCode != 0) {
      GTEST_SKIP() << "/usr/bin/python3 cannot import jsonschema (Debian package python3-jsonschema)";
    }
    schema_ = temp_ / "schema.json";
    ASSERT_EQ(Tool("schema --out " + Quote(schema_.string())).exitCode, 0);
    script_ = temp_ / "validate.py";
    // Between the raw string marks "\t" stays a backslash and a t, which Python then reads as a
    // tab. The script reports faults of a file as text and still exits with 0; check_schema raises
    // on a bad schema, and only then or on an unreadable file does the exit code differ.
    std::ofstream(script_) << R"(import json, sys, jsonschema
schema = json.load(open(sys.argv[1], encoding="utf-8"))
jsonschema.Draft202012Validator.check_schema(schema)
validator = jsonschema.Draft202012Validator(schema)
for path in sys.argv[2:]:
    errors = list(validator.iter_errors(json.load(open(path, encoding="utf-8"))))
    print(path + "\t" + ("ok" if not errors else "; ".join(e.message for e in errors[:3])))
)";
  }

  // The verdicts are keyed by path exactly as it was passed in, so a caller must look them up with
  // the same string.
  std::map<std::string, std::string> Validate(const std::vector<fs::path>& files) {
    std::string command = "/usr/bin/python3 " + Quote(script_.string()) + " " + Quote(schema_.string());
    for (const fs::path& f : files) command += " " + Quote(f.string());
    const Outcome run = Shell(command);
    EXPECT_EQ(run.exitCode, 0) << "the schema itself must be valid";
    std::map<std::string, std::string> verdicts;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
      // Splits at the first tab, so that a tab inside a fault message stays part of the verdict.
      // Lines without a tab, such as the later lines of a message that spans several, are dropped.
      const size_t tab = line.find('\t');
      if (tab != std::string::npos) verdicts[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return verdicts;
  }

  static std::vector<fs::path> JsonFiles(const fs::path& dir) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (entry.path().extension() == ".json") files.push_back(entry.path());
    }
    // A directory iterator gives no fixed order; sorting makes runs repeatable and hands the
    // loader its files by name.
    std::sort(files.begin(), files.end());
    return files;
  }

  // GoogleTest builds a new fixture object for each test, so each one gets its own folder, schema
  // and script.
  TempDir temp_;
  fs::path schema_;
  fs::path script_;
};

TEST_F(ContentSchema, AcceptsEverySampleFile) {
  const auto files = JsonFiles(fs::path(QELVAR_CONTENT_DIR) / "data");
  ASSERT_FALSE(files.empty());
  const auto verdicts = Validate(files);
  // Without this check a file that the script did not report on would go unnoticed in the loop.
  ASSERT_EQ(verdicts.size(), files.size());
  for (const auto& [file, verdict] : verdicts) EXPECT_EQ(verdict, "ok") << file;
}

TEST_F(ContentSchema, RejectsWhatTheLoaderFaults) {
  const fs::path sample = fs::path(QELVAR_CONTENT_DIR) / "data";
  const auto broken = JsonFiles(kFixtures / "schema-broken");
  ASSERT_FALSE(broken.empty());
  // One run of the validator covers all the files, which saves starting Python for each.
  const auto verdicts = Validate(broken);
  for (const fs::path& file : broken) {
    const auto verdict = verdicts.find(file.string());
    ASSERT_NE(verdict, verdicts.end()) << file;
    EXPECT_NE(verdict->second, "ok") << file.filename() << ": the schema accepts it";

    // The loader, given the sample game and this file, says something about it too.
    std::vector<ContentFile> files;
    for (const fs::path& f : JsonFiles(sample)) {
      std::ifstream in(f);
      std::stringstream text;
      text << in.rdbuf();
      files.push_back({f.string(), text.str()});
    }
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    // The short name sets this file apart from the sample files, which are listed under their full
    // paths, so an issue can be traced to it.
    files.push_back({"broken.json", text.str()});
    const auto result = LoadContentFiles(files);
    // Severity is not looked at: a warning about the broken file counts as well as an error.
    const bool named = std::any_of(result.issues.begin(), result.issues.end(),
                                   [](const ContentIssue& i) { return i.file == "broken.json"; });
    EXPECT_TRUE(named) << file.filename() << ": the loader lets it through";
  }
}

}  // namespace
}  // namespace qelvar::data
