#pragma once

#include <string>

#include "platform/scene/component.h"
#include "platform/scene/fwd.h"
#include "platform/scene/object_handle.h"
#include "platform/scene/vec3.h"
#include "platform/widgets/pointer_handler.h"

namespace qelvar::util {

// On-screen controls that write InputManager's simulated buttons and axes. Positions
// are screen pixels (y down); a vertical axis is positive upward, as the keys give it.

// A button: pressed while the pointer holds it.
class MobileInputButton : public platform::scene::Component, public platform::widgets::PointerHandler {
 public:
  std::string keyName;

  void Awake() override;
  void OnPointerDown(const platform::widgets::PointerEvent& e) override;
  void OnPointerUp(const platform::widgets::PointerEvent& e) override;
  void Read(platform::scene::JsonReader& reader);
};

// A movement stick: a drag from where it starts writes two axes in -1..1.
class MobileMovementJoystick : public platform::scene::Component, public platform::widgets::PointerHandler {
 public:
  int movementRange = 150;
  bool useAxisX = true;
  bool useAxisY = true;
  std::string axisXName = "Horizontal";
  std::string axisYName = "Vertical";
  platform::scene::ObjectHandle movementBackground;  // optional
  platform::scene::ObjectHandle movementController;
  bool isDragging = false;
  int touchId = 0;
  platform::scene::Vec2 backgroundOffset, defaultControllerPosition, startDragPosition;

  void Awake() override;
  void Start() override;
  void Update(const platform::scene::FrameTime&) override;
  // `pointerId` is the touch's id on a phone.
  void BeginDrag(platform::scene::Vec2 position, int pointerId);
  void EndDrag();
  void OnPointerDown(const platform::widgets::PointerEvent& e) override;
  void OnPointerUp(const platform::widgets::PointerEvent& e) override;
  void Read(platform::scene::JsonReader& reader);

 private:
  void UpdateVirtualAxes(platform::scene::Vec2 stick);
};

// A swipe area: the direction of the last frame's drag on two axes.
class MobileSwipeArea : public platform::scene::Component, public platform::widgets::PointerHandler {
 public:
  bool useAxisX = true;
  bool useAxisY = true;
  std::string axisXName = "Horizontal";
  std::string axisYName = "Vertical";
  float xSensitivity = 1;
  float ySensitivity = 1;
  bool isDragging = false;
  int touchId = 0;
  platform::scene::Vec2 previousTouchPosition;

  void Awake() override;
  void Update(const platform::scene::FrameTime&) override;
  void BeginDrag(platform::scene::Vec2 position, int pointerId);
  void EndDrag();
  void OnPointerDown(const platform::widgets::PointerEvent& e) override;
  void OnPointerUp(const platform::widgets::PointerEvent& e) override;
  void Read(platform::scene::JsonReader& reader);

 private:
  void UpdateVirtualAxes(platform::scene::Vec2 delta);
};

// Registers the input helpers ("InputSettingManager", "MobileInputButton",
// "MobileMovementJoystick", "MobileSwipeArea") for scene files.
void RegisterInputHelperComponents();

}  // namespace qelvar::util
