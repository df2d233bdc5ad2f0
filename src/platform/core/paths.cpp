/*
 * Finds the user data folder through a chain of fallbacks, where nullopt from one step passes the
 * choice to the next: environment variables, the user database, then a folder relative to the
 * working directory. UserDataDir creates the chosen folder but returns its path even when that
 * fails, so a returned path does not prove that the folder exists.
 */
#include "platform/core/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include "platform/core/log.h"

namespace qelvar::platform::core {

namespace {

namespace fs = std::filesystem;

std::optional<fs::path> AbsoluteEnv(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  fs::path path(value);
  if (!path.is_absolute()) return std::nullopt;  // relative ones are ignored, as the XDG rules ask
  return path;
}

std::optional<fs::path> HomeDir() {
  if (auto home = AbsoluteEnv("HOME")) return home;
  // No usable $HOME (a service account, a bare environment): ask the user database.
  std::vector<char> buffer(16 * 1024);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry also gives 0, with found left null, so both are tested. The strings in
  // entry point into buffer, hence the copy into a path before returning.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && fs::path(found->pw_dir).is_absolute()) {
    return fs::path(found->pw_dir);
  }
  return std::nullopt;
}

fs::path DefaultDataDir() {
  if (auto xdg = AbsoluteEnv("XDG_DATA_HOME")) return *xdg / "qelvar";
  if (auto home = HomeDir()) return *home / ".local" / "share" / "qelvar";
  LogWarning("No home folder found; keeping user data in ./qelvar-data");
  return fs::path("qelvar-data");
}

}  // namespace

fs::path UserDataDir(const std::optional<fs::path>& override) {
  const fs::path dir = override && !override->empty() ? *override : DefaultDataDir();
  std::error_code ec;
  fs::create_directories(dir, ec);
  // The test is on ec because create_directories also returns false when the folder already
  // exists.
  if (ec) LogError("Cannot create the data folder " + dir.string() + ": " + ec.message());
  return dir;
}

bool IsMobilePlatform() {
#if defined(__ANDROID__)
  return true;
#else
  return false;
#endif
}

}  // namespace qelvar::platform::core
