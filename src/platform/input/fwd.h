#pragma once
// The types of platform/input, named for headers that only point at them.

namespace qelvar::platform::input {

class Input;
class SdlEventPump;
struct InputEvent;
struct Touch;

}  // namespace qelvar::platform::input
