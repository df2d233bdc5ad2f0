// Every program's options as a user meets them: --help with the defaults, values
// a program cannot use refused with a reason, and what a run prints.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/store/test_store_keys.h"
#include "support/temp_folder.h"

namespace qelvar::apps::testing {
namespace {

namespace fs = std::filesystem;
using TempDir = support::TempFolder;

// exitCode stays -1 when the pipe cannot be opened or the shell dies by a signal, so such a run
// never looks like a success.
struct Outcome {
  int exitCode = -1;
  std::string out;  // standard output and standard error together
};

// Makes one shell word of any text. A single quote cannot be escaped inside single quotes, so it
// closes the word, adds an escaped quote and opens it again: it's becomes 'it'\''s'. An empty
// string becomes '', which still reaches the program as an argument.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs the command through the shell and blocks until it ends. The redirect is added at the very
// end, so in a list joined by semicolons it covers the last command only; a caller with such a
// list redirects the others itself.
Outcome Shell(const std::string& command) {
  Outcome run;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return run;
  std::array<char, 4096> buffer;
  size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) run.out.append(buffer.data(), n);
  // Called after the pipe is read to its end, since a child with much to print would block on a
  // full pipe. pclose gives a wait status, not an exit code, hence the macros.
  const int status = pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// A run whose home and data folder are a scratch folder: a value wrongly taken
// as "the default" cannot reach the real user data folder.
class Programs : public ::testing::Test {
 protected:
  // The arguments go to the shell as they are, so that a case can write --db '' for an empty
  // value. Paths with spaces or quotes must therefore pass through Quote first.
  Outcome Run(const char* program, const std::string& arguments) {
    const std::string home = Quote(home_.path().string());
    return Shell("env HOME=" + home + " XDG_DATA_HOME=" + home + " " + Quote(program) + " " + arguments);
  }
  // Names a subfolder that the fixture does not create, so a test can tell from its existence
  // whether the program got as far as saving.
  std::string DataDir() const { return "--data-dir " + Quote((data_.path() / "save").string()); }
  bool HomeIsEmpty() const { return fs::is_empty(home_.path()); }

  // Kept apart from data_, so that files a test saves on purpose do not count when HomeIsEmpty
  // looks for a stray write.
  TempDir home_;
  TempDir data_;
};

// Option lines of a help text that take a value but show no default.
std::vector<std::string> OptionsWithoutDefault(const std::string& help) {
  // An indented option, with or without a short form, then one space and a type name in capitals:
  // "  --seed UINT [1]" matches. A flag such as "  --verbose  Log more" does not, as two spaces
  // follow its name.
  static const std::regex valueOption(R"(^\s+(-\w,)?--?[\w-]+ [A-Z][A-Z0-9_]*([: =]|$))");
  // A positional has no dashes to tell it by, just two words in capitals, so this is tried only
  // between the "Positionals:" and "Options:" headings, where other text cannot be mistaken for
  // one.
  static const std::regex positional(R"(^\s+[A-Z]+ [A-Z]+[: =])");
  std::vector<std::string> missing;
  std::istringstream lines(help);
  bool positionals = false;
  for (std::string line; std::getline(lines, line);) {
    if (line == "Positionals:") positionals = true;
    if (line == "Options:") positionals = false;
    const bool takesValue =
        std::regex_search(line, valueOption) || (positionals && std::regex_search(line, positional));
    // A required option has no default to show, so it is passed over like a flag.
    if (!takesValue || line.find("REQUIRED") != std::string::npos) continue;
    // The search starts at 2 to step over the indent and stops at the gap before the description.
    // An equals sign in the description thus does not pass for a default: "  --seed UINT  a=b" is
    // cut to "  --seed UINT" and listed. Without a gap the whole line is taken.
    const std::string first = line.substr(0, line.find("  ", 2));
    if (first.find('=') == std::string::npos) missing.push_back(line);
  }
  return missing;
}

TEST_F(Programs, EveryHelpShowsTheDefaultOfEachOption) {
  const std::vector<std::pair<const char*, std::string>> helps = {
      {QELVAR_PROGRAM, "--help"},
      {QELVAR_SIM_PROGRAM, "--help"},
      {QELVAR_GALLERY_PROGRAM, "--help"},
      {QELVAR_BOTS_PROGRAM, "--help"},
      {QELVAR_CONTENT_PROGRAM, "--help"},
      {QELVAR_CONTENT_PROGRAM, "check --help"},
      {QELVAR_CONTENT_PROGRAM, "list --help"},
      {QELVAR_CONTENT_PROGRAM, "export --help"},
      {QELVAR_CONTENT_PROGRAM, "schema --help"},
      {QELVAR_CONTENT_PROGRAM, "curves --help"},
  };
  for (const auto& [program, arguments] : helps) {
    const Outcome help = Run(program, arguments);
    const std::string name = fs::path(program).filename().string() + " " + arguments;
    EXPECT_EQ(help.exitCode, 0) << name;
    // An empty output has no option without a default either, so the text must hold at least one
    // option for the next check to mean anything.
    EXPECT_NE(help.out.find("--"), std::string::npos) << name;
    // Compared with an empty list instead of asking for its size, so that a failure prints the
    // offending help lines.
    EXPECT_EQ(OptionsWithoutDefault(help.out), std::vector<std::string>{}) << name;
  }
}

// says is looked for anywhere in the output, so it may be just a part of the message.
struct Refusal {
  const char* arguments;
  const char* says;
};

TEST_F(Programs, QelvarRefusesValuesItCannotUseWithTheReason) {
  const Refusal cases[] = {
      {"--stages 0", "--stages: wants a whole number of 1 or more, not '0'"},
      {"--stages -1", "--stages: wants a whole number of 1 or more"},
      {"--seed -5", "--seed: wants a whole number of 0 or more, not '-5'"},
      {"--seed 7x", "--seed: wants a whole number of 0 or more, not '7x'"},
      {"--speed nan", "--speed: wants a number of seconds, not 'nan'"},
      {"--speed inf", "--speed: wants a number of seconds, not 'inf'"},
      {"--speed 0.0001", "--speed: Value 0.0001 not in range"},
      {"--db ''", "--db: wants a name"},
  };
  for (const Refusal& c : cases) {
    const Outcome run = Run(QELVAR_PROGRAM, std::string("--headless ") + DataDir() + " " + c.arguments);
    EXPECT_NE(run.exitCode, 0) << c.arguments;
    EXPECT_NE(run.out.find(c.says), std::string::npos) << c.arguments << "\n" << run.out;
    // The limit tells a single reason from a full help text or a long trace printed along with it.
    EXPECT_LT(run.out.size(), 200u) << c.arguments << ": one short reason\n" << run.out;
    // The cases share one data folder, so this also shows that no earlier case left a save behind.
    EXPECT_FALSE(fs::exists(data_.path() / "save")) << c.arguments << ": nothing is saved";
  }
  // Tried outside the table because the loop already passes a data folder of its own. Here the
  // home folder is checked, since that is where a fallback to the default would write.
  const Outcome empty = Run(QELVAR_PROGRAM, "--headless --data-dir ''");
  EXPECT_NE(empty.exitCode, 0);
  EXPECT_NE(empty.out.find("--data-dir: wants a name"), std::string::npos) << empty.out;
  EXPECT_TRUE(HomeIsEmpty()) << "an empty --data-dir is not the user data folder";
}

TEST_F(Programs, QelvarEndsItsStagesAtATinyFrameTime) {
  // The second stage takes longer than a fixed number of such frames lasts.
  const Outcome run = Run(QELVAR_PROGRAM, "--headless --seed 1 --stages 2 --speed 0.002 " + DataDir());
  EXPECT_EQ(run.exitCode, 0) << run.out;
  // A stage that was given up could still let the run exit with 0, so the output is searched for
  // that message and for the second stage's result line.
  EXPECT_EQ(run.out.find("did not end"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Stage 1-2 Goblin Camp: "), std::string::npos) << run.out;
}

TEST_F(Programs, QelvarVerboseLinesKeepTheirQuotesPaired) {
  const Outcome run = Run(QELVAR_PROGRAM, "--headless --verbose --seed 1 " + DataDir());
  ASSERT_EQ(run.exitCode, 0) << run.out;
  std::istringstream lines(run.out);
  // Counts every line of output. Without the minimum after the loop, a run that printed nothing
  // would pass, as there would be no line with an odd number of backticks.
  int logged = 0;
  for (std::string line; std::getline(lines, line); ++logged)
    EXPECT_EQ(std::count(line.begin(), line.end(), '`') % 2, 0) << line;
  EXPECT_GT(logged, 10) << "verbose logs the service calls";
}

TEST_F(Programs, QelvarSimRefusesPartiesAndOptionsItCannotUse) {
  const Refusal cases[] = {
      {"--party ''", "the party has no character"},
      {"--party -,-,-", "the party has no character"},
      {"--party KNIGHT:0", "'KNIGHT:0' wants a level of 1 or more"},
      {"--party KNIGHT:", "'KNIGHT:' wants a level of 1 or more"},
      {"--party KNIGHT:2x", "'KNIGHT:2x' wants a level of 1 or more"},
      {"--party NOBODY", "no character 'NOBODY'"},
      {"--player SOMEONE", "--player requires --store"},
      {"--store ''", "--store: wants a name"},
      {"--seed -5", "--seed: wants a whole number of 0 or more"},
      {"--runs 0", "--runs: Value 0 not in range 1"},
  };
  for (const Refusal& c : cases) {
    // A usable stage and run count come first, so what is refused is the case's own argument.
    const Outcome run = Run(QELVAR_SIM_PROGRAM, std::string("--stage STAGE_1_1 --runs 5 ") + c.arguments);
    EXPECT_NE(run.exitCode, 0) << c.arguments;
    EXPECT_NE(run.out.find(c.says), std::string::npos) << c.arguments << "\n" << run.out;
    EXPECT_EQ(run.out.find("win rate"), std::string::npos) << c.arguments << ": nothing is fought";
  }
  // A dash keeps its place in the party: KNIGHT:3,-,ARCHER puts the knight at position 0, leaves 1
  // empty and puts the archer at 2, not 1. The archer, given without a level, is accepted too.
  const Outcome fought = Run(QELVAR_SIM_PROGRAM, "--stage STAGE_1_1 --runs 5 --party KNIGHT:3,-,ARCHER");
  EXPECT_EQ(fought.exitCode, 0) << fought.out;
  EXPECT_NE(fought.out.find("KNIGHT@P0"), std::string::npos) << fought.out;
  EXPECT_NE(fought.out.find("ARCHER@P2"), std::string::npos) << fought.out;
}

TEST_F(Programs, QelvarSimSweepsPartyLevelsAndMarksEachStagesBand) {
  const Refusal cases[] = {
      {"--levels 0", "--levels wants levels from 1 to 1000"},
      {"--levels 5-2", "--levels wants levels from 1 to 1000 as FROM-TO or A,B,C, not '5-2'"},
      {"--levels 1,x", "not '1,x'"},
      {"--levels 1-3 --store save.db --player P", "a stored party has its own"},
      {"--play wild", "--play: wild not in {auto,skilled}"},
  };
  for (const Refusal& c : cases) {
    const Outcome run = Run(QELVAR_SIM_PROGRAM, std::string("--stage STAGE_1_1 --runs 5 ") + c.arguments);
    EXPECT_NE(run.exitCode, 0) << c.arguments;
    EXPECT_NE(run.out.find(c.says), std::string::npos) << c.arguments << "\n" << run.out;
  }
  // The list mixes a range and a single level: 1-6,9 is seven levels, with a gap at 7 and 8 that
  // the band checks below have to respect.
  const Outcome swept = Run(QELVAR_SIM_PROGRAM, "--all-stages --levels 1-6,9 --runs 60 --json");
  ASSERT_EQ(swept.exitCode, 0) << swept.out;
  // With false as the last argument a parse error gives a discarded value instead of an exception,
  // so the next assertion fails with the output shown. Standard error is part of that output, so a
  // stray line there fails the test too.
  const nlohmann::json rows = nlohmann::json::parse(swept.out, nullptr, false);
  ASSERT_TRUE(rows.is_array()) << swept.out;
  int banded = 0;
  for (const nlohmann::json& row : rows) {
    SCOPED_TRACE(row.dump());
    EXPECT_EQ(row["levels"], nlohmann::json({1, 2, 3, 4, 5, 6, 9}));
    const std::vector<double> rates = row["winRate"].get<std::vector<double>>();
    ASSERT_EQ(rates.size(), 7u);
    // A stage with no swept level in the range has no band, and then there is no band start to
    // give a skilled win rate for.
    if (row["band"].is_null()) {
      EXPECT_TRUE(row["bandStartSkilledWinRate"].is_null());
      continue;
    }
    ++banded;
    // The band is a run of consecutive swept levels inside 20%..80%, and no
    // swept level next to it is.
    const std::vector<int> levels = row["levels"].get<std::vector<int>>();
    // Turns a level into its index in the swept list and returns the rate at that index. Level 9
    // is at index 6; level 7 was not swept and gives no value, which callers must tell apart from
    // a rate of 0.
    auto rateAt = [&](int level) -> std::optional<double> {
      const auto at = std::find(levels.begin(), levels.end(), level);
      if (at == levels.end()) return std::nullopt;
      return rates[static_cast<size_t>(at - levels.begin())];
    };
    // Both ends belong to the band, so a band of one level has from equal to to.
    const int from = row["band"][0], to = row["band"][1];
    ASSERT_LE(from, to);
    for (int level = from; level <= to; ++level) {
      // Keeps a band from bridging the gap in the sweep: one from 6 to 9 would fail at 7. It also
      // guards the dereference below.
      ASSERT_TRUE(rateAt(level)) << "level " << level << " was not swept";
      EXPECT_GE(*rateAt(level), 0.2);
      EXPECT_LE(*rateAt(level), 0.8);
    }
    // The band must be as wide as it can be. A neighbour that was not swept proves nothing and is
    // skipped, such as 0 below a band starting at 1, or 7 above one ending at 6.
    for (int level : {from - 1, to + 1}) {
      if (auto r = rateAt(level)) {
        EXPECT_TRUE(*r < 0.2 || *r > 0.8) << "level " << level << " belongs to the band";
      }
    }
    EXPECT_TRUE(row["bandStartSkilledWinRate"].is_number());
  }
  // If every band were null, the loop would have skipped all its checks, so at least one stage
  // must have had a band.
  EXPECT_GT(banded, 0) << "the early stages are open at these levels";
  const Outcome table = Run(QELVAR_SIM_PROGRAM, "--stage STAGE_1_1 --levels 1-2 --runs 20");
  ASSERT_EQ(table.exitCode, 0) << table.out;
  EXPECT_NE(table.out.find("| stage | L1 | L2 | band | band start: auto, skilled |"), std::string::npos)
      << table.out;
  EXPECT_NE(table.out.find("| 1-1 Forest Edge |"), std::string::npos) << table.out;
}

TEST_F(Programs, QelvarBotsReportsARunAndRefusesAFolderOfAnEarlierOne) {
  const fs::path folder = data_.path() / "bots";
  const fs::path svg = data_.path() / "progress.svg";
  const std::string where = " --folder " + Quote(folder.string());
  const Outcome run =
      Run(QELVAR_BOTS_PROGRAM, "--bots 3 --hours 1 --json --svg " + Quote(svg.string()) + where);
  ASSERT_EQ(run.exitCode, 0) << run.out;
  // As in the sweep test, anything printed besides the JSON makes this a discarded value, which is
  // no object.
  const nlohmann::json report = nlohmann::json::parse(run.out, nullptr, false);
  ASSERT_TRUE(report.is_object()) << run.out;
  EXPECT_EQ(report["bots"], 3);
  EXPECT_EQ(report["stages"][0]["stage"], "STAGE_1_1");
  EXPECT_EQ(report["stages"][0]["clearedShare"], 1.0);
  // Three bots made more than three calls, so at least one of them finished a stage more than
  // once.
  EXPECT_GT(report["operations"]["FinishStage"]["calls"].get<int>(), 3);
  std::ifstream plot(svg);
  std::string head;
  std::getline(plot, head);
  // rfind from position 0 can match only at the start, which makes it a test for a prefix.
  EXPECT_EQ(head.rfind("<svg", 0), 0u) << head;

  // Uses the folder the first run has just filled. The exit code and the message together show
  // that it was refused for that reason.
  const Outcome again = Run(QELVAR_BOTS_PROGRAM, "--bots 1 --hours 1" + where);
  EXPECT_EQ(again.exitCode, 2);
  EXPECT_NE(again.out.find("holds an earlier run"), std::string::npos) << again.out;
}

TEST_F(Programs, TheServersTestClockStartsOnlyANewStore) {
  const fs::path store = data_.path() / "server.sqlite3";
  { std::ofstream existing(store); }
  // A PostgreSQL database may hold real players whatever it looks like from here.
  for (const std::string& database : {Quote(store.string()), std::string("postgresql://game@127.0.0.1:1/live")}) {
    // The first store is an existing file with no bytes in it, which already counts as not new.
    // For the PostgreSQL address the message matters as much as the code: it shows that the rule
    // refused it, not a failed connection.
    const Outcome refused =
        Run(QELVAR_SERVER_PROGRAM, "--test-clock-rate 60 --listen 127.0.0.1:0 --database " + database);
    EXPECT_EQ(refused.exitCode, 2) << database;
    EXPECT_NE(refused.out.find("--test-clock-rate is for tests"), std::string::npos) << refused.out;
  }
}

TEST_F(Programs, AHeadlessRunSaysWhereItSavesAndPrintsWholeLines) {
  const fs::path save = data_.path() / "save";
  const fs::path printed = data_.path() / "printed.txt";
  // Killed as soon as anything has reached the file: a run kept in a block
  // buffer would leave nothing or half a line.
  const std::string command = "env HOME=" + Quote(home_.path().string()) + " " + Quote(QELVAR_PROGRAM) +
                              " --headless --stages 500 --speed 0.2 --data-dir " + Quote(save.string()) + " > " +
                              Quote(printed.string()) + " 2>&1 & pid=$!; for i in $(seq 1 600); do " +
                              "[ -s " + Quote(printed.string()) + " ] && break; sleep 0.05; done; kill $pid; wait $pid";
  // Polls up to 600 times, 0.05 seconds apart, so for 30 seconds at most, and then kills the run;
  // 500 stages are asked for so that it is still busy by then. The wait lets the process end
  // before the file is read. The outcome is dropped because a killed run has no useful exit code.
  Shell(command);
  std::ifstream in(printed);
  std::stringstream text;
  text << in.rdbuf();
  // Must stop the test here, since back() on an empty string is undefined.
  ASSERT_FALSE(text.str().empty());
  EXPECT_EQ(text.str().back(), '\n') << text.str();
  // The prefix includes the line break, so the first line must be exactly this path with nothing
  // after it.
  EXPECT_EQ(text.str().rfind("Save file: " + (save / "qelvarDb.sqlite3").string() + "\n", 0), 0u) << text.str();
}

TEST_F(Programs, ALongHeadlessSessionWaitsForStaminaWithoutErrorsAndTheNextRunGoesOn) {
  // Thirty stages cost more stamina than the session starts with, so the run has to wait; the word
  // "waited" below confirms that it did.
  const Outcome longRun = Run(QELVAR_PROGRAM, "--headless --stages 30 --speed 0.2 " + DataDir());
  ASSERT_EQ(longRun.exitCode, 0) << longRun.out;
  EXPECT_NE(longRun.out.find("waited"), std::string::npos) << "the session ran out of stamina:\n" << longRun.out;
  EXPECT_EQ(longRun.out.find("OnGameServiceError"), std::string::npos) << longRun.out;
  EXPECT_EQ(longRun.out.find(" E "), std::string::npos) << "no error line for an expected wait:\n" << longRun.out;
  // The same data folder again, so this run starts from the save the long one left.
  const Outcome next = Run(QELVAR_PROGRAM, "--headless --stages 1 --speed 0.2 " + DataDir());
  EXPECT_EQ(next.exitCode, 0) << next.out;
  EXPECT_NE(next.out.find("Stage "), std::string::npos) << next.out;
}

TEST_F(Programs, DamagedPreferencesSignTheSameGuestInAgain) {
  // The phrase is 13 characters long, so the search for the next space starts at the name itself.
  // The result holds the phrase and the name, or is empty when nobody signed in.
  auto signedInAs = [](const std::string& out) {
    const auto at = out.find("Signed in as ");
    return at == std::string::npos ? std::string() : out.substr(at, out.find(' ', at + 13) - at);
  };
  const Outcome first = Run(QELVAR_PROGRAM, "--headless --stages 1 --speed 0.2 " + DataDir());
  ASSERT_EQ(first.exitCode, 0) << first.out;
  const std::string guest = signedInAs(first.out);
  // Two empty strings would compare equal further down, so a missing sign-in has to stop the test
  // here.
  ASSERT_FALSE(guest.empty()) << first.out;
  const fs::path prefs = data_.path() / "save" / "preferences.json";
  // An empty file, JSON cut off in the middle of a key, and text that was never JSON. Each is
  // written over the preferences the run before it left.
  for (const char* damage : {"", "{\"G_IS_AUTO_PLAY\": 1, \"LOGIN_TO", "not json at all"}) {
    SCOPED_TRACE(damage);
    { std::ofstream(prefs, std::ios::trunc) << damage; }
    const Outcome again = Run(QELVAR_PROGRAM, "--headless --stages 1 --speed 0.2 " + DataDir());
    EXPECT_EQ(again.exitCode, 0) << again.out;
    // The preferences were overwritten before this run, so the guest has to be recognised from
    // something other than that file's present content.
    EXPECT_EQ(signedInAs(again.out), guest) << again.out;
    EXPECT_NE(again.out.find("preferences.json.damaged-"), std::string::npos) << "said at the default level:\n"
                                                                              << again.out;
  }
}

TEST_F(Programs, ASaveThatCannotServeIsNamedWithItsCause) {
  fs::create_directories(data_.path() / "save");
  const fs::path save = data_.path() / "save" / "qelvarDb.sqlite3";
  { std::ofstream empty(save); }
  const Outcome run = Run(QELVAR_PROGRAM, "--headless " + DataDir());
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.out.find("qelvar: the save file " + save.string() + " is empty"), std::string::npos) << run.out;
  // The file is still empty, so the refused run did not turn it into a new save.
  EXPECT_EQ(fs::file_size(save), 0u);
}

TEST_F(Programs, QelvarServerRefusesReceiptSettingsItCannotUse) {
  const fs::path keys = data_.path() / "keys";
  // The cases below need these files on disk, so the test stops if they cannot be made.
  ASSERT_TRUE(platform::store::TestStoreKeys::InFolder(keys));
  const std::string root = Quote(platform::store::TestStoreKeys::AppleRootFile(keys).string());
  const std::string googleKey = Quote(platform::store::TestStoreKeys::GoogleKeyFile(keys).string());
  const std::string database = "--database " + Quote((data_.path() / "server.sqlite3").string());
  // Each key file is also passed where the other belongs, so the file exists and can be read but
  // holds the wrong kind of key. The first case names no environment and is refused as Production.
  const std::pair<std::string, const char*> cases[] = {
      {"--apple-root " + root, "is refused in the Production environment"},
      {"--apple-root " + root + " --apple-environment Staging", "--apple-environment: Staging not in {Sandbox,Production}"},
      {"--apple-root " + googleKey + " --apple-environment Sandbox", "neither PEM nor DER of a certificate"},
      {"--google-key " + root, "not an RSA public key"},
      {"--google-key " + Quote((keys / "missing").string()), "--google-key: File does not exist"},
  };
  for (const auto& [arguments, says] : cases) {
    const Outcome run = Run(QELVAR_SERVER_PROGRAM, "--listen 127.0.0.1:0 " + database + " " + arguments);
    EXPECT_NE(run.exitCode, 0) << arguments;
    EXPECT_NE(run.out.find(says), std::string::npos) << arguments << "\n" << run.out;
    // The settings must be checked before the database is opened; a file made by one case would
    // also fail those after it.
    EXPECT_FALSE(fs::exists(data_.path() / "server.sqlite3")) << arguments << ": no database is made";
  }
}

}  // namespace
}  // namespace qelvar::apps::testing
