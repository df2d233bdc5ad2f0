// A process killed at random points while it registers players leaves every
// registration whole or absent in the document-store file.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <cstdlib>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/core/preferences.h"
#include "platform/core/random.h"
#include "player/player_caches.h"
#include "service/local/docstore/document_store_game_service.h"
#include "support/backends.h"
#include "support/small_game.h"
#include "support/temp_folder.h"

namespace qelvar::rules_testing {
namespace {

namespace docstore = service::local::docstore;
namespace docdb = platform::docdb;
using Cols = docstore::DocStoreStorage::Collections;

// Starts the writer with its output on a pipe, kills it after delay, and gives
// back the names it reported done.
std::vector<std::string> RunAndKill(const std::filesystem::path& db, const std::string& prefix,
                                    std::chrono::milliseconds delay) {
  // The child writes to out[1] and the parent reads from out[0].
  int out[2];
  if (pipe(out) != 0) return {};
  pid_t child = fork();
  if (child == 0) {
    // After this the child's standard output is the pipe, and both original descriptors can be
    // closed.
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    execl(QELVAR_DOCSTORE_CRASH_WRITER, QELVAR_DOCSTORE_CRASH_WRITER, db.c_str(), prefix.c_str(),
          static_cast<char*>(nullptr));
    // Reached when execl fails. _exit skips the exit handlers and stream buffers copied from the
    // test process, and the ordinary exit status then fails the SIGKILL check below.
    _exit(127);
  }
  // The parent has to give up its own copy of the write end, or the read loop would never see the
  // end of the pipe.
  close(out[1]);
  // Nothing is read during the wait: reported names stay in the pipe's buffer, which outlives the
  // writer.
  std::this_thread::sleep_for(delay);
  kill(child, SIGKILL);
  int status = 0;
  // Waits until the writer is really gone, so the next round does not open the file beside a dying
  // process.
  waitpid(child, &status, 0);
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
      << "the writer stopped by itself: " << status;
  std::vector<std::string> names;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    // getline sets the end-of-file state when a line has no newline after it. From "r0-0\nr0-" it
    // keeps "r0-0" and drops "r0-".
    if (!line.empty() && lines.good()) names.push_back(line);  // a line cut by the kill is no report
  }
  return names;
}

// A service opened in the test process on a given file, with everything it depends on, used to
// inspect what registrations left there.
struct Opened {
  explicit Opened(const std::filesystem::path& db)
      : content(support::MakeSmallGame()),
        preferences(platform::core::PreferencesSettings{db.string() + ".check.json"}),
        clock(platform::core::MillisecondsFromCivil(2026, 5, 1)),
        service(Settings(db), *content, preferences, clock, random, caches, support::CheapRules()) {}
  // Static because it is called while the members are still being initialised.
  static docstore::DocumentStoreSettings Settings(const std::filesystem::path& db) {
    docstore::DocumentStoreSettings settings;
    settings.dbPath = db.string();
    settings.isMobilePlatform = false;
    return settings;
  }
  // Documents of every collection that has them, grouped by their PlayerId ("Id" for players).
  std::map<std::string, std::map<std::string, int>> DocumentsByPlayer() {
    docstore::DocStoreStorage& storage = service.GetStorage();
    // Pairs a label with a pointer to member, so one loop can visit every collection.
    const std::pair<const char*, docdb::Collection Cols::*> collections[] = {
        {"player", &Cols::player},
        {"playerItem", &Cols::playerItem},
        {"playerAuth", &Cols::playerAuth},
        {"playerCurrency", &Cols::playerCurrency},
        {"playerStamina", &Cols::playerStamina},
        {"playerFormation", &Cols::playerFormation},
        {"playerUnlockItem", &Cols::playerUnlockItem},
        {"playerClearStage", &Cols::playerClearStage},
        {"playerBattle", &Cols::playerBattle}};
    std::map<std::string, std::map<std::string, int>> counts;
    docdb::Status read = storage.Db().Read([&](docdb::ReadTransaction& txn) {
      for (const auto& [name, member] : collections) {
        // An empty condition selects every document of the collection.
        auto found = txn.Find(storage.Cols().*member, docdb::Condition());
        if (!found) return found.status;
        for (const auto& document : found.value) {
          const char* owner = std::string(name) == "player" ? "Id" : "PlayerId";
          // A document without its owner field is counted under the empty id. It would then show
          // up as one more player whose counts differ from a whole registration.
          ++counts[document.value(owner, std::string())][name];
        }
      }
      return docdb::Status::Ok();
    });
    EXPECT_TRUE(read.ok()) << read.message;
    return counts;
  }
  // Reads ok right after Call, which relies on the callback having run before Call returns.
  bool SignsIn(const std::string& name) {
    bool ok = false;
    service.Call(service::op::Login{.username = name, .password = "secret"},
                 [&](const service::PlayerResult&) { ok = true; }, {});
    return ok;
  }

  // Declaration order is a rule here: caches and service are built from members above them, and
  // destruction in reverse takes the service down before what it refers to.
  std::unique_ptr<data::GameDatabase> content;
  platform::core::Preferences preferences;
  platform::core::ManualClock clock;
  platform::core::RandomSource random{3};
  player::PlayerCaches caches{*content};
  docstore::DocumentStoreGameService service;
};

TEST(DocStoreCrash, KilledWriterLeavesWholeRegistrations) {
  const support::TempFolder folder("docstore-crash");
  // A fixed seed by default, so a failure can be run again; QELVAR_CRASH_SEED picks another.
  const char* chosen = std::getenv("QELVAR_CRASH_SEED");
  const unsigned seed = chosen ? static_cast<unsigned>(std::strtoul(chosen, nullptr, 10)) : 20261224u;
  SCOPED_TRACE("seed " + std::to_string(seed) + " (QELVAR_CRASH_SEED)");
  std::mt19937 random(seed);
  // The range lets a kill fall at different stages of the writer's work, from its start to many
  // registrations later.
  std::uniform_int_distribution<int> delayMs(60, 400);

  // What one whole registration leaves, from a store of its own.
  std::map<std::string, int> whole;
  {
    // Keeps the service's log lines out of the test output while this scope lasts.
    platform::core::LogCapture quiet({.silenceStderr = true});
    Opened reference(folder / "reference.db");
    bool registered = false;
    reference.service.Call(service::op::Register{.username = "whole", .password = "secret"},
                           [&](const service::PlayerResult&) { registered = true; }, {});
    ASSERT_TRUE(registered);
    auto byPlayer = reference.DocumentsByPlayer();
    ASSERT_EQ(byPlayer.size(), 1u);
    // The expected counts are measured instead of written down, so they follow the rules when a
    // new player is given something else.
    whole = byPlayer.begin()->second;
  }

  // All six rounds share this file, so each later writer also has to open what a killed one left.
  // The round number in the prefix keeps names apart, because each writer counts from 0 again:
  // r0-0, then r1-0.
  const std::filesystem::path db = folder / "qelvarDb.db";
  std::set<std::string> reported;
  for (int round = 0; round < 6; ++round) {
    for (const std::string& name :
         RunAndKill(db, "r" + std::to_string(round), std::chrono::milliseconds(delayMs(random))))
      reported.insert(name);
  }
  // Without at least one reported name, the checks below could pass on an empty file.
  ASSERT_FALSE(reported.empty()) << "the writer never finished a registration";

  {
    platform::core::LogCapture quiet({.silenceStderr = true});
    Opened reopened(db);
    ASSERT_TRUE(reopened.service.GetStorage().IsAvailable()) << reopened.service.GetStorage().OpenFailure();
    auto byPlayer = reopened.DocumentsByPlayer();
    // More players than reports is fine: a writer may be killed after a registration was stored
    // but before its name was printed. Fewer would mean that a reported registration was lost.
    EXPECT_GE(byPlayer.size(), reported.size());
    // Covers unreported players as well, since those are the ones a kill may have caught half
    // done.
    for (const auto& [playerId, counts] : byPlayer) EXPECT_EQ(counts, whole) << "player " << playerId;
    for (const std::string& name : reported) EXPECT_TRUE(reopened.SignsIn(name)) << name;
  }
}

}  // namespace
}  // namespace qelvar::rules_testing
