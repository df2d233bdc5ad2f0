#pragma once
// The game server's own records, described like the player records so that one
// description drives every store of the server: accounts, sessions, the answers
// kept for idempotent retries, failed logins for the lockout, and granted store
// purchases.

#include <cstdint>
#include <span>
#include <string>

#include "player/record_kind.h"
#include "service/local/game_tables.h"

namespace qelvar::server {

// A way to sign in. The id is the look-up key: "user:" and the normalized user
// name, or "device:" and the digest of the device id; being the key, it is unique.
struct ServerAccount {
  std::string id;
  std::string playerId;
  std::string userName;      // as registered; empty for a device account
  std::string passwordHash;  // argon2id text; empty for a device account
  int64_t createdAt = 0;     // service milliseconds

  static const player::RecordKind& Kind();
  std::string Id() const { return id; }
};

// A signed-in session: the id is the digest of its token, never the token.
struct ServerSession {
  std::string id;
  std::string playerId;
  int64_t expiresAt = 0;  // service milliseconds

  static const player::RecordKind& Kind();
  std::string Id() const { return id; }
};

// The answer given to a request under an idempotency key.
struct ServerIdempotentAnswer {
  std::string playerId;
  std::string key;
  std::string answer;  // the whole answer body
  int64_t createdAt = 0;

  static const player::RecordKind& Kind();
  static std::string GetId(const std::string& playerId, const std::string& key) { return playerId + "_" + key; }
  std::string Id() const { return GetId(playerId, key); }
};

// One failed login of an account key.
struct ServerLoginFailure {
  std::string id;
  std::string accountId;
  int64_t failedAt = 0;

  static const player::RecordKind& Kind();
  std::string Id() const { return id; }
};

// A store transaction granted once: "apple:" + transaction id or "google:" +
// purchase token.
struct ServerPurchase {
  std::string id;
  std::string playerId;
  std::string productId;
  int64_t grantedAt = 0;

  static const player::RecordKind& Kind();
  std::string Id() const { return id; }
};

// Every table a server store keeps: the game records, the friend records and the
// records above.
std::span<const player::RecordKind* const> ServerTables();
// The game tables' indexes and those of the server's own tables and the friend tables.
std::span<const service::local::TableIndex> ServerIndexes();

}  // namespace qelvar::server
