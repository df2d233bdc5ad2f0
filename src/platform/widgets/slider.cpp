/*
 * Turns pointer positions and arrow keys into a value within a range, and shows that value by
 * moving the anchors of the fill and handle rectangles. Input goes through SetValue, which cleans
 * the number and raises the event only on a real change. LateUpdate then derives the anchors from
 * the stored value, so silent changes show up too.
 */
#include "platform/widgets/slider.h"

#include <algorithm>
#include <cmath>

#include "platform/scene/json_reader.h"
#include "platform/scene/scene_object.h"
#include "platform/widgets/rect_transform.h"

namespace qelvar::platform::widgets {

// A NaN or infinite input falls back to minValue. The bounds are sorted first because std::clamp
// needs low before high, and a range may run backwards, such as 10 to 0.
float Slider::Clean(float v) const {
  if (!std::isfinite(v)) v = minValue;
  float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
  v = std::clamp(v, lo, hi);
  return wholeNumbers ? std::round(v) : v;
}

float Slider::NormalizedValue() const {
  // An empty range would divide by zero, so it reports 0. For a range of 10 to 0, a value of 8
  // gives -2 / -10 = 0.2.
  return maxValue == minValue ? 0 : std::clamp((value_ - minValue) / (maxValue - minValue), 0.0f, 1.0f);
}

void Slider::SetValueWithoutNotify(float v) { value_ = Clean(v); }

void Slider::SetValue(float v) {
  float clean = Clean(v);
  if (clean == value_) return;
  value_ = clean;
  onValueChanged.Invoke(value_);
}

void Slider::SetRange(float min, float max) {
  minValue = min;
  maxValue = max;
  // The old value is cleaned against the new range, and listeners hear of it only if that moves
  // it.
  SetValue(value_);
}

void Slider::SetFromPointer(render::Vec2 p) {
  if (!IsInteractable()) return;
  render::Rect r = ScreenRectOf(Object());
  // Screen y grows downwards, so a vertical slider measures from its bottom edge: y 100, height
  // 200 and a pointer at 150 give (300 - 150) / 200 = 0.75.
  float t = vertical ? (r.h > 0 ? (r.y + r.h - p.y) / r.h : 0) : (r.w > 0 ? (p.x - r.x) / r.w : 0);
  SetValue(minValue + std::clamp(t, 0.0f, 1.0f) * (maxValue - minValue));
}

void Slider::OnPointerDown(const PointerEvent& e) {
  Selectable::OnPointerDown(e);
  SetFromPointer(e.position);
}

void Slider::OnDrag(const PointerEvent& e) { SetFromPointer(e.position); }

bool Slider::OnKey(WidgetKey key, bool) {
  if (!IsInteractable()) return false;
  float step = (maxValue - minValue) * keyStep;
  // Whole steps are at least 1, else a small range would never move: 3 * 0.1 = 0.3 rounds to 0 and
  // becomes 1. The sign is kept for a backwards range.
  if (wholeNumbers) step = std::copysign(std::max(1.0f, std::fabs(std::round(step))), step);
  bool up = vertical ? key == WidgetKey::Up : key == WidgetKey::Right;
  bool down = vertical ? key == WidgetKey::Down : key == WidgetKey::Left;
  // Arrows across the slider's axis are left unhandled, so they can move the focus.
  if (!up && !down) return false;
  SetValue(value_ + (up ? step : -step));
  return true;
}

void Slider::Awake() {
  Selectable::Awake();
  if (!onValueChangedActions.empty())
    onValueChanged.Attach(&onValueChangedActions,
                          [this](float v) { InvokeActions(onValueChangedActions, std::to_string(v)); });
}

void Slider::LateUpdate(const scene::FrameTime&) {
  float t = NormalizedValue();
  if (RectTransform* fill = fillRect.Get()) {
    // Anchors count from the top, so a vertical fill at t = 0.25 spans 0.75 to 1.
    fill->anchorMin = {0, vertical ? 1 - t : 0};
    fill->anchorMax = {vertical ? 1 : t, 1};
    fill->sizeDelta = {0, 0};
    fill->anchoredPosition = {0, 0};
  }
  if (RectTransform* handle = handleRect.Get()) {
    handle->anchorMin = handle->anchorMax = vertical ? render::Vec2{0.5f, 1 - t} : render::Vec2{t, 0.5f};
    handle->anchoredPosition = {0, 0};
  }
}

void Slider::Read(scene::JsonReader& reader) {
  ReadSelectable(reader);
  minValue = reader.Float("minValue", minValue);
  maxValue = reader.Float("maxValue", maxValue);
  wholeNumbers = reader.Bool("wholeNumbers", wholeNumbers);
  vertical = reader.Bool("vertical", vertical);
  keyStep = reader.Float("keyStep", keyStep);
  if (reader.Has("fillRect")) reader.ComponentRef("fillRect", fillRect, "RectTransform");
  if (reader.Has("handleRect")) reader.ComponentRef("handleRect", handleRect, "RectTransform");
  // Read after the range and wholeNumbers, because Clean depends on them. No event is raised.
  value_ = Clean(reader.Float("value", value_));
  ReadActions(reader, "onValueChanged", onValueChangedActions);
}

}  // namespace qelvar::platform::widgets
