#pragma once

#include <cstdint>

namespace qelvar::platform::widgets {

// The keys widgets understand; the input layer maps device keys onto these.
enum class WidgetKey : std::int32_t {
  Tab, Enter, Escape, Backspace, Delete, Left, Right, Up, Down, Home, End, Space,
};

}  // namespace qelvar::platform::widgets
