#pragma once

#include <string>
#include <string_view>

namespace qelvar::platform::docdb::testing {

// "item" and 3 give "item3" (written out because g++ 12 warns falsely on "item" + to_string(3)).
inline std::string Numbered(std::string_view prefix, long n) {
  std::string text(prefix);
  text += std::to_string(n);
  return text;
}

}  // namespace qelvar::platform::docdb::testing
