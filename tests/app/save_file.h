#pragma once
// Reads a save file straight from SQLite, read-only: what the game stored, not what it shows.

#include <sqlite3.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qelvar::app::testing {

class SaveFile {
 public:
  explicit SaveFile(const std::filesystem::path& file) {
    sqlite3_open_v2(file.string().c_str(), &db_, SQLITE_OPEN_READONLY, nullptr);
  }
  ~SaveFile() { sqlite3_close(db_); }
  SaveFile(const SaveFile&) = delete;
  SaveFile& operator=(const SaveFile&) = delete;

  // The first column of every row; the parameters are bound in order.
  std::vector<std::string> Column(const std::string& sql, const std::vector<std::string>& params = {}) const {
    std::vector<std::string> out;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return {"<" + Error() + ">"};
    for (int i = 0; i < static_cast<int>(params.size()); ++i)
      sqlite3_bind_text(st, i + 1, params[static_cast<std::size_t>(i)].c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(st) == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(st, 0);
      out.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
    }
    sqlite3_finalize(st);
    return out;
  }
  std::optional<std::string> Value(const std::string& sql, const std::vector<std::string>& params = {}) const {
    auto column = Column(sql, params);
    if (column.empty()) return std::nullopt;
    return column.front();
  }

 private:
  std::string Error() const { return sqlite3_errmsg(db_); }
  sqlite3* db_ = nullptr;
};

}  // namespace qelvar::app::testing
