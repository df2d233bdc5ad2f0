#pragma once
// A fresh folder for one test or one benchmark run, removed with everything in
// it when the folder object goes.

#include <filesystem>
#include <string_view>

namespace qelvar::support {

class TempFolder {
 public:
  // Made under the system's temporary folder, or under `parent` when one is
  // given. The name holds the tag, the process id and a part mkdtemp makes
  // unique, so that tests run side by side never share a folder.
  explicit TempFolder(std::string_view tag = "test", const std::filesystem::path& parent = {});
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace qelvar::support
