#pragma once

#include <vector>

#include "platform/scene/component.h"
#include "platform/scene/fwd.h"
#include "platform/scene/object_handle.h"
#include "platform/widgets/event.h"
#include "platform/widgets/widget_actions.h"
#include "ui/fwd.h"

namespace qelvar::ui {

namespace scene = platform::scene;
using platform::widgets::Event;

// An add-on on the panel's object that takes over showing and hiding (an animation, say).
class BaseUIExtension : public scene::Component {
 public:
  UIBase* ui = nullptr;  // set by the panel
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual bool IsVisible() const = 0;
};

// A panel that can be shown and hidden: its `root` object (by default its own) is activated and
// deactivated, unless an extension on the same object does the showing.
class UIBase : public scene::Component {
 public:
  scene::ObjectHandle root;
  bool hideOnAwake = false;
  Event<> eventShow;
  Event<> eventHide;
  bool isAwaken = false;
  BaseUIExtension* uiExtension = nullptr;
  // Wired in a screen file ("eventShow", "eventHide"), raised after the events above.
  std::vector<platform::widgets::ActionBinding> eventShowActions;
  std::vector<platform::widgets::ActionBinding> eventHideActions;

  void Awake() override;
  virtual void Show();
  virtual void Hide();
  virtual bool IsVisible();

  void ValidateRoot();
  scene::SceneObject* Root() const;
  // Every drawable element of the panel's object and its active descendants.
  void SetEnableGraphics(bool isEnable);
  void SetGraphicsAlpha(float alpha);

  void Read(scene::JsonReader& reader);

 protected:
  void ReadBase(scene::JsonReader& reader);
};

}  // namespace qelvar::ui
