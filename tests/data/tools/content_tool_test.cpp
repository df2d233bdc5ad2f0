// The content tool as a user runs it, and the schema it prints checked by a
// standard JSON Schema validator against the sample game and broken copies.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "data/content_loader.h"
#include "data/tools/content_export.h"

namespace qelvar::data {
namespace {

namespace fs = std::filesystem;

struct Outcome {
  int exitCode = -1;
  std::string out;
};

// Wraps the text in single quotes so the shell takes every character literally. A quote inside
// closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs a command line, standard output captured, standard error dropped.
Outcome Shell(const std::string& command) {
  Outcome run;
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  // The exit code stays -1 here, a value no test expects, so a command that could not be started
  // fails its test.
  if (!pipe) return run;
  std::array<char, 4096> buffer;
  size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) run.out.append(buffer.data(), n);
  // The output is read to its end before this waits, so a command that prints more than the pipe
  // holds is not left blocked. pclose gives a wait status, which must be decoded before it can be
  // compared with an exit code.
  const int status = pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The arguments reach the shell as they stand, so callers must pass each path through Quote
// themselves.
Outcome Tool(const std::string& arguments) { return Shell(Quote(QELVAR_CONTENT_TOOL) + " " + arguments); }

const fs::path kFixtures = fs::path(QELVAR_TEST_DATA_DIR) / ".." / "fixtures" / "content";

// Named per process: the cases run side by side, each in a process of its own.
fs::path TempFile(const std::string& name) {
  return fs::path(testing::TempDir()) / ("qelvar-content-" + std::to_string(::getpid()) + "-" + name);
}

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
  // The expected text comes from calling the library in this process, so the tool must print
  // exactly that, without even an extra newline. The temporary load result lives until the whole
  // expression ends, so its database is still there while it is exported.
  EXPECT_EQ(exported.out, ExportContent(*LoadContent(QELVAR_CONTENT_DIR).database));
  const fs::path out = TempFile("export.json");
  ASSERT_EQ(Tool("export " + content + " --out " + Quote(out.string())).exitCode, 0);
  std::ifstream file(out);
  std::stringstream written;
  written << file.rdbuf();
  EXPECT_EQ(written.str(), exported.out);
  fs::remove(out);

  const Outcome list = Tool("list stages " + content);
  EXPECT_EQ(list.exitCode, 0);
  // Only the first line is compared. The tab between id and name is part of the expected output.
  EXPECT_EQ(list.out.substr(0, list.out.find('\n')), "STAGE_1_1\tForest Edge");
  // An unknown kind exits with 2, while an unknown id (NO_SUCH_THING below) and broken content
  // exit with 1.
  EXPECT_EQ(Tool("list potions " + content).exitCode, 2);

  const Outcome curves = Tool("curves COMMON --json " + content);
  ASSERT_EQ(curves.exitCode, 0);
  // parse throws on anything but one whole JSON document, so stray text around the JSON fails the
  // test as well.
  const auto json = nlohmann::json::parse(curves.out);
  EXPECT_EQ(json["level"].size(), json["expTable"].size());
  const fs::path svg = TempFile("knight.svg");
  const Outcome plotted = Tool("curves KNIGHT --svg " + Quote(svg.string()) + " " + content);
  EXPECT_EQ(plotted.exitCode, 0);
  EXPECT_TRUE(plotted.out.empty()) << "with --svg alone nothing else is printed";
  // file_size throws when the file is missing, so this also checks that the plot was written at
  // all.
  EXPECT_GT(fs::file_size(svg), 1000u);
  fs::remove(svg);
  EXPECT_EQ(Tool("curves NO_SUCH_THING " + content).exitCode, 1);
}

TEST(ContentTool, BrokenContentIsRefusedByEveryCommand) {
  const std::string broken = Quote((kFixtures / "invalid").string());
  // check takes the folder as a plain argument; the other commands take it through --content.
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
    // A skip, like a failed ASSERT further down, leaves SetUp at once and keeps the test body from
    // running.
    if (Shell("/usr/bin/python3 -c 'import jsonschema'").exitCode != 0) {
      GTEST_SKIP() << "/usr/bin/python3 cannot import jsonschema (Debian package python3-jsonschema)";
    }
    schema_ = TempFile("schema.json");
    ASSERT_EQ(Tool("schema --out " + Quote(schema_.string())).exitCode, 0);
    script_ = TempFile("validate.py");
    // The stream is a temporary, closed at the end of this statement, so the script is complete on
    // disk before Validate runs it. check_schema raises on an invalid schema, which ends Python
    // with a nonzero exit code, and so does a file that is not JSON.
    std::ofstream(script_) << R"(import json, sys, jsonschema
schema = json.load(open(sys.argv[1], encoding="utf-8"))
jsonschema.Draft202012Validator.check_schema(schema)
validator = jsonschema.Draft202012Validator(schema)
for path in sys.argv[2:]:
    errors = list(validator.iter_errors(json.load(open(path, encoding="utf-8"))))
    print(path + "\t" + ("ok" if not errors else "; ".join(e.message for e in errors[:3])))
)";
  }
  // This runs after a skip too, when both paths are still empty; remove then finds nothing and
  // returns false without throwing.
  void TearDown() override {
    fs::remove(schema_);
    fs::remove(script_);
  }

  // Checks all files in one Python run. The keys are the paths exactly as passed in, so callers
  // look a verdict up by the same string. A file that got no verdict is simply absent from the
  // map, which callers have to check for.
  std::map<std::string, std::string> Validate(const std::vector<fs::path>& files) {
    std::string command = "/usr/bin/python3 " + Quote(script_.string()) + " " + Quote(schema_.string());
    for (const fs::path& f : files) command += " " + Quote(f.string());
    const Outcome run = Shell(command);
    EXPECT_EQ(run.exitCode, 0) << "the schema itself must be valid";
    std::map<std::string, std::string> verdicts;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
      // Splits at the first tab: "a/tiers.json", a tab and "ok" gives the key "a/tiers.json" with
      // the verdict "ok". A line without a tab is no verdict and is dropped.
      const size_t tab = line.find('\t');
      if (tab != std::string::npos) verdicts[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return verdicts;
  }

  // Looks in the folder itself, not in its subfolders.
  static std::vector<fs::path> JsonFiles(const fs::path& dir) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (entry.path().extension() == ".json") files.push_back(entry.path());
    }
    // directory_iterator promises no order; sorting gives the validator and the loader the same
    // order on every run.
    std::sort(files.begin(), files.end());
    return files;
  }

  fs::path schema_;
  fs::path script_;
};

TEST_F(ContentSchema, AcceptsEverySampleFile) {
  const auto files = JsonFiles(fs::path(QELVAR_CONTENT_DIR) / "data");
  ASSERT_FALSE(files.empty());
  const auto verdicts = Validate(files);
  // The loop below sees only files that have a verdict, so the sizes are compared first to catch
  // one that has none.
  ASSERT_EQ(verdicts.size(), files.size());
  for (const auto& [file, verdict] : verdicts) EXPECT_EQ(verdict, "ok") << file;
}

TEST_F(ContentSchema, RejectsWhatTheLoaderFaults) {
  const fs::path sample = fs::path(QELVAR_CONTENT_DIR) / "data";
  const auto broken = JsonFiles(kFixtures / "schema-broken");
  ASSERT_FALSE(broken.empty());
  const auto verdicts = Validate(broken);
  for (const fs::path& file : broken) {
    const auto verdict = verdicts.find(file.string());
    // This must stop the test, because the next line reads through the iterator.
    ASSERT_NE(verdict, verdicts.end()) << file;
    EXPECT_NE(verdict->second, "ok") << file.filename() << ": the schema accepts it";

    // The loader, given the sample game and this file, says something about it too.
    std::vector<ContentFile> files;
    // The sample is read afresh for each broken file, so the loader meets one broken file at a
    // time and the others cannot cause its issues.
    for (const fs::path& f : JsonFiles(sample)) {
      std::ifstream in(f);
      std::stringstream text;
      text << in.rdbuf();
      files.push_back({f.string(), text.str()});
    }
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    files.push_back({"broken.json", text.str()});
    const auto result = LoadContentFiles(files);
    // Only an issue filed under broken.json counts; one reported against a sample file does not
    // show that the loader noticed the broken one.
    const bool named = std::any_of(result.issues.begin(), result.issues.end(),
                                   [](const ContentIssue& i) { return i.file == "broken.json"; });
    EXPECT_TRUE(named) << file.filename() << ": the loader lets it through";
  }
}

}  // namespace
}  // namespace qelvar::data
