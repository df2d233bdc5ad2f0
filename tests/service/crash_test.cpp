// A process killed at random points while it registers players leaves every
// registration whole or absent, in a file that passes its integrity check.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "platform/core/log.h"
#include "sqlite_service_fixture.h"

namespace qelvar::service::testing {
namespace {

// Starts the writer with its output on a pipe, kills it after delay, and gives
// back the names it reported done.
std::vector<std::string> RunAndKill(const std::filesystem::path& db, const std::string& prefix,
                                    std::chrono::milliseconds delay) {
  int out[2];
  if (pipe(out) != 0) return {};
  pid_t child = fork();
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    execl(QELVAR_CRASH_WRITER, QELVAR_CRASH_WRITER, db.c_str(), prefix.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::this_thread::sleep_for(delay);
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer stopped by itself: " << status;
  std::vector<std::string> names;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    // A line cut by the kill is no report.
    if (!line.empty() && lines.good()) names.push_back(line);
  }
  return names;
}

TEST(CrashTest, KilledWriterLeavesWholeOperationsAndASoundFile) {
  support::TempFolder folder;
  const std::filesystem::path db = folder / "qelvarDb.sqlite3";
  // A fixed seed by default, so a failure can be run again; QELVAR_CRASH_SEED picks another.
  const char* chosen = std::getenv("QELVAR_CRASH_SEED");
  const unsigned seed = chosen ? static_cast<unsigned>(std::strtoul(chosen, nullptr, 10)) : 20261224u;
  SCOPED_TRACE("seed " + std::to_string(seed) + " (QELVAR_CRASH_SEED)");
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delayMs(60, 400);

  std::set<std::string> reported;
  for (int round = 0; round < 6; ++round) {
    for (const std::string& name : RunAndKill(db, "r" + std::to_string(round), std::chrono::milliseconds(delayMs(random))))
      reported.insert(name);
  }
  ASSERT_FALSE(reported.empty()) << "the writer never finished a registration";

  platform::core::LogCapture log({.silenceStderr = true});
  SqliteServiceHarness harness(db);
  ASSERT_TRUE(harness.storage().IsAvailable()) << harness.storage().OpenFailure();
  local::sqlite::DbRowsReader check = harness.storage().ExecuteReader("PRAGMA integrity_check");
  ASSERT_TRUE(check.Read());
  EXPECT_EQ(check.GetString(0), "ok");

  // Every stored player is complete, and nothing belongs to a player that is not stored.
  const int64_t players = harness.Count("SELECT COUNT(*) FROM player");
  EXPECT_GE(players, static_cast<int64_t>(reported.size()));
  EXPECT_EQ(harness.RowsOfAllTables(), players * kRowsPerNewPlayer);
  for (const char* table : {"playerItem", "playerAuth", "playerCurrency", "playerStamina", "playerFormation",
                            "playerUnlockItem"}) {
    EXPECT_EQ(harness.Count(std::string("SELECT COUNT(*) FROM ") + table +
                            " WHERE playerId NOT IN (SELECT id FROM player)"),
              0)
        << table;
  }
  // Every registration the writer saw return is there and signs in.
  for (const std::string& name : reported) {
    EXPECT_TRUE(harness.Login(name, "secret").Success()) << name;
  }
}

}  // namespace
}  // namespace qelvar::service::testing
