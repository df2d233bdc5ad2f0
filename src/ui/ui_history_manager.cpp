#include "ui/ui_history_manager.h"

#include "platform/scene/json_reader.h"
#include "platform/scene/scene_object.h"

namespace qelvar::ui {

void UIHistoryManager::Awake() {
  UIBase::Awake();
  UpdateShowingAndHiddingObjects();
  if (UIBase* d = defaultEntry.Get()) d->Show();
}

UIBase* UIHistoryManager::Top() {
  // Panels destroyed while on the stack are dropped.
  while (!shownUis_.empty() && !shownUis_.back().IsAlive()) shownUis_.pop_back();
  return shownUis_.empty() ? nullptr : shownUis_.back().Get();
}

void UIHistoryManager::Next(UIBase* ui) {
  if (!ui) return;
  if (UIBase* top = Top()) {
    top->Hide();
  } else if (UIBase* d = defaultEntry.Get()) {
    d->Hide();
  }
  shownUis_.push_back(ui->HandleAs<UIBase>());
  ui->Show();
  UpdateShowingAndHiddingObjects();
}

void UIHistoryManager::Back() {
  if (UIBase* top = Top()) {
    shownUis_.pop_back();
    top->Hide();
  }
  if (UIBase* top = Top()) {
    top->Show();
  } else if (UIBase* d = defaultEntry.Get()) {
    d->Show();
  }
  UpdateShowingAndHiddingObjects();
}

void UIHistoryManager::Open(UIBase* ui) {
  if (!ui) return;
  while (UIBase* top = Top()) {
    shownUis_.pop_back();
    if (top != ui) top->Hide();
  }
  Next(ui);
}

void UIHistoryManager::Home() {
  while (UIBase* top = Top()) {
    shownUis_.pop_back();
    top->Hide();
  }
  if (UIBase* d = defaultEntry.Get()) d->Show();
  UpdateShowingAndHiddingObjects();
}

void UIHistoryManager::UpdateShowingAndHiddingObjects() {
  bool empty = Top() == nullptr;
  for (auto& o : showingObjectsWhenStayAtDefaultEntry)
    if (auto* obj = o.Get()) obj->SetActive(empty);
  for (auto& o : hiddingObjectsWhenStayAtDefaultEntry)
    if (auto* obj = o.Get()) obj->SetActive(!empty);
}

void UIHistoryManager::Read(scene::JsonReader& reader) {
  ReadBase(reader);
  if (reader.Has("defaultEntry")) reader.ComponentRef("defaultEntry", defaultEntry, "UIBase");
  reader.ObjectRefList("showingObjectsWhenStayAtDefaultEntry", showingObjectsWhenStayAtDefaultEntry);
  reader.ObjectRefList("hiddingObjectsWhenStayAtDefaultEntry", hiddingObjectsWhenStayAtDefaultEntry);
}

}  // namespace qelvar::ui
