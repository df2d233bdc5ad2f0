#pragma once

#include "platform/scene/object_handle.h"
#include <vector>

#include "platform/widgets/event.h"
#include "platform/widgets/fwd.h"
#include "platform/widgets/selectable.h"
#include "platform/widgets/widget_actions.h"

namespace qelvar::platform::widgets {

// A value between minValue and maxValue, set by pressing or dragging along the slider or by the
// arrow keys. `fillRect` is stretched from the start to the value; `handleRect` sits on it.
class Slider : public Selectable {
 public:
  float minValue = 0, maxValue = 1;
  bool wholeNumbers = false;
  bool vertical = false;  // bottom to top; otherwise left to right
  float keyStep = 0.1f;   // share of the range per arrow key
  scene::ComponentHandle<RectTransform> fillRect;
  scene::ComponentHandle<RectTransform> handleRect;
  Event<float> onValueChanged;
  std::vector<ActionBinding> onValueChangedActions;  // "onValueChanged" in a screen file

  float Value() const { return value_; }
  float NormalizedValue() const;
  void SetValue(float value);  // clamped (and rounded with wholeNumbers); notifies on change
  void SetValueWithoutNotify(float value);
  void SetRange(float min, float max);

  bool WantsDrag() const override { return true; }
  void OnPointerDown(const PointerEvent& e) override;
  void OnDrag(const PointerEvent& e) override;
  bool OnKey(WidgetKey key, bool shift) override;
  void Awake() override;
  void LateUpdate(const scene::FrameTime& time) override;
  void Read(scene::JsonReader& reader);

 private:
  float Clean(float v) const;
  void SetFromPointer(render::Vec2 p);
  float value_ = 0;
};

}  // namespace qelvar::platform::widgets
