/*
 * Keeps scene elements by string id in a vector for order, with a hash map from id to position for
 * lookup. Adding makes an element from a factory or template; removing and clearing hide and
 * destroy the objects. The data item list on top forwards the elements' select and deselect events
 * and marks its selection as dirty, and the selected lists are rebuilt only when someone asks for
 * them. The map and the vector must change together.
 */
#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/core/log.h"
#include "platform/scene/object_handle.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "ui/ui_data_item.h"

namespace qelvar::ui {

// Reads "emptyInfoObject", "container" and "entryPrefab" (kept out of the template to spare the reader's header).
void ReadListObjects(scene::JsonReader& reader, scene::ObjectHandle& emptyInfo, scene::ObjectHandle& container,
                     std::string& entryPrefab);

// A list of elements of class T keyed by string id, kept in the order in which they were added.
// New elements are copies of the entry template: a template file (entryPrefab) or, from code,
// entryFactory. They are placed under `container` with scale 1 and activated.
template <class T>
class UIList : public UIList<void> {
 public:
  scene::ObjectHandle emptyInfoObject;
  scene::ObjectHandle container;
  std::string entryPrefab;
  // Takes precedence over entryPrefab when both are set. It may return null, in which case
  // SetListItem logs a warning and adds nothing.
  std::function<scene::SceneObject*(scene::SceneObject& parent)> entryFactory;

  using Entry = std::pair<std::string, scene::ComponentHandle<T>>;
  // UIEntries: id -> element, in insertion order.
  const std::vector<Entry>& UIEntries() const { return entries_; }
  // Null for an unknown id and also when the element behind the handle is gone, whereas Contains
  // looks at the id alone.
  T* Find(const std::string& id) const {
    auto it = index_.find(id);
    return it == index_.end() ? nullptr : entries_[it->second].second.Get();
  }
  bool Contains(const std::string& id) const { return index_.count(id) != 0; }
  std::size_t Count() const { return entries_.size(); }

  // Returns the live element of a known id at its old position, so calling it again neither
  // duplicates nor moves it. Null for an empty id or when no element can be made; callers must
  // check.
  virtual T* SetListItem(const std::string& id) {
    if (id.empty()) return nullptr;
    if (T* existing = Find(id)) return existing;
    scene::SceneObject* parent = container.IsAlive() ? container.Get() : &Object();
    scene::SceneObject* made = nullptr;
    if (entryFactory) {
      made = entryFactory(*parent);
    } else if (!entryPrefab.empty()) {
      made = World().Instantiate(entryPrefab, parent);
    }
    if (!made) {
      platform::core::LogWarning("List '" + Object().Name() + "' has no entry template to make '" + id + "'");
      return nullptr;
    }
    T* element = made->template GetComponent<T>();
    if (!element) {
      platform::core::LogWarning("Entry template of list '" + Object().Name() + "' lacks its element component");
      // The object was already made under the parent, so it has to be destroyed or it would stay
      // in the scene without belonging to the list.
      World().Destroy(*made);
      return nullptr;
    }
    // Set again because a factory is free to put its object elsewhere.
    made->SetParent(parent);
    made->Local().scale = {1, 1, 1};
    made->SetActive(true);
    // Must come before the entry is added: the size at this point is the position the new entry
    // will get.
    index_[id] = entries_.size();
    entries_.emplace_back(id, element->template HandleAs<T>());
    return element;
  }

  virtual bool RemoveListItem(const std::string& id) {
    auto it = index_.find(id);
    if (it == index_.end()) return false;
    std::size_t at = it->second;
    // An element that is already gone is skipped, but its entry is still removed and the result is
    // true.
    if (T* element = entries_[at].second.Get()) Discard(element->Object());
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
    // Erasing shifts the later entries: with a, b, c, removing b moves c from 2 to 1, and its old
    // index would point past the end.
    Reindex();
    return true;
  }

  virtual void ClearListItems() {
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
      if (T* element = it->second.Get()) Discard(element->Object());
    entries_.clear();
    index_.clear();
  }

  void Update(const scene::FrameTime&) override {
    if (auto* o = emptyInfoObject.Get()) o->SetActive(entries_.empty());
  }

 protected:
  void ReadList(scene::JsonReader& reader) {
    ReadListBase(reader);
    ReadListObjects(reader, emptyInfoObject, container, entryPrefab);
  }

 private:
  // Gone from the screen at once; the object itself goes at the end of the frame.
  void Discard(scene::SceneObject& object) {
    object.SetActive(false);
    World().Destroy(object);
  }
  void Reindex() {
    index_.clear();
    for (std::size_t i = 0; i < entries_.size(); ++i) index_[entries_[i].first] = i;
  }
  std::vector<Entry> entries_;
  std::unordered_map<std::string, std::size_t> index_;
};

// A keyed list of data items with single or multiple selection and an optional limit.
template <class TUIDataItem, class TUIDataItemType>
class UIDataItemList : public UIList<TUIDataItem> {
  using Base = UIList<TUIDataItem>;

 public:
  // True when the selected lists may no longer match the elements. Selecting, deselecting,
  // removing and clearing set it; MakeSelectedLists resets it.
  bool isDirtySelection = false;

  TUIDataItem* SetListItem(const std::string& id) override {
    TUIDataItem* ui = Base::SetListItem(id);
    if (!ui) return nullptr;
    // Overrides the click mode the template came with. Selectable is looked at only here, so a
    // later change reaches an element only when its id is set again.
    ui->clickMode = UIDataItemClickMode::Disable;
    if (this->selectable) {
      ui->list = this;
      ui->clickMode = UIDataItemClickMode::Selection;
      // A known id brings the same element here again, so the old handler is taken off before one
      // is attached.
      ui->eventSelect.Detach(this);
      ui->eventSelect.Attach(this, [this](UIDataItem<>& item) { OnSelect(static_cast<TUIDataItem&>(item)); });
      ui->eventDeselect.Detach(this);
      ui->eventDeselect.Attach(this, [this](UIDataItem<>& item) { OnDeselect(static_cast<TUIDataItem&>(item)); });
    }
    return ui;
  }
  bool RemoveListItem(const std::string& id) override {
    // The selected lists hold raw pointers, so they must be rebuilt before use once an element
    // goes.
    isDirtySelection = true;
    return Base::RemoveListItem(id);
  }
  void ClearListItems() override {
    isDirtySelection = true;
    Base::ClearListItems();
  }

  virtual void OnSelect(TUIDataItem& ui) {
    isDirtySelection = true;
    // The other elements are deselected before the event goes out, so in single selection
    // listeners find just the new pick.
    if (!this->multipleSelection) DeselectedItems(&ui);
    this->eventSelect.Invoke(ui);
  }
  virtual void OnDeselect(TUIDataItem& ui) {
    isDirtySelection = true;
    this->eventDeselect.Invoke(ui);
  }

  void DeselectedItems(TUIDataItem* exceptUI) {
    for (const auto& [id, handle] : this->UIEntries())
      if (TUIDataItem* ui = handle.Get(); ui && ui != exceptUI) ui->Deselect(false);
  }

  // Walks the entries, so the result follows list order and not the order of picking: with a, b,
  // c, picking c and then a gives a, c.
  void MakeSelectedLists() {
    if (!isDirtySelection) return;
    ClearSelectedLists();
    for (const auto& [id, handle] : this->UIEntries())
      if (TUIDataItem* ui = handle.Get(); ui && ui->Selected()) MakeSelectedList(id, *ui);
    isDirtySelection = false;
  }
  // The reference is to the list's own vector, which the next rebuild clears and refills. Copy it
  // before a loop that selects, deselects or removes elements.
  const std::vector<TUIDataItem*>& GetSelectedUIList() {
    MakeSelectedLists();
    return selectedUIList;
  }
  const std::vector<std::shared_ptr<TUIDataItemType>>& GetSelectedDataList() {
    MakeSelectedLists();
    return selectedDataList;
  }
  const std::vector<std::string>& GetSelectedIdList() {
    MakeSelectedLists();
    return selectedIdList;
  }
  // SelectedAmount is brought up to date only by a rebuild, so call this before reading the count
  // directly.
  void RefreshSelection() override { MakeSelectedLists(); }

 protected:
  // Called once for each selected element. The three lists grow together, so the same index means
  // the same element in all of them; an override should keep that.
  virtual void MakeSelectedList(const std::string& id, TUIDataItem& uiEntry) {
    ++this->SelectedAmount;
    selectedUIList.push_back(&uiEntry);
    selectedDataList.push_back(uiEntry.data);
    selectedIdList.push_back(id);
  }
  virtual void ClearSelectedLists() {
    this->SelectedAmount = 0;
    selectedUIList.clear();
    selectedDataList.clear();
    selectedIdList.clear();
  }

  std::vector<TUIDataItem*> selectedUIList;
  std::vector<std::shared_ptr<TUIDataItemType>> selectedDataList;
  std::vector<std::string> selectedIdList;
};

}  // namespace qelvar::ui
