#pragma once

#include <vector>

#include "ui/ui_base.h"

namespace qelvar::ui {

// A back-stack of panels over a default entry shown while the stack is empty.
class UIHistoryManager : public UIBase {
 public:
  scene::ComponentHandle<UIBase> defaultEntry;
  std::vector<scene::ObjectHandle> showingObjectsWhenStayAtDefaultEntry;
  std::vector<scene::ObjectHandle> hiddingObjectsWhenStayAtDefaultEntry;

  void Awake() override;
  void Next(UIBase* ui);
  void Back();
  // Goes back to the default entry, then on to `ui` (a menu's choice replaces the history).
  void Open(UIBase* ui);
  // Back to the default entry, with an empty history.
  void Home();
  void UpdateShowingAndHiddingObjects();
  const std::vector<scene::ComponentHandle<UIBase>>& ShownUis() const { return shownUis_; }

  void Read(scene::JsonReader& reader);

 private:
  UIBase* Top();
  std::vector<scene::ComponentHandle<UIBase>> shownUis_;
};

}  // namespace qelvar::ui
