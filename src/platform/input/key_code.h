#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qelvar::platform::input {

// Key codes are the platform's (SDL's) key codes: printable keys are their
// lower-case character; 0 is no key.
using KeyCode = int32_t;

namespace Key {
constexpr KeyCode None = 0;
constexpr KeyCode Backspace = 8;
constexpr KeyCode Tab = 9;
constexpr KeyCode Return = 13;
constexpr KeyCode Escape = 27;
constexpr KeyCode Space = 32;
constexpr KeyCode Delete = 127;
constexpr KeyCode Letter(char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }
constexpr KeyCode A = 'a', D = 'd', E = 'e', Q = 'q', S = 's', W = 'w';
constexpr KeyCode Digit0 = '0';
namespace detail {
constexpr KeyCode FromScancode(int scancode) { return scancode | (1 << 30); }
}  // namespace detail
constexpr KeyCode F1 = detail::FromScancode(58);
constexpr KeyCode Right = detail::FromScancode(79);
constexpr KeyCode Left = detail::FromScancode(80);
constexpr KeyCode Down = detail::FromScancode(81);
constexpr KeyCode Up = detail::FromScancode(82);
constexpr KeyCode Home = detail::FromScancode(74);
constexpr KeyCode End = detail::FromScancode(77);
constexpr KeyCode PageUp = detail::FromScancode(75);
constexpr KeyCode PageDown = detail::FromScancode(78);
constexpr KeyCode LeftControl = detail::FromScancode(224);
constexpr KeyCode LeftShift = detail::FromScancode(225);
constexpr KeyCode LeftAlt = detail::FromScancode(226);
constexpr KeyCode RightControl = detail::FromScancode(228);
constexpr KeyCode RightShift = detail::FromScancode(229);
constexpr KeyCode RightAlt = detail::FromScancode(230);
}  // namespace Key

// "Space", "Left", "a", "F1", ...; None when the name is unknown.
KeyCode KeyFromName(std::string_view name);
std::string KeyName(KeyCode key);

}  // namespace qelvar::platform::input
