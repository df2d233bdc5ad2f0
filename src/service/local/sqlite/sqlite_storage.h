#pragma once
// The game records in one SQLite file: the game tables (game_tables.h) made from the record kinds'
// description, one connection kept open in WAL mode, every statement prepared
// once and reused, every caller value a bound parameter, and one transaction per
// game operation. Stored files rely on the tables exactly: a missing one is
// created, none is ever altered.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "service/local/game_storage.h"
#include "service/local/sqlite/db_rows_reader.h"
#include "service/local/sqlite/sqlite_connection.h"

namespace qelvar::service::local::sqlite {

struct SqliteStorageSettings {
  std::string dbPath = "./qelvarDb.sqlite3";
  Synchronous synchronous = Synchronous::Normal;
  int busyTimeoutMs = 5000;
};

class SqliteStorage final : public GameStorage {
 public:
  // Opens (creating when missing) the file and its tables. Never throws: a file
  // that cannot be opened or set up leaves the storage unavailable, and every
  // transaction then reports a failure.
  explicit SqliteStorage(SqliteStorageSettings settings);
  ~SqliteStorage() override;
  SqliteStorage(const SqliteStorage&) = delete;
  SqliteStorage& operator=(const SqliteStorage&) = delete;

  bool IsAvailable() const { return connection_ != nullptr; }
  // Why the storage is unavailable; empty when it is available.
  const std::string& OpenFailure() const { return openFailure_; }
  const std::string& DbPath() const { return settings_.dbPath; }

  std::string Transact(TransactionKind kind, const Body& body) override;

  // Statement operations; each throws StorageError when the statement fails.
  void ExecuteNonQuery(std::string_view sql, std::initializer_list<SqlArg> args = {});
  // The first column of the first row, or none.
  std::optional<int64_t> ExecuteScalar(std::string_view sql, std::initializer_list<SqlArg> args = {});
  DbRowsReader ExecuteReader(std::string_view sql, std::initializer_list<SqlArg> args = {});

 private:
  SqliteConnection& Connection();

  SqliteStorageSettings settings_;
  std::unique_ptr<SqliteConnection> connection_;
  std::string openFailure_;
  bool inTransaction_ = false;
};

}  // namespace qelvar::service::local::sqlite
