#pragma once

#include <string>

#include "platform/scene/component.h"
#include "platform/scene/fwd.h"
#include "platform/scene/object_handle.h"
#include "platform/widgets/fwd.h"
#include "platform/widgets/graphic.h"
#include "platform/widgets/pointer_handler.h"
#include "platform/widgets/widget_key.h"

namespace qelvar::platform::widgets {

// A widget that takes focus and the pointer: buttons, toggles, input fields, sliders.
// Its target graphic is tinted by state (normal, hover, pressed, disabled).
class Selectable : public scene::Component, public PointerHandler {
 public:
  bool interactable = true;
  bool navigable = true;  // reached by Tab
  scene::ComponentHandle<Graphic> targetGraphic;  // default: the first graphic on the object
  Color normalColor = Color::White();
  Color highlightedColor{235, 235, 235, 255};
  Color pressedColor{200, 200, 200, 255};
  Color disabledColor{200, 200, 200, 128};

  // Interactable and not inside a canvas group that switched interaction off.
  bool IsInteractable() const;
  bool IsFocused() const;
  bool IsPressed() const { return pressed_; }
  bool IsHovered() const { return hovered_; }

  // Keyboard: Enter (and Space), other keys and typed text while focused.
  virtual void OnSubmit() {}
  virtual bool OnKey(WidgetKey /*key*/, bool /*shift*/) { return false; }
  virtual void OnTextInput(const std::string& /*utf8*/) {}
  virtual void OnFocus() {}
  virtual void OnBlur() {}
  // True while the widget takes typed text (the system starts text input then).
  virtual bool WantsTextInput() const { return false; }

  void Awake() override;
  void Update(const scene::FrameTime& time) override;
  void OnDisable() override;
  void OnPointerEnter() override { hovered_ = true; }
  void OnPointerExit() override { hovered_ = false; }
  void OnPointerDown(const PointerEvent&) override;
  void OnPointerUp(const PointerEvent&) override { pressed_ = false; }

 protected:
  void ReadSelectable(scene::JsonReader& reader);
  WidgetSystem* System() const;

 private:
  bool pressed_ = false;
  bool hovered_ = false;
};

}  // namespace qelvar::platform::widgets
