#pragma once
// One PostgreSQL connection (libpq) with the record operations of the stores:
// statements generated from the record kinds' description, each prepared once
// per connection and reused, every value a bound parameter. Tables carry one
// more column than the kind, `seq`, the order rows were inserted in, because
// the rules read rows in storage order and PostgreSQL keeps none of its own.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "service/local/game_storage.h"
#include "service/local/game_tables.h"

struct pg_conn;
struct pg_result;

namespace qelvar::service::local::postgres {

struct PostgresConnectionSettings {
  // A libpq connection URL or string: postgresql://USER:PASSWORD@HOST:PORT/DB.
  std::string url;
  int connectTimeoutSeconds = 5;
  // How long a statement waits for a lock before it fails (SQLSTATE 55P03); 0: as long as it takes.
  int lockTimeoutMs = 0;
};

// A failed statement or connection, with the server's SQLSTATE.
class PostgresError : public StorageError {
 public:
  PostgresError(const std::string& message, std::string sqlState, bool connectionLost)
      : StorageError(message), sqlState_(std::move(sqlState)), connectionLost_(connectionLost) {}
  const std::string& SqlState() const { return sqlState_; }
  bool ConnectionLost() const { return connectionLost_; }
  // Running the same transaction again may succeed: a serialization failure, a
  // deadlock, or a key that a transaction committed meanwhile has taken (read
  // committed sees it on the next run).
  bool Retryable() const { return sqlState_ == "40001" || sqlState_ == "40P01" || sqlState_ == "23505"; }

 private:
  std::string sqlState_;
  bool connectionLost_;
};

// The rows of one statement, as text; NULL reads as empty text or 0.
class PostgresRows {
 public:
  explicit PostgresRows(pg_result* result);
  int Count() const;
  int Columns() const;
  std::string Text(int row, int column) const;
  int64_t Number(int row, int column) const;

 private:
  std::shared_ptr<pg_result> result_;
};

// A statement parameter: text, a number, or NULL.
using PostgresValue = std::optional<player::FieldValue>;

// CREATE TABLE IF NOT EXISTS text of a record kind: its stored fields (text or
// bigint, the id first as the key), then `seq`.
std::string CreatePostgresTableSql(const player::RecordKind& kind);
// A look-up index; every index but a unique one ends with `seq`, so that a
// player's rows come in storage order straight from it.
std::string CreatePostgresIndexSql(const TableIndex& index);

class PostgresConnection final : public RecordTransaction {
 public:
  // Connects; throws PostgresError when it cannot.
  explicit PostgresConnection(PostgresConnectionSettings settings);
  ~PostgresConnection() override;
  PostgresConnection(const PostgresConnection&) = delete;
  PostgresConnection& operator=(const PostgresConnection&) = delete;

  // The connection was lost (the server went away, a network fault).
  bool IsBroken() const;
  // A fresh connection with the same settings; prepared statements start again.
  void Reconnect();

  // Statements without parameters (transaction control, DDL); several may be
  // given in one text.
  void Execute(std::string_view sql);
  // Commits the open transaction; throws when the server rolled it back instead
  // (a statement of it had failed).
  void Commit();
  // Rolls back the open transaction, if any; never throws.
  void RollBack() noexcept;
  // A statement with parameters $1, $2, ..., prepared on first use.
  PostgresRows Run(std::string_view sql, std::initializer_list<PostgresValue> values = {});
  // The first column of the first row as a number, or none.
  std::optional<int64_t> Number(std::string_view sql, std::initializer_list<PostgresValue> values = {});

  // RecordTransaction: rows in storage order (seq) unless the query orders them.
  void Select(const Query& query, RecordSink& into) override;
  bool Exists(const Query& query) override;
  void Insert(const player::RecordKind& kind, const void* record) override;
  void Update(const player::RecordKind& kind, const void* record, player::FieldMask fields) override;
  void Delete(const Query& query) override;

  // Creates the tables of the kinds and the indexes when missing (no transaction of its own).
  void CreateTables(std::span<const player::RecordKind* const> kinds, std::span<const TableIndex> indexes);

 private:
  enum class Verb : uint8_t { Select, Exists, Insert, Update, Delete };
  struct StatementKey {
    const player::RecordKind* kind;
    Verb verb;
    uint64_t shape;
    bool operator==(const StatementKey&) const = default;
  };
  struct StatementKeyHash {
    size_t operator()(const StatementKey& key) const {
      return std::hash<const void*>{}(key.kind) ^ (key.shape * 0x9E3779B97F4A7C15ull) ^ static_cast<size_t>(key.verb);
    }
  };

  void Connect();
  // The name of the prepared statement of sql, preparing it on first use.
  const std::string& Prepared(const std::string& sql);
  const std::string& Generated(const StatementKey& key, const std::function<std::string()>& sql);
  PostgresRows RunPrepared(const std::string& name, std::span<const PostgresValue> values);
  [[noreturn]] void Fail(pg_result* result, std::string_view what);

  PostgresConnectionSettings settings_;
  pg_conn* conn_ = nullptr;
  std::unordered_map<std::string, std::string> prepared_;  // statement text -> name
  std::unordered_map<StatementKey, std::string, StatementKeyHash> generated_;
};

}  // namespace qelvar::service::local::postgres
