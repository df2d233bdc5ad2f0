#pragma once

#include <string>

#include "platform/anim/fwd.h"
#include "ui/ui_base.h"

namespace qelvar::ui {

// Shows and hides a panel through its animator's boolean parameter; the root stays active.
class UIAnimatorExtension : public BaseUIExtension {
 public:
  std::string animShowParam = "Show";
  bool isShowing = false;

  void Show() override { isShowing = true; }
  void Hide() override { isShowing = false; }
  bool IsVisible() const override { return isShowing; }
  void Update(const scene::FrameTime& time) override;
  void Read(scene::JsonReader& reader);

 private:
  platform::anim::Animator* animator_ = nullptr;
  bool looked_ = false;
  bool warned_ = false;
};

}  // namespace qelvar::ui
