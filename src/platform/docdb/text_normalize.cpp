/*
 * Reduces text to the form used for equality and tests text against such a form. ASCII input takes
 * a short path of plain byte work, while other input goes through utf8proc and is trimmed
 * afterwards. The two comparing functions repeat the short path in place, so a change to how
 * NormalizeText treats ASCII must be made in them as well, or equal texts would stop matching.
 */
#include "platform/docdb/text_normalize.h"

#include <cstdlib>

#include <utf8proc.h>

namespace qelvar::platform::docdb {
namespace {

bool IsAsciiSpace(unsigned char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

bool IsAscii(std::string_view text) {
  for (char c : text) {
    // Where char is signed, bytes from 0x80 up are negative, so the cast must come before the
    // comparison.
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string_view TrimAscii(std::string_view text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && IsAsciiSpace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && IsAsciiSpace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

bool IsSpace(utf8proc_int32_t cp) {
  if (cp < 0x80) return IsAsciiSpace(static_cast<unsigned char>(cp));
  // U+0085 is a control character by category, so the category test below would miss it.
  if (cp == 0x85) return true;
  auto category = utf8proc_category(cp);
  return category == UTF8PROC_CATEGORY_ZS || category == UTF8PROC_CATEGORY_ZL ||
         category == UTF8PROC_CATEGORY_ZP;
}

std::string TrimUnicode(const std::string& text) {
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  auto size = static_cast<utf8proc_ssize_t>(text.size());
  utf8proc_ssize_t begin = 0;
  while (begin < size) {
    utf8proc_int32_t cp = 0;
    utf8proc_ssize_t n = utf8proc_iterate(bytes + begin, size - begin, &cp);
    if (n <= 0 || !IsSpace(cp)) break;
    begin += n;
  }
  utf8proc_ssize_t end = size;
  while (end > begin) {
    // Steps back over continuation bytes (10xxxxxx) to the lead byte, so that one whole character
    // is decoded: E2 80 A8 is tested as U+2028.
    utf8proc_ssize_t start = end - 1;
    while (start > begin && (bytes[start] & 0xC0) == 0x80) --start;
    utf8proc_int32_t cp = 0;
    utf8proc_ssize_t n = utf8proc_iterate(bytes + start, end - start, &cp);
    if (n <= 0 || !IsSpace(cp)) break;
    end = start;
  }
  return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

// ASCII letters lowered and ASCII white space trimmed. For ASCII text this is the
// whole form: ASCII has no marks or compatibility forms and folds only A-Z.
std::string AsciiForm(std::string_view text) {
  std::string out(TrimAscii(text));
  for (char& c : out) c = AsciiLower(c);
  return out;
}

}  // namespace

std::string NormalizeText(std::string_view text) {
  if (text.empty()) return {};
  // Nearly every stored text (ids, digests, content ids) is ASCII.
  if (IsAscii(text)) return AsciiForm(text);
  utf8proc_uint8_t* mapped = nullptr;
  const auto options = static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPAT | UTF8PROC_DECOMPOSE |
                                                      UTF8PROC_STRIPMARK | UTF8PROC_CASEFOLD);
  utf8proc_ssize_t length = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                                         static_cast<utf8proc_ssize_t>(text.size()), &mapped, options);
  // A negative length is an error such as invalid UTF-8. No buffer is handed over in that case, so
  // there is nothing to free.
  if (length < 0) return AsciiForm(text);
  std::string decomposed(reinterpret_cast<const char*>(mapped), static_cast<std::size_t>(length));
  std::free(mapped);
  // Trimming comes last because the mapping can create spaces: U+00B4 decomposes to a space and a
  // combining mark, the mark is stripped, and the result is empty.
  return TrimUnicode(decomposed);
}

// `normalized` must already be in the form NormalizeText gives; "ABC" as the second argument would
// match nothing.
bool NormalizedEquals(std::string_view text, std::string_view normalized) {
  if (!IsAscii(text)) return NormalizeText(text) == normalized;
  const std::string_view trimmed = TrimAscii(text);
  // Lowering ASCII keeps the length, so different sizes settle the answer early and keep the loop
  // inside both texts.
  if (trimmed.size() != normalized.size()) return false;
  for (std::size_t i = 0; i < trimmed.size(); ++i) {
    if (AsciiLower(trimmed[i]) != normalized[i]) return false;
  }
  return true;
}

bool NormalizesToEmpty(std::string_view text) {
  return IsAscii(text) ? TrimAscii(text).empty() : NormalizeText(text).empty();
}

}  // namespace qelvar::platform::docdb
