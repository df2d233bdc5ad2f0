// qelvar-bots: many bots at once, each its own guest account, playing the whole
// game like people do, on local stores (one file each, on a fast virtual clock)
// or against a game server; then a report of how the game went for them.

#include <fmt/format.h>
#include <unistd.h>
#include <CLI/CLI.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "../cli_checks.h"
#include "bots/bot_player.h"
#include "bots/bot_report.h"
#include "data/content_loader.h"
#include "data/game_database.h"
#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/core/log_settings.h"
#include "platform/core/preferences.h"
#include "platform/core/random.h"
#include "player/player_caches.h"
#include "service/local/docstore/document_store_game_service.h"
#include "service/local/sqlite/sqlite_game_service.h"
#include "service/remote/remote_game_service.h"

namespace {

namespace fs = std::filesystem;
namespace core = qelvar::platform::core;
using qelvar::bots::BotClock;

// The test looks for data/ inside content/, but the folder returned is its parent, as the loader
// is given the folder that holds data/. Without such a folder the path fixed at build time is
// used.
std::filesystem::path DefaultContentDir() {
  if (fs::is_directory("content/data")) return "content";
  return QELVAR_CONTENT_DIR;
}

// A local store's clock: play time and waits cost no real time.
class FastClock final : public BotClock {
 public:
  // Keeps a reference, so the ManualClock must outlive this object. RunBot hands the same clock to
  // the local store, so each Advance here also moves the time the store's rules see.
  explicit FastClock(core::ManualClock& clock) : clock_(clock) {}
  int64_t Now() override { return clock_.NowMilliseconds(); }
  void Spend(int64_t ms) override { clock_.Advance(ms); }
  // Reaches its target at once, so unlike the server's clock it has no way to give up and is true
  // for any wait.
  bool Wait(int64_t ms) override {
    clock_.Advance(ms);
    return true;
  }

 private:
  core::ManualClock& clock_;
};

// A server's clock, read through the service. A server on a test clock runs
// its time faster than real time, so the waits are short; on the real clock a
// bot waits as long as a person would.
class ServerClock final : public BotClock {
 public:
  ServerClock(qelvar::service::BaseGameService& service, std::function<void()> pump, double maxWaitSeconds)
      : service_(service), pump_(std::move(pump)), maxWaitSeconds_(maxWaitSeconds) {}

  // Turns the service's callback answer into a plain return value by pumping until one of the two
  // callbacks has set the time. A failed call sets -1, which ends the loop but is not taken as a
  // time: the last good reading is returned instead, or 0 when there has been none.
  int64_t Now() override {
    std::optional<int64_t> time;
    service_.Call(
        qelvar::service::op::GetServiceTime{},
        [&](const qelvar::service::ServiceTimeResult& r) { time = r.serviceTime; },
        [&](const std::string&) { time = -1; });
    for (int i = 0; !time && i < 6000; ++i) pump_();
    const auto real = std::chrono::steady_clock::now();
    if (time && *time > 0) {
      // The first good reading is kept with the real moment it came in. Wait measures from this
      // pair how fast the server's time runs, so it must not move later on.
      if (firstServer_ < 0) {
        firstServer_ = *time;
        firstReal_ = real;
      }
      last_ = *time;
    }
    return last_;
  }
  // Drops the result of Wait, so play time that runs into the limit simply ends there; only a
  // direct call of Wait tells the bot that the time was not reached.
  void Spend(int64_t ms) override { Wait(ms); }
  bool Wait(int64_t ms) override {
    // Now() also refreshes last_, so the loop below can start from it without asking the server a
    // second time.
    const int64_t target = Now() + ms;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::duration<double>(maxWaitSeconds_);
    // Each round asks the server again, because the sleep is only an estimate. The rate is server
    // time passed over real time passed: 60,000 ms in 1,000 real ms is 60, so 120,000 ms still to
    // go would take 2,000 ms and is cut to 1,000. A rate under 1 counts as 1, and a nap is never
    // shorter than 1 ms.
    for (int64_t now = last_; now < target; now = Now()) {
      if (std::chrono::steady_clock::now() > giveUp) return false;
      // Sleep for what is left at the rate the server's time was seen to run.
      const double realMs =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - firstReal_).count();
      // Until the rate is known, short naps.
      const double sleepMs =
          realMs > 50 ? std::clamp(static_cast<double>(target - now) /
                                       std::max(1.0, static_cast<double>(last_ - firstServer_) / realMs),
                                   1.0, 1000.0)
                      : 5.0;
      std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(sleepMs));
    }
    return true;
  }

 private:
  qelvar::service::BaseGameService& service_;
  std::function<void()> pump_;
  double maxWaitSeconds_;
  // -1 marks that no server time has been read yet; last_ is what Now() falls back on when a call
  // fails.
  int64_t firstServer_ = -1, last_ = 0;
  std::chrono::steady_clock::time_point firstReal_;
};

// Draws on stderr, so that the report on stdout can be piped, and stays silent when stderr is not
// a terminal. The workers share one bar.
class ProgressBar {
 public:
  explicit ProgressBar(int total) : total_(total), enabled_(::isatty(STDERR_FILENO) != 0) {}
  void Show(int done) {
    if (!enabled_) return;
    // Several workers finish bots at the same time; the lock keeps the pieces of one bar from
    // mixing with another's.
    std::lock_guard lock(mutex_);
    const int width = 40;
    // Whole-number division rounds down: 3 of 10 bots give 40 * 3 / 10 = 12 marks and 28 blanks. A
    // total of 0 shows a full bar instead of dividing by zero.
    const int filled = total_ ? width * done / total_ : width;
    std::cerr << "\r[" << std::string(static_cast<size_t>(filled), '#')
              << std::string(static_cast<size_t>(width - filled), ' ') << "] " << done << "/" << total_
              << " bots" << std::flush;
  }
  void Done() {
    // Show ends each bar without a newline, so that the next "\r" can draw over it; this one moves
    // the terminal on. It takes no lock, as it is called after the workers have joined.
    if (enabled_) std::cerr << "\n";
  }

 private:
  int total_;
  bool enabled_;
  std::mutex mutex_;
};

// The values set here are also the defaults the help text shows. main fills the struct and adjusts
// it before any worker starts; from then on the threads only read it.
struct RunOptions {
  int bots = 10;
  double hours = 8;
  uint64_t seed = 1;
  // 0 leaves the choice to main, which then depends on whether a server is used.
  int threads = 0;
  std::string backend = "sqlite";
  // Empty means local stores; this alone decides which kind of service and clock a bot gets.
  std::string serverUrl;
  fs::path folder = "qelvar-bots";
  bool check = false;
  bool quiet = false;
  double maxWaitSeconds = 600;
  // Tells this run's guests from an earlier run's on the same server; empty
  // locally, where every run starts from fresh files.
  std::string runTag;
};

// One bot from sign-in to the end of its hours, on its own store or its own
// connection to the server.
qelvar::bots::BotStats RunBot(const RunOptions& o, int index, const qelvar::data::GameDatabase& db,
                              std::mutex& printing) {
  // Bot 7 gets bot-0007; an index above 9999 just makes a longer name, so names stay distinct.
  const fs::path home = o.folder / fmt::format("bot-{:04}", index);
  std::error_code ec;
  fs::create_directories(home, ec);
  core::Preferences prefs({home / "preferences.json"});
  qelvar::player::PlayerCaches caches(db);
  // Gives each bot a seed of its own that depends only on the run's seed and the index: seed 1 and
  // bot 2 make 1,000,005. The factor is larger than the highest number of bots, so neighbouring
  // seeds do not share bot seeds.
  const uint64_t seed = o.seed * 1'000'003ull + static_cast<uint64_t>(index);
  // A fixed start instead of the machine's time, so that a local run does not depend on the day it
  // is started.
  core::ManualClock clock(core::MillisecondsFromCivil(2026, 1, 1, 9));
  // The store's random numbers start from another seed than the bot's own choices, so the two do
  // not run through the same sequence.
  core::RandomSource random(seed ^ 0x9e3779b97f4a7c15ull);
  qelvar::bots::BotSettings settings;
  settings.seed = seed;
  settings.checkEveryOperation = o.check;
  std::unique_ptr<qelvar::service::BaseGameService> service;
  // Declared after the service, so it is destroyed first: a ServerClock keeps a reference to the
  // service.
  std::unique_ptr<BotClock> botClock;
  core::SystemClock realClock;
  if (!o.serverUrl.empty()) {
    qelvar::service::remote::RemoteServiceSettings remote;
    remote.backend.url = o.serverUrl;
    remote.backend.deviceId = fmt::format("qelvar-bot-{}-{}-{}", o.runTag, o.seed, index);
    auto made =
        std::make_unique<qelvar::service::remote::RemoteGameService>(remote, db, prefs, realClock, caches);
    // made is moved into service below, but the object stays where it is, so this pointer and the
    // pump that captures it hold as long as the service does.
    auto* r = made.get();
    settings.pump = [r] {
      r->Step(0.0f);
      r->Client().Wait(1);
    };
    service = std::move(made);
    // Pumps until the client knows whether the server can be reached, for at most 3,000 rounds.
    // After that the bot goes on regardless, and the sign-in shows whether it can play.
    for (int i = 0; i < 3000 && !r->Client().IsAvailabilityKnown(); ++i) settings.pump();
    botClock = std::make_unique<ServerClock>(*service, settings.pump, o.maxWaitSeconds);
  } else {
    qelvar::service::local::LocalServiceSettings rules;
    if (o.backend == "docstore") {
      qelvar::service::local::docstore::DocumentStoreSettings store;
      store.dbPath = (home / "qelvarDb.db").string();
      store.isMobilePlatform = false;
      service = std::make_unique<qelvar::service::local::docstore::DocumentStoreGameService>(
          store, db, prefs, clock, random, caches, rules);
    } else {
      service = std::make_unique<qelvar::service::local::sqlite::SQLiteGameService>(
          qelvar::service::local::sqlite::SqliteStorageSettings{.dbPath =
                                                                    (home / "qelvarDb.sqlite3").string()},
          db, prefs, clock, random, caches, rules);
    }
    // The same clock the store was given, so the time a bot spends is time passed for its store.
    botClock = std::make_unique<FastClock>(clock);
  }
  qelvar::bots::BotPlayer bot(*service, *botClock, settings);
  if (!o.quiet) {
    bot.onProgress = [&, index](const std::string& line) {
      // rfind with position 0 can match only at the start of the line, so this lets through lines
      // that begin with "Stage " and drops the others.
      if (line.rfind("Stage ", 0) != 0) return;
      std::lock_guard lock(printing);
      std::cout << fmt::format("bot {}: {}\n", index, line);
    };
  }
  qelvar::bots::BotStats stats;
  // The tag and the seed keep runs apart, the index keeps bots apart. Locally the tag is empty, so
  // bot 3 of seed 1 signs in as "qelvar-bot--1-3".
  if (bot.SignIn(fmt::format("qelvar-bot-{}-{}-{}", o.runTag, o.seed, index))) {
    bot.Play(static_cast<int64_t>(o.hours * 3'600'000));
    stats = bot.Stats();
    // This last look at the store is made with or without --check. What it finds joins the
    // violations met during play, so it counts towards the exit code too.
    for (std::string& broken : bot.CheckStoredState()) stats.violations.push_back(std::move(broken));
  } else {
    stats = bot.Stats();
    // A more exact fault from the bot is kept; otherwise this text makes sure that a bot that
    // never played does not look like one that did.
    if (stats.fault.empty()) stats.fault = "the guest sign-in failed";
  }
  return stats;
}

}  // namespace

// Exits with 1 for unusable content, an unwritten plot, or any fault or violation among the bots,
// and with 2 for a folder already in use.
int main(int argc, char** argv) {
  CLI::App app{"qelvar-bots: many bots playing the whole game like people, and a report of how it went"};
  RunOptions o;
  fs::path contentDir;
  bool json = false;
  std::string svgFile;
  // CLI11 copies these defaults into an option when it is added, so this has to come before the
  // first add_option.
  app.option_defaults()->always_capture_default();
  app.add_option("--content", contentDir, "content folder (holding data/)")
      ->default_str("content/ of the working folder, else the sample game");
  app.add_option("--bots", o.bots, "bots playing at once, each its own account")
      ->check(CLI::Range(1, 100'000));
  app.add_option("--hours", o.hours, "hours of play each bot is given (game time)")
      ->check(CLI::Range(0.001, 10'000.0));
  app.add_option("--seed", o.seed,
                 "the bots' choices and battles; the same seed gives the same report locally")
      ->check(qelvar::apps::WholeNumberFrom(0));
  app.add_option("--threads", o.threads,
                 "bots played side by side (0: all of them against a server, else the cores)")
      ->check(CLI::Range(0, 100'000));
  app.add_option("--backend", o.backend, "the local store of each bot")
      ->check(CLI::IsMember({"sqlite", "docstore"}));
  app.add_option("--server", o.serverUrl,
                 "play on this game server (http://host:port) instead of local stores")
      ->default_str("none");
  app.add_option("--folder", o.folder, "where each bot keeps its store and preferences (bot-NNNN/)")
      ->check(qelvar::apps::NotEmpty());
  app.add_option("--max-wait", o.maxWaitSeconds, "real seconds a bot waits for the server's clock at most")
      ->check(CLI::Range(1.0, 1e6));
  app.add_flag("--check", o.check, "check the stored state after every operation that writes (slow)");
  app.add_flag("--quiet", o.quiet, "no line per stage cleared");
  app.add_flag("--json", json, "print the report as JSON");
  app.add_option("--svg", svgFile, "also write a plot of progress over play time to this SVG file")
      ->default_str("none");
  // The macro returns from main by itself on a bad command line and after --help.
  CLI11_PARSE(app, argc, argv);
  if (contentDir.empty()) contentDir = DefaultContentDir();

  core::LogSettings log;
  log.minLevel = core::LogLevel::Error;
  core::ConfigureLog(log);

  auto loaded = qelvar::data::LoadContent(contentDir);
  if (!loaded.ok()) {
    for (const auto& issue : loaded.issues)
      if (issue.IsError()) std::cerr << "error: " << issue.ToString() << "\n";
    return 1;
  }
  const bool remote = !o.serverUrl.empty();
  if (remote) o.runTag = fmt::format("{:08x}", std::random_device{}());
  // exists comes first because is_empty throws on a missing path. Only local runs are refused, as
  // only they keep their saves in this folder.
  if (!remote && fs::exists(o.folder) && !fs::is_empty(o.folder)) {
    // A bot that found last run's save would go on from it: no longer a fresh run.
    std::cerr << "qelvar-bots: " << o.folder.string()
              << " holds an earlier run; give an empty or new --folder\n";
    return 2;
  }
  int threads = o.threads;
  // hardware_concurrency may return 0 when it cannot tell, which the clamp lifts to 1; 16 cores
  // are held to 8. Against a server the bots mostly wait, so each gets a thread.
  if (threads == 0)
    threads = remote ? o.bots : static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
  // Three bots on eight cores need three threads. --bots is at least 1, which keeps the bounds in
  // order.
  threads = std::clamp(threads, 1, o.bots);
  // Stage lines go to stdout like the report, and would spoil the JSON.
  if (o.quiet || json) o.quiet = true;

  // Full size from the start: each worker writes only the slot of its own index, so no lock is
  // needed, and the report's order does not depend on who finishes first.
  std::vector<qelvar::bots::BotStats> stats(static_cast<size_t>(o.bots));
  std::atomic<int> next{0}, done{0};
  std::mutex printing;
  ProgressBar bar(o.bots);
  const auto began = std::chrono::steady_clock::now();
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&] {
      // The atomic counter hands out each index once. A worker stops at its first index past the
      // end, so with 10 bots and 8 threads the counter ends at 18.
      for (int i = next++; i < o.bots; i = next++) {
        stats[static_cast<size_t>(i)] = RunBot(o, i, *loaded.database, printing);
        bar.Show(++done);
      }
    });
  // The results may be moved into the report only when no worker can write to them any more.
  for (std::thread& w : workers) w.join();
  bar.Done();
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();

  // Real time enters the report only for server runs; locally it is 0, so that the same seed
  // prints the same report.
  const qelvar::bots::BotReport report(
      *loaded.database, std::move(stats),
      {.hours = o.hours, .latency = remote, .wallSeconds = remote ? wall : 0});
  std::cout << (json ? report.Json() : report.Table());
  if (!svgFile.empty()) {
    std::ofstream svg(svgFile);
    svg << report.Svg();
    // Tested after the write, so it catches a file that could not be opened as well. The report is
    // already printed by then.
    if (!svg) {
      std::cerr << "qelvar-bots: cannot write " << svgFile << "\n";
      return 1;
    }
  }
  return report.Faults() > 0 || report.Violations() > 0 ? 1 : 0;
}
