#include "service/local/db_path.h"

namespace qelvar::service::local {

std::string ResolveDbPath(const std::string& configured, bool isMobilePlatform,
                          const std::filesystem::path& persistentDataFolder) {
  if (!isMobilePlatform) return configured;
  std::string path = configured;
  if (path.starts_with("./")) path.erase(0, 1);
  if (!path.starts_with("/")) path.insert(0, "/");
  std::string folder = persistentDataFolder.string();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder + path;
}

}  // namespace qelvar::service::local
