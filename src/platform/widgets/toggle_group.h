#pragma once

#include <vector>

#include "platform/scene/component.h"
#include "platform/scene/fwd.h"
#include "platform/scene/object_handle.h"
#include "platform/widgets/fwd.h"

namespace qelvar::platform::widgets {

// At most one of its toggles is on; with allowSwitchOff false, the one that is on stays on
// until another is switched on.
class ToggleGroup : public scene::Component {
 public:
  bool allowSwitchOff = false;

  bool AnyTogglesOn() const;
  std::vector<Toggle*> ActiveToggles() const;
  std::vector<Toggle*> Toggles() const;
  void SetAllTogglesOff(bool notify = true);
  void Read(scene::JsonReader& reader);
  void OnDestroy() override;

 private:
  friend class Toggle;
  void Add(Toggle& toggle);
  void Remove(Toggle& toggle);
  // A toggle of the group turned on: the others go off.
  void NotifyOn(Toggle& toggle, bool notify);
  std::vector<scene::ComponentHandle<Toggle>> toggles_;
};

}  // namespace qelvar::platform::widgets
