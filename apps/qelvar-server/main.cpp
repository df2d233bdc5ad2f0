// qelvar-server: the game server. Serves the remote protocol on one port over
// an SQLite file, with the content of a content folder or an export document.
// Every flag may also stand in a config file (--config FILE, "name = value"
// lines). Stops gracefully on SIGTERM or SIGINT.

#include <sched.h>
#include <signal.h>
#include <sys/resource.h>

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "../cli_checks.h"
#include "data/game_database.h"
#include "platform/core/log.h"
#include "platform/core/log_settings.h"
#include "server/game_server.h"
#include "server/server_content.h"
#include "server/sqlite_server_store.h"

namespace {

namespace core = qelvar::platform::core;
namespace server = qelvar::server;

// The sample game next to the working folder, else the one this program was built from.
std::filesystem::path DefaultContent() {
  if (std::filesystem::is_directory("content/data")) return "content";
  return QELVAR_CONTENT_DIR;
}

bool SplitListen(const std::string& listen, std::string& address, uint16_t& port) {
  const size_t colon = listen.rfind(':');
  if (colon == std::string::npos) return false;
  address = listen.substr(0, colon);
  if (address.size() >= 2 && address.front() == '[' && address.back() == ']') address = address.substr(1, address.size() - 2);
  try {
    const int n = std::stoi(listen.substr(colon + 1));
    if (n < 0 || n > 65535) return false;
    port = static_cast<uint16_t>(n);
  } catch (const std::exception&) {
    return false;
  }
  return !address.empty();
}

// A finite number above 0 (CLI11's own number checks let NaN through).
CLI::Validator PositiveRate() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        char* end = nullptr;
        const double value = std::strtod(text.c_str(), &end);
        if (text.empty() || *end != '\0' || !std::isfinite(value) || value <= 0) {
          return "wants a number above 0, not '" + text + "'";
        }
        return {};
      },
      "");
}

// Raises the open-file limit to the most the system allows and keeps the
// connection limit within it: out of descriptors, the server could accept
// no one, not even to refuse them.
int ConnectionsWithinFileLimit(int wanted, int threads) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return wanted;
  if (limit.rlim_cur < limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  // The store's files, the logs, each thread's event loop and acceptor.
  const rlim_t reserve = 32 + 8 * static_cast<rlim_t>(threads);
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= static_cast<rlim_t>(wanted) + reserve) return wanted;
  const int fits = limit.rlim_cur > reserve + 1 ? static_cast<int>(limit.rlim_cur - reserve) : 1;
  core::LogWarning("--max-connections " + std::to_string(wanted) + " does not fit the open-file limit of " +
                   std::to_string(limit.rlim_cur) + ": at most " + std::to_string(fits) + " connections are served");
  return fits;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"qelvar-server: the Qelvar game server (HTTP+JSON over an SQLite file)"};
  app.set_config("--config", "", "Read flags from a file of 'name = value' lines");
  app.get_config_formatter_base()->arrayDelimiter(',');

  std::string listen = "127.0.0.1:7350";
  std::string database = "qelvarServer.sqlite3";
  std::string content = DefaultContent().string();
  // The cores this process may run on: a CPU set may allow fewer than the machine has.
  cpu_set_t allowed;
  int threads = sched_getaffinity(0, sizeof allowed, &allowed) == 0
                    ? std::max(1, CPU_COUNT(&allowed))
                    : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  int64_t tokenLifetime = 7 * 24 * 3600;
  unsigned long long hashOps = 2;
  size_t hashMemKib = 65536;
  int hashThreads = 0;
  int lockoutFailures = 5;
  int64_t lockoutWindow = 15 * 60;
  double playerRate = 50, playerBurst = 100, signInRate = 20, signInBurst = 200;
  int idleTimeout = 60, requestTimeout = 10;
  int maxConnections = 10'000, maxConnectionsPerAddress = 256;
  size_t maxBatch = 512;
  unsigned recentHelpers = 10;
  std::string requestLog = "-";
  std::string logFile;
  std::string portFile;
  std::string appleRoot, appleBundleId, appleEnvironment = "Production", googleKey, googlePackage;

  app.add_option("--listen", listen, "Address and port to serve (port 0: the system picks)")->capture_default_str();
  app.add_option("--database", database, "The SQLite file of the server's records")->capture_default_str()->check(qelvar::apps::NotEmpty());
  app.add_option("--content", content, "A content folder, or an export file of qelvar-content export")
      ->capture_default_str();
  app.add_option("--threads", threads, "Serving threads (one io_context each)")->capture_default_str()->check(CLI::Range(1, 1024));
  app.add_option("--token-lifetime", tokenLifetime, "Seconds a sign-in token stays valid")->capture_default_str()->check(qelvar::apps::WholeNumberFrom(1));
  app.add_option("--hash-ops", hashOps, "argon2id passes per password hash")->capture_default_str()->check(qelvar::apps::WholeNumberFrom(1));
  app.add_option("--hash-mem-kib", hashMemKib, "argon2id memory per password hash, in KiB")->capture_default_str()->check(qelvar::apps::WholeNumberFrom(8));
  app.add_option("--hash-threads", hashThreads, "Threads that hash passwords (0: as many as --threads)")
      ->capture_default_str()->check(qelvar::apps::WholeNumberFrom(0));
  app.add_option("--lockout-failures", lockoutFailures, "Failed logins of one account that lock it (0: never)")
      ->capture_default_str()->check(qelvar::apps::WholeNumberFrom(0));
  app.add_option("--lockout-window", lockoutWindow, "Seconds within which those failures count")->capture_default_str()->check(qelvar::apps::WholeNumberFrom(1));
  app.add_option("--player-rate", playerRate, "Requests a second per player")->capture_default_str()->check(PositiveRate());
  app.add_option("--player-burst", playerBurst, "Requests a player may send at once")->capture_default_str()->check(PositiveRate());
  app.add_option("--signin-rate", signInRate, "Sign-in requests a second per address")->capture_default_str()->check(PositiveRate());
  app.add_option("--signin-burst", signInBurst, "Sign-in requests an address may send at once")->capture_default_str()->check(PositiveRate());
  app.add_option("--idle-timeout", idleTimeout, "Seconds an open connection may wait for its next request")
      ->capture_default_str()->check(qelvar::apps::WholeNumberFrom(1));
  app.add_option("--request-timeout", requestTimeout, "Seconds a request may take to arrive whole")
      ->capture_default_str()->check(qelvar::apps::WholeNumberFrom(1));
  app.add_option("--max-connections", maxConnections,
                 "Connections open at once; at the limit a new one closes the connection idle longest")
      ->capture_default_str()->check(qelvar::apps::WholeNumberFrom(1));
  app.add_option("--max-connections-per-address", maxConnectionsPerAddress,
                 "Connections open at once from one address; beyond it new ones are closed")
      ->capture_default_str()->check(qelvar::apps::WholeNumberFrom(1));
  app.add_option("--max-batch", maxBatch, "Operations committed together at most")->capture_default_str()->check(qelvar::apps::WholeNumberFrom(1));
  app.add_option("--recent-helpers", recentHelpers, "Recently active players offered as helpers after friends")
      ->capture_default_str()->check(qelvar::apps::WholeNumberFrom(0));
  app.add_option("--request-log", requestLog, "Where the JSON line of each request goes ('-': standard output, '': nowhere)")
      ->capture_default_str();
  app.add_option("--log", logFile, "Also append the server's log lines (not the request log) to this file");
  app.add_option("--port-file", portFile, "Write the port served to this file once listening");
  app.add_option("--apple-root-cert", appleRoot, "PEM file of the root certificate Apple receipts chain up to");
  app.add_option("--apple-bundle-id", appleBundleId, "The bundle id Apple receipts must carry");
  app.add_option("--apple-environment", appleEnvironment, "The environment Apple receipts must carry")
      ->capture_default_str();
  app.add_option("--google-public-key", googleKey, "The Play public key (base64 DER) Google purchases are signed with");
  app.add_option("--google-package", googlePackage, "The package name Google purchases must carry");
  CLI11_PARSE(app, argc, argv);

  core::LogSettings logSettings;
  if (!logFile.empty()) logSettings.file = logFile;
  core::ConfigureLog(logSettings);

  server::GameServerSettings settings;
  if (!SplitListen(listen, settings.http.address, settings.http.port)) {
    std::cerr << "--listen: not ADDRESS:PORT: " << listen << "\n";
    return 2;
  }
  settings.http.threads = threads;
  settings.http.idleTimeoutMs = idleTimeout * 1000;
  settings.http.requestTimeoutMs = requestTimeout * 1000;
  settings.http.maxConnections = ConnectionsWithinFileLimit(maxConnections, threads);
  settings.http.maxConnectionsPerAddress = maxConnectionsPerAddress;
  settings.tokenLifetimeMs = tokenLifetime * 1000;
  settings.passwordHash.opsLimit = hashOps;
  settings.passwordHash.memLimit = hashMemKib * 1024;
  settings.hashThreads = hashThreads;
  settings.lockoutFailures = lockoutFailures;
  settings.lockoutWindowMs = lockoutWindow * 1000;
  settings.playerLimit = {playerRate, playerBurst};
  settings.signInLimit = {signInRate, signInBurst};
  settings.recentHelpers = recentHelpers;
  settings.requestLog = requestLog;
  if (!appleRoot.empty()) {
    settings.receipts.appleRootCertificate = ReadFile(appleRoot);
    if (settings.receipts.appleRootCertificate.empty()) {
      std::cerr << "--apple-root-cert: cannot read " << appleRoot << "\n";
      return 2;
    }
  }
  settings.receipts.appleBundleId = appleBundleId;
  settings.receipts.appleEnvironment = appleEnvironment;
  settings.receipts.googlePublicKey = googleKey;
  settings.receipts.googlePackageName = googlePackage;

  std::string error;
  std::unique_ptr<qelvar::data::GameDatabase> game = server::LoadServerContent(content, error);
  if (!game) {
    std::cerr << "content: " << error << "\n";
    return 1;
  }

  // Only the main thread takes the stop signals: block them before any thread starts.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  std::unique_ptr<server::SqliteServerStore> store;
  try {
    store = std::make_unique<server::SqliteServerStore>(
        server::SqliteServerStoreSettings{.dbPath = database, .readers = threads, .maxBatch = maxBatch});
  } catch (const std::exception& e) {
    std::cerr << "database " << database << ": " << e.what() << "\n";
    return 1;
  }
  server::GameServer gameServer(settings, *game, std::move(store));
  if (!gameServer.Start(error)) {
    std::cerr << error << "\n";
    return 1;
  }
  core::LogInfo("qelvar-server listening on " + settings.http.address + ":" + std::to_string(gameServer.Port()) +
                " (" + std::to_string(threads) + " threads, database " + database + ", content " + content +
                " " + gameServer.ContentHash().substr(0, 12) + ")");
  if (!portFile.empty()) {
    const std::string temporary = portFile + ".tmp";
    std::ofstream(temporary) << gameServer.Port() << "\n";
    std::filesystem::rename(temporary, portFile);
  }

  int received = 0;
  sigwait(&stopSignals, &received);
  core::LogInfo(std::string("qelvar-server stopping (") + (received == SIGINT ? "SIGINT" : "SIGTERM") +
                "): finishing what is in flight");
  gameServer.Stop();
  core::LogInfo("qelvar-server stopped");
  return 0;
}
