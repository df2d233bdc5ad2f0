#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/render/rect.h"
#include "platform/scene/fwd.h"
#include "platform/scene/object_handle.h"
#include "platform/scene/world_system.h"
#include "platform/widgets/fwd.h"
#include "platform/widgets/pointer_handler.h"
#include "platform/widgets/widget_key.h"

namespace qelvar::platform::widgets {

// The widgets' side of the frame: it lays the canvases out for the screen size, sends pointer
// events to the widget under the pointer, and keeps keyboard focus (Tab and Shift+Tab move it,
// Enter submits, Escape cancels). Events come from the input layer or, in tests, by hand.
class WidgetSystem : public scene::WorldSystem {
 public:
  explicit WidgetSystem(scene::World& world);

  static WidgetSystem& Of(scene::World& world);

  void SetScreenSize(render::Vec2 size) { screenSize_ = size; }
  render::Vec2 ScreenSize() const { return screenSize_; }
  float dragThreshold = 6;  // pixels before a press becomes a drag

  void Layout();

  // Pointer (the primary touch is the same pointer).
  void PointerMove(render::Vec2 position);
  void PointerDown(render::Vec2 position);
  void PointerUp(render::Vec2 position);
  void Scroll(render::Vec2 position, float steps);
  // Press and release at one point.
  void Click(render::Vec2 position);
  void Key(WidgetKey key, bool shift = false);
  void TextInput(const std::string& utf8);

  Graphic* Raycast(render::Vec2 point);
  // The handler that a press at `point` would reach (nearest above the hit graphic); null for
  // none or when the hit widget is blocked.
  PointerHandler* HandlerAt(render::Vec2 point);
  bool IsPointerOverWidget(render::Vec2 point) { return Raycast(point) != nullptr; }

  Selectable* Focused() const;
  void SetFocus(Selectable* selectable);
  void FocusNext(bool backwards = false);
  // To the nearest focusable widget in a screen direction; false when there is none.
  bool MoveFocus(render::Vec2 direction);
  // Scrolls the lists above the focused widget until it is in view.
  void RevealFocused();
  std::vector<Selectable*> NavigationOrder();

  // Called when the focused widget starts or stops taking text (the platform's text input on or off).
  std::function<void(bool)> textInputHook;

  // Lays out, then takes this frame's input events (pointer, primary touch, keys, text).
  void BeginFrame(const scene::FrameTime& time) override;

 private:
    std::vector<Canvas*> CanvasesTopFirst();
  void UpdateTextInput();
  scene::World& world_;
  render::Vec2 screenSize_{1280, 720};
  scene::ComponentHandle<scene::Component> focused_;
  Selectable* focusedRaw_ = nullptr;
  scene::ComponentHandle<scene::Component> pressed_;
  PointerHandler* pressedHandler_ = nullptr;
  scene::ComponentHandle<scene::Component> dragging_;
  PointerHandler* dragHandler_ = nullptr;
  scene::ComponentHandle<scene::Component> hovered_;
  PointerHandler* hoveredHandler_ = nullptr;
  render::Vec2 pressPosition_, lastPosition_;
  bool isDragging_ = false;
  bool textInputOn_ = false;
  int primaryTouch_ = -1;
};

}  // namespace qelvar::platform::widgets
