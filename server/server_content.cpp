/*
 * Turns a path into the game database to serve: a regular file is read whole and parsed as an
 * export, a folder holding data/ goes through the content loader, and another path is refused.
 */
#include "server/server_content.h"

#include <fstream>
#include <sstream>

#include "data/content_export.h"
#include "data/content_loader.h"
#include "data/game_database.h"

namespace qelvar::server {

std::unique_ptr<data::GameDatabase> LoadServerContent(const std::filesystem::path& path, std::string& error) {
  std::error_code ec;
  if (std::filesystem::is_regular_file(path, ec)) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // Copying through rdbuf() leaves the state of `in` as opening left it, so this catches a file
    // that could not be opened; an empty one passes and goes to the parser.
    if (!in) {
      error = path.string() + ": cannot be read";
      return nullptr;
    }
    std::string why;
    std::unique_ptr<data::GameDatabase> database = data::ReadContentExport(text.str(), &why);
    if (!database) error = path.string() + ": " + why;
    return database;
  }
  if (!std::filesystem::is_directory(path / "data", ec)) {
    error = path.string() + ": neither a content folder (with data/) nor an export file";
    return nullptr;
  }
  data::ContentLoadResult loaded = data::LoadContent(path);
  if (!loaded.ok()) {
    for (const data::ContentIssue& issue : loaded.issues) {
      if (issue.IsError()) error += issue.ToString() + "\n";
    }
    return nullptr;
  }
  return std::move(loaded.database);
}

}  // namespace qelvar::server
