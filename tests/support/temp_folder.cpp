#include "support/temp_folder.h"

#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <stdexcept>
#include <string>
#include <system_error>

namespace qelvar::support {

TempFolder::TempFolder(std::string_view tag, const std::filesystem::path& parent) {
  // Only letters, digits and dashes from the tag: it names a folder and nothing more.
  std::string name = "qelvar-";
  for (char c : tag) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
  name += "-" + std::to_string(::getpid()) + "-XXXXXX";
  std::string pattern = ((parent.empty() ? std::filesystem::temp_directory_path() : parent) / name).string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "cannot make a temporary folder " + pattern);
  }
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace qelvar::support
