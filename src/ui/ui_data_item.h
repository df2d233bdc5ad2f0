#pragma once

#include <cstdint>
#include <memory>

#include "platform/scene/object_handle.h"
#include "platform/scene/scene_object.h"
#include "platform/widgets/button.h"
#include "ui/ui_base.h"

namespace qelvar::ui {

enum class UIDataItemClickMode : std::int32_t { Default = 0, Selection = 1, Disable = 2 };

template <class T = void>
class UIDataItem;
template <class T = void>
class UIList;

using UIDataItemEvent = Event<UIDataItem<>&>;

// The untyped base of every element bound to one shared record.
template <>
class UIDataItem<void> : public UIBase {
 public:
  bool selected = false;
  bool dirtySelected = false;
  scene::ObjectHandle selectedObject;
  scene::ObjectHandle emptyInfoObject;
  UIDataItemClickMode clickMode = UIDataItemClickMode::Default;
  UIDataItemEvent eventClick;
  UIDataItemEvent eventSelect;
  UIDataItemEvent eventDeselect;
  UIDataItemEvent eventUpdate;
  UIList<>* list = nullptr;  // set by a selectable list that owns this element

  virtual std::shared_ptr<void> GetData() const = 0;
  virtual bool Selected() const { return selected; }
  virtual void SetSelected(bool value) { selected = value; }

  virtual void Select(bool invokeEvent) = 0;
  virtual void Deselect(bool invokeEvent) = 0;
  virtual void Click(bool invokeEvent) = 0;
  virtual void OnClick() = 0;
  virtual bool IsEmpty() const = 0;
  virtual void ForceUpdate() = 0;

 protected:
  void ReadDataItem(scene::JsonReader& reader);
};

// The shared part of a list, whatever its element type.
template <>
class UIList<void> : public UIBase {
 public:
  int SelectedAmount = 0;  // written by the list only
  int limitSelection = 0;  // 0 or less: no limit
  bool selectable = false;
  bool multipleSelection = false;
  UIDataItemEvent eventSelect;
  UIDataItemEvent eventDeselect;

  // Brings SelectedAmount up to date (a typed list rebuilds its dirty selection).
  virtual void RefreshSelection() {}

 protected:
  void ReadListBase(scene::JsonReader& reader);
};

// An element bound to a record of type T (held shared: identity tells a new record from a changed one).
template <class T>
class UIDataItem : public UIDataItem<void> {
 public:
  std::shared_ptr<T> data;
  std::shared_ptr<T> dirtyData;

  void Awake() override {
    UIDataItem<void>::Awake();
    if (auto* o = selectedObject.Get()) o->SetActive(false);
    if (auto* o = emptyInfoObject.Get()) o->SetActive(false);
    if (auto* button = Object().template GetComponent<platform::widgets::Button>())
      button->onClick.Attach(this, [this] { OnClick(); });
  }

  void Update(const scene::FrameTime&) override {
    if (IsDirty()) Redraw();
    if (Selected() != dirtySelected) {
      if (auto* o = selectedObject.Get()) o->SetActive(Selected());
      dirtySelected = Selected();
    }
    if (auto* o = emptyInfoObject.Get()) o->SetActive(IsEmpty());
  }

  void OnClick() override {
    switch (clickMode) {
      case UIDataItemClickMode::Default:
        Click(true);
        break;
      case UIDataItemClickMode::Selection:
        if (list && list->limitSelection > 0 && !Selected()) {
          // A count left stale by earlier presses would let the limit be passed.
          list->RefreshSelection();
          if (list->SelectedAmount >= list->limitSelection) return;
        }
        SetSelected(!Selected());
        if (Selected()) {
          Select(true);
        } else {
          Deselect(true);
        }
        break;
      case UIDataItemClickMode::Disable:
        break;
    }
  }

  void Select(bool invokeEvent) override {
    SetSelected(true);
    if (invokeEvent) eventSelect.Invoke(*this);
  }
  void Deselect(bool invokeEvent) override {
    SetSelected(false);
    if (invokeEvent) eventDeselect.Invoke(*this);
  }
  void Click(bool invokeEvent) override {
    SetSelected(false);
    if (invokeEvent) eventClick.Invoke(*this);
  }

  virtual void UpdateData() = 0;
  virtual void Clear() = 0;

  std::shared_ptr<void> GetData() const override { return data; }
  bool IsDirty() const { return data != dirtyData; }
  void ForceUpdate() override { Redraw(); }
  void SetData(std::shared_ptr<T> newData) {
    data = std::move(newData);
    ForceUpdate();
  }

 private:
  void Redraw() {
    Clear();
    UpdateData();
    dirtyData = data;
    eventUpdate.Invoke(*this);
  }
};

}  // namespace qelvar::ui
