#pragma once

#include <string>
#include <string_view>

namespace qelvar::platform::core {

// A random version-4 GUID from a cryptographic generator, in its 36-character
// lower-case hyphenated form (8-4-4-4-12). Thread-safe.
std::string NewGuid();

// True for the 8-4-4-4-12 form of hex digits (either case, any version).
bool IsGuid(std::string_view text);

}  // namespace qelvar::platform::core
