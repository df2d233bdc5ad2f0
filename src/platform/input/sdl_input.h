#pragma once

#include <functional>
#include <optional>

#include "platform/input/fwd.h"
#include "platform/input/input_event.h"

union SDL_Event;

namespace qelvar::platform::input {

// Our event for an SDL input event; nullopt for the others (window, quit, ...).
// Touch positions are scaled from SDL's 0..1 to the given window size.
std::optional<InputEvent> TranslateSdlEvent(const SDL_Event& event, scene::Vec2 windowSize);

// Polls SDL's queue into an Input: call once a frame before World::Step. The video
// (or events) subsystem must be initialised by the caller.
class SdlEventPump {
 public:
  explicit SdlEventPump(Input& input) : input_(input) {}
  // False once the user asked to quit.
  bool Pump();
  scene::Vec2 windowSize{1280, 720};
  // Sees every event that is not input (window resizes, ...).
  std::function<void(const SDL_Event&)> onOtherEvent;

 private:
  Input& input_;
  bool quit_ = false;
};

}  // namespace qelvar::platform::input
