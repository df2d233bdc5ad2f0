/*
 * Makes random GUID text from libsodium's generator and checks the form of GUID text. NewGuid has
 * the library initialised before it draws 16 bytes, then fixes the version and variant bits and
 * writes the bytes as hex. IsGuid looks at the text alone and needs no set-up.
 */
#include "platform/core/guid.h"

#include <sodium.h>

#include <array>
#include <cstdint>

#include "platform/core/log.h"

namespace qelvar::platform::core {

namespace {

void EnsureSodium() {
  // A function-local static runs once even with many threads calling.
  static const bool ready = [] {
    // A repeated sodium_init returns 1, not 0, so only a negative result is a failure.
    if (sodium_init() < 0) {
      LogError("libsodium could not be initialised");
      return false;
    }
    return true;
  }();
  (void)ready;
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

constexpr bool IsHyphenAt(size_t i) { return i == 8 || i == 13 || i == 18 || i == 23; }

}  // namespace

std::string NewGuid() {
  EnsureSodium();
  std::array<uint8_t, 16> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0f) | 0x40);  // version 4
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3f) | 0x80);  // RFC 4122 variant
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Hyphens before bytes 4, 6, 8 and 10 land at text positions 8, 13, 18 and 23, where
    // IsHyphenAt expects them.
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    text.push_back(kHex[bytes[i] >> 4]);
    text.push_back(kHex[bytes[i] & 0x0f]);
  }
  return text;
}

bool IsGuid(std::string_view text) {
  if (text.size() != 36) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (IsHyphenAt(i) ? text[i] != '-' : !IsHexDigit(text[i])) return false;
  }
  return true;
}

}  // namespace qelvar::platform::core
