#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input/input_event.h"
#include "platform/input/key_code.h"
#include "platform/scene/fwd.h"
#include "platform/scene/vec3.h"
#include "platform/scene/world_system.h"

namespace qelvar::platform::input {

enum class TouchPhase { Began, Moved, Stationary, Ended };

struct Touch {
  int id = 0;
  scene::Vec2 position;
  scene::Vec2 deltaPosition;
  TouchPhase phase = TouchPhase::Began;
};

// A named axis made of two keys (or pointer motion) with smoothing.
struct AxisBinding {
  enum class Source { Keys, MouseX, MouseY, ScrollWheel };
  std::string name;
  Source source = Source::Keys;
  KeyCode negative = Key::None, positive = Key::None;
  KeyCode altNegative = Key::None, altPositive = Key::None;
  float sensitivity = 3;  // units a second toward the pressed direction (keys)
  float gravity = 3;      // units a second back to 0 when released (keys)
  float scale = 0.1f;     // per pixel or wheel step (pointer sources)
};

struct ButtonBinding {
  std::string name;
  KeyCode key = Key::None, altKey = Key::None;
  int mouseButton = -1;
};

// The device state seen by the game in one frame. Events (from SDL, or simulated by a
// test with the same calls) are queued and take effect at the start of the next frame,
// before any component's step. Made on first use: Input::Of(world).
class Input : public scene::WorldSystem {
 public:
  explicit Input(scene::World& world);
  static Input& Of(scene::World& world);

  // Queues an event for the next frame.
  void Push(InputEvent event);
  // Simulated input: the same events a device would produce.
  void SimulateKeyDown(KeyCode key);
  void SimulateKeyUp(KeyCode key);
  void SimulatePointerMove(scene::Vec2 position);
  void SimulatePointerDown(scene::Vec2 position, int button = 0);
  void SimulatePointerUp(scene::Vec2 position, int button = 0);
  void SimulateScroll(float steps);
  void SimulateTouch(InputEventType type, int id, scene::Vec2 position);
  void SimulateText(std::string utf8);

  bool GetKey(KeyCode key) const { return held_.count(key) > 0; }
  bool GetKeyDown(KeyCode key) const { return down_.count(key) > 0; }
  bool GetKeyUp(KeyCode key) const { return up_.count(key) > 0; }
  bool GetMouseButton(int button) const;
  bool GetMouseButtonDown(int button) const;
  bool GetMouseButtonUp(int button) const;
  scene::Vec2 MousePosition() const { return mouse_; }
  scene::Vec2 MouseDelta() const { return mouseDelta_; }
  float ScrollDelta() const { return scroll_; }
  const std::string& TextThisFrame() const { return text_; }

  int TouchCount() const { return static_cast<int>(touches_.size()); }
  // By index, in the order the touches began; a default touch when out of range.
  Touch GetTouch(int index) const;
  const Touch* FindTouch(int id) const;

  // The first touch, or the mouse's left button.
  bool PrimaryPointerDown() const;
  bool PrimaryPointerHeld() const;
  bool PrimaryPointerUp() const;
  scene::Vec2 PrimaryPointerPosition() const;

  // Named axes and buttons ("Horizontal", "Vertical", "Mouse X", "Mouse Y",
  // "Mouse ScrollWheel"; "Fire1", "Fire2", "Jump", "Submit", "Cancel"). Unknown names read 0.
  float GetAxis(std::string_view name) const;
  float GetAxisRaw(std::string_view name) const;
  bool GetButton(std::string_view name) const;
  bool GetButtonDown(std::string_view name) const;
  bool GetButtonUp(std::string_view name) const;
  void SetAxisBinding(AxisBinding binding);
  void SetButtonBinding(ButtonBinding binding);

  // The events that took effect this frame, in order (for the widgets).
  const std::vector<InputEvent>& FrameEvents() const { return frameEvents_; }
  // Called for every event as it takes effect.
  std::function<void(const InputEvent&)> onEvent;

  // The frame these readings belong to (the world's frame number).
  int64_t Frame() const { return frame_; }
  bool isMobilePlatform;

  void BeginFrame(const scene::FrameTime& time) override;

 private:
  void Apply(const InputEvent& e);
  float RawOf(const AxisBinding& binding) const;
  const ButtonBinding* FindButton(std::string_view name) const;

  std::vector<InputEvent> queue_;
  std::vector<InputEvent> frameEvents_;
  std::set<KeyCode> held_, down_, up_;
  bool mouseHeld_[3] = {false, false, false};
  bool mouseDown_[3] = {false, false, false};
  bool mouseUp_[3] = {false, false, false};
  scene::Vec2 mouse_, mouseDelta_;
  float scroll_ = 0;
  std::string text_;
  std::vector<Touch> touches_;
  std::map<std::string, AxisBinding, std::less<>> axes_;
  std::map<std::string, ButtonBinding, std::less<>> buttons_;
  std::map<std::string, float, std::less<>> smoothed_;
  int64_t frame_ = 0;
};

}  // namespace qelvar::platform::input
