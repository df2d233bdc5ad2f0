/*
 * Finds the version a database is at and brings it to the newest one, for SQLite and PostgreSQL.
 * Each entry point opens a transaction, reads the version and fills a Dialect with functions bound
 * to its connection; Migrate then decides what runs, in the same order for both. The column check
 * comes before the commit, so a database that fails it is rolled back to what it was. Both
 * databases undo table changes with the transaction, and the whole scheme rests on that.
 */
#include "server/server_schema.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <functional>

#include "server/server_records.h"
#include "service/local/postgres/postgres_connection.h"
#include "service/local/sqlite/sqlite_connection.h"

namespace qelvar::server {

using player::FieldDescriptor;
using player::RecordKind;
using service::local::StorageError;
using service::local::TableIndex;
using service::local::postgres::PostgresConnection;
using service::local::sqlite::SqliteConnection;

const RecordKind& ServerSchemaChange::Kind() {
  static const FieldDescriptor fields[] = {
      player::Field<&ServerSchemaChange::id>("id", "Id", player::kStored),
      player::Field<&ServerSchemaChange::version>("version", "Version", player::kStored),
      player::Field<&ServerSchemaChange::description>("description", "Description", player::kStored),
      player::Field<&ServerSchemaChange::appliedAt>("appliedAt", "AppliedAt", player::kStored),
  };
  static const RecordKind kind{"serverSchema", fields};
  return kind;
}

namespace {

// A migration's statements are written out as they stood at its version: the
// record kinds describe the newest tables only.
struct Migration {
  int version;
  const char* description;
  std::vector<const char*> sqlite;
  std::vector<const char*> postgres;
};

// Migrate runs these in list order, so versions must rise, and the last must equal
// kServerSchemaVersion. A store past a version skips its entry, so changing an old entry reaches
// only stores still below it. The PostgreSQL tables end in an extra seq column, which the column
// check expects in that place. The unique index of version 2 cannot be made while two players
// share a non-empty name; the migration then fails as a whole.
const std::vector<Migration>& Migrations() {
  static const std::vector<Migration> migrations = {
      {2,
       "the currency ledger, accounts by player, unique display names",
       {"CREATE TABLE playerCurrencyChange (id TEXT NOT NULL PRIMARY KEY, playerId TEXT NOT NULL, "
        "dataId TEXT NOT NULL, change INTEGER NOT NULL, balance INTEGER NOT NULL, reason TEXT NOT NULL, "
        "createdAt INTEGER NOT NULL)",
        "CREATE INDEX playerCurrencyChange_playerId ON playerCurrencyChange (playerId)",
        "CREATE INDEX serverAccount_playerId ON serverAccount (playerId)",
        "CREATE UNIQUE INDEX player_profileName_unique ON player (profileName) WHERE profileName <> ''"},
       {"CREATE TABLE playerCurrencyChange (id TEXT NOT NULL PRIMARY KEY, playerId TEXT NOT NULL, "
        "dataId TEXT NOT NULL, change BIGINT NOT NULL, balance BIGINT NOT NULL, reason TEXT NOT NULL, "
        "createdAt BIGINT NOT NULL, seq BIGINT GENERATED ALWAYS AS IDENTITY)",
        "CREATE INDEX playerCurrencyChange_playerId ON playerCurrencyChange (playerId, seq)",
        "CREATE INDEX serverAccount_playerId ON serverAccount (playerId, seq)",
        "CREATE UNIQUE INDEX player_profileName_unique ON player (profileName) WHERE profileName <> ''"}},
      {3,
       "the store receipts granted, by their digest",
       {"CREATE TABLE grantedReceipt (id TEXT NOT NULL PRIMARY KEY, playerId TEXT NOT NULL, "
        "iapPackageDataId TEXT NOT NULL, grantedAt INTEGER NOT NULL)"},
       {"CREATE TABLE grantedReceipt (id TEXT NOT NULL PRIMARY KEY, playerId TEXT NOT NULL, "
        "iapPackageDataId TEXT NOT NULL, grantedAt BIGINT NOT NULL, seq BIGINT GENERATED ALWAYS AS IDENTITY)"}},
  };
  return migrations;
}

std::string Newer(int found) {
  return "the database is at schema version " + std::to_string(found) + ", newer than this qelvar-server knows (" +
         std::to_string(kServerSchemaVersion) + "): run the newer program, or restore a backup of this version";
}

int64_t UnixMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// PostgreSQL folds unquoted names to lower case, so playerId is stored as playerid. The unsigned
// char parameter keeps negative char values out of tolower, where they are undefined.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

// Every table of a server store, the version table included.
std::vector<const RecordKind*> AllTables() {
  std::vector<const RecordKind*> kinds(ServerTables().begin(), ServerTables().end());
  kinds.push_back(&ServerSchemaChange::Kind());
  return kinds;
}

// The dialect's part of a migration run.
struct Dialect {
  std::function<void(const char*)> execute;
  std::function<void(const RecordKind&, const void*)> insert;
  std::function<void()> createNewest;
  std::function<void()> createVersionTable;
  // The column names of a table as stored, in order.
  std::function<std::vector<std::string>(const RecordKind&)> columns;
  // Chooses the statement list of a migration and the column names the check expects.
  bool postgres = false;
};

// An empty store (0) gets the newest tables and a single row for version 3. From 1, the version
// table is made with row 1, then migrations 2 and 3 run and add their rows; from 2, only migration
// 3 runs. At 3 nothing is applied, but the columns are still checked.
SchemaReport Migrate(int found, const Dialect& dialect) {
  if (found > kServerSchemaVersion) throw StorageError(Newer(found));
  SchemaReport report{found, found, {}};
  // Inserts into serverSchema, so that table must exist before the first call. The row shares the
  // transaction of the changes it records, so version and tables move together.
  auto record = [&](int version, const std::string& description) {
    ServerSchemaChange row{std::to_string(version), version, description, UnixMilliseconds()};
    dialect.insert(ServerSchemaChange::Kind(), &row);
    report.applied.push_back(std::to_string(version) + ": " + description);
    report.now = version;
  };
  if (found == 0) {
    dialect.createNewest();
    record(kServerSchemaVersion, "created the tables of this version");
  } else {
    // Version 1 had no serverSchema; it must be made before the first migration is recorded.
    if (found == 1) dialect.createVersionTable();
    for (const Migration& migration : Migrations()) {
      if (migration.version <= found) continue;
      for (const char* statement : dialect.postgres ? migration.postgres : migration.sqlite) {
        dialect.execute(statement);
      }
      record(migration.version, migration.description);
    }
  }
  // Compares names and their order, not column types or indexes. Fields that are not stored have
  // no column and are left out.
  for (const RecordKind* kind : AllTables()) {
    std::vector<std::string> expected;
    for (const FieldDescriptor& field : kind->fields) {
      if (field.Stored()) expected.push_back(dialect.postgres ? Lower(field.name) : field.name);
    }
    if (dialect.postgres) expected.push_back("seq");
    const std::vector<std::string> stored = dialect.columns(*kind);
    if (stored != expected) {
      throw StorageError(std::string("the table ") + kind->table + " has the columns (" + Joined(stored) +
                         ") where this qelvar-server expects (" + Joined(expected) + ")");
    }
  }
  return report;
}

}  // namespace

SchemaReport MigrateSqliteSchema(SqliteConnection& c) {
  auto hasTable = [&](const char* name) {
    return c.ExecuteScalar("SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name=@name", {{"@name", name}})
               .value_or(0) > 0;
  };
  Dialect dialect;
  dialect.execute = [&](const char* sql) { c.ExecuteNonQuery(sql); };
  dialect.insert = [&](const RecordKind& kind, const void* row) { c.Insert(kind, row); };
  dialect.createNewest = [&] {
    for (const RecordKind* kind : AllTables()) c.ExecuteNonQuery(service::local::sqlite::CreateTableSql(*kind));
    for (const TableIndex& index : ServerIndexes()) c.ExecuteNonQuery(service::local::CreateIndexSql(index));
  };
  dialect.createVersionTable = [&] {
    c.ExecuteNonQuery(service::local::sqlite::CreateTableSql(ServerSchemaChange::Kind()));
    // The time in this row is that of the upgrade, as version 1 left no record of its own start.
    ServerSchemaChange first{"1", 1, "the first server", UnixMilliseconds()};
    c.Insert(ServerSchemaChange::Kind(), &first);
  };
  dialect.columns = [&](const RecordKind& kind) {
    std::vector<std::string> names;
    auto rows = c.ExecuteReader("SELECT name FROM pragma_table_info(@table)", {{"@table", kind.table}});
    while (rows.Read()) names.push_back(rows.GetString(0));
    return names;
  };

  // IMMEDIATE takes the write lock at once, so no other connection can change the schema between
  // reading the version and migrating. It stands before the try because a BEGIN that fails leaves
  // nothing to roll back.
  c.ExecuteNonQuery("BEGIN IMMEDIATE");
  try {
    int found = 0;
    // serverSchema is asked for first because migrated stores have serverAccount too; with neither
    // table the store counts as empty.
    if (hasTable("serverSchema")) {
      found = static_cast<int>(c.ExecuteScalar("SELECT MAX(version) FROM serverSchema").value_or(1));
    } else if (hasTable("serverAccount")) {
      found = 1;
    }
    SchemaReport report = Migrate(found, dialect);
    c.ExecuteNonQuery("COMMIT");
    c.ForgetStatements();
    return report;
  } catch (...) {
    c.RollBack();
    c.ForgetStatements();
    throw;
  }
}

SchemaReport MigratePostgresSchema(PostgresConnection& c) {
  auto hasTable = [&](const char* name) {
    return c.Number("SELECT COUNT(*) FROM pg_tables WHERE schemaname = current_schema() AND tablename = $1",
                    {std::string(name)})
               .value_or(0) > 0;
  };
  Dialect dialect;
  dialect.postgres = true;
  dialect.execute = [&](const char* sql) { c.Execute(sql); };
  dialect.insert = [&](const RecordKind& kind, const void* row) { c.Insert(kind, row); };
  dialect.createNewest = [&] {
    const std::vector<const RecordKind*> kinds = AllTables();
    c.CreateTables(kinds, ServerIndexes());
  };
  dialect.createVersionTable = [&] {
    c.Execute(service::local::postgres::CreatePostgresTableSql(ServerSchemaChange::Kind()));
    ServerSchemaChange first{"1", 1, "the first server", UnixMilliseconds()};
    c.Insert(ServerSchemaChange::Kind(), &first);
  };
  dialect.columns = [&](const RecordKind& kind) {
    std::vector<std::string> names;
    auto rows = c.Run(
        "SELECT column_name FROM information_schema.columns WHERE table_schema = current_schema() "
        "AND table_name = $1 ORDER BY ordinal_position",
        {Lower(kind.table)});
    // The check compares position by position, so the rows must come in column order.
    for (int i = 0; i < rows.Count(); ++i) names.push_back(rows.Text(i, 0));
    return names;
  };

  // One migration at a time, whatever the number of instances starting.
  constexpr int64_t kMigrationLock = 0x51454C56;
  c.Execute("BEGIN");
  try {
    // Must come before the version is read: an instance that waited here then sees the version the
    // first one committed, since at read committed, the PostgreSQL default, each statement sees
    // what was committed before it began. The lock ends with the transaction, on commit and
    // rollback alike.
    c.Run("SELECT pg_advisory_xact_lock($1)", {kMigrationLock});
    int found = 0;
    // The catalog holds the folded name, so it is looked up in lower case, while the query below
    // may use mixed case.
    if (hasTable("serverschema")) {
      found = static_cast<int>(c.Number("SELECT MAX(version) FROM serverSchema").value_or(1));
    } else if (hasTable("serveraccount")) {
      found = 1;
    }
    SchemaReport report = Migrate(found, dialect);
    c.Commit();
    return report;
  } catch (...) {
    c.RollBack();
    throw;
  }
}

}  // namespace qelvar::server
