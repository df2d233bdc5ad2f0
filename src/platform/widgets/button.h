#pragma once

#include <functional>

#include <vector>

#include "platform/widgets/event.h"
#include "platform/widgets/widget_actions.h"
#include "platform/widgets/selectable.h"

namespace qelvar::platform::widgets {

class Button : public Selectable {
 public:
  Event<> onClick;
  // Told of every press of every button (the program's click sound).
  static inline std::function<void()> onAnyPress;
  std::vector<ActionBinding> onClickActions;  // wired in a screen file ("onClick")

  // As a press would (nothing when not interactable).
  void Press();
  void OnPointerClick(const PointerEvent&) override { Press(); }
  void OnSubmit() override { Press(); }
  void Awake() override;
  void Read(scene::JsonReader& reader);
};

}  // namespace qelvar::platform::widgets
