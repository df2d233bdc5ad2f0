#pragma once
// One SQLite connection with the record operations of the stores: statements
// generated from the record kinds' description (select, exists, insert,
// update, delete), each prepared once and reused, every caller value a bound
// parameter. The game's file store and the server's stores (one writer and
// many readers) each hold such connections.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "service/local/game_storage.h"
#include "service/local/game_tables.h"
#include "service/local/sqlite/db_rows_reader.h"

struct sqlite3;
struct sqlite3_stmt;

namespace qelvar::service::local::sqlite {

enum class Synchronous {
  Normal,  // in WAL mode a crash of the app loses nothing; a power cut may lose the last commits
  Full,    // every commit reaches the disk: for the server
};

struct SqliteConnectionSettings {
  std::string dbPath;
  Synchronous synchronous = Synchronous::Normal;
  int busyTimeoutMs = 5000;
  // How failures name the file to the person who reads them.
  std::string fileRole = "the save file";
  // PRAGMA quick_check on opening an existing file, which reads all of it: a
  // save is small, a server's file of a million players takes a minute.
  bool checkOnOpen = true;
};

// A named parameter ("@playerId") and its value.
struct SqlArg {
  const char* name;
  std::variant<std::string_view, int64_t> value;
};

// The table of a record kind as CREATE TABLE text (stored fields, the id first as
// the key).
std::string CreateTableSql(const player::RecordKind& kind);

class SqliteConnection final : public RecordTransaction {
 public:
  // Opens (creating when missing, for its owner only) the file in WAL mode.
  // Throws StorageError when it cannot be opened or set up, and for an empty
  // file (what a lost file leaves), which it leaves as it is.
  explicit SqliteConnection(const SqliteConnectionSettings& settings);
  ~SqliteConnection() override;
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  // Creates the tables of the kinds and the given index statements when missing,
  // in one transaction.
  void CreateTables(std::span<const player::RecordKind* const> kinds, std::span<const TableIndex> indexes);
  // Set-up statements run once: keeps only the statements prepared from now on.
  void ForgetStatements();

  // Statement operations; each throws StorageError when the statement fails.
  void ExecuteNonQuery(std::string_view sql, std::initializer_list<SqlArg> args = {});
  // The first column of the first row, or none.
  std::optional<int64_t> ExecuteScalar(std::string_view sql, std::initializer_list<SqlArg> args = {});
  DbRowsReader ExecuteReader(std::string_view sql, std::initializer_list<SqlArg> args = {});
  // Rolls back an open transaction, if any; never throws.
  void RollBack();
  bool InTransaction() const;

  // RecordTransaction: statements made from the record kinds' description. A
  // query's newest-first order becomes ORDER BY ... DESC LIMIT.
  void Select(const Query& query, RecordSink& into) override;
  bool Exists(const Query& query) override;
  void Insert(const player::RecordKind& kind, const void* record) override;
  void Update(const player::RecordKind& kind, const void* record, player::FieldMask fields) override;
  void Delete(const Query& query) override;

 private:
  struct StatementDeleter {
    void operator()(sqlite3_stmt* statement) const;
  };
  using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  class StatementUse;

  // The prepared statement for sql, bound to args; reset when the scope ends.
  sqlite3_stmt* Prepare(std::string_view sql, std::initializer_list<SqlArg> args);
  void Reset(sqlite3_stmt* statement);
  [[noreturn]] void Fail(std::string_view what, int rc);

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
  // Steps a statement that returns no rows.
  void Run(sqlite3_stmt* statement);

  sqlite3* db_ = nullptr;
  std::string dbPath_;
  std::string fileRole_;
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
