#pragma once

#include <string>

#include "platform/input/key_code.h"
#include "platform/scene/vec3.h"

namespace qelvar::platform::input {

enum class InputEventType {
  KeyDown,
  KeyUp,
  PointerDown,  // mouse button pressed
  PointerUp,
  PointerMove,
  Scroll,  // delta.y positive away from the user
  TouchDown,
  TouchMove,
  TouchUp,
  Text,  // typed text, UTF-8
};

// One event from the device or made by a test; positions are window pixels, y down.
struct InputEvent {
  InputEventType type = InputEventType::PointerMove;
  KeyCode key = Key::None;
  bool repeat = false;  // a key held down sends repeats
  int button = 0;       // 0 left, 1 right, 2 middle
  int touchId = 0;
  scene::Vec2 position;
  scene::Vec2 delta;
  std::string text;
};

}  // namespace qelvar::platform::input
