#pragma once
// One authored language: texts that replace the defaults key by key.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace qelvar::i18n {

struct LanguageData {
  std::string key;
  std::string value;
};

struct Language {
  std::string languageKey;
  std::vector<LanguageData> dataList;

  bool ContainKey(std::string_view key) const {
    return std::any_of(dataList.begin(), dataList.end(),
                       [key](const LanguageData& data) { return data.key == key; });
  }
};

}  // namespace qelvar::i18n
