/*
 * Moves a window with the pointer by keeping the offset between its top left corner and the point
 * of the press. Awake finds the rectangle and the optional canvas group, OnBeginDrag sets the
 * offset, and OnDrag applies it to the new pointer position and then clamps the result to the
 * screen. Without a rectangle the window stays where it is.
 */
#include "ui/ui_draggable.h"

#include <algorithm>

#include "platform/scene/json_reader.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "platform/widgets/canvas_group.h"
#include "platform/widgets/rect_transform.h"
#include "platform/widgets/widget_system.h"

namespace qelvar::ui {

using platform::widgets::PointerEvent;
using platform::widgets::SetAsLastSibling;

void UIDraggable::Awake() {
  group_ = Object().GetComponent<platform::widgets::CanvasGroup>();
  rect_ = Object().GetComponent<platform::widgets::RectTransform>();
}

void UIDraggable::OnEnable() {
  if (setAsLastSiblingOnEnable) SetAsLastSibling(Object());
}

float UIDraggable::Scale() const { return platform::widgets::CanvasScaleOf(Object()); }

void UIDraggable::OnPointerDown(const PointerEvent&) {
  if (setAsLastSiblingOnDrag) SetAsLastSibling(Object());
}

void UIDraggable::OnBeginDrag(const PointerEvent& e) {
  if (!rect_) return;
  // From where the press began, so the grab point stays under the pointer.
  offsetX = rect_->ScreenRect().x - e.pressPosition.x;
  // A window at y 200 pressed at y 230 gives -30; with the pointer at 300 its top goes to 270.
  offsetY = rect_->ScreenRect().y - e.pressPosition.y;
  if (group_) group_->alpha = draggedOpacity;
}

void UIDraggable::OnDrag(const PointerEvent& e) {
  if (!rect_) return;
  rect_->MoveScreenTopLeftTo({e.position.x + offsetX, e.position.y + offsetY}, Scale());
  if (setAsLastSiblingOnDrag) SetAsLastSibling(Object());
  // Clamping leaves the offset alone, so after the pointer has gone past an edge the window picks
  // up again at the same grab point.
  KeepInScreen();
}

void UIDraggable::OnEndDrag(const PointerEvent&) {
  if (group_) group_->alpha = 1;
  KeepInScreen();
}

void UIDraggable::KeepInScreen() {
  if (!keepInScreen || !rect_) return;
  platform::render::Vec2 screen = platform::widgets::WidgetSystem::Of(World()).ScreenSize();
  const platform::render::Rect& r = rect_->ScreenRect();
  // A window larger than the screen is pinned at 0 rather than pushed off the other side.
  float maxX = std::max(0.0f, screen.x - r.w), maxY = std::max(0.0f, screen.y - r.h);
  // On an 800 wide screen a 300 wide window has maxX 500, so an x of 620 becomes 500.
  rect_->MoveScreenTopLeftTo({std::clamp(r.x, 0.0f, maxX), std::clamp(r.y, 0.0f, maxY)}, Scale());
}

void UIDraggable::Read(scene::JsonReader& reader) {
  keepInScreen = reader.Bool("keepInScreen", keepInScreen);
  setAsLastSiblingOnDrag = reader.Bool("setAsLastSiblingOnDrag", setAsLastSiblingOnDrag);
  setAsLastSiblingOnEnable = reader.Bool("setAsLastSiblingOnEnable", setAsLastSiblingOnEnable);
  draggedOpacity = reader.Float("draggedOpacity", draggedOpacity);
}

}  // namespace qelvar::ui
