#include "service/local/postgres/postgres_storage.h"

#include "platform/core/log.h"
#include "service/game_service_error_code.h"
#include "service/local/game_tables.h"

namespace qelvar::service::local::postgres {

using platform::core::LogError;

PostgresStorage::PostgresStorage(PostgresStorageSettings settings) : settings_(std::move(settings)) {
  if (!Open()) LogError("Game storage cannot reach its database: " + openFailure_);
}

PostgresStorage::~PostgresStorage() = default;

bool PostgresStorage::Open() {
  try {
    auto connection = std::make_unique<PostgresConnection>(PostgresConnectionSettings{.url = settings_.url});
    connection->Execute("BEGIN");
    connection->CreateTables(GameTables(), GameIndexes());
    connection->Commit();
    connection_ = std::move(connection);
    openFailure_.clear();
    return true;
  } catch (const std::exception& e) {
    openFailure_ = e.what();
    return false;
  }
}

std::string PostgresStorage::Transact(TransactionKind kind, const Body& body) {
  if (inTransaction_) {
    LogError("Game storage: a transaction was started inside another");
    return GameServiceErrorCode::UNKNOW;
  }
  if ((!connection_ || connection_->IsBroken()) && !Open()) {
    LogError("Game storage is not available: " + openFailure_);
    return GameServiceErrorCode::UNKNOW;
  }
  inTransaction_ = true;
  std::string failure;
  for (int attempt = 1; attempt <= settings_.attempts; ++attempt) {
    failure.clear();
    bool committing = false;
    try {
      connection_->Execute(kind == TransactionKind::Write ? "BEGIN" : "BEGIN READ ONLY");
      const bool keep = body(*connection_);
      committing = true;
      if (keep) {
        connection_->Commit();
      } else {
        connection_->Execute("ROLLBACK");
      }
      break;
    } catch (const PostgresError& e) {
      failure = e.what();
      connection_->RollBack();
      // Lost before its commit, the transaction ended with the session: it runs
      // again on a new connection. Lost during the commit, nobody knows.
      if (e.ConnectionLost() && !committing) {
        if (!Open()) break;
        continue;
      }
      if (!e.Retryable() || e.ConnectionLost()) break;
    } catch (const std::exception& e) {
      failure = e.what();
      connection_->RollBack();
      break;
    } catch (...) {
      failure = "unknown exception";
      connection_->RollBack();
      break;
    }
  }
  inTransaction_ = false;
  if (failure.empty()) return {};
  LogError("Game storage failure, nothing was saved: " + failure);
  return GameServiceErrorCode::UNKNOW;
}

}  // namespace qelvar::service::local::postgres
