#pragma once
// Writers for the compact export text: no white space, keys in a fixed order,
// booleans as 0 and 1, floats with up to seven significant digits.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qelvar::data::json_text {

std::string String(std::string_view value);
std::string Int(int64_t value);
std::string Bool(bool value);
std::string Float(float value);

// "[a,b]" of the element texts, leaving out empty ones with their commas.
std::string Array(const std::vector<std::string>& elements);
template <class Range, class ToText>
std::string ArrayOf(const Range& range, ToText&& toText) {
  std::vector<std::string> texts;
  for (const auto& element : range) texts.push_back(toText(element));
  return Array(texts);
}

// Builds {"k":v,...} in the order the keys are added.
class Object {
 public:
  Object& Add(std::string_view key, std::string_view valueText);
  std::string Text() const { return text_ + "}"; }

 private:
  std::string text_ = "{";
};

}  // namespace qelvar::data::json_text
