#pragma once
// The game records in one SQLite file: nine tables made from the record kinds'
// description, one connection kept open in WAL mode, every statement prepared
// once and reused, every caller value a bound parameter, and one transaction per
// game operation.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "service/local/game_storage.h"
#include "service/local/sqlite/db_rows_reader.h"

struct sqlite3;
struct sqlite3_stmt;

namespace qelvar::service::local::sqlite {

enum class Synchronous {
  Normal,  // in WAL mode a crash of the app loses nothing; a power cut may lose the last commits
  Full,    // every commit reaches the disk: for the server
};

struct SqliteStorageSettings {
  std::string dbPath = "./qelvarDb.sqlite3";
  Synchronous synchronous = Synchronous::Normal;
  int busyTimeoutMs = 5000;
};

// A named parameter ("@playerId") and its value.
struct SqlArg {
  const char* name;
  std::variant<std::string_view, int64_t> value;
};

class SqliteStorage final : public GameStorage, private RecordTransaction {
 public:
  // Opens (creating when missing) the file and its tables. Never throws: a file
  // that cannot be opened or set up leaves the storage unavailable, and every
  // transaction then reports a failure.
  explicit SqliteStorage(SqliteStorageSettings settings);
  ~SqliteStorage() override;
  SqliteStorage(const SqliteStorage&) = delete;
  SqliteStorage& operator=(const SqliteStorage&) = delete;

  bool IsAvailable() const { return db_ != nullptr; }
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
  struct StatementDeleter {
    void operator()(sqlite3_stmt* statement) const;
  };
  using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };

  void Open();
  // Reads the whole file once (SQLite's quick check); throws when it is damaged.
  void CheckIntegrity();
  void CreateTables();
  // The prepared statement for sql, bound to args; reset when the scope ends.
  sqlite3_stmt* Prepare(std::string_view sql, std::initializer_list<SqlArg> args);
  void Reset(sqlite3_stmt* statement);
  [[noreturn]] void Fail(std::string_view what, int rc);
  void RollBack();

  class StatementUse;

  // RecordTransaction: statements made from the record kinds' description.
  void Select(const Query& query, RecordSink& into) override;
  bool Exists(const Query& query) override;
  void Insert(const player::RecordKind& kind, const void* record) override;
  void Update(const player::RecordKind& kind, const void* record, player::FieldMask fields) override;
  void Delete(const Query& query) override;

  enum class Verb : uint8_t { Select, Exists, Insert, Update, Delete };
  struct StatementKey {
    const player::RecordKind* kind;
    Verb verb;
    uint64_t shape;  // the query's shape, or the field mask of an update
    bool operator==(const StatementKey&) const = default;
  };
  struct StatementKeyHash {
    size_t operator()(const StatementKey& key) const {
      return std::hash<const void*>{}(key.kind) ^ (key.shape * 0x9E3779B97F4A7C15ull) ^ static_cast<size_t>(key.verb);
    }
  };
  // The prepared statement of a generated query, made on first use.
  sqlite3_stmt* Generated(const StatementKey& key, const std::function<std::string()>& sql);
  // Binds the query's values from ?first on; gives the next index.
  int BindQuery(sqlite3_stmt* statement, const Query& query, int first);
  void BindValue(sqlite3_stmt* statement, int index, const player::FieldValue& value);
  // Steps a statement that returns no rows, then resets it.
  void Run(sqlite3_stmt* statement);

  SqliteStorageSettings settings_;
  sqlite3* db_ = nullptr;
  std::string openFailure_;
  bool inTransaction_ = false;
  std::unordered_map<std::string, Statement, TextHash, std::equal_to<>> statements_;
  // The statement texts are literals: their address finds the statement without
  // hashing the text, and the text comparison guards a reused address.
  struct ByAddress {
    std::string_view text;
    sqlite3_stmt* statement;
  };
  std::unordered_map<const char*, ByAddress> byAddress_;
  std::unordered_map<StatementKey, Statement, StatementKeyHash> generated_;
};

}  // namespace qelvar::service::local::sqlite
