#pragma once
// The item card: one owned character or piece of equipment, as every inventory, selection,
// formation, equipment and reward screen shows it; and the keyed list of such cards.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/render/color.h"
#include "platform/widgets/button.h"
#include "platform/widgets/image.h"
#include "platform/widgets/text.h"
#include "player/player_item.h"
#include "ui/ui_data_item.h"
#include "ui/ui_list.h"

namespace qelvar::player {
class PlayerCaches;
}

namespace qelvar::ui {

class UIAttributes;
class UICurrency;
class UIEquipmentManager;
class UIFormationManager;
class UIItemEvolve;
class UIItemLevelUp;
class UIItemSell;
class UILevel;

class UIItem : public UIDataItem<player::PlayerItem> {
 public:
  enum class DisplayStats : std::int32_t {
    Level, SellPrice, RewardExp, SelectedAmount, AttributeHp, AttributePAtk, AttributePDef, AttributeMAtk,
    AttributeMDef, AttributeSpd, AttributeEva, AttributeAcc, AttributeHpRate, AttributePAtkRate,
    AttributePDefRate, AttributeMAtkRate, AttributeMDefRate, AttributeSpdRate, AttributeEvaRate,
    AttributeAccRate, AttributeCritChance, AttributeCritDamageRate, AttributeBlockChance,
    AttributeBlockDamageRate, Hidden,
  };
  using Text = platform::widgets::Text;
  using Button = platform::widgets::Button;

  scene::ComponentHandle<Text> textTitle;
  scene::ComponentHandle<Text> textDescription;
  scene::ComponentHandle<platform::widgets::Image> imageIcon;
  // The tier: its title, its badge, and a graphic tinted with the tier's colour.
  scene::ComponentHandle<Text> textTier;
  scene::ComponentHandle<platform::widgets::Image> imageTier;
  scene::ComponentHandle<platform::widgets::Graphic> tierTint;
  std::map<std::string, platform::render::Color, std::less<>> tierColors;

  scene::ComponentHandle<Button> buttonLevelUp;
  scene::ComponentHandle<UIItemLevelUp> uiLevelUp;
  Event<> eventSelectLevelUpItem;
  scene::ComponentHandle<Button> buttonEvolve;
  scene::ComponentHandle<UIItemEvolve> uiEvolve;
  Event<> eventSelectEvolveItem;
  scene::ComponentHandle<Button> buttonSell;
  scene::ComponentHandle<UIItemSell> uiSell;
  Event<> eventSelectSellItem;
  scene::ComponentHandle<Button> buttonEquipmentManage;
  scene::ComponentHandle<UIEquipmentManager> uiEquipmentManager;
  Event<> eventSelectEquipmentManageCharacter;
  // The same four events as wired in a screen file.
  std::vector<platform::widgets::ActionBinding> eventSelectLevelUpItemActions;
  std::vector<platform::widgets::ActionBinding> eventSelectEvolveItemActions;
  std::vector<platform::widgets::ActionBinding> eventSelectSellItemActions;
  std::vector<platform::widgets::ActionBinding> eventSelectEquipmentManageCharacterActions;

  // Whose selected formation the in-team marker tells (the formation screen sets it on its list).
  scene::ComponentHandle<UIFormationManager> uiFormationManager;
  scene::ObjectHandle inTeamObject;
  scene::ObjectHandle inSelectedTeamObject;
  scene::ObjectHandle equippedObject;
  bool notShowInTeamStatus = false;
  bool notShowEquippedStatus = false;
  DisplayStats displayStats = DisplayStats::Level;
  scene::ComponentHandle<Text> textDisplayStats;
  // A language key of a pattern for the statistic ("+{0} exp"); empty: the number alone.
  std::string displayStatsFormat;
  scene::ComponentHandle<Text> textAttributes;
  scene::ComponentHandle<UILevel> uiLevel;
  scene::ComponentHandle<UIAttributes> uiAttributes;
  scene::ComponentHandle<UICurrency> uiEvolvePrice;
  scene::ComponentHandle<UICurrency> uiSellPrice;
  scene::ComponentHandle<Text> textRewardExp;
  scene::ComponentHandle<Text> textSelectedAmount;
  bool useFormatForInfo = false;
  bool excludeEquipmentAttributes = false;

  // A slot of a formation board or an equipment screen takes cards dropped on it.
  std::function<void(UIItem& dropped)> onItemDropped;

  int SelectedAmount() const { return selectedAmount_; }
  // Clamped to 0 .. the record's amount (0 without a record).
  void SetSelectedAmount(int amount);
  int RequiredAmount() const { return requiredAmount_; }
  void SetRequiredAmount(int amount);
  void SetupSelectedAmount();
  void SetupSelectedAmount(int selected, int required);

  bool Selected() const override { return selectedAmount_ > 0; }
  void SetSelected(bool value) override;
  void Select(int amount, bool invokeEvent);
  using UIDataItem<player::PlayerItem>::Select;

  void OnClickLevelUp();
  void OnClickEvolve();
  void OnClickSell();
  void OnClickManageEquipment();

  // The text displayStats gives for the bound record (empty without one).
  std::string DisplayStatsText() const;

  void Awake() override;
  void Update(const scene::FrameTime& time) override;
  void UpdateData() override;
  void Clear() override;
  bool IsEmpty() const override { return !data || data->dataId.empty(); }
  void Read(scene::JsonReader& reader);

 protected:
  void ClearForRedraw() override { SetupInfo(nullptr); }

 private:
  void SetupInfo(const player::PlayerItem* item);
  void SetupButtons();
  void UpdateMarkers();
  player::PlayerCaches* Caches() const;
  int selectedAmount_ = 0;
  int requiredAmount_ = 0;
  std::string shownStats_;
  std::string shownLanguage_;
};

// Which items an item list shows: one kind (characters or equipment), optionally one category.
struct UIItemListFilterSetting {
  bool showCharacter = false;
  bool showEquipment = false;
  std::string category;  // empty: any
};
void ReadFilterSetting(scene::JsonReader& reader, UIItemListFilterSetting& out);

struct UIItemListFilter {
  static bool IsCharacter(const player::PlayerItem* item);
  static bool IsEquipment(const player::PlayerItem* item);
  static bool MatchCategory(const player::PlayerItem* item, const std::string& category);
  static bool Filter(const player::PlayerItem* item, const UIItemListFilterSetting& setting);
};

// The lists hold their items by the base type; every item of an item list is a UIItem.
inline UIItem& AsItem(UIDataItem<>& ui) { return static_cast<UIItem&>(ui); }

class UIItemList : public UIDataItemList<UIItem, player::PlayerItem> {
  using Base = UIDataItemList<UIItem, player::PlayerItem>;

 public:
  using Base::SetListItem;
  // Replaces every card with one per record, in order; onSetListItem sees each new card.
  void SetListItems(const std::vector<player::PlayerItemPtr>& list,
                    const std::function<void(UIItem&)>& onSetListItem = {});
  // None for a record without id.
  UIItem* SetListItem(const player::PlayerItemPtr& data);

  std::vector<UIItem*> GetSelectedUIList(const std::string& dataId);
  std::vector<player::PlayerItemPtr> GetSelectedDataList(const std::string& dataId);
  const std::map<std::string, int32_t>& GetSelectedItemIdAmountPair();
  bool ContainsItemWithDataId(const std::string& dataId);
  using Base::GetSelectedDataList;
  using Base::GetSelectedUIList;

  void Read(scene::JsonReader& reader) { ReadList(reader); }

 protected:
  void MakeSelectedList(const std::string& id, UIItem& uiEntry) override;
  void ClearSelectedLists() override;

 private:
  std::map<std::string, int32_t> selectedItemIdAmountPair_;
};

}  // namespace qelvar::ui
