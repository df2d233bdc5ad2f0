/*
 * Logs each distinct warning text once per process; threads share the set under a mutex, which is
 * released before the logging call.
 */
#include "service/local/internal/rules_log.h"

#include <mutex>
#include <unordered_set>

#include "platform/core/log.h"

namespace qelvar::service::local {

void WarnOnce(const std::string& text) {
  static std::mutex mutex;
  static std::unordered_set<std::string> said;
  {
    std::lock_guard lock(mutex);
    if (!said.insert(text).second) return;
  }
  platform::core::LogWarning(text);
}

}  // namespace qelvar::service::local
