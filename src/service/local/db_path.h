#pragma once
// Where a local back end keeps its file.

#include <filesystem>
#include <string>

namespace qelvar::service::local {

// On a mobile platform the configured path goes inside the persistent data
// folder: a leading "./" loses its ".", a path without a leading "/" gets one,
// and the folder is put in front. Elsewhere the path is used as configured.
std::string ResolveDbPath(const std::string& configured, bool isMobilePlatform,
                          const std::filesystem::path& persistentDataFolder);

}  // namespace qelvar::service::local
