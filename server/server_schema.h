#pragma once
// The versions of the server's tables. A store holds its version in the table
// serverSchema (one row per version it went through). A fresh store gets the
// newest tables at once, made from the record kinds' description; an older one
// runs the numbered migrations after its version, all in one transaction, at
// start-up or with `qelvar-server migrate`. A store newer than this program is
// refused, and so is one whose columns differ from the record kinds after its
// migrations (a field added without a migration).
//
// Versions:
//   1  the first server: the game, friend and server tables (a file without
//      serverSchema that has serverAccount is at version 1)
//   2  the currency ledger, the index of accounts by player, and display names
//      unique among the players that have one (several writers at once)
//   3  the store receipts the rules granted, kept by their digest

#include <string>
#include <vector>

#include "player/record_kind.h"

namespace qelvar::service::local::sqlite {
class SqliteConnection;
}
namespace qelvar::service::local::postgres {
class PostgresConnection;
}

namespace qelvar::server {

inline constexpr int kServerSchemaVersion = 3;

// One row of serverSchema.
struct ServerSchemaChange {
  std::string id;  // the version, as text
  int64_t version = 0;
  std::string description;
  int64_t appliedAt = 0;  // Unix milliseconds

  static const player::RecordKind& Kind();
  std::string Id() const { return id; }
};

struct SchemaReport {
  int found = 0;  // the version the store was at (0: empty)
  int now = 0;    // the version it is at now
  std::vector<std::string> applied;  // "2: what it changed", one per migration run
};

// Brings the store to kServerSchemaVersion in one transaction (none may be open
// on the connection). Throws StorageError when the store is newer than this
// program, when a migration fails (nothing of it is kept) or when the tables do
// not match the record kinds afterwards.
SchemaReport MigrateSqliteSchema(service::local::sqlite::SqliteConnection& connection);
// The same, one instance at a time: instances that start together wait for the
// first one's migration and then find nothing to do.
SchemaReport MigratePostgresSchema(service::local::postgres::PostgresConnection& connection);

}  // namespace qelvar::server
