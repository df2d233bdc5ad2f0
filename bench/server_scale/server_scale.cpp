// qelvar-server instances over one PostgreSQL database with synchronous
// commits, as behind a load balancer: FinishStage and LevelUpItem with 1, 2 and
// 4 instances (the qelvar-server program, each on its own port, with the same
// load per instance), beside the database's own commit rate measured by
// pgbench in the same run at the same numbers of clients. The cluster is a
// throwaway one with fsync and synchronous_commit on.
// Then a store of a million players (bench/server_scale/fill-players) against
// an empty one, on SQLite and on PostgreSQL: the p99 of the game operations of
// one instance on each, measured in alternating slices.
//   server_scale [--part instances|players|all] [--seconds S] [--per-instance N]
//                [--threads T] [--pool P] [--players N]

#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <cctype>
#include <filesystem>
#include <functional>
#include <latch>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "http_client.h"
#include "server_process.h"
#include "service/local/postgres/postgres_connection.h"
#include "service/local/sqlite/sqlite_connection.h"
#include "support/postgres_cluster.h"
#include "support/temp_folder.h"

namespace {

using namespace qelvar;
using nlohmann::json;
using server::testing::Answer;
using server::testing::HttpClient;
using server::testing::ServerProcess;
using service::local::postgres::PostgresConnection;
using service::local::sqlite::SqliteConnection;
using Clock = std::chrono::steady_clock;

struct Options {
  // The instances part runs each operation once for this long. The players part splits it over
  // kSlices, so 4 s become six slices of about 0.67 s on each store.
  double seconds = 4;
  int perInstance = 32;  // client connections per instance, one player each
  int threads = 2;       // serving threads of each instance
  int pool = 16;         // writers of each instance
  std::string part = "all";
  int filledPlayers = 1'000'000;
};

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "server_scale: %s\n", what.c_str());
  std::exit(1);
}

struct Figures {
  // Kept beside the rate because the CPU table divides by it, and because count / rate gives back
  // the seconds of the run.
  size_t count = 0;
  double rate = 0;
  double p50 = 0, p99 = 0;  // milliseconds
  int failures = 0;
};

// Sorts the caller's vector in place, so the order of measurement is lost. An empty one leaves
// both percentiles at 0. With 1000 samples p50 is index 500 and p99 index 990.
Figures Summary(std::vector<double>& all, double seconds, int failures) {
  std::sort(all.begin(), all.end());
  Figures f;
  f.count = all.size();
  f.rate = static_cast<double>(all.size()) / seconds;
  if (!all.empty()) {
    f.p50 = all[all.size() / 2];
    f.p99 = all[std::min(all.size() - 1, all.size() * 99 / 100)];
  }
  f.failures = failures;
  return f;
}

// op(client, connection, n) from every connection for the run's time; connection c talks to ports[c % ports.size()].
// Latencies (ms), the time taken and the failures of one run of an operation.
struct Sample {
  // Raw latencies are kept until the end because percentiles of separate slices cannot be combined
  // into the percentile of the whole.
  std::vector<double> latencies;
  double seconds = 0;
  int failures = 0;

  void Add(const Sample& other) {
    latencies.insert(latencies.end(), other.latencies.begin(), other.latencies.end());
    // Adding the times along with the samples makes the rate a mean over the slices' own time. The
    // other store's slices in between do not count.
    seconds += other.seconds;
    failures += other.failures;
  }
  // The :: reaches the free function; without it the name would mean this member, which hides it.
  Figures Summary() { return ::Summary(latencies, seconds, failures); }
};

// ports must not be empty, as the connection number is taken modulo its size. With 2 ports and 64
// connections each port gets 32, the even ones on the first and the odd ones on the second.
Sample Run(const std::vector<uint16_t>& ports, int connections, double seconds,
           const std::function<Answer(HttpClient&, int, int)>& op) {
  // Each thread appends to its own list, so no lock is taken between two timed operations.
  std::vector<std::vector<double>> latencies(static_cast<size_t>(connections));
  std::atomic<int> failures{0};
  // Counts the clients and the calling thread, so that all connections are requested before the
  // first operation is sent and the clock starts.
  std::latch ready(connections + 1);
  std::vector<std::thread> threads;
  for (int c = 0; c < connections; ++c) {
    threads.emplace_back([&, c] {
      HttpClient client(ports[static_cast<size_t>(c) % ports.size()]);
      client.Connect();
      ready.arrive_and_wait();
      const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
      for (int n = 0; Clock::now() < deadline; ++n) {
        const auto before = Clock::now();
        Answer answer = op(client, c, n);
        // Recorded before the answer is judged, so failed operations are part of the count, the
        // rate and the percentiles.
        latencies[static_cast<size_t>(c)].push_back(std::chrono::duration<double, std::milli>(Clock::now() - before).count());
        if (answer.status != 200 || answer.body.find("\"error\"") != std::string::npos) {
          // failures++ yields the value before the increment, so exactly one thread sees 0 and
          // prints, however many fail together. n tells how many operations that connection had
          // done before.
          if (failures++ == 0) std::fprintf(stderr, "first failure (%d done): %d %s\n", n, answer.status, answer.body.c_str());
        }
      }
    });
  }
  ready.arrive_and_wait();
  const auto start = Clock::now();
  for (auto& t : threads) t.join();
  // Runs to the end of the slowest thread's last operation, so it is a little longer than the
  // seconds asked for.
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  Sample sample{{}, elapsed, failures};
  // The threads have been joined, so their lists can be read and merged without a lock.
  for (auto& l : latencies) sample.latencies.insert(sample.latencies.end(), l.begin(), l.end());
  return sample;
}

Figures Load(const std::vector<uint16_t>& ports, int connections, double seconds,
             const std::function<Answer(HttpClient&, int, int)>& op) {
  return Run(ports, connections, seconds, op).Summary();
}

// Sends one game operation through the event endpoint as the player whose token is given. data
// becomes the DATA field unchanged.
Answer EventOf(HttpClient& client, const std::string& token, const char* target, const json& data) {
  return client.Post("/v1/event", {{"eventKey", "SERVICE_EVENT"}, {"TARGET", target}, {"DATA", data}}, token);
}

// The output of a command of ours (fixed arguments and a URL the cluster gave).
std::string Output(const std::string& command) {
  std::FILE* out = ::popen((command + " 2>&1").c_str(), "r");
  if (!out) Die("cannot run " + command);
  std::string text;
  char buffer[4096];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, out)) text.append(buffer, n);
  // Called after the output has been read to its end, so the command cannot be stuck on a full
  // pipe. Any exit status but zero ends the bench.
  if (::pclose(out) != 0) Die(command + " failed:\n" + text);
  return text;
}

// CPU seconds a process has used (its threads included).
double CpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');  // the name may hold spaces
  // A process that has ended leaves nothing to read and counts as 0.
  if (close == std::string::npos) return 0;
  // Skips the bracket and the space after it, so the first word read is field 3 of the line, the
  // process state.
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  // i is the field's number as proc(5) counts them, which is why it starts at 3 and stops at 15.
  // Fields 14 and 15 are user and system time in clock ticks.
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  // At 100 ticks a second, 250 ticks are 2.5 s.
  return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The database's processes: the postmaster serving `port` and its children
// (the connections' backends, the log writer), and no other cluster's.
std::vector<pid_t> DatabaseProcesses(int port) {
  std::vector<pid_t> all;
  pid_t postmaster = -1;
  std::vector<std::pair<pid_t, pid_t>> parents;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    // Only the entries of /proc that are named by a number are processes.
    if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
    const pid_t pid = std::stoi(name);
    std::ifstream cmd(entry.path() / "cmdline");
    std::string line((std::istreambuf_iterator<char>(cmd)), std::istreambuf_iterator<char>());
    // The arguments are separated by zero bytes. Turned into spaces, they let the search below end
    // the port with a space, so that 5432 does not match 54321.
    std::replace(line.begin(), line.end(), '\0', ' ');
    if (line.find("/postgres ") != std::string::npos && line.find("-p " + std::to_string(port) + " ") != std::string::npos) {
      postmaster = pid;
    }
    std::ifstream stat(entry.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    // The process may have ended since the directory was listed; it then has no parent to note.
    if (close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 2));
    std::string state;
    pid_t parent = 0;
    // The two fields after the name are the state and the parent's process id.
    rest >> state >> parent;
    parents.emplace_back(pid, parent);
  }
  if (postmaster < 0) return all;
  all.push_back(postmaster);
  for (const auto& [pid, parent] : parents) {
    if (parent == postmaster) all.push_back(pid);
  }
  return all;
}

// The machine's busy CPU seconds so far, over every core (everyone's work).
double MachineBusySeconds() {
  // The first line of /proc/stat sums all cores. idle and iowait are read only to get to the
  // fields behind them and stay out of the total.
  std::ifstream in("/proc/stat");
  std::string cpu;
  unsigned long long user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0;
  in >> cpu >> user >> nice >> system >> idle >> iowait >> irq >> softirq;
  return static_cast<double>(user + nice + system + irq + softirq) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// pgbench's simple-update transactions (an update, a read, an insert) a second with this many clients.
double PgbenchRate(const std::string& bin, const std::string& url, int clients, double seconds) {
  const std::string text = Output(bin + "/pgbench -n -N -M prepared -c " + std::to_string(clients) + " -j " +
                                  std::to_string(std::min(clients, 8)) + " -T " +
                                  std::to_string(static_cast<int>(std::ceil(seconds))) + " '" + url + "'");
  std::smatch match;
  // The rate is taken from pgbench's own report, and a report without it is shown in full.
  if (!std::regex_search(text, match, std::regex("tps = ([0-9.]+)"))) Die("pgbench said:\n" + text);
  return std::stod(match[1]);
}

struct Player {
  // material is an id chosen by GiveResources, not by the server, and is empty until then. target
  // is set at registration.
  std::string id, token, target, material;
  std::vector<std::string> sessions;
};

// CPU seconds used so far by the instances, by the database's processes and by
// the whole machine (everyone's work).
struct Cpu {
  double servers = 0, database = 0, machine = 0;

  Cpu operator-(const Cpu& o) const { return {servers - o.servers, database - o.database, machine - o.machine}; }
};

// Reads the digits between the last colon and the slash after the host, so u@h:5433/db gives 5433.
// A URL without a port ends the bench, because DatabaseProcesses finds the postmaster by it.
int PortOf(const std::string& url) {
  std::smatch match;
  if (!std::regex_search(url, match, std::regex("@[^/]*:([0-9]+)/"))) Die("no port in the database URL");
  return std::stoi(match[1]);
}

// One line of both result tables: the rates and latencies go into the first, the CPU use into the
// second.
struct Row {
  int instances;
  Figures finish, levelUp;
  Cpu finishCpu, levelUpCpu;
  double pgbench;
};

// The limits are set far above the load, since one player sends operations as fast as they are
// answered and would otherwise be refused.
std::vector<std::string> InstanceFlags(const Options& options) {
  return {"--threads", std::to_string(options.threads), "--database-pool", std::to_string(options.pool),
          "--player-rate", "1e9", "--player-burst", "1e9", "--signin-rate", "1e9", "--signin-burst", "1e9"};
}

// Port() being 0 is taken as a failed start. The instance's log is then copied to standard error
// before the bench ends, as the folder it lies in is a temporary one. The log is found by name, so
// instances that share a folder get different names.
std::unique_ptr<ServerProcess> StartInstance(const support::TempFolder& folder, const std::string& database,
                                             const std::string& name, const Options& options) {
  auto server = std::make_unique<ServerProcess>(folder.path(), database, name, InstanceFlags(options));
  if (server->Port() == 0) {
    std::FILE* log = std::fopen((folder.path() / (name + ".log")).c_str(), "r");
    char line[1024];
    while (log && std::fgets(line, sizeof line, log)) std::fputs(line, stderr);
    if (log) std::fclose(log);
    Die("an instance did not start");
  }
  return server;
}

// Registers `count` players named prefix-N, spread over the ports.
std::vector<Player> MakePlayers(const std::vector<uint16_t>& ports, int count, const std::string& prefix) {
  // Has its final size before the threads start, so each one writes its own element without a
  // lock.
  std::vector<Player> players(static_cast<size_t>(count));
  std::vector<std::thread> makers;
  for (int i = 0; i < count; ++i) {
    makers.emplace_back([&, i] {
      HttpClient client(ports[static_cast<size_t>(i) % ports.size()]);
      Player& p = players[static_cast<size_t>(i)];
      Answer a = client.Post("/v1/auth/register", {{"displayName", " "},
                                                   {"userName", prefix + "-" + std::to_string(i)},
                                                   {"password", "pw"}});
      if (a.status != 200) Die("register: " + a.body);
      p.id = a.Json()["userId"];
      p.token = a.Json()["authToken"];
      const json items = EventOf(client, p.token, "GetItemList", json::object()).Json()["scriptData"]["list"];
      for (const json& item : items) {
        if (item["dataId"] == "ARCHER") p.target = item["id"];
      }
      // LevelUp sends this id with every request, so a missing one stops the bench here instead of
      // showing as failures later.
      if (p.target.empty()) Die("no ARCHER among the starting items");
    });
  }
  for (auto& t : makers) t.join();
  return players;
}

// Gold, a big stack of material and `battles` running battles each, made untimed
// in the store itself.
void GiveResources(const std::string& database, std::vector<Player>& players, int battles) {
  for (Player& p : players) {
    p.material = "material-" + p.id;
    // These names must match the ones the SQL builds in both branches: the player's id, a dash and
    // a number from 1 to battles. If one side changes, FinishStage asks for battles that do not
    // exist.
    for (int s = 1; s <= battles; ++s) p.sessions.push_back(p.id + "-" + std::to_string(s));
  }
  if (database.starts_with("postgresql://")) {
    PostgresConnection setup({.url = database});
    // One transaction for all players means one durable commit instead of one per statement.
    setup.Execute("BEGIN");
    for (const Player& p : players) {
      setup.Run("UPDATE playerCurrency SET amount = 2000000000 WHERE playerId = $1", {p.id});
      setup.Run("INSERT INTO playerItem (id, playerId, dataId, amount, exp, equipItemId, equipPosition) "
                "VALUES ($1, $2, 'KNIGHT', 1000000000, 0, '', '')",
                {p.material, p.id});
      // The database makes the rows itself from a series, so thousands of battles cost one
      // statement per player.
      setup.Run("INSERT INTO playerBattle (id, playerId, dataId, session, battleResult, rating) "
                "SELECT $1 || '-' || n, $1, 'STAGE_1_1', $1 || '-' || n, 0, 0 FROM generate_series(1, $2::int) n",
                {p.id, int64_t{battles}});
    }
    setup.Commit();
    // Gives the planner statistics that include the new rows before anything is timed.
    setup.Execute("ANALYZE");
    return;
  }
  SqliteConnection setup({.dbPath = database, .fileRole = "the bench's store"});
  // Takes the write lock at the start, so the statements after it do not have to wait for it in
  // the middle of the transaction.
  setup.ExecuteNonQuery("BEGIN IMMEDIATE");
  for (const Player& p : players) {
    setup.ExecuteNonQuery("UPDATE playerCurrency SET amount = 2000000000 WHERE playerId = @p", {{"@p", p.id}});
    setup.ExecuteNonQuery("INSERT INTO playerItem (id, playerId, dataId, amount, exp, equipItemId, equipPosition) "
                          "VALUES (@m, @p, 'KNIGHT', 1000000000, 0, '', '')",
                          {{"@m", p.material}, {"@p", p.id}});
    // SQLite has the recursive query count from 1 to @b, where the PostgreSQL branch uses
    // generate_series.
    setup.ExecuteNonQuery("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < @b) "
                          "INSERT INTO playerBattle (id, playerId, dataId, session, battleResult, rating) "
                          "SELECT @p || '-' || i, @p, 'STAGE_1_1', @p || '-' || i, 0, 0 FROM n",
                          {{"@p", p.id}, {"@b", int64_t{battles}}});
  }
  setup.ExecuteNonQuery("COMMIT");
  setup.ExecuteNonQuery("ANALYZE");
}

// Hands out the player's sessions in order and begins again after the last. The caller owns the
// counter, so it can go on from one run to the next.
Answer FinishNext(HttpClient& c, Player& p, std::atomic<size_t>& next) {
  const size_t s = next++ % p.sessions.size();
  return EventOf(c, p.token, "FinishStage", {{"session", p.sessions[s]}, {"battleResult", 2}, {"deadCharacters", 0}});
}

Answer LevelUp(HttpClient& c, const Player& p) {
  // json::object makes the single pair a key with its value, the material's id with the amount 1,
  // and does not leave the nested braces to be read as an array.
  return EventOf(c, p.token, "LevelUpItem", {{"itemId", p.target}, {"materials", json::object({{p.material, 1}})}});
}

// Measures one instance count from a fresh schema to the figures of both operations, then the
// database alone. The steps are in this order so that registration and the direct writes lie
// outside the timed and metered spans.
Row RunInstances(int instances, const Options& options, const std::string& bin) {
  support::PostgresCluster& cluster = support::PostgresCluster::Shared();
  // A schema of its own keeps the rows of the earlier instance counts out of this one.
  const std::string url = cluster.FreshSchemaUrl("scale" + std::to_string(instances));
  support::TempFolder folder("server-scale");
  std::vector<std::unique_ptr<ServerProcess>> servers;
  std::vector<uint16_t> ports;
  for (int i = 0; i < instances; ++i) {
    servers.push_back(StartInstance(folder, url, "instance-" + std::to_string(i), options));
    ports.push_back(servers.back()->Port());
  }

  // The load grows with the instances: at 32 per instance, 4 of them get 128 connections and as
  // many players.
  const int connections = instances * options.perInstance;
  std::vector<Player> players = MakePlayers(ports, connections, "scale");
  // Shares out a stock of 20000 battles per second of run, with 200 more for each player. At 4 s,
  // 32 players get 2700 each and 128 get 825.
  GiveResources(url, players, static_cast<int>(options.seconds * 20000 / connections) + 200);

  const int databasePort = PortOf(url);
  // The database's processes are looked up again at each reading, because backends come with new
  // connections.
  auto cpuNow = [&] {
    Cpu cpu;
    for (const auto& server : servers) cpu.servers += CpuSeconds(server->Pid());
    for (pid_t pid : DatabaseProcesses(databasePort)) cpu.database += CpuSeconds(pid);
    cpu.machine = MachineBusySeconds();
    return cpu;
  };
  Row row{instances, {}, {}, {}, {}, 0};
  std::vector<std::atomic<size_t>> next(players.size());
  Cpu before = cpuNow();
  row.finish = Load(ports, connections, options.seconds, [&](HttpClient& c, int k, int) {
    return FinishNext(c, players[static_cast<size_t>(k)], next[static_cast<size_t>(k)]);
  });
  // Ends the FinishStage span and starts the one of LevelUpItem, so the two meet without
  // overlapping.
  Cpu after = cpuNow();
  row.finishCpu = after - before;
  row.levelUp = Load(ports, connections, options.seconds,
                     [&](HttpClient& c, int k, int) { return LevelUp(c, players[static_cast<size_t>(k)]); });
  row.levelUpCpu = cpuNow() - after;
  // The instances are stopped before pgbench runs, so that it has the database and the cores to
  // itself.
  for (auto& s : servers) s->Stop(SIGTERM);

  // The database's own rate with as many clients, in its own schema.
  const std::string pgbenchUrl = cluster.FreshSchemaUrl("pgbench" + std::to_string(instances));
  // Scale 10 creates a million account rows, so that the clients seldom update the same one.
  Output(bin + "/pgbench -i -q -s 10 '" + pgbenchUrl + "'");
  row.pgbench = PgbenchRate(bin, pgbenchUrl, connections, options.seconds);
  return row;
}

// The players part: the game operations of one instance on an empty store and
// on one filled with copies of a registered player. Both stores are served at
// once and measured in alternating slices, so that a busy machine weighs on
// both alike.
constexpr int kStoreOps = 4;
// The order must follow the cases of RunStoreOp, as both are indexed by the same operation number.
constexpr const char* kStoreOpNames[kStoreOps] = {"Register", "GetItemList", "FinishStage", "LevelUpItem"};
// Also the number of bench players on each store, since connection k plays as player k.
constexpr int kStoreConnections = 8;
constexpr int kSlices = 6;

struct StoreRow {
  std::string store;
  // Indexed by operation number, like kStoreOpNames.
  Figures empty[kStoreOps], filled[kStoreOps];
  double fillSeconds = 0;
  double gigabytes = 0;
};

// One store with its bench players and its server.
struct StoreSide {
  std::string database;
  std::vector<Player> players;
  // Allocated when the number of players is known; it has one counter per player and lives through
  // all slices.
  std::unique_ptr<std::atomic<size_t>[]> next;
  // The player that the fill program copies. It is registered apart from the bench players, so the
  // copies carry none of their battles or materials.
  std::string templateId;
  // Empty until RunStore starts the instance to be measured; the one used for the setup is local
  // to PrepareSide.
  std::unique_ptr<ServerProcess> server;
};

// Both stores go through the same steps, so the fill that follows is the only planned difference
// between them. The first instance exists just to register the players.
void PrepareSide(StoreSide& side, const support::TempFolder& folder, const std::string& name, const Options& options) {
  auto server = StartInstance(folder, side.database, name + "-setup", options);
  side.players = MakePlayers({server->Port()}, kStoreConnections, "bench");
  side.templateId = MakePlayers({server->Port()}, 1, "filltemplate").front().id;
  // Stopped before the rows are written directly, so that no server is working on the store during
  // that or the fill.
  server->Stop(SIGTERM);
  // At 4 s each of the 8 players gets 8200 battles, which have to last for all slices together.
  GiveResources(side.database, side.players, static_cast<int>(options.seconds * 2000) + 200);
  side.next = std::make_unique<std::atomic<size_t>[]>(side.players.size());
}

Sample RunStoreOp(StoreSide& side, int op, double seconds, int slice) {
  const std::vector<uint16_t> ports = {side.server->Port()};
  std::vector<Player>& players = side.players;
  switch (op) {
    case 0:
      return Run(ports, kStoreConnections, seconds, [&](HttpClient& c, int k, int n) {
        return c.Post("/v1/auth/register",
                      {{"displayName", " "},
                       {"userName", "r" + std::to_string(slice) + "-" + std::to_string(k) + "-" + std::to_string(n)},
                       {"password", "pw"}});
      });
    case 1:
      return Run(ports, kStoreConnections, seconds, [&](HttpClient& c, int k, int) {
        return EventOf(c, players[static_cast<size_t>(k)].token, "GetItemList", json::object());
      });
    case 2:
      return Run(ports, kStoreConnections, seconds, [&](HttpClient& c, int k, int) {
        // The counter is kept in the side, so a slice goes on with the battle after the last one
        // its predecessor took.
        return FinishNext(c, players[static_cast<size_t>(k)], side.next[static_cast<size_t>(k)]);
      });
    default:
      return Run(ports, kStoreConnections, seconds,
                 [&](HttpClient& c, int k, int) { return LevelUp(c, players[static_cast<size_t>(k)]); });
  }
}

// In units of 10^9 bytes. For PostgreSQL it sums the tables of the current schema with their
// indexes; the sum is null if there are none, which becomes 0.
double StoreGigabytes(const std::string& database) {
  if (!database.starts_with("postgresql://")) return static_cast<double>(std::filesystem::file_size(database)) / 1e9;
  PostgresConnection c({.url = database});
  return static_cast<double>(c.Number("SELECT sum(pg_total_relation_size(c.oid))::bigint FROM pg_class c JOIN "
                                      "pg_namespace n ON n.oid = c.relnamespace "
                                      "WHERE n.nspname = current_schema() AND c.relkind = 'r'")
                                 .value_or(0)) /
         1e9;
}

StoreRow RunStore(const std::string& store, const Options& options) {
  support::TempFolder folder("store-scale");
  // Any other name is taken as SQLite, with both database files in the temporary folder.
  const bool postgres = store == "PostgreSQL";
  StoreSide empty, filled;
  empty.database = postgres ? support::PostgresCluster::Shared().FreshSchemaUrl("empty")
                            : (folder / "empty.sqlite3").string();
  filled.database = postgres ? support::PostgresCluster::Shared().FreshSchemaUrl("filled")
                             : (folder / "filled.sqlite3").string();
  PrepareSide(empty, folder, "empty", options);
  PrepareSide(filled, folder, "filled", options);

  StoreRow row{store, {}, {}, 0, 0};
  // The clock covers the fill program alone, not the registration or the size query.
  const auto start = Clock::now();
  Output(std::string(QELVAR_FILL_PLAYERS) + " '" + filled.database + "' " + filled.templateId + " " +
         std::to_string(options.filledPlayers));
  row.fillSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  // Taken before the measured instances start, so the rows of the Register slices are not in it.
  row.gigabytes = StoreGigabytes(filled.database);

  // Both instances are started after the fill, so neither has served requests that the other has
  // not.
  empty.server = StartInstance(folder, empty.database, "empty", options);
  filled.server = StartInstance(folder, filled.database, "filled", options);
  for (int op = 0; op < kStoreOps; ++op) {
    Sample onEmpty, onFilled;
    // Each turn measures the two stores one right after the other, and the samples are pooled per
    // store, so the percentiles cover all six slices.
    for (int slice = 0; slice < kSlices; ++slice) {
      onEmpty.Add(RunStoreOp(empty, op, options.seconds / kSlices, slice));
      onFilled.Add(RunStoreOp(filled, op, options.seconds / kSlices, slice));
    }
    row.empty[op] = onEmpty.Summary();
    row.filled[op] = onFilled.Summary();
  }
  empty.server->Stop(SIGTERM);
  filled.server->Stop(SIGTERM);
  return row;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  // Flags and values are read in pairs, hence the step of 2.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--seconds") options.seconds = std::stod(argv[i + 1]);
    else if (flag == "--per-instance") options.perInstance = std::stoi(argv[i + 1]);
    else if (flag == "--threads") options.threads = std::stoi(argv[i + 1]);
    else if (flag == "--pool") options.pool = std::stoi(argv[i + 1]);
    else if (flag == "--part") options.part = argv[i + 1];
    else if (flag == "--players") options.filledPlayers = std::stoi(argv[i + 1]);
    else Die("unknown flag " + flag);
  }
  // Writing to a connection that an instance has closed would otherwise end the bench with
  // SIGPIPE; ignored, it comes back as an error of the write.
  signal(SIGPIPE, SIG_IGN);
  // Comes before RunInstances and RunStore, which ask for the shared cluster without naming
  // settings. The largest default run has 128 pgbench clients, more than PostgreSQL's usual 100
  // connections allow.
  support::PostgresCluster::Shared({.durable = true,
                                    .settings = {"max_connections=400", "shared_buffers=512MB", "max_wal_size=1GB"}});
  const std::string bin = support::PostgresCluster::BinDir();
  cpu_set_t allowed;
  const int cores = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 0;

  if (options.part == "all" || options.part == "instances") {
    std::vector<Row> rows;
    for (int instances : {1, 2, 4}) rows.push_back(RunInstances(instances, options, bin));

    std::printf("\nqelvar-server instances over one PostgreSQL 15 (fsync and synchronous_commit on), %d cores for all,\n"
                "%d client connections per instance (one player each), %d serving threads and %d writers an instance,\n"
                "%.1f s a run\n",
                cores, options.perInstance, options.threads, options.pool, options.seconds);
    std::printf("%-10s %6s %12s %8s %8s %13s %8s %8s %12s %8s\n", "instances", "conns", "FinishStage", "p99 ms", "scale",
                "LevelUpItem", "p99 ms", "scale", "pgbench tps", "failed");
    // The loop begins with one instance, so the first row is the base for both scale columns.
    const Row& one = rows.front();
    for (const Row& r : rows) {
      std::printf("%-10d %6d %8.0f /s %8.2f %8.2f %9.0f /s %8.2f %8.2f %12.0f %8d\n", r.instances,
                  r.instances * options.perInstance, r.finish.rate, r.finish.p99, r.finish.rate / one.finish.rate,
                  r.levelUp.rate, r.levelUp.p99, r.levelUp.rate / one.levelUp.rate, r.pgbench,
                  r.finish.failures + r.levelUp.failures);
    }
    std::printf("scale: the rate over one instance's (aim: 4 instances at 0.7 x 4 = 2.8, or the database's limit);\n"
                "pgbench: simple-update transactions a second (-N, prepared) with as many clients, same cluster.\n");
    std::printf("\nCPU per operation (microseconds) and the machine's busy share in the same time (everyone's work):\n");
    std::printf("%-10s %13s %13s %8s %13s %13s %8s\n", "instances", "Finish server", "database", "busy", "LevelUp server",
                "database", "busy");
    for (const Row& r : rows) {
      // Turns CPU seconds into microseconds per operation: 2 s over 40000 operations are 50. A run
      // without operations gives 0 instead of a division by zero.
      auto per = [](double seconds, const Figures& f) { return f.count ? seconds * 1e6 / static_cast<double>(f.count) : 0; };
      auto busy = [&](const Cpu& c, const Figures& f) {
        // count / rate is the time of the run, and times the cores it is the CPU time there was.
        // On 16 cores a 4 s run has 64 s, so 48 busy seconds print as 75%.
        return f.rate > 0 ? c.machine / (cores * static_cast<double>(f.count) / f.rate) * 100 : 0;
      };
      std::printf("%-10d %13.0f %13.0f %7.0f%% %13.0f %13.0f %7.0f%%\n", r.instances, per(r.finishCpu.servers, r.finish),
                  per(r.finishCpu.database, r.finish), busy(r.finishCpu, r.finish), per(r.levelUpCpu.servers, r.levelUp),
                  per(r.levelUpCpu.database, r.levelUp), busy(r.levelUpCpu, r.levelUp));
    }
  }
  if (options.part == "all" || options.part == "players") {
    std::vector<StoreRow> stores;
    for (const char* store : {"SQLite", "PostgreSQL"}) stores.push_back(RunStore(store, options));
    std::printf("\nOne qelvar-server instance on each store, %d client connections, %.1f s an operation on each in %d\n"
                "alternating slices: an empty store against one filled with %d copies of a registered player\n"
                "(bench/server_scale/fill-players)\n",
                kStoreConnections, options.seconds, kSlices, options.filledPlayers);
    for (const StoreRow& r : stores) {
      std::printf("%s: filled in %.0f s, %.1f GB\n", r.store.c_str(), r.fillSeconds, r.gigabytes);
    }
    std::printf("%-12s", "p99 ms");
    for (const StoreRow& r : stores) std::printf(" %11s empty %8s  ratio", r.store.c_str(), "filled");
    std::printf("\n");
    for (int op = 0; op < kStoreOps; ++op) {
      std::printf("%-12s", kStoreOpNames[op]);
      for (const StoreRow& r : stores) {
        // A ratio of 1.50 means that the filled store's p99 is half as long again as the empty
        // one's.
        std::printf(" %17.2f %8.2f %6.2f", r.empty[op].p99, r.filled[op].p99, r.filled[op].p99 / r.empty[op].p99);
      }
      std::printf("\n");
    }
    std::printf("%-12s", "ops/s");
    for (const StoreRow& r : stores) {
      double empty = 0, filled = 0;
      // A plain mean in which each operation has the same weight: rates of 100, 400, 300 and 200
      // give 250. A fast operation therefore moves it more than a slow one.
      for (int op = 0; op < kStoreOps; ++op) empty += r.empty[op].rate / kStoreOps, filled += r.filled[op].rate / kStoreOps;
      std::printf(" %17.0f %8.0f %6.2f", empty, filled, filled / empty);
    }
    int failures = 0;
    for (const StoreRow& r : stores) {
      // Both sides count, so one number covers every store and operation of this part.
      for (int op = 0; op < kStoreOps; ++op) failures += r.empty[op].failures + r.filled[op].failures;
    }
    std::printf("\nratio: filled over empty (aim: p99 within 2 x); failed operations: %d\n", failures);
  }
  return 0;
}
