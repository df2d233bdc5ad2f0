// qelvar-server killed with SIGKILL at random moments under many clients:
// after each restart every operation a client saw acknowledged is stored, none
// is half-applied, and an SQLite file passes its integrity check. A last SIGTERM
// stops it gracefully with exit status 0.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>

#include "server_fixture.h"
#include "server_process.h"

namespace qelvar::server::testing {
namespace {

using nlohmann::json;

// Shared by the client threads of all rounds. The mutex guards both lists while clients run; the
// final checks read them without it, which is sound because all threads have been joined by then.
struct Acknowledged {
  std::mutex mutex;
  std::vector<std::string> players;  // registrations answered 200
  std::vector<std::pair<std::string, std::string>> wins;  // player, session: FinishStage answered with a rating
};

// One client: registers players and plays a stage with each until the server dies.
void Play(uint16_t port, int client, int round, Acknowledged& acknowledged, std::atomic<bool>& stop) {
  HttpClient http(port, 3000);
  // An answer other than 200 ends the client, which is how it notices that the server is gone. The
  // flag is read between players, not in the middle of one.
  for (int n = 0; !stop.load(); ++n) {
    // The store outlives each server, so the round is part of the name; without it the second
    // round would ask for names already taken.
    const std::string name = "crash-" + std::to_string(round) + "-" + std::to_string(client) + "-" + std::to_string(n);
    Answer registered = http.Post("/v1/auth/register", {{"displayName", " "}, {"userName", name}, {"password", "pw"}});
    if (registered.status != 200) return;
    const std::string id = registered.Json()["userId"], token = registered.Json()["authToken"];
    {
      // Noted after the answer arrives. A kill between storing and answering leaves a player
      // stored but not listed, which the final checks allow.
      std::lock_guard lock(acknowledged.mutex);
      acknowledged.players.push_back(id);
    }
    Answer started = Event(http, token, "StartStage", {{"stageDataId", "STAGE_1_1"}});
    if (started.status != 200) return;
    const std::string session = started.Json()["scriptData"].value("session", "");
    Answer won = Event(http, token, "FinishStage", {{"session", session}, {"battleResult", 2}, {"deadCharacters", 0}});
    if (won.status != 200) return;
    // A 200 alone is no proof of a win; the rating in the script data is.
    if (won.Json()["scriptData"].contains("rating")) {
      std::lock_guard lock(acknowledged.mutex);
      acknowledged.wins.emplace_back(id, session);
    }
  }
}

TEST(Crash, KilledServerKeepsEveryAcknowledgedOperationWhole) {
  // The seed goes into the failure message. It repeats the delays before each stop, not the way
  // the threads interleave.
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  // mkdtemp replaces the six X's in place, so the string must be writable and is turned into a
  // path afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "qelvar-crash-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path folder = pattern;
  // Created once, outside the loop, so each restart has to cope with what the last kill left
  // behind.
  const TestDatabase store;
  Acknowledged acknowledged;

  constexpr int kRounds = 4;
  constexpr int kClients = 8;
  for (int round = 0; round < kRounds; ++round) {
    ServerProcess server(folder, store.Database());
    // Checked before a client starts: ASSERT returns from the test, and destroying threads that
    // are not joined would end the whole program.
    ASSERT_NE(server.Port(), 0) << "the server did not start";
    std::atomic<bool> stop{false};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
      // c is copied because it changes with the loop. The rest is held by reference, which works
      // because the threads are joined before the round ends.
      clients.emplace_back([&, c] { Play(server.Port(), c, round, acknowledged, stop); });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(200, 900)(random)));
    const bool last = round == kRounds - 1;
    // In the last round clients are told to stop before SIGTERM; in the others the flag is set
    // after the kill, so SIGKILL strikes under load.
    if (last) stop = true;
    const int status = server.Stop(last ? SIGTERM : SIGKILL);
    stop = true;
    for (auto& t : clients) t.join();
    // A death by signal is reported as 128 plus its number, so SIGKILL, which is 9, gives 137.
    EXPECT_EQ(status, last ? 0 : 128 + SIGKILL);
  }

  if (store.Kind() == StoreKind::Sqlite) {
    EXPECT_EQ(QueryRows(store, "PRAGMA integrity_check"), (std::vector<std::vector<std::string>>{{"ok"}}));
  }
  auto number = [&](const std::string& sql) { return QueryNumber(store, sql); };
  // Without a minimum the loops below could pass on an almost empty list.
  EXPECT_GT(acknowledged.players.size(), 10u);
  for (const std::string& id : acknowledged.players) {
    EXPECT_EQ(number("SELECT COUNT(*) FROM serverAccount WHERE playerId='" + id + "'"), 1) << id;
  }
  for (const auto& [id, session] : acknowledged.wins) {
    EXPECT_EQ(number("SELECT battleResult FROM playerBattle WHERE session='" + session + "'"), 2) << id;
  }
  // Whole or absent: every stored player has the whole start data, and exp for exactly its stored wins.
  int stored = 0;
  // Looks from the store's side, so players whose registration was never acknowledged are checked
  // for wholeness too.
  for (const auto& row : QueryRows(store, "SELECT id, exp FROM player")) {
    ++stored;
    const std::string& id = row[0];
    EXPECT_EQ(number("SELECT COUNT(*) FROM serverAccount WHERE playerId='" + id + "'"), 1) << id;
    EXPECT_EQ(number("SELECT COUNT(*) FROM playerCurrency WHERE playerId='" + id + "'"), 2) << id;
    EXPECT_EQ(number("SELECT COUNT(*) FROM playerFormation WHERE playerId='" + id + "' AND itemId<>''"), 3) << id;
    const int64_t wins = number("SELECT COUNT(*) FROM playerBattle WHERE playerId='" + id + "' AND battleResult=2");
    // A win is worth 12 exp. One stored win with exp 0, or exp 12 without a win, would mean that
    // half an operation was kept.
    EXPECT_EQ(std::stoll(row[1]), 12 * wins) << id;
    EXPECT_EQ(number("SELECT COUNT(*) FROM playerClearStage WHERE playerId='" + id + "'"), wins > 0 ? 1 : 0) << id;
  }
  EXPECT_GE(stored, static_cast<int>(acknowledged.players.size()));
  // The overload with an error code does not throw, so a failed cleanup cannot fail the test.
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

}  // namespace
}  // namespace qelvar::server::testing
