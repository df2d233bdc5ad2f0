#pragma once
// The equipment of one character: a slot per equip position and the player's equipment.
// Pick a piece, then a slot (or drag it there); a worn piece pressed with nothing picked is
// taken off.

#include <string>
#include <utility>
#include <vector>

#include "player/player_item.h"
#include "ui/ui_base.h"
#include "ui/ui_item.h"

namespace qelvar::ui {

class UIEquipmentManager : public UIBase {
 public:
  struct UIEquipmentSlotContainer {
    std::string equipPosition;
    scene::ObjectHandle uiContainer;
  };

  std::string slotPrefab;
  std::vector<UIEquipmentSlotContainer> uiEquipmentSlotContainers;
  scene::ComponentHandle<UIItemList> uiEquipmentList;
  scene::ComponentHandle<UIItem> uiCharacterInfo;

  const player::PlayerItemPtr& Character() const { return character_; }
  void SetCharacter(player::PlayerItemPtr character);
  UIItem* SelectedItem() const { return selectedItem_.Get(); }
  const std::vector<std::pair<std::string, scene::ComponentHandle<UIItem>>>& UIEquipmentSlots() const {
    return slots_;
  }

  void Show() override;
  void Hide() override;
  void Setup();
  void Clear();
  void ClearSelectedItem();
  std::string GetEquipmentPosition(const UIItem& ui) const;
  void OnClickUIEquipmentSlot(UIItem& ui);
  virtual void SelectItem(UIItem& ui);
  virtual void DeselectItem(UIItem& ui);

  void Read(scene::JsonReader& reader);

 private:
  void Equip(const std::string& equipmentId, const std::string& position);
  void TakeOff(const std::string& equipmentId);
  void AfterChange();
  player::PlayerItemPtr character_;
  scene::ComponentHandle<UIItem> selectedItem_;
  std::vector<std::pair<std::string, scene::ComponentHandle<UIItem>>> slots_;
};

}  // namespace qelvar::ui
