#pragma once
// The game server: the HTTP protocol of the remote back end over the game rules
// of the local back ends, on a server store. Accounts and sessions are the
// server's own; every game event runs the shared rules for a verified caller;
// each player's operations run one at a time in arrival order; writes are
// answered after their commit.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server/http_server.h"
#include "server/rate_limiter.h"
#include "server/receipt_verifier.h"
#include "service/local/password_hash.h"
#include "data/fwd.h"
#include "platform/core/fwd.h"

namespace qelvar::server {

class ServerStore;

struct GameServerSettings {
  HttpServerSettings http;
  int64_t tokenLifetimeMs = int64_t{7} * 24 * 3600 * 1000;
  service::local::PasswordHashSettings passwordHash = service::local::PasswordHashSettings::Interactive();
  int hashThreads = 0;  // 0: as many as serving threads
  int lockoutFailures = 5;
  int64_t lockoutWindowMs = 15 * 60 * 1000;
  RateLimit playerLimit{50, 100};
  RateLimit signInLimit{20, 200};
  int64_t idempotencyLifetimeMs = 24 * 3600 * 1000;
  int64_t maintenanceIntervalMs = 10 * 60 * 1000;  // expired sessions, answers and failures are removed
  uint32_t recentHelpers = 10;
  ReceiptSettings receipts;
  // Where the one JSON line per request goes: "-" for standard output, empty for nowhere.
  std::string requestLog = "-";
  // The draws of the rules (drops, loot boxes) start from this seed: for runs that
  // compare the server with the local back ends or two stores. None: fresh ones.
  std::optional<uint64_t> rulesSeed;
};

class GameServer {
 public:
  // Everything handed in outlives the server; the clock gives service time
  // (milliseconds since 0001-01-01); none: the system clock.
  GameServer(GameServerSettings settings, const data::GameDatabase& database, std::unique_ptr<ServerStore> store,
             const platform::core::Clock* clock = nullptr);
  ~GameServer();
  GameServer(const GameServer&) = delete;
  GameServer& operator=(const GameServer&) = delete;

  bool Start(std::string& error);
  uint16_t Port() const;
  // The BLAKE2b digest of the served content's export text (hex), as GET /v1/health shows it.
  const std::string& ContentHash() const;
  // Graceful stop: no new connections, 503 for new requests, what is in flight
  // is answered after its commit; then the store and the threads stop.
  void Stop();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace qelvar::server
