// The operations endpoints, the rate limits and the graceful stop.

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include <fstream>
#include <future>
#include <thread>

#include "data/tools/content_export.h"
#include "data/game_database.h"
#include "server/server_content.h"
#include "server_fixture.h"

namespace qelvar::server::testing {
namespace {

using nlohmann::json;

// The content hash is compared with the one the running server reports of itself, so a change to
// the sample game does not break this test. The health object is compared whole: an added or
// renamed field fails here too.
TEST(Operations, HealthNamesTheServedContent) {
  HttpClient client(SharedServer().Port());
  Answer health = client.Get("/v1/health");
  ASSERT_EQ(health.status, 200);
  EXPECT_EQ(health.Json(), (json{{"status", "ok"}, {"database", "ok"}, {"content", SharedServer().Server().ContentHash()}}));
  EXPECT_EQ(SharedServer().Server().ContentHash().size(), 64u);
}

TEST(Operations, MetricsPassPromtoolAndCountRequestsByPathTargetAndStatus) {
  HttpClient client(SharedServer().Port());
  const TestPlayer player = Register(client);
  // These two events make the two series looked for below. A target the server does not know is
  // counted under "other", not under the word the client sent, so clients cannot add series by
  // inventing names.
  Event(client, player.token, "GetItemList");
  Event(client, player.token, "NoSuchTarget");
  Answer page = client.Get("/metrics");
  ASSERT_EQ(page.status, 200);
  EXPECT_EQ(page.Header("content-type").rfind("text/plain", 0), 0u);
  // The searched text ends at the closing brace, before the value: other tests use the shared
  // server too, so the number depends on what ran earlier.
  EXPECT_NE(page.body.find("qelvar_requests_total{path=\"/v1/event\",target=\"GetItemList\",status=\"200\"}"),
            std::string::npos);
  EXPECT_NE(page.body.find("qelvar_requests_total{path=\"/v1/event\",target=\"other\",status=\"400\"}"), std::string::npos);
  for (const char* name : {"qelvar_request_duration_seconds_bucket", "qelvar_open_connections", "qelvar_commits_total",
                           "qelvar_commit_batch_size_bucket", "qelvar_rate_limited_total"}) {
    EXPECT_NE(page.body.find(name), std::string::npos) << name;
  }

  const std::string file = ::testing::TempDir() + "/qelvar-metrics-" + std::to_string(::getpid()) + ".txt";
  // The unnamed stream is closed at the end of this statement, so the page is wholly on disk
  // before promtool reads it.
  std::ofstream(file) << page.body;
  // Error output is joined to the pipe so that promtool's complaint shows in the failure message.
  // Where promtool is not installed the shell exits with 127 and the test fails.
  const std::string command = "promtool check metrics < " + file + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[512];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  // pclose gives a wait status, not an exit code: WEXITSTATUS may be read only after WIFEXITED
  // holds. The pipe has been read to its end by now.
  const int status = ::pclose(pipe);
  std::remove(file.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
}

TEST(RateLimits, PlayersAndSignInAddressesAreHeldToTheirRatesButHealthIsNot) {
  GameServerSettings settings = TestSettings();
  // As the checks below use it, the second number is how many requests pass in a row: three events
  // of a player, four sign-ins. A server of its own keeps these tight limits away from the other
  // tests.
  settings.playerLimit = {0.5, 3};
  settings.signInLimit = {0.5, 4};
  TestServer server(settings);
  HttpClient client(server.Port());
  const TestPlayer player = Register(client);  // one sign-in of four
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Event(client, player.token, "GetItemList").status, 200) << i;
  Answer limited = Event(client, player.token, "GetItemList");
  EXPECT_EQ(limited.status, 429);
  EXPECT_EQ(limited.Json(), (json{{"error", {{"REQUEST", "RATE_LIMITED"}}}}));
  EXPECT_GE(std::stoi(limited.Header("retry-after")), 1);

  // The registration and these three logins use up the four sign-ins, so the next login is the one
  // refused. The name and password are right: only the limit can refuse it.
  for (int i = 0; i < 3; ++i) client.Post("/v1/auth/login", {{"userName", player.userName}, {"password", "secret"}});
  Answer signIns = client.Post("/v1/auth/login", {{"userName", player.userName}, {"password", "secret"}});
  EXPECT_EQ(signIns.status, 429);
  EXPECT_EQ(signIns.Json()["error"], (json{{"REQUEST", "RATE_LIMITED"}}));

  // Thirty is far above both limits, so a health check counted against either would fail within
  // this loop.
  for (int i = 0; i < 30; ++i) ASSERT_EQ(client.Get("/v1/health").status, 200);
  // One event was refused above, and the refused sign-in does not count under the player scope,
  // hence 1.
  EXPECT_NE(client.Get("/metrics").body.find("qelvar_rate_limited_total{scope=\"player\"} 1"), std::string::npos);
}

// The test cannot say which registrations meet the stop. It checks what must hold for every
// outcome: an answer of 200 means a stored account, and a stored account means an answer of 200.
TEST(Shutdown, WritesInFlightAreAnsweredAndStoredAndLaterRequestsAreRefused) {
  TestServer server;
  HttpClient first(server.Port());
  const TestPlayer player = Register(first);
  constexpr int kClients = 16;
  // A slot still at -1 after the joins would mean its thread never wrote a status, and the check
  // below refuses that value. Both vectors have their full size before the threads start, so each
  // thread writes its own element without a lock.
  std::vector<int> statuses(kClients, -1);
  std::vector<std::string> names(kClients);
  std::vector<std::thread> threads;
  for (int i = 0; i < kClients; ++i) {
    // The index is captured by value because the loop changes it while the threads run. The rest
    // is shared by reference and outlives them through the joins.
    threads.emplace_back([&, i] {
      HttpClient client(server.Port());
      names[i] = "stopping-" + std::to_string(::getpid()) + "-" + std::to_string(i);
      statuses[i] = client.Post("/v1/auth/register", {{"displayName", " "}, {"userName", names[i]}, {"password", "pw"}}).status;
    });
  }
  // A short head start lets some registrations get under way before the stop begins.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::thread stop([&] { server.Stop(); });
  for (auto& t : threads) t.join();
  stop.join();
  int registered = 0;
  for (int i = 0; i < kClients; ++i) {
    // Refused connections (0) and 503 are fine; an acknowledged one must be stored.
    EXPECT_TRUE(statuses[i] == 200 || statuses[i] == 503 || statuses[i] == 0) << statuses[i];
    if (statuses[i] == 200) {
      ++registered;
      EXPECT_EQ(QueryNumber(server.Store(), "SELECT COUNT(*) FROM serverAccount WHERE userName='" + names[i] + "'"), 1);
    }
  }
  // The one more is the player registered at the start. This total also catches an account that
  // was stored though its client was told 503 or got no answer.
  EXPECT_EQ(QueryNumber(server.Store(), "SELECT COUNT(*) FROM serverAccount"), registered + 1);
  EXPECT_EQ(first.Get("/v1/health").status, 0);  // the server is gone
}

}  // namespace
}  // namespace qelvar::server::testing

namespace qelvar::server::testing {
namespace {

using nlohmann::json;

TEST(Faults, AStoreThatCannotCommitIsUnavailableAndAFailingWriteIsAnInternalFault) {
  // Writes wait 200 ms for a lock, well below the 1500 ms request timeout in TestSettings, so the
  // store gives up first.
  TestServer server(TestSettings(), 200);
  HttpClient client(server.Port());
  const TestPlayer player = Register(client);

  {
    // Another process holds the lock past the store's patience.
    WriteHold hold(server.Store(), player.userId);
    Answer unavailable = Event(client, player.token, "ReviveCharacters");
    EXPECT_EQ(unavailable.status, 503);
    EXPECT_EQ(unavailable.Json(), (json{{"error", {{"REQUEST", "UNAVAILABLE"}}}}));
    EXPECT_GE(std::stoi(unavailable.Header("retry-after")), 1);
  }
  // The hold ended with its block. Creating the trigger is itself a write and on SQLite would have
  // met the same lock.
  RefuseSessions(server.Store());
  // The login is correct, but storing its session fails. That is a fault of the server, 500,
  // unlike the busy store above, which is worth a retry and says so with 503 and a retry-after.
  Answer fault = client.Post("/v1/auth/login", {{"userName", player.userName}, {"password", "secret"}});
  EXPECT_EQ(fault.status, 500);
  EXPECT_EQ(fault.Json(), (json{{"error", {{"REQUEST", "INTERNAL"}}}}));
  AllowSessions(server.Store());
  // Nothing of either stayed: the gems are whole and the player signs in.
  EXPECT_EQ(ScriptData(Event(client, player.token, "GetCurrencyList"))["list"][1]["amount"], 50);
  EXPECT_EQ(client.Post("/v1/auth/login", {{"userName", player.userName}, {"password", "secret"}}).status, 200);
}

TEST(Faults, WhileStoppingAKeptConnectionIsAnsweredUnavailableAndTheWriteInFlightCompletes) {
  TestServer server;
  HttpClient setup(server.Port());
  const TestPlayer player = Register(setup);
  const TestPlayer other = Register(setup);
  HttpClient kept(server.Port());
  // This request opens the connection before the stop, so that the later event travels on one the
  // server already has.
  ASSERT_EQ(kept.Get("/v1/health").status, 200);

  WriteHold hold(server.Store(), player.userId);
  // The event blocks until the hold is released, so it needs a thread and a client of its own.
  auto inFlight = std::async(std::launch::async, [&] {
    HttpClient client(server.Port());
    return Event(client, player.token, "ReviveCharacters");
  });
  // Time for the event to reach the held lock; the second pause lets the stop begin. Together they
  // take 300 ms, within the 5000 ms lock wait and the 1500 ms request timeout.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  // The stop waits for the write in flight, which waits for the hold, which this thread releases.
  // Called here directly, Stop would keep the release from being reached.
  std::thread stop([&] { server.Stop(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  Answer refused = Event(kept, other.token, "GetItemList");
  EXPECT_EQ(refused.status, 503);
  EXPECT_FALSE(refused.Header("retry-after").empty());
  // The release must come before get() and join(), as both wait for the write to end.
  hold.Release();
  // A revival costs 5 of the 50 gems. The stored amount is read after the stop and must match this
  // answer.
  EXPECT_EQ(ScriptData(inFlight.get())["updateCurrencies"][0]["amount"], 45);
  stop.join();
  EXPECT_EQ(QueryNumber(server.Store(), "SELECT amount FROM playerCurrency WHERE playerId='" + player.userId +
                                             "' AND dataId='GEM'"),
            45);
}

}  // namespace
}  // namespace qelvar::server::testing

namespace qelvar::server::testing {
namespace {

TEST(Content, AnExportServesTheSameContentAsItsFolder) {
  const std::string file = ::testing::TempDir() + "/qelvar-export-" + std::to_string(::getpid()) + ".json";
  std::ofstream(file) << data::ExportContent(SampleGame());
  std::string error;
  std::unique_ptr<data::GameDatabase> exported = LoadServerContent(file, error);
  // Removed before the assertion, so the file goes even when the load failed.
  std::remove(file.c_str());
  ASSERT_TRUE(exported) << error;
  // The two games are compared through their exported text, which spares a comparison of each
  // record kind.
  EXPECT_EQ(data::ExportContent(*exported), data::ExportContent(SampleGame()));
  EXPECT_FALSE(LoadServerContent(::testing::TempDir() + "/no-such-content", error));
  EXPECT_NE(error.find("neither a content folder"), std::string::npos) << error;
}

}  // namespace
}  // namespace qelvar::server::testing
