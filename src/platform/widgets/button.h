#pragma once

#include "platform/widgets/event.h"
#include "platform/widgets/selectable.h"

namespace qelvar::platform::widgets {

class Button : public Selectable {
 public:
  Event<> onClick;

  // As a press would (nothing when not interactable).
  void Press();
  void OnPointerClick(const PointerEvent&) override { Press(); }
  void OnSubmit() override { Press(); }
  void Read(scene::JsonReader& reader);
};

}  // namespace qelvar::platform::widgets
