/*
 * Turns the configured path of a local store into the one to open.
 */
#include "service/local/db_path.h"

#include <string_view>

namespace qelvar::service::local {

std::string ResolveDbPath(const std::string& configured, bool isMobilePlatform,
                          const std::filesystem::path& persistentDataFolder) {
  if (!isMobilePlatform) return configured;
  std::string_view rest = configured;
  if (rest.starts_with("./")) rest.remove_prefix(1);
  std::string folder = persistentDataFolder.string();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // With the folder "/data/app/", both "./game.db" and "game.db" give "/data/app/game.db", with a
  // single slash between them.
  if (!rest.starts_with('/')) folder.push_back('/');
  folder.append(rest);
  return folder;
}

}  // namespace qelvar::service::local
