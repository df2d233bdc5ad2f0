/*
 * Opens one SQLite connection and runs game operations on it as transactions. A failed open is
 * logged and its reason kept; afterwards Transact answers with an error code, while the direct
 * statement calls throw through Connection().
 */
#include "service/local/sqlite/sqlite_storage.h"

#include <utility>

#include "platform/core/log.h"
#include "service/game_service_error_code.h"
#include "service/local/game_tables.h"

namespace qelvar::service::local::sqlite {

using namespace qelvar::player;
using platform::core::LogError;

SqliteStorage::SqliteStorage(SqliteStorageSettings settings) : settings_(std::move(settings)) {
  try {
    auto connection = std::make_unique<SqliteConnection>(SqliteConnectionSettings{
        .dbPath = settings_.dbPath, .synchronous = settings_.synchronous, .busyTimeoutMs = settings_.busyTimeoutMs});
    connection->CreateTables(GameTables(), GameIndexes());
    connection->ForgetStatements();
    // Handed over last: if creating the tables throws, the local connection is destroyed and
    // connection_ stays null, which marks the storage unavailable.
    connection_ = std::move(connection);
  } catch (const std::exception& e) {
    openFailure_ = e.what();
    LogError("Game storage cannot open its file: " + openFailure_);
  }
}

SqliteStorage::~SqliteStorage() = default;

SqliteConnection& SqliteStorage::Connection() {
  if (!connection_) throw StorageError("the database file is not open");
  return *connection_;
}

void SqliteStorage::ExecuteNonQuery(std::string_view sql, std::initializer_list<SqlArg> args) {
  Connection().ExecuteNonQuery(sql, args);
}

std::optional<int64_t> SqliteStorage::ExecuteScalar(std::string_view sql, std::initializer_list<SqlArg> args) {
  return Connection().ExecuteScalar(sql, args);
}

DbRowsReader SqliteStorage::ExecuteReader(std::string_view sql, std::initializer_list<SqlArg> args) {
  return Connection().ExecuteReader(sql, args);
}

std::string SqliteStorage::Transact(TransactionKind kind, const Body& body) {
  if (!connection_) {
    LogError("Game storage is not available: " + openFailure_);
    return GameServiceErrorCode::UNKNOW;
  }
  // SQLite refuses a BEGIN inside a transaction. The flag stays set on this return because it
  // belongs to the outer call.
  if (inTransaction_) {
    LogError("Game storage: a transaction was started inside another");
    return GameServiceErrorCode::UNKNOW;
  }
  inTransaction_ = true;
  std::string failure;
  try {
    // IMMEDIATE takes the write lock at the start, so waiting for another writer happens before
    // the body has read anything.
    connection_->ExecuteNonQuery(kind == TransactionKind::Write ? "BEGIN IMMEDIATE" : "BEGIN");
    if (body(*connection_)) {
      connection_->ExecuteNonQuery("COMMIT");
    } else {
      connection_->ExecuteNonQuery("ROLLBACK");
    }
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "unknown exception";
  }
  if (!failure.empty()) {
    // A failed COMMIT can leave the transaction open, which would make the next BEGIN fail.
    connection_->RollBack();
    LogError("Game storage failure, nothing was saved: " + failure);
  }
  inTransaction_ = false;
  // A body that returned false was rolled back but still gives empty text, since the store did not
  // fail.
  return failure.empty() ? std::string() : std::string(GameServiceErrorCode::UNKNOW);
}

}  // namespace qelvar::service::local::sqlite
