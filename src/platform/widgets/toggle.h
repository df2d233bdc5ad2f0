#pragma once

#include "platform/scene/object_handle.h"
#include <vector>

#include "platform/widgets/event.h"
#include "platform/widgets/fwd.h"
#include "platform/widgets/selectable.h"
#include "platform/widgets/widget_actions.h"

namespace qelvar::platform::widgets {

// An on/off switch. Its `graphic` object (a check mark) is shown while on.
class Toggle : public Selectable {
 public:
  scene::ObjectHandle graphic;
  Event<bool> onValueChanged;
  std::vector<ActionBinding> onValueChangedActions;  // "onValueChanged" in a screen file

  bool IsOn() const { return isOn_; }
  // Raises onValueChanged when the state changes; a group may refuse to switch its last toggle off.
  void SetIsOn(bool on);
  void SetIsOnWithoutNotify(bool on);
  // Joins `group` (null leaves any group).
  void SetGroup(ToggleGroup* group);
  ToggleGroup* Group() const;

  void OnPointerClick(const PointerEvent&) override;
  void OnSubmit() override;
  void Awake() override;
  void OnDestroy() override;
  void Read(scene::JsonReader& reader);

 private:
  friend class ToggleGroup;
  void Apply(bool on, bool notify);
  void ShowGraphic();
  bool isOn_ = false;
  scene::ComponentHandle<ToggleGroup> group_;
  scene::ComponentHandle<ToggleGroup> authoredGroup_;
};

}  // namespace qelvar::platform::widgets
