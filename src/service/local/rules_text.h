#pragma once
// What the rules accept of a caller's text before it is looked up or stored, the
// same on every store: names that are not blank once all Unicode white space is
// trimmed, within their length, in valid UTF-8 without control characters.

#include <cstddef>
#include <string_view>

namespace qelvar::service::local {

// Longest text a store keeps as a key or looks up by (the document store's limit).
inline constexpr size_t kMaxKeyBytes = 500;
inline constexpr size_t kMaxUsernameCharacters = 64;
inline constexpr size_t kMaxProfileNameCharacters = 24;
inline constexpr size_t kMaxPasswordBytes = 256;
inline constexpr size_t kMaxDeviceIdBytes = 128;

// Empty, or nothing but white space of any script (U+00A0 and U+3000 included).
bool IsBlankText(std::string_view text);
// Valid UTF-8 of at most `maxCharacters` code points and no control characters.
bool IsNameText(std::string_view text, size_t maxCharacters);
// Valid UTF-8 of at most kMaxKeyBytes bytes.
bool IsKeyText(std::string_view text);

}  // namespace qelvar::service::local
