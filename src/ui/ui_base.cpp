/*
 * Shows and hides a panel, either by switching its root object or by handing over to an extension
 * found on the panel's own object. Show and Hide each refresh the extension and root through
 * ValidateRoot first, and raise the code events before the actions wired in the screen file.
 */
#include "ui/ui_base.h"

#include <algorithm>
#include <cmath>

#include "platform/scene/json_reader.h"
#include "platform/scene/scene_object.h"
#include "platform/widgets/graphic.h"

namespace qelvar::ui {

void UIBase::Awake() {
  // Show and Hide set this flag too, so a panel shown before its Awake is not hidden again by
  // hideOnAwake.
  if (isAwaken) return;
  isAwaken = true;
  ValidateRoot();
  if (hideOnAwake) {
    Hide();
  } else {
    Show();
  }
}

void UIBase::ValidateRoot() {
  uiExtension = Object().GetComponent<BaseUIExtension>();
  if (uiExtension) uiExtension->ui = this;
  if (!root.IsAlive()) root = Object().Handle();
}

scene::SceneObject* UIBase::Root() const { return root.IsAlive() ? root.Get() : &Object(); }

void UIBase::Show() {
  isAwaken = true;
  ValidateRoot();
  if (uiExtension) {
    uiExtension->Show();
  } else {
    Root()->SetActive(true);
  }
  eventShow.Invoke();
  platform::widgets::InvokeActions(eventShowActions);
}

void UIBase::Hide() {
  isAwaken = true;
  ValidateRoot();
  if (uiExtension) {
    uiExtension->Hide();
  } else {
    Root()->SetActive(false);
  }
  eventHide.Invoke();
  platform::widgets::InvokeActions(eventHideActions);
}

bool UIBase::IsVisible() {
  ValidateRoot();
  if (uiExtension) return uiExtension->IsVisible();
  return Root()->ActiveSelf();
}

void UIBase::SetEnableGraphics(bool isEnable) {
  for (auto* g : Object().GetComponentsInChildren<platform::widgets::Graphic>()) g->enabled = isEnable;
}

// Values outside 0 to 1 are clamped and non-finite ones count as 0; 0.5 gives 127.5, which rounds
// to 128. Only alpha changes, the colour stays.
void UIBase::SetGraphicsAlpha(float alpha) {
  float a = std::clamp(std::isfinite(alpha) ? alpha : 0.0f, 0.0f, 1.0f);
  for (auto* g : Object().GetComponentsInChildren<platform::widgets::Graphic>())
    g->color.a = static_cast<std::uint8_t>(std::lround(a * 255));
}

void UIBase::ReadBase(scene::JsonReader& reader) {
  if (reader.Has("root")) reader.ObjectRef("root", root);
  hideOnAwake = reader.Bool("hideOnAwake", hideOnAwake);
  platform::widgets::ReadActions(reader, "eventShow", eventShowActions);
  platform::widgets::ReadActions(reader, "eventHide", eventHideActions);
}

void UIBase::Read(scene::JsonReader& reader) { ReadBase(reader); }

}  // namespace qelvar::ui
