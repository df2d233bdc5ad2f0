#pragma once
// Where the log goes. Apart from log.h, which nearly every file includes, so
// that <filesystem> stays out of those files.

#include <filesystem>
#include <optional>

#include "platform/core/log.h"

namespace qelvar::platform::core {

struct LogSettings {
  std::optional<std::filesystem::path> file;  // appended to, created when missing
  bool toStderr = true;
  LogLevel minLevel = LogLevel::Info;  // for stderr and the file; captures see every line
};

// Replaces the current outputs. Thread-safe.
void ConfigureLog(const LogSettings& settings);

}  // namespace qelvar::platform::core
