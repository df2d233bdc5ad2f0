/*
 * Hands each line to the live captures, then to at most two spdlog loggers, one for stderr and one
 * for a file. They share one LogState, built with default settings on first use, and its mutex
 * guards the loggers and the list of captures. A capture registers its own address when
 * constructed and removes it when destroyed, and in between Log appends straight to its lines. The
 * level filter sits in the loggers, so captures also get the lines that the outputs drop.
 */
#include "platform/core/log.h"

#include <spdlog/logger.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "platform/core/log_settings.h"

namespace qelvar::platform::core {

namespace {

spdlog::level::level_enum ToSpdlog(LogLevel level) {
  switch (level) {
    case LogLevel::Info:
      return spdlog::level::info;
    case LogLevel::Warning:
      return spdlog::level::warn;
    case LogLevel::Error:
      return spdlog::level::err;
  }
  // Reached only by a value outside the enum; treating it as an error keeps such a line from being
  // filtered out.
  return spdlog::level::err;
}

// One lock around every output and capture, so lines from several threads
// never interleave and captures come and go safely.
struct LogState {
  std::mutex mutex;
  std::shared_ptr<spdlog::logger> stderrLogger;
  std::shared_ptr<spdlog::logger> fileLogger;
  std::vector<LogCapture*> captures;
  // A count and not a flag: with nested captures, stderr stays quiet until the last silencing one
  // is gone.
  int silencingCaptures = 0;

  // Returns why the file could not be opened, or an empty string.
  std::string Apply(const LogSettings& settings) {
    // Both loggers go first, so a file that fails to open leaves no file logger, while a stderr
    // logger made here stays in use.
    stderrLogger.reset();
    fileLogger.reset();
    const auto level = ToSpdlog(settings.minLevel);
    if (settings.toStderr) {
      // The _st sinks do no locking of their own; they rely on Log holding the state's mutex.
      auto sink = std::make_shared<spdlog::sinks::stderr_color_sink_st>();
      stderrLogger = std::make_shared<spdlog::logger>("qelvar", sink);
      stderrLogger->set_pattern("%H:%M:%S.%e %^%L%$ %v");
      stderrLogger->set_level(level);
    }
    if (settings.file) {
      try {
        auto sink = std::make_shared<spdlog::sinks::basic_file_sink_st>(settings.file->string());
        fileLogger = std::make_shared<spdlog::logger>("qelvar-file", sink);
        fileLogger->set_pattern("%Y-%m-%d %H:%M:%S.%e %L %v");
        fileLogger->set_level(level);
        fileLogger->flush_on(spdlog::level::info);  // nothing lost when the process dies
      } catch (const std::exception& e) {
        return e.what();
      }
    }
    return {};
  }
};

LogState& State() {
  // Never destroyed: lines logged from other statics' destructors still work.
  static LogState* state = [] {
    auto* s = new LogState;
    s->Apply(LogSettings{});
    return s;
  }();
  return *state;
}

}  // namespace

void ConfigureLog(const LogSettings& settings) {
  LogState& state = State();
  std::string failure;
  {
    std::lock_guard lock(state.mutex);
    failure = state.Apply(settings);
  }
  // Logged only after the lock is released: LogError takes the same mutex, which is not recursive,
  // and would deadlock inside the block.
  if (!failure.empty()) LogError("Cannot open the log file: " + failure);
}

void Log(LogLevel level, std::string_view text) {
  LogState& state = State();
  std::lock_guard lock(state.mutex);
  for (LogCapture* capture : state.captures) {
    capture->lines_.push_back(LogLine{level, std::string(text)});
  }
  const spdlog::string_view_t message(text.data(), text.size());
  if (state.stderrLogger && state.silencingCaptures == 0) {
    state.stderrLogger->log(ToSpdlog(level), message);
  }
  if (state.fileLogger) state.fileLogger->log(ToSpdlog(level), message);
}

void LogInfo(std::string_view text) { Log(LogLevel::Info, text); }
void LogWarning(std::string_view text) { Log(LogLevel::Warning, text); }
void LogError(std::string_view text) { Log(LogLevel::Error, text); }

LogCapture::LogCapture(LogCaptureOptions options) : silenceStderr_(options.silenceStderr) {
  LogState& state = State();
  std::lock_guard lock(state.mutex);
  state.captures.push_back(this);
  if (silenceStderr_) ++state.silencingCaptures;
}

LogCapture::~LogCapture() {
  LogState& state = State();
  std::lock_guard lock(state.mutex);
  // Done under the lock and before lines_ is destroyed, so Log cannot append to a capture that is
  // going away.
  std::erase(state.captures, this);
  if (silenceStderr_) --state.silencingCaptures;
}

bool LogCapture::Contains(LogLevel level, std::string_view substring) const {
  LogState& state = State();
  // Another thread's Log may be growing lines_, which can move its elements during the search.
  std::lock_guard lock(state.mutex);
  return std::any_of(lines_.begin(), lines_.end(), [&](const LogLine& line) {
    return line.level == level && line.text.find(substring) != std::string::npos;
  });
}

void LogCapture::Clear() {
  LogState& state = State();
  std::lock_guard lock(state.mutex);
  lines_.clear();
}

}  // namespace qelvar::platform::core
