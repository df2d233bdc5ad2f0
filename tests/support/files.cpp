/*
 * Reads, writes and copies whole files for the tests, turning stream failures into exceptions.
 */
#include "support/files.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qelvar::support {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  // Opening a directory as a stream can succeed on some platforms, so the stream's state alone is
  // not enough.
  if (!in || fs::is_directory(file)) throw std::runtime_error("cannot read " + file.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const fs::path& file, std::string_view contents) {
  // A bare file name has no parent folder to make.
  if (file.has_parent_path()) fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  // Closing flushes the buffer, so a late write error shows only in the check after it.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

void CopyFolder(const fs::path& from, const fs::path& to) {
  fs::create_directories(to);
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

fs::path FixturePath(const fs::path& relative) {
  return fs::path(QELVAR_FIXTURES_DIR) / relative;
}

}  // namespace qelvar::support
