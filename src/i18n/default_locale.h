#pragma once
// The built-in English texts: every key the game shows, so no lookup ever comes up empty.

#include <string>
#include <string_view>
#include <vector>

namespace qelvar::i18n {

struct TextEntry {
  std::string key;
  std::string text;
};

class DefaultLocale {
 public:
  // Every default text in its fixed order; built once, on first use.
  static const std::vector<TextEntry>& Texts();
  // The default text of key, or nullptr when there is none.
  static const std::string* Find(std::string_view key);
};

}  // namespace qelvar::i18n
