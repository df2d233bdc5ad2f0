#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qelvar::platform::core {

enum class LogLevel { Info, Warning, Error };

// Thread-safe, like every function here. Lines go to stderr until ConfigureLog
// (log_settings.h) says otherwise. The text is written as given (no formatting
// applied to it).
void Log(LogLevel level, std::string_view text);
void LogInfo(std::string_view text);
void LogWarning(std::string_view text);
void LogError(std::string_view text);

struct LogLine {
  LogLevel level;
  std::string text;
  bool operator==(const LogLine&) const = default;
};

struct LogCaptureOptions {
  bool silenceStderr = false;  // while this capture lives
};

// Records every line logged, from any thread, while it lives. Captures may
// nest; each sees the lines logged during its own life.
class LogCapture {
 public:
  explicit LogCapture(LogCaptureOptions options = {});
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Read it when no other thread is logging; Contains and Clear may be called any time.
  const std::vector<LogLine>& Lines() const { return lines_; }
  bool Contains(LogLevel level, std::string_view substring) const;
  void Clear();

 private:
  friend void Log(LogLevel, std::string_view);
  std::vector<LogLine> lines_;
  bool silenceStderr_;
};

}  // namespace qelvar::platform::core
