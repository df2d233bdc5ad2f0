/*
 * Turns numbers, time spans, icon names and language patterns into display strings, through free
 * functions that take the number locale and the texts from LanguageManager afresh at each call.
 */
#include "ui/ui_text_format.h"

#include <cmath>

#include <fmt/format.h>

#include "i18n/language_manager.h"

namespace qelvar::ui {

std::string FormatN0(std::int64_t value) {
  return fmt::format(i18n::LanguageManager::NumberLocale(), "{:L}", value);
}

std::string FormatN2(double value) {
  if (!std::isfinite(value)) value = 0;
  // Whole part with digit groups, then the two decimals, so "-0.00" never shows.
  const auto hundredths = static_cast<std::int64_t>(std::llround(std::fabs(value) * 100));
  // The sign is judged after rounding: -0.004 gives 0 hundredths and shows 0.00, while -1234.567
  // gives 123457, so 1234 is grouped and 57 follows the point.
  const bool negative = value < 0 && hundredths != 0;
  return fmt::format("{}{}.{:02}", negative ? "-" : "", FormatN0(hundredths / 100), hundredths % 100);
}

std::string FormatCountdown(std::int64_t seconds) {
  if (seconds < 0) seconds = 0;
  const std::int64_t h = seconds / 3600, m = (seconds / 60) % 60, s = seconds % 60;
  if (h > 0) return fmt::format("{}:{:02}:{:02}", h, m, s);
  return fmt::format("{:02}:{:02}", m, s);
}

std::string IconAsset(std::string_view icon) {
  if (icon.empty() || icon.find('/') != std::string_view::npos) return std::string(icon);
  return "icons/" + std::string(icon);
}

// Fills the pattern in a single pass, so a "{1}" inside an inserted text stays as it is; other
// braces are copied unchanged.
std::string FormatWith(std::string_view key, std::string_view first, std::string_view second) {
  const std::string pattern = i18n::LanguageManager::GetText(key);
  std::string out;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '{' && i + 2 < pattern.size() && pattern[i + 2] == '}' &&
        (pattern[i + 1] == '0' || pattern[i + 1] == '1')) {
      out += pattern[i + 1] == '0' ? first : second;
      i += 2;
      continue;
    }
    out += pattern[i];
  }
  return out;
}

const std::string& ShownLanguage() {
  // Static, since the returned reference must outlive the call.
  static const std::string kNone;
  const auto& key = i18n::LanguageManager::CurrentLanguageKey;
  return key ? *key : kNone;
}

}  // namespace qelvar::ui
