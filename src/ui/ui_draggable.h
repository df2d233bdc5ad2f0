/*
 * Turns pointer events into window moves, with the settings read from a screen file and the
 * widgets looked up once in Awake.
 */
#pragma once

#include "platform/scene/component.h"
#include "platform/scene/fwd.h"
#include "platform/widgets/fwd.h"
#include "platform/widgets/pointer_handler.h"

namespace qelvar::ui {

namespace scene = platform::scene;

// A window the pointer drags around, kept inside the screen and brought to the front.
class UIDraggable : public scene::Component, public platform::widgets::PointerHandler {
 public:
  // Window corner minus press point, in screen coordinates; set when a drag begins and meaningful
  // only during it.
  float offsetX = 0, offsetY = 0;
  bool keepInScreen = true;
  bool setAsLastSiblingOnDrag = true;
  bool setAsLastSiblingOnEnable = true;
  // Alpha during a drag; OnEndDrag puts 1 back, not the earlier value.
  float draggedOpacity = 0.7f;

  void Awake() override;
  void OnEnable() override;
  bool WantsDrag() const override { return true; }
  void OnPointerDown(const platform::widgets::PointerEvent& e) override;
  void OnBeginDrag(const platform::widgets::PointerEvent& e) override;
  void OnDrag(const platform::widgets::PointerEvent& e) override;
  void OnEndDrag(const platform::widgets::PointerEvent& e) override;
  void KeepInScreen();
  void Read(scene::JsonReader& reader);

 private:
  float Scale() const;
  platform::widgets::CanvasGroup* group_ = nullptr;
  platform::widgets::RectTransform* rect_ = nullptr;
};

}  // namespace qelvar::ui
