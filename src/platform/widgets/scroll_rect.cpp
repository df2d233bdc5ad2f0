/*
 * Keeps a scroll offset in screen pixels between zero and the limits handed over by the layout,
 * and moves it by drags and wheel steps, clamping after both.
 */
#include "platform/widgets/scroll_rect.h"

#include <algorithm>

#include "platform/scene/json_reader.h"
#include "platform/widgets/rect_transform.h"

namespace qelvar::platform::widgets {

// Content that fits has a limit of 0 and reports 0; an offset of 75 with a limit of 300 gives
// 0.25.
float ScrollRect::VerticalNormalized() const { return limits_.y > 0 ? offset_.y / limits_.y : 0; }

void ScrollRect::SetVerticalNormalized(float v) {
  offset_.y = std::clamp(v, 0.0f, 1.0f) * limits_.y;
}

void ScrollRect::SetLimits(render::Vec2 maxOffset) {
  limits_ = maxOffset;
  // Content that shrank pulls the offset back: 300 under a new limit of 200 becomes 200.
  Clamp();
}

void ScrollRect::Clamp() {
  offset_.x = std::clamp(offset_.x, 0.0f, limits_.x);
  offset_.y = std::clamp(offset_.y, 0.0f, limits_.y);
}

void ScrollRect::OnDrag(const PointerEvent& e) {
  // The offset runs against the pointer: dragging 10 pixels down lowers it by 10, so the content
  // follows the finger.
  if (horizontal) offset_.x -= e.delta.x;
  if (vertical) offset_.y -= e.delta.y;
  Clamp();
}

bool ScrollRect::OnScroll(const PointerEvent& e) {
  if (!vertical && !horizontal) return false;
  float step = e.scroll * wheelStep * scale_;
  if (vertical) {
    offset_.y -= step;
  } else {
    offset_.x -= step;
  }
  Clamp();
  // True even at a limit, so the wheel is not passed on to an outer ScrollRect.
  return true;
}

void ScrollRect::Read(scene::JsonReader& reader) {
  reader.ComponentRef("content", content, "RectTransform");
  horizontal = reader.Bool("horizontal", horizontal);
  vertical = reader.Bool("vertical", vertical);
  wheelStep = reader.Float("wheelStep", wheelStep);
}

}  // namespace qelvar::platform::widgets
