#pragma once
// Test names for tables of cases, so that a failing case can be run again by
// name: "exactly at the first threshold" becomes ExactlyAtTheFirstThreshold. A
// case without a `what` is named by the given text or its place in the table.

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

namespace qelvar::support {

inline std::string WordsName(std::string_view text, size_t index) {
  constexpr size_t kLongest = 64;
  std::string name;
  bool startWord = true;
  for (const char c : text) {
    const auto ch = static_cast<unsigned char>(c);
    if (!std::isalnum(ch)) {
      startWord = true;
      continue;
    }
    name += static_cast<char>(startWord ? std::toupper(ch) : ch);
    startWord = false;
  }
  // A cut name could meet another: the place in the table keeps it apart.
  if (name.size() > kLongest) name = name.substr(0, kLongest) + "_" + std::to_string(index);
  return name.empty() ? "Case" + std::to_string(index) : name;
}

template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  if constexpr (requires { info.param.what; }) {
    return WordsName(info.param.what, info.index);
  } else {
    return "Case" + std::to_string(info.index);
  }
}

}  // namespace qelvar::support
