#pragma once

#include <vector>

#include "platform/widgets/event.h"
#include "platform/widgets/widget_actions.h"
#include "platform/widgets/selectable.h"

namespace qelvar::platform::widgets {

class Button : public Selectable {
 public:
  Event<> onClick;
  std::vector<ActionBinding> onClickActions;  // wired in a screen file ("onClick")

  // As a press would (nothing when not interactable).
  void Press();
  void OnPointerClick(const PointerEvent&) override { Press(); }
  void OnSubmit() override { Press(); }
  void Awake() override;
  void Read(scene::JsonReader& reader);
};

}  // namespace qelvar::platform::widgets
