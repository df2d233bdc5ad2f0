#pragma once
// The screens that work on owned items: level-up (feed other items to one), evolve (spend the
// required materials), sell (several items for gold). Each previews on the client, calls one
// service operation with the picks and then rebuilds itself from the caches.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/widgets/button.h"
#include "player/player_item.h"
#include "ui/ui_base.h"
#include "ui/ui_item.h"
#include "ui/ui_item_sort.h"

namespace qelvar::player {
class PlayerCaches;
}
namespace qelvar::service {
struct ItemResult;
}

namespace qelvar::ui {

class GameShell;
class UICurrency;

class UIItemSelection : public UIBase {
 public:
  scene::ComponentHandle<UIItemList> uiAvailableItemList;
  scene::ComponentHandle<UIItemList> uiSelectedItemList;
  int limitSelection = 0;

  virtual std::vector<player::PlayerItemPtr> GetAvailableItemList() = 0;
  virtual void OnSetListItem(UIItem& /*ui*/) {}
  virtual void SelectItem(UIItem& ui);
  virtual void DeselectItem(UIItem& ui);
  void Show() override;
  void Hide() override;

  std::vector<std::pair<std::string, UIItem*>> GetAvailableItems() const;
  int GetSelectedAmount() const;
  std::vector<UIItem*> GetSelectedUIs();
  std::vector<UIItem*> GetSelectedUIs(const std::string& dataId);
  std::vector<player::PlayerItemPtr> GetSelectedItems();
  std::vector<player::PlayerItemPtr> GetSelectedItems(const std::string& dataId);
  std::vector<std::string> GetSelectedItemIds();
  std::map<std::string, int32_t> GetSelectedItemIdAmountPair();

  // True while this screen's own request is open: its action button ignores presses.
  bool IsBusy() const { return busy_; }

 protected:
  // The available list filled again from the caches (its picks are gone).
  void RefillAvailable();
  GameShell* Shell() const;
  player::PlayerCaches* Caches() const;
  // The current player's cached items that pass `keep`.
  std::vector<player::PlayerItemPtr> OwnedItems(const std::function<bool(const player::PlayerItem&)>& keep) const;
  // Applies an answer: the game instance's item handler and the updated currencies.
  void ApplyItemResult(const service::ItemResult& result);
  void ReadSelection(scene::JsonReader& reader);
  bool busy_ = false;
};

// A screen about one target item, shown before and after, with a price.
class UIItemWithMaterials : public UIItemSelection {
 public:
  scene::ComponentHandle<UIItem> uiBeforeInfo;
  scene::ComponentHandle<UIItem> uiAfterInfo;
  scene::ComponentHandle<UICurrency> uiCurrency;

  const player::PlayerItemPtr& Item() const { return item_; }
  void SetItem(player::PlayerItemPtr item);
  void Show() override;
  void Hide() override;

 protected:
  void ShowPrice(int32_t amount);
  // After a success: the target's new record, when the answer has one.
  void TakeUpdatedTarget(const service::ItemResult& result);
  void ReadTarget(scene::JsonReader& reader);
  player::PlayerItemPtr item_;
};

class UIItemLevelUp : public UIItemWithMaterials {
 public:
  scene::ComponentHandle<platform::widgets::Button> levelUpButton;
  scene::ComponentHandle<platform::widgets::Text> textGainedExp;  // the exp the picks give (optional)
  Event<> eventLevelUpSuccess;
  Event<> eventLevelUpFail;
  int32_t totalLevelUpPrice = 0;
  int32_t totalGainedExp = 0;

  std::vector<player::PlayerItemPtr> GetAvailableItemList() override;
  void OnSetListItem(UIItem& ui) override;
  void SelectItem(UIItem& ui) override;
  void DeselectItem(UIItem& ui) override;
  void Show() override;
  void SetupLevelUp();
  void OnClickLevelUp();

  void Awake() override;
  void Read(scene::JsonReader& reader);
};

class UIItemEvolve : public UIItemWithMaterials {
 public:
  bool autoSelectMaterials = true;
  scene::ComponentHandle<platform::widgets::Button> evolveButton;
  Event<> eventEvolveSuccess;
  Event<> eventEvolveFail;
  player::EvolveMaterialMap evolveMaterials;

  std::vector<player::PlayerItemPtr> GetAvailableItemList() override;
  void SelectItem(UIItem& ui) override;
  void DeselectItem(UIItem& ui) override;
  void Show() override;
  void SetupEvolve();
  void OnClickEvolve();
  // How many of a material the picks hold, and whether every requirement is met.
  int32_t PickedAmount(const std::string& dataId);
  bool RequirementsMet();

  void Awake() override;
  void Read(scene::JsonReader& reader);

 private:
  void UpdateCounter(const std::string& dataId);
  void SetupButton();
};

class UIItemSell : public UIItemSelection, public UIItemListOwner {
 public:
  scene::ComponentHandle<UICurrency> uiCurrency;
  scene::ComponentHandle<platform::widgets::Button> sellButton;
  UIItemListFilterSetting filterSetting;
  ItemSortKind sortKind = ItemSortKind::SellPrice;
  Event<> eventSellSuccess;
  Event<> eventSellFail;
  int32_t totalSellPrice = 0;
  std::vector<std::string> selectingItemIds;

  // Pre-picks these items when the screen opens (an item card's sell button); the screen
  // switches to their kind of items.
  void SetSelectingItemIds(std::vector<std::string> itemIds);
  std::vector<player::PlayerItemPtr> GetAvailableItemList() override;
  void OnSetListItem(UIItem& ui) override;
  void SelectItem(UIItem& ui) override;
  void DeselectItem(UIItem& ui) override;
  void Show() override;
  void Hide() override;
  void Calculate();
  void OnClickSell();

  ItemSortKind SortKind() const override { return sortKind; }
  void SetSortKind(ItemSortKind kind) override { sortKind = kind; }
  UIItemListFilterSetting& FilterSetting() override { return filterSetting; }
  void RefreshList() override;

  void Awake() override;
  void Read(scene::JsonReader& reader);

 private:
  void PickSelecting();
};

// The owned items of one kind, one card selected at a time with its detail card beside.
class UIInventoryManager : public UIBase, public UIItemListOwner {
 public:
  scene::ComponentHandle<UIItem> uiSelectedInfo;
  scene::ComponentHandle<UIItemList> uiItemList;
  UIItemListFilterSetting filterSetting;
  ItemSortKind sortKind = ItemSortKind::Level;

  virtual void SelectItem(UIItem& ui);
  virtual void DeselectItem(UIItem& ui);
  void Show() override;
  void Hide() override;

  ItemSortKind SortKind() const override { return sortKind; }
  void SetSortKind(ItemSortKind kind) override { sortKind = kind; }
  UIItemListFilterSetting& FilterSetting() override { return filterSetting; }
  void RefreshList() override;

  void Read(scene::JsonReader& reader);

 private:
  void Fill();
  std::string lastSelectedId_;
};

}  // namespace qelvar::ui
