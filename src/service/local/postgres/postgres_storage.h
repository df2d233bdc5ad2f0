#pragma once
// The game records in a PostgreSQL database: the game tables made from the
// record kinds' description (created when missing), one connection, and one
// transaction per game operation. A transaction that meets a serialization
// failure, a deadlock or a key taken meanwhile runs again, as GameStorage
// allows.

#include <memory>
#include <string>

#include "service/local/game_storage.h"
#include "service/local/postgres/postgres_connection.h"

namespace qelvar::service::local::postgres {

struct PostgresStorageSettings {
  std::string url;  // postgresql://USER:PASSWORD@HOST:PORT/DB
  int attempts = 5;  // runs of one transaction at most
};

class PostgresStorage final : public GameStorage {
 public:
  // Connects and creates the tables when missing. Never throws: a database that
  // cannot be reached leaves the storage unavailable until a transaction finds it
  // again; meanwhile every transaction reports a failure.
  explicit PostgresStorage(PostgresStorageSettings settings);
  ~PostgresStorage() override;

  bool IsAvailable() const { return connection_ != nullptr; }
  const std::string& OpenFailure() const { return openFailure_; }

  std::string Transact(TransactionKind kind, const Body& body) override;

 private:
  bool Open();

  PostgresStorageSettings settings_;
  std::unique_ptr<PostgresConnection> connection_;
  std::string openFailure_;
  bool inTransaction_ = false;
};

}  // namespace qelvar::service::local::postgres
