/*
 * Collects device events in a queue and turns them into the key, mouse, touch, text and axis
 * readings of one frame. Push and the Simulate calls append to queue_, so an event changes no
 * reading until BeginFrame runs. BeginFrame drops what lasted one frame, passes the queued events
 * to Apply in order, and last moves the smoothed key axes, which depend on the keys held after
 * those events. Named axes and buttons are looked up in binding maps and worked out from the same
 * state.
 */
#include "platform/input/input.h"

#include <algorithm>
#include <cmath>

#include "platform/core/paths.h"
#include "platform/scene/world.h"

namespace qelvar::platform::input {

Input::Input(scene::World&) : isMobilePlatform(core::IsMobilePlatform()) {
  using S = AxisBinding::Source;
  auto keys = [this](const char* name, KeyCode neg, KeyCode pos, KeyCode altNeg, KeyCode altPos) {
    AxisBinding b;
    b.name = name;
    b.negative = neg;
    b.positive = pos;
    b.altNegative = altNeg;
    b.altPositive = altPos;
    SetAxisBinding(std::move(b));
  };
  auto pointer = [this](const char* name, S source) {
    AxisBinding b;
    b.name = name;
    b.source = source;
    SetAxisBinding(std::move(b));
  };
  // `mouse` is an index into the mouse arrays; -1 stands for no mouse button, since ValidButton
  // rejects it on each query.
  auto button = [this](const char* name, KeyCode key, KeyCode alt, int mouse) {
    SetButtonBinding(ButtonBinding{name, key, alt, mouse});
  };
  keys("Horizontal", Key::Left, Key::Right, Key::A, Key::D);
  keys("Vertical", Key::Down, Key::Up, Key::S, Key::W);
  pointer("Mouse X", S::MouseX);
  pointer("Mouse Y", S::MouseY);
  pointer("Mouse ScrollWheel", S::ScrollWheel);
  button("Fire1", Key::LeftControl, Key::None, 0);
  button("Fire2", Key::LeftAlt, Key::None, 1);
  button("Fire3", Key::LeftShift, Key::None, 2);
  button("Jump", Key::Space, Key::None, -1);
  button("Submit", Key::Return, Key::Space, -1);
  button("Cancel", Key::Escape, Key::None, -1);
}

Input& Input::Of(scene::World& world) { return world.System<Input>(); }

void Input::Push(InputEvent event) { queue_.push_back(std::move(event)); }

namespace {
InputEvent Make(InputEventType type) {
  InputEvent e;
  e.type = type;
  return e;
}
}  // namespace

void Input::SimulateKeyDown(KeyCode key) {
  InputEvent e = Make(InputEventType::KeyDown);
  e.key = key;
  Push(std::move(e));
}
void Input::SimulateKeyUp(KeyCode key) {
  InputEvent e = Make(InputEventType::KeyUp);
  e.key = key;
  Push(std::move(e));
}
void Input::SimulatePointerMove(scene::Vec2 p) {
  InputEvent e = Make(InputEventType::PointerMove);
  e.position = p;
  Push(std::move(e));
}
void Input::SimulatePointerDown(scene::Vec2 p, int button) {
  InputEvent e = Make(InputEventType::PointerDown);
  e.position = p;
  e.button = button;
  Push(std::move(e));
}
void Input::SimulatePointerUp(scene::Vec2 p, int button) {
  InputEvent e = Make(InputEventType::PointerUp);
  e.position = p;
  e.button = button;
  Push(std::move(e));
}
void Input::SimulateScroll(float steps) {
  InputEvent e = Make(InputEventType::Scroll);
  e.delta = {0, steps};
  Push(std::move(e));
}
void Input::SimulateTouch(InputEventType type, int id, scene::Vec2 p) {
  InputEvent e = Make(type);
  e.touchId = id;
  e.position = p;
  Push(std::move(e));
}
void Input::SimulateText(std::string utf8) {
  InputEvent e = Make(InputEventType::Text);
  e.text = std::move(utf8);
  Push(std::move(e));
}

namespace {
// Keeps an index inside the three-element mouse arrays; the getters and Apply test it before they
// touch an element.
bool ValidButton(int b) { return b >= 0 && b < 3; }
}  // namespace

bool Input::GetMouseButton(int b) const { return ValidButton(b) && mouseHeld_[b]; }
bool Input::GetMouseButtonDown(int b) const { return ValidButton(b) && mouseDown_[b]; }
bool Input::GetMouseButtonUp(int b) const { return ValidButton(b) && mouseUp_[b]; }

Touch Input::GetTouch(int index) const {
  if (index < 0 || index >= TouchCount()) return {};
  return touches_[static_cast<size_t>(index)];
}

// The pointer leads into touches_, so it must not be kept past the frame: BeginFrame erases ended
// touches and may add new ones, which moves the elements.
const Touch* Input::FindTouch(int id) const {
  for (const auto& t : touches_)
    if (t.id == id) return &t;
  return nullptr;
}

bool Input::PrimaryPointerDown() const {
  return touches_.empty() ? mouseDown_[0] : touches_.front().phase == TouchPhase::Began;
}
bool Input::PrimaryPointerHeld() const { return touches_.empty() ? mouseHeld_[0] : true; }
bool Input::PrimaryPointerUp() const {
  return touches_.empty() ? mouseUp_[0] : touches_.front().phase == TouchPhase::Ended;
}
scene::Vec2 Input::PrimaryPointerPosition() const {
  return touches_.empty() ? mouse_ : touches_.front().position;
}

void Input::BeginFrame(const scene::FrameTime& time) {
  frame_ = time.frame;
  down_.clear();
  up_.clear();
  for (int b = 0; b < 3; ++b) mouseDown_[b] = mouseUp_[b] = false;
  mouseDelta_ = {};
  scroll_ = 0;
  text_.clear();
  // A touch that ended in the last frame was readable for that frame and goes now. This must
  // precede Apply, or touches ending in this frame would be erased before a reader saw them.
  std::erase_if(touches_, [](const Touch& t) { return t.phase == TouchPhase::Ended; });
  for (auto& t : touches_) {
    t.phase = TouchPhase::Stationary;
    t.deltaPosition = {};
  }
  frameEvents_.clear();
  std::vector<InputEvent> events;
  // Swapping empties queue_ before the events are applied, so an onEvent handler may call Push
  // during the loop: its event waits for the next frame and the vector being walked is untouched.
  events.swap(queue_);
  for (const auto& e : events) Apply(e);

  // Key axes move toward their target at their sensitivity, back at their gravity.
  float dt = time.unscaledDeltaTime;
  for (const auto& [name, binding] : axes_) {
    if (binding.source != AxisBinding::Source::Keys) continue;
    float raw = RawOf(binding);
    float& v = smoothed_[name];
    if (raw != 0) {
      if (v * raw < 0) v = 0;  // turning round starts from the middle
      // With sensitivity 3 and dt 0.1, a held key takes the value from 0 through 0.3, 0.6 and 0.9
      // to 1, where the clamp stops it. From -0.6, a press the other way gives 0.3, not -0.3.
      v = std::clamp(v + raw * binding.sensitivity * dt, -1.0f, 1.0f);
    } else {
      float back = binding.gravity * dt;
      // Stops at 0 instead of swinging past it: with gravity 3 and dt 0.1, 0.5 falls to 0.2 and
      // then to 0, as 0.2 is within one step of 0.3.
      v = std::fabs(v) <= back ? 0 : v - std::copysign(back, v);
    }
  }
}

void Input::Apply(const InputEvent& e) {
  frameEvents_.push_back(e);
  switch (e.type) {
    case InputEventType::KeyDown:
      // A key repeat finds the key in held_ and so is not a new press. A key pressed and released
      // within one frame ends up in both down_ and up_.
      if (!held_.count(e.key)) down_.insert(e.key);
      held_.insert(e.key);
      break;
    case InputEventType::KeyUp:
      if (held_.erase(e.key)) up_.insert(e.key);
      break;
    case InputEventType::PointerDown:
      // Deltas add up over the frame's events, so each is taken before mouse_ is overwritten. A
      // press or release carries a position too and counts as motion, even when its button is out
      // of range.
      mouseDelta_ += e.position - mouse_;
      mouse_ = e.position;
      if (ValidButton(e.button)) {
        if (!mouseHeld_[e.button]) mouseDown_[e.button] = true;
        mouseHeld_[e.button] = true;
      }
      break;
    case InputEventType::PointerUp:
      mouseDelta_ += e.position - mouse_;
      mouse_ = e.position;
      if (ValidButton(e.button) && mouseHeld_[e.button]) {
        mouseHeld_[e.button] = false;
        mouseUp_[e.button] = true;
      }
      break;
    case InputEventType::PointerMove:
      mouseDelta_ += e.position - mouse_;
      mouse_ = e.position;
      break;
    case InputEventType::Scroll: scroll_ += e.delta.y; break;
    case InputEventType::TouchDown:
      if (!FindTouch(e.touchId)) touches_.push_back(Touch{e.touchId, e.position, {}, TouchPhase::Began});
      break;
    case InputEventType::TouchMove:
      for (auto& t : touches_)
        if (t.id == e.touchId) {
          t.deltaPosition += e.position - t.position;
          t.position = e.position;
          // Began outlasts a move in the same frame; otherwise PrimaryPointerDown would miss the
          // start of the touch.
          if (t.phase != TouchPhase::Began) t.phase = TouchPhase::Moved;
        }
      break;
    case InputEventType::TouchUp:
      for (auto& t : touches_)
        if (t.id == e.touchId) {
          t.deltaPosition += e.position - t.position;
          t.position = e.position;
          t.phase = TouchPhase::Ended;
        }
      break;
    case InputEventType::Text: text_ += e.text; break;
  }
  // Runs after the switch, so the handler sees readings that include this event but not those
  // queued behind it; the smoothed axes still hold the last frame's values.
  if (onEvent) onEvent(e);
}

float Input::RawOf(const AxisBinding& b) const {
  switch (b.source) {
    case AxisBinding::Source::Keys: {
      float v = 0;
      // Two keys for one side count once and opposite sides cancel: Right with D gives 1, Right
      // with A gives 0.
      if (GetKey(b.positive) || GetKey(b.altPositive)) v += 1;
      if (GetKey(b.negative) || GetKey(b.altNegative)) v -= 1;
      return v;
    }
    case AxisBinding::Source::MouseX: return mouseDelta_.x * b.scale;
    // Moving 20 pixels up makes the y delta -20, which at scale 0.1 reads 2; pointer axes are not
    // limited to -1..1.
    case AxisBinding::Source::MouseY: return -mouseDelta_.y * b.scale;  // up is positive
    case AxisBinding::Source::ScrollWheel: return scroll_ * b.scale;
  }
  return 0;
}

float Input::GetAxisRaw(std::string_view name) const {
  auto it = axes_.find(name);
  return it == axes_.end() ? 0.0f : RawOf(it->second);
}

float Input::GetAxis(std::string_view name) const {
  auto it = axes_.find(name);
  if (it == axes_.end()) return 0;
  if (it->second.source != AxisBinding::Source::Keys) return RawOf(it->second);
  auto s = smoothed_.find(name);
  return s == smoothed_.end() ? 0.0f : s->second;
}

const ButtonBinding* Input::FindButton(std::string_view name) const {
  auto it = buttons_.find(name);
  return it == buttons_.end() ? nullptr : &it->second;
}

bool Input::GetButton(std::string_view name) const {
  const auto* b = FindButton(name);
  return b && (GetKey(b->key) || GetKey(b->altKey) || GetMouseButton(b->mouseButton));
}
bool Input::GetButtonDown(std::string_view name) const {
  const auto* b = FindButton(name);
  return b && (GetKeyDown(b->key) || GetKeyDown(b->altKey) || GetMouseButtonDown(b->mouseButton));
}
bool Input::GetButtonUp(std::string_view name) const {
  const auto* b = FindButton(name);
  return b && (GetKeyUp(b->key) || GetKeyUp(b->altKey) || GetMouseButtonUp(b->mouseButton));
}

// Replacing a binding leaves smoothed_ as it is, so a key axis carries on from its current value.
void Input::SetAxisBinding(AxisBinding binding) {
  std::string name = binding.name;
  axes_[name] = std::move(binding);
}
void Input::SetButtonBinding(ButtonBinding binding) {
  std::string name = binding.name;
  buttons_[name] = std::move(binding);
}

}  // namespace qelvar::platform::input
