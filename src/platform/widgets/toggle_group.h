#pragma once

#include <vector>

#include "platform/scene/component.h"
#include "platform/scene/object_handle.h"

namespace qelvar::platform::scene {
class JsonReader;
}

namespace qelvar::platform::widgets {

class Toggle;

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
