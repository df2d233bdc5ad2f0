// A thousand bots against one qelvar-server instance in this process, each a
// guest playing the game through the remote back end on a server whose clock
// runs fast (stamina waits take moments), beside the bare HTTP rate of the same
// run (the Beast echo that bench/server measures its rows against). The bots
// and the server share the machine: the rate is what the pair reaches here.
//   bots_bench [BOTS] [VIRTUAL_HOURS] [CLOCK_RATE]

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <latch>
#include <map>
#include <thread>
#include <vector>

#include "bots/bot_player.h"
#include "bots/bot_report.h"
#include "data/game_database.h"
#include "http_client.h"
#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/core/log_settings.h"
#include "platform/core/preferences.h"
#include "player/player_caches.h"
#include "server/game_server.h"
#include "server/http_server.h"
#include "server/server_content.h"
#include "server/sqlite_server_store.h"
#include "service/remote/remote_game_service.h"

namespace {

using namespace qelvar;
using Steady = std::chrono::steady_clock;

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "bots_bench: %s\n", what.c_str());
  std::exit(1);
}

class Echo final : public server::HttpHandler {
 public:
  // Sends the body straight back without parsing or storage, so the measured rate is that of the
  // HTTP layer and the client alone.
  void Handle(server::HttpRequest request, server::Respond respond) override {
    respond({200, std::move(request.body), "application/json", {}});
  }
  server::HttpResponse Refused(server::HttpRefusal, const server::HttpRequest&) override {
    return {400, "{}", "application/json", {}};
  }
};

// The echo's rate from 64 keep-alive connections for 1.5 s.
double EchoRate(int cores) {
  // Declared before the server that is given it, so that it is destroyed after that server.
  Echo echo;
  // Port 0 lets the system pick a free port; the clients read the chosen one from Port() once
  // Start has succeeded.
  server::HttpServer bare({.address = "127.0.0.1", .port = 0, .threads = cores}, echo);
  std::string error;
  if (!bare.Start(error)) Die(error);
  constexpr int kConnections = 64;
  std::atomic<long> answers{0};
  // One more than the clients, for this thread: the clock starts only when all connections have
  // been set up.
  std::latch ready(kConnections + 1);
  std::vector<std::thread> clients;
  for (int c = 0; c < kConnections; ++c)
    clients.emplace_back([&] {
      server::testing::HttpClient client(bare.Port());
      client.Connect();
      ready.arrive_and_wait();
      const auto until = Steady::now() + std::chrono::milliseconds(1500);
      while (Steady::now() < until) {
        client.Request("POST", "/echo", "{\"ping\":1}");
        ++answers;
      }
    });
  ready.arrive_and_wait();
  const auto start = Steady::now();
  for (auto& t : clients) t.join();
  // The time is measured up to the last join instead of taken as 1.5 s, because a request begun
  // just before the deadline is still finished and counted.
  const double seconds = std::chrono::duration<double>(Steady::now() - start).count();
  bare.Stop();
  return static_cast<double>(answers) / seconds;
}

// Lets the bots live by the server's clock, so their waits end when the server's time has moved
// on. At a rate of 1800 an hour's wait takes 2 s.
class ServerTime final : public bots::BotClock {
 public:
  // Only a reference is kept, so the clock must outlive this object; main joins the bot threads
  // before its clock goes away.
  explicit ServerTime(const platform::core::Clock& clock) : clock_(clock) {}
  int64_t Now() override { return clock_.NowMilliseconds(); }
  void Spend(int64_t ms) override { Wait(ms); }
  bool Wait(int64_t ms) override {
    // The duration is in the server's milliseconds, but the sleep below is in real ones. At a rate
    // of 1800 one sleep of 2 ms passes 3.6 s of server time, so a wait can overshoot by that much
    // or more.
    const int64_t until = Now() + ms;
    while (Now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return true;
  }

 private:
  const platform::core::Clock& clock_;
};

}  // namespace

int main(int argc, char** argv) {
  // Text that is not a number becomes 0 and is refused by the check below. With the defaults, two
  // virtual hours at 1800 pass in 7200 / 1800 = 4 s of real time.
  const int botCount = argc > 1 ? std::atoi(argv[1]) : 1000;
  const double hours = argc > 2 ? std::atof(argv[2]) : 2;
  const double rate = argc > 3 ? std::atof(argv[3]) : 1800;
  if (botCount < 1 || hours <= 0 || rate < 1) Die("usage: bots_bench [BOTS] [VIRTUAL_HOURS] [CLOCK_RATE]");
  platform::core::ConfigureLog({.file = {}, .toStderr = true, .minLevel = platform::core::LogLevel::Error});
  cpu_set_t allowed;
  // The affinity mask counts the CPUs this process may run on, which can be fewer than the machine
  // has. The hardware count is the fallback, and since it may be 0, at least 1 is used.
  const int cores = sched_getaffinity(0, sizeof allowed, &allowed) == 0
                        ? std::max(1, CPU_COUNT(&allowed))
                        : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  const char* dir = std::getenv("QELVAR_BENCH_DIR");
  std::string pattern = ((dir ? std::filesystem::path(dir) : std::filesystem::temp_directory_path()) /
                         "qelvar-bots-bench-XXXXXX")
                            .string();
  // mkdtemp replaces the X's inside the string itself, so the folder's real name can be read from
  // pattern only after this call.
  if (!mkdtemp(pattern.data())) Die("mkdtemp");
  const std::filesystem::path folder = pattern;

  // Measured before the game server and the bots exist, so that they take no time from it.
  const double echo = EchoRate(cores);

  std::string error;
  std::unique_ptr<data::GameDatabase> game = server::LoadServerContent(QELVAR_CONTENT_DIR, error);
  if (!game) Die(error);
  platform::core::ScaledClock clock(rate);
  server::GameServerSettings settings;
  settings.http.threads = cores;
  settings.requestLog = "";
  settings.playerLimit = {1e9, 1e9};
  settings.signInLimit = {1e9, 1e9};
  // The content and the clock are lent to the server and are declared earlier, so they are
  // destroyed after it; the store is handed over for good.
  server::GameServer gameServer(settings, *game,
                                std::make_unique<server::SqliteServerStore>(server::SqliteServerStoreSettings{
                                    .dbPath = (folder / "qelvarServer.sqlite3").string(), .readers = cores}),
                                &clock);
  if (!gameServer.Start(error)) Die(error);

  // Sized once, with a slot for each bot. Each thread writes only its own slot, so no lock is
  // needed as long as the vector is not resized while they run.
  std::vector<bots::BotStats> stats(static_cast<size_t>(botCount));
  // Bots plus this thread: loading preferences and building the services is done before anyone
  // starts, and stays out of the measured time.
  std::latch ready(botCount + 1);
  std::vector<std::thread> threads;
  threads.reserve(static_cast<size_t>(botCount));
  for (int i = 0; i < botCount; ++i)
    threads.emplace_back([&, i] {
      // A folder per bot keeps their preferences files from overwriting one another.
      const std::filesystem::path home = folder / std::to_string(i);
      std::filesystem::create_directories(home);
      platform::core::Preferences prefs({home / "preferences.json"});
      player::PlayerCaches caches(*game);
      service::remote::RemoteServiceSettings remote;
      remote.backend.url = "http://127.0.0.1:" + std::to_string(gameServer.Port());
      remote.backend.deviceId = "bench-bot-" + std::to_string(i);
      remote.backend.requestTimeoutMs = 60'000;
      // The service gets real time, while the bot's own waits go through ServerTime on the scaled
      // clock.
      platform::core::SystemClock real;
      service::remote::RemoteGameService service(remote, *game, prefs, real, caches);
      ServerTime time(clock);
      bots::BotSettings botSettings;
      // Differs between bots but is the same in every run.
      botSettings.seed = static_cast<uint64_t>(i + 1);
      // A short poll: a thousand threads waking every millisecond would load
      // the machine the server runs on.
      botSettings.pump = [&] {
        service.Step(0.0f);
        service.Client().Wait(3);
      };
      bots::BotPlayer bot(service, time, botSettings);
      ready.arrive_and_wait();
      // Hours become milliseconds, 2 being 7,200,000. A bot that cannot sign in skips the play,
      // but its statistics are still stored below, so it is not lost from the totals.
      if (bot.SignIn("bench-bot-" + std::to_string(i))) bot.Play(static_cast<int64_t>(hours * 3'600'000));
      stats[static_cast<size_t>(i)] = bot.Stats();
    });
  ready.arrive_and_wait();
  const auto start = Steady::now();
  // Joining also makes the threads' writes to stats visible here, so the totals must not be read
  // earlier. The time runs until the slowest bot ends and includes the sign-ins.
  for (auto& t : threads) t.join();
  const double seconds = std::chrono::duration<double>(Steady::now() - start).count();
  gameServer.Stop();

  long calls = 0, refusals = 0, faults = 0;
  std::vector<double> latencies;
  for (const bots::BotStats& s : stats) {
    // Counts a bot at most once, while refusals add up every error answer, whatever its code.
    faults += s.fault.empty() ? 0 : 1;
    for (const auto& [name, op] : s.operations) {
      calls += op.calls;
      for (const auto& [code, n] : op.errors) refusals += n;
      // Kept in milliseconds as fractions: 1500 microseconds become 1.5.
      for (int64_t us : op.microseconds) latencies.push_back(static_cast<double>(us) / 1000);
    }
  }
  const double opsRate = static_cast<double>(calls) / seconds;
  std::printf(
      "\n%d bots against one qelvar-server on %d cores (same machine), %.1f virtual h each at %.0fx, %.1f "
      "s\n",
      botCount, cores, hours, rate, seconds);
  std::printf("%-30s %12s %9s %9s %10s %9s\n", "", "rate", "p50 ms", "p99 ms", "of echo", "refused");
  std::printf("%-30s %8.0f r/s %9s %9s %10s %9s\n", "bare Beast echo (64 conns)", echo, "", "", "", "");
  // The "of echo" column compares the two rates: 5000 operations/s beside an echo of 50000
  // requests/s prints 0.100.
  std::printf("%-30s %8.0f op/s %8.3f %9.3f %10.3f %9ld\n", "bots' operations", opsRate,
              bots::Quantile(latencies, 0.5), bots::Quantile(latencies, 0.99), opsRate / echo, refusals);
  std::printf("%ld operations, %ld bot(s) stopped by a fault; the bots poll the server's clock besides\n",
              calls, faults);
  // Bots with the same fault text are gathered, so a common cause takes one line instead of
  // hundreds.
  std::map<std::string, int> why;
  for (const bots::BotStats& s : stats)
    if (!s.fault.empty()) ++why[s.fault];
  for (const auto& [fault, n] : why) std::printf("  %d bot(s): %s\n", n, fault.c_str());
  std::filesystem::remove_all(folder);
  // Only faults make the run fail; refused operations are reported but leave the exit code at 0.
  return faults > 0 ? 1 : 0;
}
