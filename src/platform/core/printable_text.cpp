/*
 * Copies text in one pass, escaping what cannot be printed. PrintableText decides ASCII bytes
 * itself and asks SequenceLength about the others; a valid sequence is copied whole, while a bad
 * one costs a single escaped byte, and the byte after it is judged afresh.
 */
#include "platform/core/printable_text.h"

#include <cstdint>

namespace qelvar::platform::core {
namespace {

// Length of the valid UTF-8 sequence starting at text[i], or 0.
size_t SequenceLength(std::string_view text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  const uint8_t lead = byte(i);
  size_t length = 0;
  uint32_t min = 0;
  uint32_t code = 0;
  // C0 and C1 could only begin overlong forms, and 80 to BF are continuation bytes, so none of
  // them counts as a lead.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, min = 0x80, code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, min = 0x800, code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, min = 0x10000, code = lead & 0x07u;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0u) != 0x80u) return 0;
    // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
    code = (code << 6) | (byte(i + k) & 0x3Fu);
  }
  // min exposes overlong forms: E0 80 AF decodes to 0x2F, below the 0x800 that three bytes
  // require.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

void AppendEscaped(std::string& out, uint8_t byte) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 0x0F];
}

}  // namespace

std::string PrintableText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto byte = static_cast<uint8_t>(text[i]);
    if (byte < 0x80) {
      if (byte < 0x20 || byte == 0x7F) {
        AppendEscaped(out, byte);
      } else {
        // A backslash passes through unchanged, so a literal \x41 in the input looks the same as
        // an escape.
        out += static_cast<char>(byte);
      }
      ++i;
      continue;
    }
    if (const size_t length = SequenceLength(text, i)) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      AppendEscaped(out, byte);
      ++i;
    }
  }
  return out;
}

}  // namespace qelvar::platform::core
