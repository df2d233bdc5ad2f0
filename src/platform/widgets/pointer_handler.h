#pragma once

#include "platform/render/rect.h"

namespace qelvar::platform::widgets {

struct PointerEvent {
  render::Vec2 position;       // screen pixels
  render::Vec2 pressPosition;  // where the press began
  render::Vec2 delta;          // since the last move
  float scroll = 0;            // wheel steps, positive away from the user
};

// Implemented by components that react to the pointer. The widget system sends each event to
// the nearest handler above the graphic that was hit.
class PointerHandler {
 public:
  virtual ~PointerHandler() = default;
  virtual void OnPointerEnter() {}
  virtual void OnPointerExit() {}
  virtual void OnPointerDown(const PointerEvent&) {}
  virtual void OnPointerUp(const PointerEvent&) {}
  // Released over the handler that was pressed, without a drag.
  virtual void OnPointerClick(const PointerEvent&) {}
  // Drags go to the nearest handler that wants them (a slider, a scroll list, a window).
  virtual bool WantsDrag() const { return false; }
  virtual void OnBeginDrag(const PointerEvent&) {}
  virtual void OnDrag(const PointerEvent&) {}
  virtual void OnEndDrag(const PointerEvent&) {}
  // True when the wheel was used.
  virtual bool OnScroll(const PointerEvent&) { return false; }
};

// Escape: the focused widget's nearest cancel handler, else the top-most one on screen.
class CancelHandler {
 public:
  virtual ~CancelHandler() = default;
  // False when this handler has nothing to cancel now (the search goes on).
  virtual bool OnCancel() = 0;
};

// A window that keeps Tab and the arrow keys among its own widgets while it is open (a dialog).
class FocusScope {
 public:
  virtual ~FocusScope() = default;
  virtual bool TrapsFocus() const = 0;
};

}  // namespace qelvar::platform::widgets
