/*
 * Places a rectangle inside its parent from anchors, pivot, size and offset, and works back from a
 * wanted screen position to the offset. The move methods start from the stored screenRect_, so
 * that must hold the current layout for them to land correctly. The free functions answer
 * questions about an object by looking up its parent chain.
 */
#include "platform/widgets/rect_transform.h"

#include "platform/scene/json_reader.h"
#include "platform/scene/scene_object.h"
#include "platform/widgets/canvas.h"

namespace qelvar::platform::widgets {

Rect RectTransform::Compute(const Rect& parent, float scale) const {
  float ax0 = parent.x + anchorMin.x * parent.w, ay0 = parent.y + anchorMin.y * parent.h;
  float ax1 = parent.x + anchorMax.x * parent.w, ay1 = parent.y + anchorMax.y * parent.h;
  // sizeDelta is added to the span between the anchors: equal anchors make it the size itself,
  // while anchors 0 and 1 in an 800 wide parent with -40 give 760.
  float w = (ax1 - ax0) + sizeDelta.x * scale, h = (ay1 - ay0) + sizeDelta.y * scale;
  float px = ax0 + pivot.x * (ax1 - ax0) + anchoredPosition.x * scale;
  float py = ay0 + pivot.y * (ay1 - ay0) + anchoredPosition.y * scale;
  scene::Vec3 s = Object().Local().scale;
  // Applied after the pivot point is fixed, so the object's scale grows the rectangle around its
  // pivot.
  w *= s.x;
  h *= s.y;
  return {px - pivot.x * w, py - pivot.y * h, w, h};
}

void RectTransform::MoveScreenTopLeftTo(Vec2 topLeft, float scale) {
  if (scale <= 0) return;
  // Undoes the scale used in Compute: from x 100 to 130 at scale 2 adds 15.
  anchoredPosition.x += (topLeft.x - screenRect_.x) / scale;
  anchoredPosition.y += (topLeft.y - screenRect_.y) / scale;
  // Updated at once, so a second move before the next layout measures from the new place.
  screenRect_.x = topLeft.x;
  screenRect_.y = topLeft.y;
}

void RectTransform::MovePivotTo(Vec2 point, float scale) {
  MoveScreenTopLeftTo({point.x - pivot.x * screenRect_.w, point.y - pivot.y * screenRect_.h}, scale);
}

void RectTransform::Stretch() {
  anchorMin = {0, 0};
  anchorMax = {1, 1};
  sizeDelta = {0, 0};
  anchoredPosition = {0, 0};
}

void RectTransform::Read(scene::JsonReader& reader) {
  // Stretch comes first because it resets anchors, size and position, which the later keys may
  // then adjust.
  if (reader.Bool("stretch", false)) Stretch();
  anchorMin = reader.Vector2("anchorMin", anchorMin);
  anchorMax = reader.Vector2("anchorMax", anchorMax);
  if (reader.Has("anchor")) anchorMin = anchorMax = reader.Vector2("anchor");
  pivot = reader.Vector2("pivot", pivot);
  sizeDelta = reader.Vector2("size", sizeDelta);
  anchoredPosition = reader.Vector2("position", anchoredPosition);
  ignoreLayout = reader.Bool("ignoreLayout", ignoreLayout);
}

Rect ScreenRectOf(const scene::SceneObject& object) {
  for (const scene::SceneObject* o = &object; o; o = o->Parent())
    if (auto* rt = o->GetComponent<RectTransform>()) return rt->ScreenRect();
  return {};
}

float CanvasScaleOf(const scene::SceneObject& object) {
  auto* canvas = object.GetComponentInParent<Canvas>();
  return canvas ? canvas->ScaleFactor() : 1;
}

void SetAsLastSibling(scene::SceneObject& object) {
  scene::SceneObject* parent = object.Parent();
  // The parent has at least this child, so the index is valid.
  if (!parent || parent->Child(parent->ChildCount() - 1) == &object) return;
  // Re-adopting appends the object at the end of its parent's children.
  object.SetParent(nullptr);
  object.SetParent(parent);
}

}  // namespace qelvar::platform::widgets
