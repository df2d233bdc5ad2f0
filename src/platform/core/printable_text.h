#pragma once
// Text from outside (a file's bytes, a parser's message quoting them) made safe to
// print: valid UTF-8 stays as it is, anything else is shown as \xNN.

#include <string>
#include <string_view>

namespace qelvar::platform::core {

// Control characters and bytes that are not part of a valid UTF-8 sequence
// (overlong forms, surrogates and values above U+10FFFF included) become \xNN.
std::string PrintableText(std::string_view text);

}  // namespace qelvar::platform::core
