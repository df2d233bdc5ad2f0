#pragma once
// The formation screen: one tab and one board of slots per formation of the content, and the
// player's characters to place. Pick a character, then a slot (or drag it there); a filled
// slot pressed with nothing picked is emptied; a tab chooses the formation used in battle.

#include <cstdint>
#include <string>
#include <vector>

#include "data/currency.h"
#include "platform/widgets/image.h"
#include "platform/widgets/text.h"
#include "platform/widgets/toggle.h"
#include "ui/ui_base.h"
#include "ui/ui_item.h"

namespace qelvar::ui {

class UIFormationManager;

class UIFormationToggle : public scene::Component {
 public:
  scene::ComponentHandle<platform::widgets::Text> textTitle;
  scene::ComponentHandle<platform::widgets::Image> imageIcon;
  const data::Formation* formation = nullptr;

  platform::widgets::Toggle* Toggle() const;
  bool IsOn() const;
  void SetIsOn(bool on, bool notify = true);
  void Update(const scene::FrameTime& time) override;
  void Read(scene::JsonReader& reader);
};

// One formation's board: a slot card in each container, position = index.
class UIFormation : public UIBase {
 public:
  std::string formationName;
  std::vector<scene::ObjectHandle> uiContainers;
  scene::ObjectHandle guideObject;
  scene::ComponentHandle<UIFormationManager> manager;
  std::string slotPrefab;

  const std::vector<scene::ComponentHandle<UIItem>>& UIFormationSlots() const { return slots_; }
  void SetFormationData(UIFormationManager& owner);
  void SetFormationData(const std::string& slotTemplate);
  // Each slot from the caches: the item standing there at full opacity, else empty and clear.
  void RedrawSlots();
  int GetFormationPosition(const UIItem& ui) const;
  void ShowGuideObject();
  void HideGuideObject();
  void OnClickUITeamMember(UIItem& ui);
  // Puts a character (or nobody, with an empty id) into a position.
  void PlaceCharacter(const std::string& characterId, int position);

  void Read(scene::JsonReader& reader);

 private:
  std::vector<scene::ComponentHandle<UIItem>> slots_;
};

class UIFormationManager : public UIBase {
 public:
  struct UIFormationToggleData {
    scene::ComponentHandle<UIFormationToggle> toggler;
    scene::ComponentHandle<UIFormation> uiFormation;
    void Select() const;
  };

  std::string formationPrefab;  // templates of a board, a tab and a slot
  std::string togglePrefab;
  std::string slotPrefab;
  scene::ObjectHandle togglerContainer;
  scene::ObjectHandle formationContainer;
  scene::ComponentHandle<UIItemList> uiCharacterList;

  const std::vector<std::pair<std::string, UIFormationToggleData>>& UIFormationToggles() const { return toggles_; }
  const std::string& SelectedFormationName() const { return selected_; }
  UIItem* SelectedItem() const { return selectedItem_.Get(); }

  void Show() override;
  void Hide() override;
  void Setup();
  void Clear();
  void SelectFormation(const std::string& formationName);
  void ClearSelectedItem();
  virtual void SelectItem(UIItem& ui);
  virtual void DeselectItem(UIItem& ui);

  void Read(scene::JsonReader& reader);

 private:
  const UIFormationToggleData* Find(const std::string& name) const;
  void ShowBoard(const std::string& name);
  std::vector<std::pair<std::string, UIFormationToggleData>> toggles_;
  std::string selected_;
  scene::ComponentHandle<UIItem> selectedItem_;
  uint64_t selectRequests_ = 0;
};

}  // namespace qelvar::ui
