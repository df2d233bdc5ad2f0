/*
 * Judges a caller's text by decoding it one code point at a time with utf8proc. A shared walker
 * hands each code point to a visitor and reports only whether the bytes it reached were valid, so
 * the blank and name checks keep their own verdict in a captured flag and combine the two.
 */
#include "service/local/rules_text.h"

#include <utf8proc.h>

namespace qelvar::service::local {

namespace {

// Walks the code points of valid UTF-8; false at the first invalid sequence.
template <class Visit>
bool ForEachCodePoint(std::string_view text, Visit visit) {
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  auto left = static_cast<utf8proc_ssize_t>(text.size());
  while (left > 0) {
    utf8proc_int32_t code = 0;
    const utf8proc_ssize_t used = utf8proc_iterate(bytes, left, &code);
    if (used <= 0 || code < 0) return false;
    // A visitor that stops early still yields true, and the bytes after it stay undecoded.
    if (!visit(code)) return true;
    bytes += used;
    left -= used;
  }
  return true;
}

bool IsWhiteSpace(utf8proc_int32_t code) {
  switch (utf8proc_category(code)) {
    case UTF8PROC_CATEGORY_ZS:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
      return true;
    default:
      // These are control characters by category, so the cases above miss them.
      return (code >= 0x09 && code <= 0x0D) || code == 0x85;
  }
}

}  // namespace

bool IsBlankText(std::string_view text) {
  bool blank = true;
  const bool valid = ForEachCodePoint(text, [&](utf8proc_int32_t code) {
    if (IsWhiteSpace(code)) return true;
    blank = false;
    return false;
  });
  // Bytes that are not UTF-8 are not white space.
  return valid && blank;
}

bool IsNameText(std::string_view text, size_t maxCharacters) {
  size_t count = 0;
  bool clean = true;
  const bool valid = ForEachCodePoint(text, [&](utf8proc_int32_t code) {
    // With a limit of 24, the 25th code point ends the walk. Empty text passes.
    if (++count > maxCharacters || utf8proc_category(code) == UTF8PROC_CATEGORY_CC) {
      clean = false;
      return false;
    }
    return true;
  });
  return valid && clean;
}

bool IsKeyText(std::string_view text) {
  return text.size() <= kMaxKeyBytes && ForEachCodePoint(text, [](utf8proc_int32_t) { return true; });
}

}  // namespace qelvar::service::local
