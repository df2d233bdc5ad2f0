// qelvar-server under load: clients on this machine over keep-alive
// connections, beside a bare Beast echo server of the same run (the same HTTP
// layer with a handler that answers at once). Game writes are durable
// (synchronous=FULL) and committed in groups. Rate limits are lifted; the
// password hash has its production cost, so that logins stand beside the
// machine's hash rate.

#include <sched.h>
#include <sodium.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <latch>
#include <thread>
#include <vector>

#include "data/game_database.h"
#include "http_client.h"
#include "platform/core/log.h"
#include "server/game_server.h"
#include "server/http_server.h"
#include "server/server_content.h"
#include "server/sqlite_server_store.h"
#include "service/local/password_hash.h"
#include "service/local/sqlite/sqlite_connection.h"

namespace {

using namespace qelvar;
using nlohmann::json;
using server::testing::Answer;
using server::testing::HttpClient;
using Clock = std::chrono::steady_clock;

// A worker looks at the clock only between operations, so one begun just before the deadline still
// finishes and counts. The rates therefore divide by the time measured up to the last join, which
// is a little over this value.
constexpr double kSeconds = 1.5;
// Connection k plays as players[k], so no entry may exceed the 64 players that main registers.
const int kConnections[] = {1, 16, 64};

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "server_bench: %s\n", what.c_str());
  std::exit(1);
}

// Holds no state, so calls that overlap cannot disturb each other.
class Echo final : public server::HttpHandler {
 public:
  void Handle(server::HttpRequest request, server::Respond respond) override {
    // The request is taken by value, so its body can be moved into the answer without a copy.
    respond({200, std::move(request.body), "application/json", {}});
  }
  server::HttpResponse Refused(server::HttpRefusal, const server::HttpRequest&) override { return {400, "{}", "application/json", {}}; }
};

struct Figures {
  // Operations a second, the failed ones included, since Load keeps the latency of an answer
  // whatever its status.
  double rate = 0;
  double p50 = 0, p99 = 0;  // milliseconds
  int failures = 0;
};

// Runs op from `connections` clients for kSeconds; op(client, connection, n) gives the answer to time.
Figures Load(uint16_t port, int connections, const std::function<Answer(HttpClient&, int, int)>& op) {
  // One list per connection lets the threads append without a lock. The outer vector keeps its
  // size while they run, and the lists are merged only after the joins.
  std::vector<std::vector<double>> latencies(static_cast<size_t>(connections));
  std::atomic<int> failures{0};
  // The extra place is for the thread that calls Load. No client starts before all have called
  // Connect, so connecting stays out of the figures.
  std::latch ready(connections + 1);
  Clock::time_point start, end;
  std::vector<std::thread> threads;
  for (int c = 0; c < connections; ++c) {
    // c is captured by value because the loop goes on changing it while the thread runs.
    threads.emplace_back([&, c] {
      HttpClient client(port);
      client.Connect();
      ready.arrive_and_wait();
      const Clock::time_point deadline =
          Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kSeconds));
      for (int n = 0; Clock::now() < deadline; ++n) {
        const Clock::time_point before = Clock::now();
        Answer answer = op(client, c, n);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - before).count();
        // A rule error can arrive with status 200 and show only in the body, so both are looked
        // at.
        if (answer.status != 200 || answer.body.find("\"error\"") != std::string::npos) ++failures;
        latencies[static_cast<size_t>(c)].push_back(ms);
      }
    });
  }
  ready.arrive_and_wait();
  start = Clock::now();
  for (auto& t : threads) t.join();
  end = Clock::now();
  std::vector<double> all;
  for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
  std::sort(all.begin(), all.end());
  Figures f;
  // The divisor is the wall time of the whole run, not a sum over connections: 3000 operations in
  // 1.5 s give 2000 a second however many clients shared them.
  f.rate = static_cast<double>(all.size()) / std::chrono::duration<double>(end - start).count();
  if (!all.empty()) {
    f.p50 = all[all.size() / 2];
    // Of 200 sorted samples this takes index 198, and of a single one index 0; the min keeps the
    // index inside the list.
    f.p99 = all[std::min(all.size() - 1, all.size() * 99 / 100)];
  }
  f.failures = failures;
  return f;
}

// Counts whole hashes from all threads together. A hash still running when the time is up is
// counted, and the clock is read again after the joins, so count and time cover the same span: 60
// hashes in 1.6 s give 37.5 a second.
double HashRate(int threads, const service::local::PasswordHashSettings& cost) {
  std::atomic<long> hashes{0};
  std::vector<std::thread> workers;
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < threads; ++i) {
    workers.emplace_back([&] {
      while (Clock::now() - start < std::chrono::duration<double>(kSeconds)) {
        service::local::HashPassword("a password of the bench", cost);
        ++hashes;
      }
    });
  }
  for (auto& w : workers) w.join();
  return static_cast<double>(hashes) / std::chrono::duration<double>(Clock::now() - start).count();
}

// Wraps a game operation in the envelope of the event endpoint. The default data is an empty
// object because a default json value would be sent as null.
Answer EventOf(HttpClient& client, const std::string& token, const char* target, const json& data = json::object()) {
  return client.Post("/v1/event", {{"eventKey", "SERVICE_EVENT"}, {"TARGET", target}, {"DATA", data}}, token);
}

// Commits and committed operations so far, from the server's metrics page.
std::pair<double, double> Commits(uint16_t port) {
  HttpClient client(port);
  const std::string page = client.Get("/metrics").body;
  auto value = [&](const std::string& name) {
    // The newline and the space around the name make it match a whole name at the start of a line,
    // not a longer name or a line beginning with #. The number follows the name and those two
    // characters, hence size() + 2. A metric that is absent reads as 0.
    const size_t at = page.find("\n" + name + " ");
    return at == std::string::npos ? 0.0 : std::stod(page.substr(at + name.size() + 2));
  };
  // Both are running totals, so a caller takes one reading before a run and one after it and
  // subtracts.
  return {value("qelvar_commits_total"), value("qelvar_commit_batch_size_sum")};
}

// target is the item that LevelUpItem raises and material the row id of the stack it spends.
// sessions holds the running battles of the current connection count and is refilled by
// prepareBattles.
struct Player {
  std::string userName, id, token, target, material;
  std::vector<std::string> sessions;
};

}  // namespace

int main() {
  platform::core::ConfigureLog({.file = {}, .toStderr = true, .minLevel = platform::core::LogLevel::Warning});
  // sodium_init returns 1 when the library is already set up, so only a negative value is a
  // failure.
  if (sodium_init() < 0) Die("sodium");
  // The cores this process may run on (a CPU set or taskset may allow fewer than the machine has).
  cpu_set_t allowed;
  // hardware_concurrency may return 0 when the number is unknown. The max keeps cores at 1 or
  // more, as it sets thread counts and the login connections below.
  const int cores = sched_getaffinity(0, sizeof allowed, &allowed) == 0
                        ? std::max(1, CPU_COUNT(&allowed))
                        : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  // Chooses the file system that holds the database, on which the speed of durable commits
  // depends.
  const char* dir = std::getenv("QELVAR_BENCH_DIR");
  std::string pattern =
      ((dir ? std::filesystem::path(dir) : std::filesystem::temp_directory_path()) / "qelvar-server-bench-XXXXXX").string();
  // mkdtemp replaces the six X in place, so it needs the string's own writable buffer, and pattern
  // then holds the real path.
  if (!mkdtemp(pattern.data())) Die("mkdtemp");
  const std::filesystem::path folder = pattern;

  // The bare HTTP layer.
  Echo echo;
  // Port 0 lets the system pick a free port, which Port() tells once Start has succeeded.
  server::HttpServer bare({.address = "127.0.0.1", .port = 0, .threads = cores}, echo);
  std::string error;
  if (!bare.Start(error)) Die(error);
  // Every other row's "of echo" column is divided by this one run at 64 connections, the rows at 1
  // and 16 included.
  const Figures echoFigures = Load(bare.Port(), 64, [](HttpClient& c, int, int) {
    return c.Request("POST", "/echo", "{\"ping\":1}");
  });
  // Stopped before the game server starts, so that it takes no part in the later runs.
  bare.Stop();

  // Declared before gameServer, so it is destroyed after the server that was given a reference to
  // its contents.
  std::unique_ptr<data::GameDatabase> game = server::LoadServerContent(QELVAR_CONTENT_DIR, error);
  if (!game) Die(error);
  const std::filesystem::path db = folder / "qelvarServer.sqlite3";
  server::GameServerSettings settings;
  settings.http.threads = cores;
  settings.requestLog = "";
  // With ordinary limits the load itself would be refused, and those refusals would show up as
  // failures and quick answers.
  settings.playerLimit = {1e9, 1e9};
  settings.signInLimit = {1e9, 1e9};
  server::GameServer gameServer(settings, *game,
                                std::make_unique<server::SqliteServerStore>(
                                    server::SqliteServerStoreSettings{.dbPath = db.string(), .readers = cores}));
  if (!gameServer.Start(error)) Die(error);
  const uint16_t port = gameServer.Port();

  // 64 players, each with gold, stamina and a stack of material to spend.
  std::vector<Player> players(64);
  {
    std::vector<std::thread> makers;
    for (size_t i = 0; i < players.size(); ++i) {
      makers.emplace_back([&, i] {
        HttpClient client(port);
        Player& p = players[i];
        p.userName = "bench-" + std::to_string(i);
        Answer a = client.Post("/v1/auth/register", {{"displayName", " "}, {"userName", p.userName}, {"password", "pw"}});
        if (a.status != 200) Die("register: " + a.body);
        p.id = a.Json()["userId"].get<std::string>();
        p.token = a.Json()["authToken"].get<std::string>();
        const json items = EventOf(client, p.token, "GetItemList").Json()["scriptData"]["list"];
        for (const json& item : items) {
          if (item["dataId"] == "ARCHER") p.target = item["id"].get<std::string>();
        }
      });
    }
    // The direct writes below need every player's id, so all registrations must be finished first.
    for (auto& t : makers) t.join();
    service::local::sqlite::SqliteConnection setup({.dbPath = db.string()});
    // Takes SQLite's write lock at once instead of at the first update, while the server has the
    // same file open. One transaction also means one durable commit for all the rows.
    setup.ExecuteNonQuery("BEGIN IMMEDIATE");
    for (Player& p : players) {
      p.material = "material-" + p.id;
      // The condition names only the player, so every currency row of that player gets the amount.
      setup.ExecuteNonQuery("UPDATE playerCurrency SET amount=2000000000 WHERE playerId='" + p.id + "'");
      setup.ExecuteNonQuery("INSERT INTO playerItem (id, playerId, dataId, amount, exp, equipItemId, equipPosition) "
                            "VALUES ('" + p.material + "', '" + p.id + "', 'KNIGHT', 1000000000, 0, '', '')");
    }
    setup.ExecuteNonQuery("COMMIT");
  }
  // Running battles to finish, more than a run can use; made untimed before each run.
  int battles = 0;
  // Gives 40500 battles to the single connection, 3000 to each of 16 and 1125 to each of 64. The
  // old sessions are dropped first, since an earlier run may have finished them. The battles
  // counter goes on across calls, so ids do not repeat.
  auto prepareBattles = [&](int connections) {
    service::local::sqlite::SqliteConnection setup({.dbPath = db.string()});
    setup.ExecuteNonQuery("BEGIN IMMEDIATE");
    for (int c = 0; c < connections; ++c) {
      Player& p = players[static_cast<size_t>(c)];
      p.sessions.clear();
      for (int s = 0; s < 40000 / connections + 500; ++s) {
        const std::string session = "s" + std::to_string(++battles) + "-" + p.id;
        setup.ExecuteNonQuery("INSERT INTO playerBattle (id, playerId, dataId, session, battleResult, rating) VALUES ('" +
                              session + "', '" + p.id + "', 'STAGE_1_1', '" + session + "', 0, 0)");
        p.sessions.push_back(session);
      }
    }
    setup.ExecuteNonQuery("COMMIT");
  };

  struct Row {
    std::string name;
    int connections;
    Figures figures;
    double perCommit = 0;  // writes committed together, on average
  };
  std::vector<Row> rows;
  const char* lists[] = {"GetItemList",     "GetCurrencyList",   "GetStaminaList", "GetFormationList",
                         "GetUnlockItemList", "GetClearStageList", "GetHelperList"};
  // Built at its final size because atomics cannot be copied or moved, which a growing vector
  // would need.
  std::vector<std::atomic<size_t>> nextSession(players.size());
  for (int connections : kConnections) {
    rows.push_back({"seven lists (one each turn)", connections, Load(port, connections, [&](HttpClient& c, int k, int n) {
                      return EventOf(c, players[static_cast<size_t>(k)].token, lists[n % 7]);
                    })});
    prepareBattles(connections);
    // The session lists have just been replaced, so each player starts again at index 0.
    for (auto& next : nextSession) next = 0;
    auto before = Commits(port);
    rows.push_back({"FinishStage (win, FULL)", connections, Load(port, connections, [&](HttpClient& c, int k, int) {
                      Player& p = players[static_cast<size_t>(k)];
                      // Takes the player's sessions in order and returns to the first after the
                      // last: with 1125 of them, request 1126 gets index 0 again.
                      const size_t s = nextSession[static_cast<size_t>(k)]++ % p.sessions.size();
                      return EventOf(c, p.token, "FinishStage",
                                     {{"session", p.sessions[s]}, {"battleResult", 2}, {"deadCharacters", 0}});
                    })});
    auto after = Commits(port);
    // Growth in writes over growth in commits: 3000 writes in 200 commits give 15. The max avoids
    // dividing by zero when nothing was committed.
    rows.back().perCommit = (after.second - before.second) / std::max(1.0, after.first - before.first);
    // The reading that closed the FinishStage run opens this one, so its writes are not counted
    // twice.
    before = after;
    rows.push_back({"LevelUpItem (1 material, FULL)", connections, Load(port, connections, [&](HttpClient& c, int k, int) {
                      const Player& p = players[static_cast<size_t>(k)];
                      return EventOf(c, p.token, "LevelUpItem", {{"itemId", p.target}, {"materials", {{p.material, 1}}}});
                    })});
    after = Commits(port);
    rows.back().perCommit = (after.second - before.second) / std::max(1.0, after.first - before.first);
  }
  // Two connections per core keep a login waiting while another is hashed: 4 cores give 8. The cap
  // is the number of players, whose names the connections use.
  const int loginConnections = std::min(64, 2 * cores);
  const Figures login = Load(port, loginConnections, [&](HttpClient& c, int k, int) {
    return c.Post("/v1/auth/login", {{"userName", players[static_cast<size_t>(k)].userName}, {"password", "pw"}});
  });
  // The server must be quiet before HashRate runs, or its threads would take cores from the
  // hashing.
  gameServer.Stop();
  const double hashes = HashRate(cores, service::local::PasswordHashSettings::Interactive());

  std::printf("\nqelvar-server on %d cores; clients on the same machine, keep-alive, %.1f s a run\n", cores, kSeconds);
  std::printf("%-34s %5s %12s %9s %9s %10s %9s %11s\n", "operation", "conns", "rate", "p50 ms", "p99 ms", "of echo",
              "failed", "per commit");
  std::printf("%-34s %5d %8.0f r/s %9.3f %9.3f %10s %9d\n", "bare Beast echo", 64, echoFigures.rate, echoFigures.p50,
              echoFigures.p99, "1.00", echoFigures.failures);
  for (const Row& r : rows) {
    std::printf("%-34s %5d %8.0f r/s %9.3f %9.3f %10.3f %9d", r.name.c_str(), r.connections, r.figures.rate,
                r.figures.p50, r.figures.p99, r.figures.rate / echoFigures.rate, r.figures.failures);
    // The list rows leave perCommit at 0, and their column stays blank.
    if (r.perCommit > 0) std::printf(" %11.1f", r.perCommit);
    std::printf("\n");
  }
  std::printf("%-34s %5d %8.0f r/s %9.3f %9.3f %10s %9d\n", "login (argon2id, interactive)", loginConnections, login.rate,
              login.p50, login.p99, "", login.failures);
  // The last figure is the share of the hash rate that logins reach: 90 logins a second against
  // 100 hashes print 0.90.
  std::printf("%-34s %5d %8.0f h/s %31s login/hash %.2f\n", "password hashes on every core", cores, hashes, "",
              login.rate / hashes);
  std::printf("A failed row counts answers that were not 200 or carried a rule error; per commit is the mean\n"
              "number of writes one group commit held.\n");
  std::error_code ec;
  // The overload with an error code does not throw, so a folder that cannot be removed leaves the
  // printed results and exit status as they are.
  std::filesystem::remove_all(folder, ec);
  return 0;
}
