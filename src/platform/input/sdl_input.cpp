/*
 * Turns SDL events into the InputEvents that Input consumes, and maps key codes to names and back.
 * Pump empties SDL's queue and pushes each translated event into Input, where it waits for
 * BeginFrame; what TranslateSdlEvent declines goes to onOtherEvent. KeyFromName and KeyName share
 * the kNames table and turn to SDL for keys they cannot settle themselves.
 */
#include "platform/input/sdl_input.h"

#include <SDL.h>

#include <cctype>

#include "platform/input/input.h"

namespace qelvar::platform::input {

// Key symbols are copied from SDL into InputEvent::key without a lookup, so the constants must
// equal SDL's; a mismatch in a key checked here stops the build.
static_assert(Key::Right == SDLK_RIGHT && Key::Left == SDLK_LEFT && Key::Up == SDLK_UP && Key::Down == SDLK_DOWN);
static_assert(Key::Return == SDLK_RETURN && Key::Escape == SDLK_ESCAPE && Key::Tab == SDLK_TAB);
static_assert(Key::LeftControl == SDLK_LCTRL && Key::LeftShift == SDLK_LSHIFT && Key::F1 == SDLK_F1);
static_assert(Key::Home == SDLK_HOME && Key::End == SDLK_END && Key::PageUp == SDLK_PAGEUP);

namespace {
// SDL numbers the middle button 2 and the right one 3, so subtracting 1 would swap them. Extra
// buttons give -1, which makes the caller drop the event.
int ButtonOf(Uint8 sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    default: return -1;
  }
}
}  // namespace

std::optional<InputEvent> TranslateSdlEvent(const SDL_Event& e, scene::Vec2 windowSize) {
  InputEvent out;
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      out.type = e.type == SDL_KEYDOWN ? InputEventType::KeyDown : InputEventType::KeyUp;
      out.key = e.key.keysym.sym;
      out.repeat = e.key.repeat != 0;
      return out;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (e.button.which == SDL_TOUCH_MOUSEID) return std::nullopt;  // the touch itself comes too
      out.type = e.type == SDL_MOUSEBUTTONDOWN ? InputEventType::PointerDown : InputEventType::PointerUp;
      out.button = ButtonOf(e.button.button);
      if (out.button < 0) return std::nullopt;
      out.position = {static_cast<float>(e.button.x), static_cast<float>(e.button.y)};
      return out;
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID) return std::nullopt;
      out.type = InputEventType::PointerMove;
      out.position = {static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)};
      return out;
    case SDL_MOUSEWHEEL:
      out.type = InputEventType::Scroll;
      out.delta = {e.wheel.preciseX, e.wheel.preciseY};
      // A flipped wheel reports both values with the sign reversed; negating them keeps positive y
      // pointing away from the user, so -1 becomes 1.
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) out.delta = -out.delta;
      return out;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP:
      out.type = e.type == SDL_FINGERDOWN     ? InputEventType::TouchDown
                 : e.type == SDL_FINGERMOTION ? InputEventType::TouchMove
                                              : InputEventType::TouchUp;
      out.touchId = static_cast<int>(e.tfinger.fingerId);
      out.position = {e.tfinger.x * windowSize.x, e.tfinger.y * windowSize.y};
      return out;
    case SDL_TEXTINPUT:
      out.type = InputEventType::Text;
      out.text = e.text.text;
      return out;
    default: return std::nullopt;
  }
}

bool SdlEventPump::Pump() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    // The loop goes on after a quit, so the queue is still drained, and quit_ stays set, so later
    // calls return false too.
    if (e.type == SDL_QUIT) quit_ = true;
    if (auto translated = TranslateSdlEvent(e, windowSize)) {
      input_.Push(std::move(*translated));
    } else if (onOtherEvent) {
      // Besides window events this gets the mouse events SDL makes from touches and the presses of
      // extra buttons, since those translate to nullopt.
      onOtherEvent(e);
    }
  }
  return !quit_;
}

namespace {
struct Named {
  const char* name;
  KeyCode key;
};
// Order matters for KeyName, which takes the first match: Key::Return is named "Return", while
// "Enter" is only accepted by KeyFromName.
constexpr Named kNames[] = {
    {"Space", Key::Space},     {"Return", Key::Return},        {"Enter", Key::Return},
    {"Escape", Key::Escape},   {"Tab", Key::Tab},              {"Backspace", Key::Backspace},
    {"Delete", Key::Delete},   {"Left", Key::Left},            {"Right", Key::Right},
    {"Up", Key::Up},           {"Down", Key::Down},            {"Home", Key::Home},
    {"End", Key::End},         {"PageUp", Key::PageUp},        {"PageDown", Key::PageDown},
    {"LeftControl", Key::LeftControl}, {"LeftShift", Key::LeftShift}, {"LeftAlt", Key::LeftAlt},
    {"RightControl", Key::RightControl}, {"RightShift", Key::RightShift}, {"RightAlt", Key::RightAlt},
};
}  // namespace

KeyCode KeyFromName(std::string_view name) {
  if (name.empty()) return Key::None;
  for (const auto& n : kNames)
    if (name == n.name) return n.key;
  // Letters lose their case here: "A" and "a" both give 97. The casts are needed because the
  // character functions are undefined for negative char values.
  if (name.size() == 1 && std::isprint(static_cast<unsigned char>(name[0])))
    return Key::Letter(static_cast<char>(std::tolower(static_cast<unsigned char>(name[0]))));
  // The platform knows the rest ("F5", "Keypad 1", ...).
  return SDL_GetKeyFromName(std::string(name).c_str());
}

std::string KeyName(KeyCode key) {
  for (const auto& n : kNames)
    if (key == n.key) return n.name;
  // Space (32) and Delete (127) fall outside the range because the table has already named them;
  // 97 gives "a".
  if (key > 32 && key < 127) return std::string(1, static_cast<char>(key));
  const char* name = SDL_GetKeyName(key);
  return name ? name : "";
}

}  // namespace qelvar::platform::input
