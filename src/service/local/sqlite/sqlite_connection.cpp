/*
 * Runs SQL on one SQLite file through prepared statements that are kept between calls.
 * Hand-written SQL goes through Prepare, which caches by text and binds named parameters; record
 * operations go through Generated, which builds SQL from a kind's fields, caches it by kind, verb
 * and shape, and leaves the binding by position to its callers. On both paths the statement is
 * stepped and then reset, so that it keeps neither a lock nor a pointer into the caller's text.
 * Failures surface as StorageError.
 */
#include "service/local/sqlite/sqlite_connection.h"

#include <sqlite3.h>

#include <array>
#include <filesystem>
#include <utility>

namespace qelvar::service::local::sqlite {

using namespace qelvar::player;

namespace {

// Kinds other than Text are all stored as integers, matching the two alternatives that BindValue
// can bind.
const char* ColumnType(FieldKind kind) {
  return kind == FieldKind::Text ? " TEXT NOT NULL" : " INTEGER NOT NULL";
}

// Must agree with the number of values BindQuery binds: Select numbers its LIMIT placeholder from
// this count but binds it at the index BindQuery returns.
int ParameterCount(const Query& query) {
  return static_cast<int>(query.EqualityCount()) + (query.LessThan() ? 1 : 0);
}

// Fills the stored fields of a record from the current row, columns in table order.
void ReadRow(sqlite3_stmt* statement, const RecordKind& kind, void* record) {
  int column = 0;
  for (const FieldDescriptor& field : kind.fields) {
    if (!field.Stored()) continue;
    // The column advances before the setter is checked, because SELECT * also returns the stored
    // fields that have no setter. Skipping one without counting it would shift every later field.
    const int at = column++;
    if (!field.set) continue;
    // A NULL reads as empty text or 0.
    if (field.kind == FieldKind::Text) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, at));
      const int size = sqlite3_column_bytes(statement, at);
      field.set(record, FieldValue(text ? std::string(text, static_cast<size_t>(size)) : std::string()));
    } else {
      field.set(record, FieldValue(static_cast<int64_t>(sqlite3_column_int64(statement, at))));
    }
  }
}

}  // namespace

std::string CreateTableSql(const RecordKind& table) {
  std::string sql = std::string("CREATE TABLE IF NOT EXISTS ") + table.table + " (";
  bool first = true;
  for (const FieldDescriptor& field : table.fields) {
    if (!field.Stored()) continue;
    if (!first) sql += ",";
    first = false;
    sql += "\r\n            ";
    sql += field.name;
    sql += ColumnType(field.kind);
    // The key is the kind's first field, recognised by its address. Update relies on the same
    // position when it names the row to change.
    if (&field == &table.fields[0]) sql += " PRIMARY KEY";
  }
  sql += ")";
  return sql;
}

// Resets a statement and drops its bindings when a scope ends, thrown or not.
class SqliteConnection::StatementUse {
 public:
  StatementUse(SqliteConnection& owner, sqlite3_stmt* statement) : owner_(owner), statement_(statement) {}
  ~StatementUse() { owner_.Reset(statement_); }
  StatementUse(const StatementUse&) = delete;
  StatementUse& operator=(const StatementUse&) = delete;

 private:
  SqliteConnection& owner_;
  sqlite3_stmt* statement_;
};

void SqliteConnection::StatementDeleter::operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }

SqliteConnection::SqliteConnection(const SqliteConnectionSettings& settings)
    : dbPath_(settings.dbPath), fileRole_(settings.fileRole) {
  try {
    std::error_code ec;
    // Asked before the open, which creates a missing file. The answer later decides whether the
    // file mode is set and whether the content is checked.
    const bool existed = std::filesystem::exists(settings.dbPath, ec);
    // An empty file is what a lost save leaves; taking it for a new one would
    // start the player again without a word.
    if (existed && std::filesystem::is_regular_file(settings.dbPath, ec) &&
        std::filesystem::file_size(settings.dbPath, ec) == 0 && !ec) {
      throw StorageError(fileRole_ + " " + settings.dbPath + " is empty (it is left as it is)");
    }
    int rc = sqlite3_open_v2(settings.dbPath.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) Fail("open", rc);
    // It holds credentials (device ids, password hashes): the owner's only. The
    // journal files take the same mode.
    if (!existed) {
      std::filesystem::permissions(settings.dbPath,
                                   std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, ec);
    }
    sqlite3_extended_result_codes(db_, 1);
    // SQLite falls back to read-only access when the file is write-protected and still reports
    // success, so the open's result alone does not show it.
    if (sqlite3_db_readonly(db_, "main") == 1) Fail("open", SQLITE_READONLY);
    // Before any other setting: the others may already wait for a lock.
    sqlite3_busy_timeout(db_, settings.busyTimeoutMs);
    // A damaged file is refused before anything is written to it: switching the
    // journal mode writes the file's header.
    if (existed && settings.checkOnOpen) {
      DbRowsReader check = ExecuteReader("PRAGMA quick_check(1)");
      // The argument 1 stops the check at the first problem; a sound file gives the single row
      // "ok".
      if (check.Read() && check.GetString(0) != "ok") {
        throw StorageError(fileRole_ + " " + settings.dbPath + " is damaged (" + check.GetString(0) + ")");
      }
    }
    DbRowsReader mode = ExecuteReader("PRAGMA journal_mode=WAL");
    if (!mode.Read() || mode.GetString(0) != "wal") {
      throw StorageError("the file cannot be put in WAL mode (journal mode '" + mode.GetString(0) + "')");
    }
    ExecuteNonQuery(settings.synchronous == Synchronous::Full ? "PRAGMA synchronous=FULL"
                                                              : "PRAGMA synchronous=NORMAL");
  } catch (...) {
    // The destructor does not run for a constructor that throws, so everything is released here. A
    // failed open can also leave a handle that needs closing.
    ForgetStatements();
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
    throw;
  }
}

SqliteConnection::~SqliteConnection() {
  ForgetStatements();
  // Cleared by hand because members are destroyed only after this body, when the handle would
  // already be closed.
  generated_.clear();
  if (db_) sqlite3_close_v2(db_);
}

void SqliteConnection::ForgetStatements() {
  // These entries hold raw pointers to the statements and views of the keys in statements_, so
  // both maps must be emptied together. The generated statements are kept.
  byAddress_.clear();
  statements_.clear();
}

void SqliteConnection::CreateTables(std::span<const RecordKind* const> kinds, std::span<const TableIndex> indexes) {
  // IMMEDIATE takes the write lock at once, so waiting for another writer happens here and not
  // halfway through the tables.
  ExecuteNonQuery("BEGIN IMMEDIATE");
  try {
    for (const RecordKind* table : kinds) ExecuteNonQuery(CreateTableSql(*table));
    for (const TableIndex& index : indexes) ExecuteNonQuery(CreateIndexSql(index));
    ExecuteNonQuery("COMMIT");
  } catch (...) {
    RollBack();
    throw;
  }
}

namespace {

// What a failure means for the file, in words its owner understands.
const char* PlainCause(int rc) {
  // Extended result codes keep the primary code in the low byte: SQLITE_IOERR_READ is 266, and 266
  // & 0xff is 10, SQLITE_IOERR.
  switch (rc & 0xff) {
    case SQLITE_NOTADB: return "is not a database";
    case SQLITE_CORRUPT: return "is damaged";
    case SQLITE_READONLY: return "is read-only";
    case SQLITE_FULL: return "cannot grow: the disk is full";
    case SQLITE_CANTOPEN: return "cannot be opened";
    case SQLITE_PERM:
    case SQLITE_AUTH: return "may not be opened";
    case SQLITE_IOERR: return "cannot be read or written (a disk error)";
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return "is in use by another program";
    default: return nullptr;
  }
}

}  // namespace

// Builds the message from the plain cause, the failed step and SQLite's own text. For "open" with
// SQLITE_CANTOPEN on a.db it reads "the save file a.db cannot be opened (open: unable to open
// database file)". The connection's detail is added only when the message does not already contain
// it.
void SqliteConnection::Fail(std::string_view what, int rc) {
  std::string message;
  if (const char* cause = PlainCause(rc)) {
    message = fileRole_ + " " + dbPath_ + " " + cause + " (";
    message += what;
  } else {
    message = what;
  }
  message += ": ";
  message += sqlite3_errstr(rc);
  if (db_) {
    const char* detail = sqlite3_errmsg(db_);
    if (detail && message.find(detail) == std::string::npos) {
      message += " (";
      message += detail;
      message += ")";
    }
  }
  if (PlainCause(rc)) message += ")";
  throw StorageError(message);
}

// Looks for the statement by the address of the text, then by the text itself, and prepares it
// only when both miss. The bindings point into the caller's arguments, so the caller must call
// Reset after stepping. Failures while binding reset the statement here, so that no half-bound one
// stays in the cache.
sqlite3_stmt* SqliteConnection::Prepare(std::string_view sql, std::initializer_list<SqlArg> args) {
  if (!db_) throw StorageError("the database file is not open");
  sqlite3_stmt* statement = nullptr;
  if (auto at = byAddress_.find(sql.data()); at != byAddress_.end() && at->second.text == sql) {
    statement = at->second.statement;
  } else if (auto it = statements_.find(sql); it != statements_.end()) {
    statement = it->second.get();
    byAddress_[sql.data()] = {it->first, statement};
  } else {
    int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                &statement, nullptr);
    if (rc != SQLITE_OK) Fail(sql, rc);
    auto [inserted, _] = statements_.emplace(std::string(sql), Statement(statement));
    // The view refers to the map's own key, whose address survives rehashing. The caller's text
    // may be a temporary, as in CreateTables.
    byAddress_[sql.data()] = {inserted->first, statement};
  }
  for (const SqlArg& arg : args) {
    int index = sqlite3_bind_parameter_index(statement, arg.name);
    if (index == 0) {
      Reset(statement);
      throw StorageError(std::string(sql) + ": no parameter " + arg.name);
    }
    int rc = SQLITE_OK;
    if (const auto* text = std::get_if<std::string_view>(&arg.value)) {
      // The caller's text outlives the step; Reset clears the binding right after.
      rc = sqlite3_bind_text(statement, index, text->data(), static_cast<int>(text->size()), SQLITE_STATIC);
    } else {
      rc = sqlite3_bind_int64(statement, index, std::get<int64_t>(arg.value));
    }
    if (rc != SQLITE_OK) {
      Reset(statement);
      Fail(sql, rc);
    }
  }
  return statement;
}

void SqliteConnection::Reset(sqlite3_stmt* statement) {
  // The result is ignored because it only repeats the error of the last step, which the callers
  // have already taken.
  sqlite3_reset(statement);
  // The bound texts belong to the caller; none may outlive the call.
  sqlite3_clear_bindings(statement);
}

void SqliteConnection::ExecuteNonQuery(std::string_view sql, std::initializer_list<SqlArg> args) {
  sqlite3_stmt* statement = Prepare(sql, args);
  int rc;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
  }
  // Reset comes before Fail, which throws and would otherwise leave the statement active in the
  // cache.
  Reset(statement);
  if (rc != SQLITE_DONE) Fail(sql, rc);
}

std::optional<int64_t> SqliteConnection::ExecuteScalar(std::string_view sql, std::initializer_list<SqlArg> args) {
  sqlite3_stmt* statement = Prepare(sql, args);
  int rc = sqlite3_step(statement);
  std::optional<int64_t> value;
  // The value is read before Reset, which ends access to the row. No row and a NULL both give an
  // empty optional.
  if (rc == SQLITE_ROW && sqlite3_column_type(statement, 0) != SQLITE_NULL) value = sqlite3_column_int64(statement, 0);
  Reset(statement);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) Fail(sql, rc);
  return value;
}

DbRowsReader SqliteConnection::ExecuteReader(std::string_view sql, std::initializer_list<SqlArg> args) {
  sqlite3_stmt* statement = Prepare(sql, args);
  DbRowsReader reader;
  try {
    reader.Init(statement);
  } catch (const StorageError& e) {
    Reset(statement);
    throw StorageError(std::string(sql) + ": " + e.what());
  }
  Reset(statement);
  return reader;
}

void SqliteConnection::RollBack() {
  // Autocommit is off only inside a transaction. SQLite may already have rolled back by itself
  // after an error such as a full disk, and a second ROLLBACK would fail.
  if (db_ && !sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

bool SqliteConnection::InTransaction() const { return db_ && !sqlite3_get_autocommit(db_); }

// --- records ----------------------------------------------------------------

sqlite3_stmt* SqliteConnection::Generated(const StatementKey& key, const std::function<std::string()>& sql) {
  if (!db_) throw StorageError("the database file is not open");
  if (auto it = generated_.find(key); it != generated_.end()) return it->second.get();
  const std::string text = sql();
  sqlite3_stmt* statement = nullptr;
  int rc = sqlite3_prepare_v3(db_, text.data(), static_cast<int>(text.size()), SQLITE_PREPARE_PERSISTENT,
                              &statement, nullptr);
  if (rc != SQLITE_OK) Fail(text, rc);
  generated_.emplace(key, Statement(statement));
  return statement;
}

void SqliteConnection::BindValue(sqlite3_stmt* statement, int index, const FieldValue& value) {
  int rc;
  if (const auto* text = std::get_if<std::string>(&value)) {
    // The value outlives the step; the statement's reset clears the binding.
    rc = sqlite3_bind_text(statement, index, text->data(), static_cast<int>(text->size()), SQLITE_STATIC);
  } else {
    rc = sqlite3_bind_int64(statement, index, std::get<int64_t>(value));
  }
  if (rc != SQLITE_OK) Fail(sqlite3_sql(statement), rc);
}

// The order, equalities first and then the less-than test, must match the placeholders in the
// WHERE text. Two equalities and a less-than from 1 take ?1 to ?3 and return 4, where Select binds
// its limit.
int SqliteConnection::BindQuery(sqlite3_stmt* statement, const Query& query, int first) {
  int index = first;
  for (size_t i = 0; i < query.EqualityCount(); ++i) BindValue(statement, index++, query.Equality(i).value);
  if (const Query::Test* less = query.LessThan()) BindValue(statement, index++, less->value);
  return index;
}

void SqliteConnection::Run(sqlite3_stmt* statement) {
  int rc;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) Fail(sqlite3_sql(statement), rc);
}

void SqliteConnection::Select(const Query& query, RecordSink& into) {
  const RecordKind& kind = query.Kind();
  const Ordering* newest = query.Newest();
  sqlite3_stmt* statement = Generated({&kind, Verb::Select, query.Shape()}, [&] {
    std::string sql = std::string("SELECT * FROM ") + kind.table + WhereSql(query, 1, '?');
    if (newest) {
      // Ties newest-inserted first, as the index of the field holds them.
      sql += std::string(" ORDER BY ") + kind.fields[newest->field].name + " DESC, rowid DESC LIMIT ?" +
             std::to_string(ParameterCount(query) + 1);
    } else if (query.IsFirst()) {
      sql += " LIMIT 1";
    }
    return sql;
  });
  // Created before the binding, so a failure there, in a step or in the sink also resets the
  // statement.
  StatementUse use(*this, statement);
  const int next = BindQuery(statement, query, 1);
  if (newest) {
    // The limit is bound, so queries that differ only in it can share one statement.
    const int64_t limit = query.IsFirst() ? 1 : newest->limit;
    if (int rc = sqlite3_bind_int64(statement, next, limit); rc != SQLITE_OK) Fail(sqlite3_sql(statement), rc);
  }
  // Rows reach the sink as they are read; if a later step fails, those already added stay there.
  int rc;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) ReadRow(statement, kind, into.Add());
  if (rc != SQLITE_DONE) Fail(sqlite3_sql(statement), rc);
}

bool SqliteConnection::Exists(const Query& query) {
  const RecordKind& kind = query.Kind();
  sqlite3_stmt* statement = Generated({&kind, Verb::Exists, query.Shape()}, [&] {
    return std::string("SELECT EXISTS (SELECT 1 FROM ") + kind.table + WhereSql(query, 1, '?') + ")";
  });
  StatementUse use(*this, statement);
  BindQuery(statement, query, 1);
  const int rc = sqlite3_step(statement);
  // SELECT EXISTS gives one row whether or not anything matches, so any other result is a failure.
  if (rc != SQLITE_ROW) Fail(sqlite3_sql(statement), rc);
  return sqlite3_column_int64(statement, 0) != 0;
}

void SqliteConnection::Insert(const RecordKind& kind, const void* record) {
  sqlite3_stmt* statement = Generated({&kind, Verb::Insert, 0}, [&] {
    std::string columns, values;
    int index = 1;
    for (const FieldDescriptor& field : kind.fields) {
      if (!field.Stored()) continue;
      if (!columns.empty()) {
        columns += ", ";
        values += ", ";
      }
      columns += field.name;
      values += "?" + std::to_string(index++);
    }
    return std::string("INSERT INTO ") + kind.table + " (" + columns + ") VALUES (" + values + ")";
  });
  StatementUse use(*this, statement);
  // Holds the values until Run has finished, since texts are bound without a copy. Its size limits
  // a kind to 16 stored fields.
  std::array<FieldValue, 16> values;
  int index = 1;
  // Must skip the same fields as the builder above, because values and columns meet only by
  // position.
  for (const FieldDescriptor& field : kind.fields) {
    if (!field.Stored()) continue;
    values[static_cast<size_t>(index - 1)] = field.get(record);
    BindValue(statement, index, values[static_cast<size_t>(index - 1)]);
    ++index;
  }
  Run(statement);
}

void SqliteConnection::Update(const RecordKind& kind, const void* record, FieldMask fields) {
  // Bit i stands for fields[i]. Mask 0b1011 becomes 0b1010 and, when both fields are stored, sets
  // fields 1 and 3 as ?1 and ?2, with the id as ?3.
  fields &= ~FieldMask{1};  // the key stays
  if (fields == 0) return;
  sqlite3_stmt* statement = Generated({&kind, Verb::Update, fields}, [&] {
    std::string set;
    int index = 1;
    for (size_t i = 1; i < kind.fields.size(); ++i) {
      if (!(fields & (FieldMask{1} << i)) || !kind.fields[i].Stored()) continue;
      if (!set.empty()) set += ", ";
      set += std::string(kind.fields[i].name) + "=?" + std::to_string(index++);
    }
    // The column name is fixed while its value comes from fields[0], so a kind's first field must
    // be named id.
    return std::string("UPDATE ") + kind.table + " SET " + set + " WHERE id=?" + std::to_string(index);
  });
  StatementUse use(*this, statement);
  std::array<FieldValue, 16> values;
  int index = 1;
  for (size_t i = 1; i < kind.fields.size(); ++i) {
    if (!(fields & (FieldMask{1} << i)) || !kind.fields[i].Stored()) continue;
    values[static_cast<size_t>(index - 1)] = kind.fields[i].get(record);
    BindValue(statement, index, values[static_cast<size_t>(index - 1)]);
    ++index;
  }
  values[static_cast<size_t>(index - 1)] = kind.fields[0].get(record);
  BindValue(statement, index, values[static_cast<size_t>(index - 1)]);
  // An id that is not in the table is no error: no row changes and the statement still ends in
  // SQLITE_DONE.
  Run(statement);
}

// Only the query's tests count here: no order or limit is added as in Select, so all matching rows
// go. Matching none is a success.
void SqliteConnection::Delete(const Query& query) {
  const RecordKind& kind = query.Kind();
  sqlite3_stmt* statement = Generated({&kind, Verb::Delete, query.Shape()}, [&] {
    return std::string("DELETE FROM ") + kind.table + WhereSql(query, 1, '?');
  });
  StatementUse use(*this, statement);
  BindQuery(statement, query, 1);
  Run(statement);
}

}  // namespace qelvar::service::local::sqlite
