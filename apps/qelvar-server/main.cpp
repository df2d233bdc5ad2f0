// qelvar-server: the game server. Serves the remote protocol on one port over
// an SQLite file or a PostgreSQL database, with the content of a content folder
// or an export document. `migrate` brings the store's tables to this version
// by hand. Every flag may also stand in a config file (--config FILE,
// "name = value" lines). Stops gracefully on SIGTERM or SIGINT.

#include <sched.h>
#include <signal.h>

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>

#include "../cli_checks.h"
#include "data/game_database.h"
#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/core/log_settings.h"
#include "server/game_server.h"
#include "server/player_admin.h"
#include "server/postgres_server_store.h"
#include "server/receipt_verifier.h"
#include "server/server_content.h"
#include "server/server_schema.h"
#include "server/sqlite_server_store.h"
#include "service/local/postgres/postgres_connection.h"
#include "service/local/sqlite/sqlite_connection.h"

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

// The store a --database names: a PostgreSQL URL, else an SQLite file.
std::string DescribeDatabase(const std::string& database) {
  return server::IsPostgresUrl(database) ? server::DescribePostgresUrl(database) : "sqlite " + database;
}

// Brings the store to this program's schema version and says what it did.
int Migrate(const std::string& database) {
  try {
    server::SchemaReport report;
    if (server::IsPostgresUrl(database)) {
      qelvar::service::local::postgres::PostgresConnection connection({.url = database});
      report = server::MigratePostgresSchema(connection);
    } else {
      qelvar::service::local::sqlite::SqliteConnection connection(
          {.dbPath = database, .synchronous = qelvar::service::local::sqlite::Synchronous::Full,
           .fileRole = "the server's database file"});
      report = server::MigrateSqliteSchema(connection);
    }
    std::cout << DescribeDatabase(database) << ": schema version " << report.found;
    if (report.applied.empty()) {
      std::cout << ", the newest: nothing to do\n";
    } else {
      std::cout << " -> " << report.now << "\n";
      for (const std::string& step : report.applied) std::cout << "  " << step << "\n";
    }
    return 0;
  } catch (const std::exception& e) {
    std::cerr << DescribeDatabase(database) << ": " << e.what() << "\n";
    return 1;
  }
}

// The server's store on a database, for a command of one thread.
std::unique_ptr<server::ServerStore> OpenStore(const std::string& database, int threads, int pool, size_t maxBatch) {
  if (server::IsPostgresUrl(database)) {
    return std::make_unique<server::PostgresServerStore>(
        server::PostgresServerStoreSettings{.url = database, .readers = threads, .writers = pool});
  }
  return std::make_unique<server::SqliteServerStore>(
      server::SqliteServerStoreSettings{.dbPath = database, .readers = threads, .maxBatch = maxBatch});
}

// The options of `qelvar-server admin`.
struct AdminRequest {
  std::string action;  // the subcommand
  std::string playerId, userName, currency, item, itemId, note;
  int64_t amount = 0;
  bool yes = false;
};

// Runs one admin action; prints its answer as JSON, or why it was refused.
int Admin(const AdminRequest& request, const std::string& database, const std::string& content) {
  std::string error;
  std::unique_ptr<qelvar::data::GameDatabase> game = server::LoadServerContent(content, error);
  if (!game) {
    std::cerr << "content: " << error << "\n";
    return 1;
  }
  std::unique_ptr<server::ServerStore> store;
  try {
    store = OpenStore(database, 1, 1, 1);
  } catch (const std::exception& e) {
    std::cerr << "database " << DescribeDatabase(database) << ": " << e.what() << "\n";
    return 1;
  }
  server::PlayerAdmin admin(*store, *game);
  bool storeFailed = false;
  const std::string playerId = admin.Find(request.playerId, request.userName, storeFailed);
  if (storeFailed) {
    std::cerr << "the store failed (see the log above)\n";
    return 1;
  }
  if (playerId.empty()) {
    std::cerr << "no player " << (request.playerId.empty() ? "with the user name " + request.userName : request.playerId)
              << "\n";
    return 3;
  }
  server::PlayerAdmin::Outcome outcome;
  if (request.action == "player") {
    outcome = admin.Describe(playerId);
  } else if (request.action == "grant" || request.action == "take") {
    const int64_t sign = request.action == "grant" ? 1 : -1;
    if (!request.currency.empty()) {
      outcome = admin.ChangeBalance(playerId, request.currency, sign * request.amount, request.note);
    } else if (sign > 0) {
      outcome = admin.GrantItem(playerId, request.item, static_cast<int32_t>(request.amount));
    } else {
      outcome = admin.TakeItem(playerId, request.itemId, static_cast<int32_t>(request.amount));
    }
  } else if (request.action == "delete-player") {
    if (!request.yes) {
      std::cerr << "delete-player removes every record of " << playerId << " for good: add --yes\n";
      return 2;
    }
    outcome = admin.DeletePlayer(playerId);
  }
  store->Stop();
  if (!outcome.error.empty()) {
    std::cerr << (outcome.storeFailed ? "" : "refused: ") << outcome.error << "\n";
    return outcome.storeFailed ? 1 : 3;
  }
  std::cout << outcome.answer << "\n";
  return 0;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"qelvar-server: the Qelvar game server (HTTP+JSON over an SQLite file or PostgreSQL)"};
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
  size_t maxBatch = 512;
  int databasePool = 16;
  unsigned recentHelpers = 10;
  std::string requestLog = "-";
  std::string logFile;
  std::string portFile;
  std::string appleRoot, appleBundleId, appleEnvironment = "Production", googleKey, googlePackage;
  double testClockRate = 0;

  app.add_option("--listen", listen, "Address and port to serve (port 0: the system picks)")->capture_default_str();
  app.add_option("--database", database,
                 "The SQLite file of the server's records, or postgresql://USER:PASSWORD@HOST:PORT/DB")
      ->capture_default_str()->check(qelvar::apps::NotEmpty());
  app.add_option("--database-pool", databasePool, "PostgreSQL: connections that run writes at once")
      ->capture_default_str()->check(CLI::Range(1, 1000));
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
  app.add_option("--max-batch", maxBatch, "Operations committed together at most")->capture_default_str()->check(qelvar::apps::WholeNumberFrom(1));
  app.add_option("--recent-helpers", recentHelpers, "Recently active players offered as helpers after friends")
      ->capture_default_str()->check(qelvar::apps::WholeNumberFrom(0));
  app.add_option("--request-log", requestLog, "Where the JSON line of each request goes ('-': standard output, '': nowhere)")
      ->capture_default_str();
  app.add_option("--log", logFile, "Also append the server's log lines (not the request log) to this file");
  app.add_option("--test-clock-rate", testClockRate,
                 "TESTS ONLY: the game's time runs this many times faster than real time (stamina, tokens, "
                 "lockouts); wants a --database file that does not exist yet")
      ->check(CLI::Range(1.0, 1e7));
  app.add_option("--port-file", portFile, "Write the port served to this file once listening");
  app.add_option("--apple-root", appleRoot, "The root certificate (PEM or DER file) Apple receipts must chain up to")
      ->check(CLI::ExistingFile);
  app.add_option("--apple-bundle-id", appleBundleId, "The bundle id Apple receipts must carry");
  app.add_option("--apple-environment", appleEnvironment, "The environment Apple receipts must carry")
      ->capture_default_str()
      ->check(CLI::IsMember({"Sandbox", "Production"}));
  app.add_option("--google-key", googleKey,
                 "The Play public key Google purchases are signed with (a file: base64 DER as the store shows it, or PEM)")
      ->check(CLI::ExistingFile);
  app.add_option("--google-package", googlePackage, "The package name Google purchases must carry");
  CLI::App* migrate = app.add_subcommand("migrate", "Bring the store's tables to this version (start-up does too) and exit");
  migrate->fallthrough();

  AdminRequest admin;
  CLI::App* adminCommand = app.add_subcommand("admin", "Look up, change or delete a player (also while servers run)");
  adminCommand->fallthrough();
  adminCommand->require_subcommand(1);
  auto who = [&](CLI::App* command) {
    auto* id = command->add_option("--player", admin.playerId, "The player's id");
    auto* name = command->add_option("--user", admin.userName, "The player's user name");
    id->excludes(name);
    command->require_option(1, 0);
  };
  CLI::App* show = adminCommand->add_subcommand("player", "Print every record of a player as JSON");
  who(show);
  for (const char* action : {"grant", "take"}) {
    const bool grant = std::string_view(action) == "grant";
    CLI::App* change = adminCommand->add_subcommand(
        action, grant ? "Grant currency (a ledger line) or items" : "Take currency (a ledger line) or an item");
    who(change);
    auto* currency = change->add_option("--currency", admin.currency, "A currency id of the content");
    auto* item = grant ? change->add_option("--item", admin.item, "An item id of the content")
                       : change->add_option("--item-id", admin.itemId, "The id of one of the player's items");
    currency->excludes(item);
    change->add_option("--amount", admin.amount, grant ? "How much" : "How much (items: 0 takes the whole stack)")
        ->check(qelvar::apps::WholeNumberFrom(grant ? 1 : 0))
        ->capture_default_str();
    change->add_option("--note", admin.note, "Why, for the ledger line (a currency change)");
    change->callback([change, currency, item] {
      if (currency->count() + item->count() != 1) throw CLI::ValidationError(change->get_name(), "give --currency or an item");
    });
  }
  CLI::App* remove = adminCommand->add_subcommand("delete-player", "Delete a player with every record of theirs");
  who(remove);
  remove->add_flag("--yes", admin.yes, "Yes, for good");
  CLI11_PARSE(app, argc, argv);
  if (migrate->parsed()) return Migrate(database);
  if (adminCommand->parsed()) {
    for (CLI::App* action : adminCommand->get_subcommands()) admin.action = action->get_name();
    core::LogSettings quiet;
    core::ConfigureLog(quiet);
    return Admin(admin, database, content);
  }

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
  for (auto [flag, file, text] : {std::tuple{"--apple-root", &appleRoot, &settings.receipts.appleRoot},
                                  std::tuple{"--google-key", &googleKey, &settings.receipts.googleKey}}) {
    if (file->empty()) continue;
    *text = ReadFile(*file);
    if (text->empty()) {
      std::cerr << flag << ": cannot read " << *file << "\n";
      return 2;
    }
  }
  settings.receipts.appleBundleId = appleBundleId;
  settings.receipts.appleEnvironment = appleEnvironment;
  settings.receipts.googlePackageName = googlePackage;

  // Before anything is made: a server that cannot check receipts as set does not start.
  if (const std::string why = server::ReceiptVerifier(settings.receipts).SetupError(); !why.empty()) {
    std::cerr << "receipt checks: " << why << "\n";
    return 2;
  }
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

  // A fast clock writes times that lie ahead of the real one (stamina, token
  // expiry, lockouts): on a store that real players use they would hold
  // stamina back and keep tokens alive for weeks. So it starts a new file only.
  std::unique_ptr<qelvar::platform::core::ScaledClock> testClock;
  if (testClockRate > 0) {
    if (server::IsPostgresUrl(database) || std::filesystem::exists(database)) {
      std::cerr << "--test-clock-rate is for tests: it wants a --database SQLite file that does not exist yet, and "
                << DescribeDatabase(database) << (server::IsPostgresUrl(database) ? " is not one\n" : " exists\n");
      return 2;
    }
    testClock = std::make_unique<qelvar::platform::core::ScaledClock>(testClockRate);
    core::LogWarning("TEST CLOCK: the game's time runs " + std::to_string(testClockRate) +
                     " times faster than real time; never serve players with --test-clock-rate");
  }

  std::unique_ptr<server::ServerStore> store;
  try {
    store = OpenStore(database, threads, databasePool, maxBatch);
  } catch (const std::exception& e) {
    std::cerr << "database " << DescribeDatabase(database) << ": " << e.what() << "\n";
    return 1;
  }
  server::GameServer gameServer(settings, *game, std::move(store), testClock.get());
  if (!gameServer.Start(error)) {
    std::cerr << error << "\n";
    return 1;
  }
  core::LogInfo("qelvar-server listening on " + settings.http.address + ":" + std::to_string(gameServer.Port()) +
                " (" + std::to_string(threads) + " threads, database " + DescribeDatabase(database) + ", content " +
                content + " " + gameServer.ContentHash().substr(0, 12) + ")" + (testClock ? ", on the TEST CLOCK" : ""));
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
