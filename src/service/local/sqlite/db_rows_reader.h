#pragma once
// The buffered result of one query: every row is copied when the query runs, so
// the statement is free again before the caller reads a value.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

struct sqlite3_stmt;

namespace qelvar::service::local::sqlite {

using DbValue = std::variant<std::monostate, int64_t, double, std::string>;  // NULL, integer, real, text or blob

class DbRowsReader {
 public:
  // Steps the statement to its end, copying every row. Throws StorageError when a step fails.
  void Init(sqlite3_stmt* statement);

  // Advances to the next row; false (and stays) after the last.
  bool Read();
  void ResetReader() { currentRow_ = -1; }

  int32_t FieldCount() const { return fieldCount_; }
  int32_t VisibleFieldCount() const { return fieldCount_; }
  int32_t RowCount() const { return rowCount_; }
  bool HasRows() const { return rowCount_ > 0; }

  // Values of the current row. A NULL reads as empty text or 0; so does a
  // column outside the row or a read before the first Read.
  bool IsNull(int index) const;
  std::string GetString(int index) const;
  // GetString that moves the text out: for a reader read once, column by column.
  std::string TakeString(int index);
  int64_t GetInt64(int index) const;
  int32_t GetInt32(int index) const { return static_cast<int32_t>(GetInt64(index)); }
  int16_t GetInt16(int index) const { return static_cast<int16_t>(GetInt64(index)); }
  double GetDouble(int index) const;
  float GetFloat(int index) const { return static_cast<float>(GetDouble(index)); }
  bool GetBoolean(int index) const { return GetInt64(index) != 0; }

 private:
  const DbValue* Cell(int index) const;

  // Every row's values one after the other: one allocation for the whole result.
  std::vector<DbValue> data_;
  int32_t rowCount_ = 0;
  int32_t currentRow_ = -1;
  int32_t fieldCount_ = 0;
};

}  // namespace qelvar::service::local::sqlite
