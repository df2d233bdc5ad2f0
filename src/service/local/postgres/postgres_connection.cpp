#include "service/local/postgres/postgres_connection.h"

#include <libpq-fe.h>

#include <array>
#include <charconv>
#include <vector>

namespace qelvar::service::local::postgres {

using namespace qelvar::player;

namespace {

constexpr size_t kMaxParameters = 20;

std::string ColumnList(const RecordKind& kind) {
  std::string columns;
  for (const FieldDescriptor& field : kind.fields) {
    if (!field.Stored()) continue;
    if (!columns.empty()) columns += ", ";
    columns += field.name;
  }
  return columns;
}

int64_t ParseNumber(const char* text, int length) {
  int64_t value = 0;
  std::from_chars(text, text + length, value);
  return value;
}

// The query's values, in the order WhereSql numbers them.
size_t QueryValues(const Query& query, std::array<PostgresValue, kMaxParameters>& values) {
  size_t n = 0;
  for (size_t i = 0; i < query.EqualityCount(); ++i) values[n++] = query.Equality(i).value;
  if (const Query::Test* less = query.LessThan()) values[n++] = less->value;
  return n;
}

}  // namespace

std::string CreatePostgresTableSql(const RecordKind& kind) {
  std::string sql = std::string("CREATE TABLE IF NOT EXISTS ") + kind.table + " (";
  for (const FieldDescriptor& field : kind.fields) {
    if (!field.Stored()) continue;
    sql += field.name;
    sql += field.kind == FieldKind::Text ? " TEXT NOT NULL" : " BIGINT NOT NULL";
    if (&field == &kind.fields[0]) sql += " PRIMARY KEY";
    sql += ", ";
  }
  sql += "seq BIGINT GENERATED ALWAYS AS IDENTITY)";
  return sql;
}

std::string CreatePostgresIndexSql(const TableIndex& index) {
  return CreateIndexSql(index, index.unique ? nullptr : "seq");
}

// --- rows -------------------------------------------------------------------

PostgresRows::PostgresRows(pg_result* result) : result_(result, &PQclear) {}

int PostgresRows::Count() const { return PQntuples(result_.get()); }

int PostgresRows::Columns() const { return PQnfields(result_.get()); }

std::string PostgresRows::Text(int row, int column) const {
  if (row >= Count() || column >= PQnfields(result_.get()) || PQgetisnull(result_.get(), row, column)) return {};
  return std::string(PQgetvalue(result_.get(), row, column),
                     static_cast<size_t>(PQgetlength(result_.get(), row, column)));
}

int64_t PostgresRows::Number(int row, int column) const {
  if (row >= Count() || column >= PQnfields(result_.get()) || PQgetisnull(result_.get(), row, column)) return 0;
  return ParseNumber(PQgetvalue(result_.get(), row, column), PQgetlength(result_.get(), row, column));
}

// --- connection -------------------------------------------------------------

PostgresConnection::PostgresConnection(PostgresConnectionSettings settings) : settings_(std::move(settings)) {
  Connect();
}

PostgresConnection::~PostgresConnection() {
  if (conn_) PQfinish(conn_);
}

void PostgresConnection::Connect() {
  const std::string timeout = std::to_string(settings_.connectTimeoutSeconds);
  // The URL holds the password: it is handed to libpq and never written out.
  const char* keys[] = {"dbname", "connect_timeout", "application_name", "client_encoding", nullptr};
  const char* values[] = {settings_.url.c_str(), timeout.c_str(), "qelvar", "UTF8", nullptr};
  conn_ = PQconnectdbParams(keys, values, /*expand_dbname=*/1);
  if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
    std::string message = conn_ ? PQerrorMessage(conn_) : "out of memory";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    if (conn_) PQfinish(conn_);
    conn_ = nullptr;
    throw PostgresError("cannot connect to the database: " + message, "08001", true);
  }
  // Notices (an index that exists already) are not the log's business.
  PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
  if (settings_.lockTimeoutMs > 0) Execute("SET lock_timeout = " + std::to_string(settings_.lockTimeoutMs));
}

bool PostgresConnection::IsBroken() const { return !conn_ || PQstatus(conn_) != CONNECTION_OK; }

void PostgresConnection::Reconnect() {
  if (conn_) PQfinish(conn_);
  conn_ = nullptr;
  prepared_.clear();
  generated_.clear();
  Connect();
}

void PostgresConnection::Fail(pg_result* result, std::string_view what) {
  std::string message = result ? PQresultErrorMessage(result) : "";
  if (message.empty() && conn_) message = PQerrorMessage(conn_);
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  std::string sqlState = state ? state : "";
  if (result) PQclear(result);
  const bool lost = IsBroken();
  if (lost && sqlState.empty()) sqlState = "08006";
  throw PostgresError(std::string(what) + ": " + message, sqlState, lost);
}

void PostgresConnection::Execute(std::string_view sql) {
  if (!conn_) throw PostgresError("the database connection is closed", "08003", true);
  const std::string text(sql);
  pg_result* result = PQexec(conn_, text.c_str());
  const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) Fail(result, text);
  PQclear(result);
}

void PostgresConnection::Commit() {
  if (!conn_) throw PostgresError("the database connection is closed", "08003", true);
  pg_result* result = PQexec(conn_, "COMMIT");
  if (!result || PQresultStatus(result) != PGRES_COMMAND_OK) Fail(result, "COMMIT");
  // A transaction whose statement failed ends in a rollback that reports no error.
  const bool committed = std::string_view(PQcmdStatus(result)) == "COMMIT";
  PQclear(result);
  if (!committed) throw PostgresError("COMMIT: the transaction was rolled back", "25P02", false);
}

void PostgresConnection::RollBack() noexcept {
  if (!conn_ || PQstatus(conn_) != CONNECTION_OK || PQtransactionStatus(conn_) == PQTRANS_IDLE) return;
  if (pg_result* result = PQexec(conn_, "ROLLBACK")) PQclear(result);
}

const std::string& PostgresConnection::Prepared(const std::string& sql) {
  if (auto it = prepared_.find(sql); it != prepared_.end()) return it->second;
  const std::string name = "q" + std::to_string(prepared_.size() + generated_.size());
  pg_result* result = PQprepare(conn_, name.c_str(), sql.c_str(), 0, nullptr);
  if (!result || PQresultStatus(result) != PGRES_COMMAND_OK) Fail(result, sql);
  PQclear(result);
  return prepared_.emplace(sql, name).first->second;
}

const std::string& PostgresConnection::Generated(const StatementKey& key, const std::function<std::string()>& sql) {
  if (!conn_) throw PostgresError("the database connection is closed", "08003", true);
  if (auto it = generated_.find(key); it != generated_.end()) return it->second;
  const std::string text = sql();
  const std::string name = "g" + std::to_string(prepared_.size() + generated_.size());
  pg_result* result = PQprepare(conn_, name.c_str(), text.c_str(), 0, nullptr);
  if (!result || PQresultStatus(result) != PGRES_COMMAND_OK) Fail(result, text);
  PQclear(result);
  return generated_.emplace(key, name).first->second;
}

PostgresRows PostgresConnection::RunPrepared(const std::string& name, std::span<const PostgresValue> values) {
  std::array<std::string, kMaxParameters> numbers;
  std::array<const char*, kMaxParameters> texts{};
  if (values.size() > kMaxParameters) throw PostgresError("too many statement parameters", "54023", false);
  for (size_t i = 0; i < values.size(); ++i) {
    if (!values[i]) continue;  // NULL
    if (const auto* text = std::get_if<std::string>(&*values[i])) {
      // Parameters go as C strings: a NUL would cut the value short.
      if (text->find('\0') != std::string::npos) {
        throw PostgresError("text with a NUL character cannot be stored", "22021", false);
      }
      texts[i] = text->c_str();
    } else {
      numbers[i] = std::to_string(std::get<int64_t>(*values[i]));
      texts[i] = numbers[i].c_str();
    }
  }
  pg_result* result = PQexecPrepared(conn_, name.c_str(), static_cast<int>(values.size()), texts.data(), nullptr,
                                     nullptr, 0);
  const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) Fail(result, "statement " + name);
  return PostgresRows(result);
}

PostgresRows PostgresConnection::Run(std::string_view sql, std::initializer_list<PostgresValue> values) {
  if (!conn_) throw PostgresError("the database connection is closed", "08003", true);
  const std::string& name = Prepared(std::string(sql));
  return RunPrepared(name, std::span<const PostgresValue>(values.begin(), values.size()));
}

std::optional<int64_t> PostgresConnection::Number(std::string_view sql, std::initializer_list<PostgresValue> values) {
  PostgresRows rows = Run(sql, values);
  if (rows.Count() == 0 || rows.Text(0, 0).empty()) return std::nullopt;
  return rows.Number(0, 0);
}

void PostgresConnection::CreateTables(std::span<const RecordKind* const> kinds, std::span<const TableIndex> indexes) {
  for (const RecordKind* kind : kinds) Execute(CreatePostgresTableSql(*kind));
  for (const TableIndex& index : indexes) Execute(CreatePostgresIndexSql(index));
}

// --- records ----------------------------------------------------------------

void PostgresConnection::Select(const Query& query, RecordSink& into) {
  const RecordKind& kind = query.Kind();
  const Ordering* newest = query.Newest();
  std::array<PostgresValue, kMaxParameters> values;
  size_t n = QueryValues(query, values);
  const std::string& name = Generated({&kind, Verb::Select, query.Shape()}, [&] {
    std::string sql = "SELECT " + ColumnList(kind) + " FROM " + kind.table + WhereSql(query, 1, '$');
    if (newest) {
      sql += std::string(" ORDER BY ") + kind.fields[newest->field].name + " DESC, seq DESC LIMIT $" +
             std::to_string(n + 1);
    } else {
      if (!query.IsByKey()) sql += " ORDER BY seq";
      if (query.IsFirst()) sql += " LIMIT 1";
    }
    return sql;
  });
  if (newest) values[n++] = int64_t{query.IsFirst() ? 1 : newest->limit};
  PostgresRows rows = RunPrepared(name, std::span<const PostgresValue>(values.data(), n));
  for (int row = 0; row < rows.Count(); ++row) {
    void* record = into.Add();
    int column = 0;
    for (const FieldDescriptor& field : kind.fields) {
      if (!field.Stored()) continue;
      const int at = column++;
      if (!field.set) continue;
      if (field.kind == FieldKind::Text) {
        field.set(record, FieldValue(rows.Text(row, at)));
      } else {
        field.set(record, FieldValue(rows.Number(row, at)));
      }
    }
  }
}

bool PostgresConnection::Exists(const Query& query) {
  const RecordKind& kind = query.Kind();
  std::array<PostgresValue, kMaxParameters> values;
  const size_t n = QueryValues(query, values);
  const std::string& name = Generated({&kind, Verb::Exists, query.Shape()}, [&] {
    return std::string("SELECT EXISTS (SELECT 1 FROM ") + kind.table + WhereSql(query, 1, '$') + ")";
  });
  return RunPrepared(name, std::span<const PostgresValue>(values.data(), n)).Text(0, 0) == "t";
}

void PostgresConnection::Insert(const RecordKind& kind, const void* record) {
  const std::string& name = Generated({&kind, Verb::Insert, 0}, [&] {
    std::string parameters;
    int index = 1;
    for (const FieldDescriptor& field : kind.fields) {
      if (!field.Stored()) continue;
      if (!parameters.empty()) parameters += ", ";
      parameters += "$" + std::to_string(index++);
    }
    return std::string("INSERT INTO ") + kind.table + " (" + ColumnList(kind) + ") VALUES (" + parameters + ")";
  });
  std::array<PostgresValue, kMaxParameters> values;
  size_t n = 0;
  for (const FieldDescriptor& field : kind.fields) {
    if (field.Stored()) values[n++] = field.get(record);
  }
  RunPrepared(name, std::span<const PostgresValue>(values.data(), n));
}

void PostgresConnection::Update(const RecordKind& kind, const void* record, FieldMask fields) {
  fields &= ~FieldMask{1};  // the key stays
  if (fields == 0) return;
  const std::string& name = Generated({&kind, Verb::Update, fields}, [&] {
    std::string set;
    int index = 1;
    for (size_t i = 1; i < kind.fields.size(); ++i) {
      if (!(fields & (FieldMask{1} << i)) || !kind.fields[i].Stored()) continue;
      if (!set.empty()) set += ", ";
      set += std::string(kind.fields[i].name) + "=$" + std::to_string(index++);
    }
    return std::string("UPDATE ") + kind.table + " SET " + set + " WHERE id=$" + std::to_string(index);
  });
  std::array<PostgresValue, kMaxParameters> values;
  size_t n = 0;
  for (size_t i = 1; i < kind.fields.size(); ++i) {
    if ((fields & (FieldMask{1} << i)) && kind.fields[i].Stored()) values[n++] = kind.fields[i].get(record);
  }
  values[n++] = kind.fields[0].get(record);
  RunPrepared(name, std::span<const PostgresValue>(values.data(), n));
}

void PostgresConnection::Delete(const Query& query) {
  const RecordKind& kind = query.Kind();
  std::array<PostgresValue, kMaxParameters> values;
  const size_t n = QueryValues(query, values);
  const std::string& name = Generated({&kind, Verb::Delete, query.Shape()}, [&] {
    return std::string("DELETE FROM ") + kind.table + WhereSql(query, 1, '$');
  });
  RunPrepared(name, std::span<const PostgresValue>(values.data(), n));
}

}  // namespace qelvar::service::local::postgres
