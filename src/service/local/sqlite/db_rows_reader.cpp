/*
 * Copies a whole SQLite result into one flat vector and then serves it row by row. Init fills the
 * buffer, Read moves the cursor, and the getters go through Cell, which answers null for a bad row
 * or column. After Init no SQLite handle is touched.
 */
#include "service/local/sqlite/db_rows_reader.h"

#include <sqlite3.h>

#include <string>
#include <utility>

#include "service/local/game_storage.h"

namespace qelvar::service::local::sqlite {

void DbRowsReader::Init(sqlite3_stmt* statement) {
  data_.clear();
  rowCount_ = 0;
  currentRow_ = -1;
  fieldCount_ = sqlite3_column_count(statement);
  for (;;) {
    int rc = sqlite3_step(statement);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) {
      // Leaves the statement unreset; SqliteConnection::ExecuteReader catches this, resets it and
      // adds the SQL text.
      throw StorageError(std::string(sqlite3_errstr(rc)) + ": " +
                         sqlite3_errmsg(sqlite3_db_handle(statement)));
    }
    ++rowCount_;
    // This is the whole buffer, not one row: each column must append exactly one value, or Cell's
    // arithmetic shifts.
    auto& row = data_;
    for (int i = 0; i < fieldCount_; ++i) {
      switch (sqlite3_column_type(statement, i)) {
        case SQLITE_INTEGER: row.emplace_back(static_cast<int64_t>(sqlite3_column_int64(statement, i))); break;
        case SQLITE_FLOAT: row.emplace_back(sqlite3_column_double(statement, i)); break;
        case SQLITE_NULL: row.emplace_back(std::monostate{}); break;
        default: {
          // The text is fetched before its size, because fetching it may convert the value and
          // change the byte count.
          const auto* text = sqlite3_column_text(statement, i);
          int size = sqlite3_column_bytes(statement, i);
          row.emplace_back(std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(size)));
        }
      }
    }
  }
}

bool DbRowsReader::Read() {
  if (currentRow_ + 1 < RowCount()) {
    ++currentRow_;
    return true;
  }
  return false;
}

const DbValue* DbRowsReader::Cell(int index) const {
  if (currentRow_ < 0 || currentRow_ >= rowCount_) return nullptr;
  if (index < 0 || index >= fieldCount_) return nullptr;
  // With 3 columns, row 2, column 1 is at 2 * 3 + 1 = 7.
  return &data_[static_cast<size_t>(currentRow_) * static_cast<size_t>(fieldCount_) + static_cast<size_t>(index)];
}

bool DbRowsReader::IsNull(int index) const {
  const DbValue* cell = Cell(index);
  return !cell || std::holds_alternative<std::monostate>(*cell);
}

std::string DbRowsReader::GetString(int index) const {
  const DbValue* cell = Cell(index);
  if (!cell) return {};
  if (const auto* text = std::get_if<std::string>(cell)) return *text;
  if (const auto* number = std::get_if<int64_t>(cell)) return std::to_string(*number);
  if (const auto* real = std::get_if<double>(cell)) return std::to_string(*real);
  return {};
}

std::string DbRowsReader::TakeString(int index) {
  auto* cell = const_cast<DbValue*>(Cell(index));
  if (cell) {
    // The cell keeps a moved-from string, so the same column must not be read again, even after
    // ResetReader.
    if (auto* text = std::get_if<std::string>(cell)) return std::move(*text);
  }
  return GetString(index);
}

int64_t DbRowsReader::GetInt64(int index) const {
  const DbValue* cell = Cell(index);
  if (!cell) return 0;
  if (const auto* number = std::get_if<int64_t>(cell)) return *number;
  // The range test is a negation so that NaN, which fails both comparisons, also reads as 0.
  // Fractions are cut: 2.9 gives 2.
  if (const auto* real = std::get_if<double>(cell)) {
    // Out-of-range conversion is undefined; such a value is no count of ours.
    if (!(*real > -9.2e18 && *real < 9.2e18)) return 0;
    return static_cast<int64_t>(*real);
  }
  return 0;
}

double DbRowsReader::GetDouble(int index) const {
  const DbValue* cell = Cell(index);
  if (!cell) return 0;
  if (const auto* real = std::get_if<double>(cell)) return *real;
  if (const auto* number = std::get_if<int64_t>(cell)) return static_cast<double>(*number);
  return 0;
}

}  // namespace qelvar::service::local::sqlite
