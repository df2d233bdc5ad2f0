#include "ui/ui_item.h"

#include <algorithm>

#include "data/base_item.h"
#include "data/game_database.h"
#include "i18n/attribute_description.h"
#include "i18n/language_manager.h"
#include "platform/render/style_reader.h"
#include "platform/scene/json_reader.h"
#include "platform/scene/world.h"
#include "player/player_caches.h"
#include "ui/game_shell.h"
#include "ui/ui_attributes.h"
#include "ui/ui_currency.h"
#include "ui/ui_equipment_manager.h"
#include "ui/ui_formation_manager.h"
#include "ui/ui_item_selection.h"
#include "ui/ui_level.h"
#include "ui/ui_read.h"
#include "ui/ui_text_format.h"

namespace qelvar::ui {

using i18n::LanguageManager;
using player::PlayerItem;

namespace {

constexpr const char* kDisplayStatsNames[] = {
    "Level", "SellPrice", "RewardExp", "SelectedAmount", "AttributeHp", "AttributePAtk", "AttributePDef",
    "AttributeMAtk", "AttributeMDef", "AttributeSpd", "AttributeEva", "AttributeAcc", "AttributeHpRate",
    "AttributePAtkRate", "AttributePDefRate", "AttributeMAtkRate", "AttributeMDefRate", "AttributeSpdRate",
    "AttributeEvaRate", "AttributeAccRate", "AttributeCritChance", "AttributeCritDamageRate",
    "AttributeBlockChance", "AttributeBlockDamageRate", "Hidden"};

void SetActive(const scene::ObjectHandle& handle, bool active) {
  if (auto* o = handle.Get(); o && o->ActiveSelf() != active) o->SetActive(active);
}

}  // namespace

player::PlayerCaches* UIItem::Caches() const {
  GameShell* shell = ShellOf(World());
  return shell ? shell->Caches() : nullptr;
}

// ---- selection as an amount

void UIItem::SetSelectedAmount(int amount) {
  const int most = data ? std::max(0, data->amount) : 0;
  selectedAmount_ = std::clamp(amount, 0, most);
  SetupSelectedAmount();
}

void UIItem::SetRequiredAmount(int amount) {
  requiredAmount_ = amount;
  SetupSelectedAmount();
}

void UIItem::SetupSelectedAmount() { SetupSelectedAmount(selectedAmount_, requiredAmount_); }

void UIItem::SetupSelectedAmount(int selected, int required) {
  Text* t = textSelectedAmount.Get();
  if (!t) return;
  if (selected == 0 && required == 0) {
    t->text.clear();
  } else if (required == 0) {
    t->text = FormatN0(selected);
  } else {
    t->text = FormatN0(selected) + "/" + FormatN0(required);
  }
}

void UIItem::SetSelected(bool value) { SetSelectedAmount(value ? (data ? data->amount : 0) : 0); }

void UIItem::Select(int amount, bool invokeEvent) {
  SetSelectedAmount(amount);
  if (invokeEvent) eventSelect.Invoke(*this);
}

// ---- the action buttons

void UIItem::OnClickLevelUp() {
  if (UIItemLevelUp* screen = uiLevelUp.Get()) {
    screen->SetItem(data);
    eventSelectLevelUpItem.Invoke();
    platform::widgets::InvokeActions(eventSelectLevelUpItemActions);
  }
}

void UIItem::OnClickEvolve() {
  if (UIItemEvolve* screen = uiEvolve.Get()) {
    screen->SetItem(data);
    eventSelectEvolveItem.Invoke();
    platform::widgets::InvokeActions(eventSelectEvolveItemActions);
  }
}

void UIItem::OnClickSell() {
  if (UIItemSell* screen = uiSell.Get()) {
    screen->SetSelectingItemIds(data ? std::vector<std::string>{data->id} : std::vector<std::string>{});
    eventSelectSellItem.Invoke();
    platform::widgets::InvokeActions(eventSelectSellItemActions);
  }
}

void UIItem::OnClickManageEquipment() {
  if (UIEquipmentManager* screen = uiEquipmentManager.Get()) {
    screen->SetCharacter(data);
    eventSelectEquipmentManageCharacter.Invoke();
    platform::widgets::InvokeActions(eventSelectEquipmentManageCharacterActions);
  }
}

void UIItem::SetupButtons() {
  const bool has = !IsEmpty();
  player::PlayerCaches* caches = Caches();
  if (Button* b = buttonLevelUp.Get()) b->interactable = has && data->CanLevelUp();
  if (Button* b = buttonEvolve.Get()) b->interactable = has && data->CanEvolve();
  if (Button* b = buttonSell.Get()) b->interactable = has && caches && caches->CanSell(*data);
  if (Button* b = buttonEquipmentManage.Get()) b->interactable = has && data->CharacterData();
}

// ---- drawing

void UIItem::SetupInfo(const PlayerItem* item) {
  const data::BaseItem* definition = item ? item->ItemData() : nullptr;
  const data::ItemTier* tier = item ? item->Tier() : nullptr;
  player::PlayerCaches* caches = Caches();
  if (Text* t = textTitle.Get()) t->text = definition ? definition->title : std::string();
  if (Text* t = textDescription.Get()) t->text = definition ? definition->description : std::string();
  if (auto* image = imageIcon.Get()) image->image = item ? IconAsset(item->Icon()) : std::string();
  if (Text* t = textTier.Get()) t->text = tier ? tier->title : std::string();
  if (auto* image = imageTier.Get()) image->image = tier ? IconAsset(tier->icon) : std::string();
  if (auto* g = tierTint.Get()) {
    auto it = tier ? tierColors.find(tier->Id()) : tierColors.end();
    if (it != tierColors.end()) g->color = it->second;
  }

  const auto attributes = item ? item->Attributes() : std::nullopt;
  const data::CalculationAttributes bonus =
      item && caches ? caches->EquipmentBonus(*item) : data::CalculationAttributes{};
  if (Text* t = textAttributes.Get()) t->text = attributes ? i18n::GetDescription(*attributes, bonus) : std::string();
  const bool actor = item && item->ActorItemData();
  if (UIAttributes* block = uiAttributes.Get()) {
    block->Object().SetActive(actor);
    data::CalculationAttributes shown = excludeEquipmentAttributes ? data::CalculationAttributes{} : bonus;
    if (attributes) shown = *attributes + shown;
    block->SetData(std::make_shared<data::CalculationAttributes>(shown));
  }
  if (UILevel* level = uiLevel.Get()) {
    level->Object().SetActive(actor);
    if (item) level->Set(*item);
    level->Redraw();
  }
  const data::GameDatabase* database = item ? item->Database() : nullptr;
  player::PlayerCurrencyPtr held = caches ? caches->SoftCurrency() : nullptr;
  const std::string softId = database ? database->softCurrency.id : std::string();
  if (UICurrency* price = uiEvolvePrice.Get())
    price->SetData(PriceRecord(database, held, softId, tier ? item->EvolvePrice() : 0));
  if (UICurrency* price = uiSellPrice.Get())
    price->SetData(PriceRecord(database, held, softId, tier ? item->SellPrice() : 0));
  if (Text* t = textRewardExp.Get()) {
    const int32_t exp = item ? item->RewardExp() : 0;
    t->text = !item ? std::string()
              : useFormatForInfo ? LanguageManager::FormatInfo("TEXT_TITLE_REWARD_EXP", exp)
                                 : FormatN0(exp);
  }
}

void UIItem::UpdateData() {
  // A picked amount survives a redraw, within what the new record holds.
  selectedAmount_ = data ? std::clamp(selectedAmount_, 0, std::max(0, data->amount)) : 0;
  SetupInfo(IsEmpty() ? nullptr : data.get());
  SetupSelectedAmount();
  SetupButtons();
  shownLanguage_ = ShownLanguage();
}

void UIItem::Clear() {
  SetupInfo(nullptr);
  selectedAmount_ = 0;
  requiredAmount_ = 0;
  SetupSelectedAmount();
  SetupButtons();
}

std::string UIItem::DisplayStatsText() const {
  if (IsEmpty()) return {};
  using D = DisplayStats;
  const int index = static_cast<int>(displayStats);
  switch (displayStats) {
    // With a pattern ("Lv. {0}") the level goes in alone; without one it reads as an info line.
    case D::Level:
      return displayStatsFormat.empty() ? LanguageManager::FormatInfo("TEXT_TITLE_LEVEL", data->Level())
                                        : FormatN0(data->Level());
    case D::SellPrice: return FormatN0(data->SellPrice());
    case D::RewardExp: return FormatN0(data->RewardExp());
    case D::SelectedAmount: return FormatN0(selectedAmount_);
    case D::Hidden: return {};
    default: break;
  }
  if (index < static_cast<int>(D::AttributeHp) || index > static_cast<int>(D::AttributeBlockDamageRate)) return {};
  const auto attributes = data->Attributes();
  if (!attributes) return {};
  const auto& field = UIAttributes::Fields()[static_cast<std::size_t>(index - static_cast<int>(D::AttributeHp))];
  return LanguageManager::FormatInfo(field.titleKey, (*attributes).*field.member, field.asPercent);
}

void UIItem::UpdateMarkers() {
  player::PlayerCaches* caches = Caches();
  const bool empty = IsEmpty() || !caches;
  if (empty || notShowInTeamStatus) {
    SetActive(inTeamObject, false);
    SetActive(inSelectedTeamObject, false);
  } else {
    bool inSelected = false;
    if (UIFormationManager* manager = uiFormationManager.Get())
      inSelected = caches->IsInTeamFormation(*data, manager->SelectedFormationName());
    const bool inTeam = !caches->InTeamFormations(*data).empty();
    SetActive(inSelectedTeamObject, inSelected);
    // Only one of the two markers shows.
    SetActive(inTeamObject, inTeam && !(inSelected && inSelectedTeamObject.Get()));
  }
  SetActive(equippedObject, !empty && !notShowEquippedStatus && caches->EquippedByItem(*data) != nullptr);
}

void UIItem::Update(const scene::FrameTime& time) {
  UIDataItem<PlayerItem>::Update(time);
  // A new language redraws the texts that came from the table.
  if (shownLanguage_ != ShownLanguage()) ForceUpdate();
  if (Text* t = textDisplayStats.Get()) {
    std::string stats = DisplayStatsText();
    if (!stats.empty() && !displayStatsFormat.empty()) stats = FormatWith(displayStatsFormat, stats);
    if (stats != shownStats_) {
      t->text = stats;
      shownStats_ = std::move(stats);
    }
  }
  UpdateMarkers();
}

void UIItem::Awake() {
  UIDataItem<PlayerItem>::Awake();
  SetActive(inTeamObject, false);
  SetActive(inSelectedTeamObject, false);
  SetActive(equippedObject, false);
  if (Button* b = buttonLevelUp.Get()) b->onClick.Attach(this, [this] { OnClickLevelUp(); });
  if (Button* b = buttonEvolve.Get()) b->onClick.Attach(this, [this] { OnClickEvolve(); });
  if (Button* b = buttonSell.Get()) b->onClick.Attach(this, [this] { OnClickSell(); });
  if (Button* b = buttonEquipmentManage.Get()) b->onClick.Attach(this, [this] { OnClickManageEquipment(); });
  if (!data) Clear();
}

void UIItem::Read(scene::JsonReader& reader) {
  ReadDataItem(reader);
  ReadRef(reader, "textTitle", textTitle, "Text");
  ReadRef(reader, "textDescription", textDescription, "Text");
  ReadRef(reader, "imageIcon", imageIcon, "Image");
  ReadRef(reader, "textTier", textTier, "Text");
  ReadRef(reader, "imageTier", imageTier, "Image");
  ReadRef(reader, "tierTint", tierTint, "Graphic");
  // [{"tier": "RARE", "color": "#4f9be8"}, ...]
  if (reader.Has("tierColors")) {
    for (auto& entry : reader.Items("tierColors")) {
      if (!entry.Require("tier") || !entry.Require("color")) continue;
      tierColors[entry.String("tier")] = platform::render::ReadColor(entry, "color", platform::render::Color::White());
    }
  }
  ReadRef(reader, "buttonLevelUp", buttonLevelUp, "Button");
  ReadRef(reader, "uiLevelUp", uiLevelUp, "UIItemLevelUp");
  ReadEventActions(reader, "eventSelectLevelUpItem", eventSelectLevelUpItemActions);
  ReadRef(reader, "buttonEvolve", buttonEvolve, "Button");
  ReadRef(reader, "uiEvolve", uiEvolve, "UIItemEvolve");
  ReadEventActions(reader, "eventSelectEvolveItem", eventSelectEvolveItemActions);
  ReadRef(reader, "buttonSell", buttonSell, "Button");
  ReadRef(reader, "uiSell", uiSell, "UIItemSell");
  ReadEventActions(reader, "eventSelectSellItem", eventSelectSellItemActions);
  ReadRef(reader, "buttonEquipmentManage", buttonEquipmentManage, "Button");
  ReadRef(reader, "uiEquipmentManager", uiEquipmentManager, "UIEquipmentManager");
  ReadEventActions(reader, "eventSelectEquipmentManageCharacter", eventSelectEquipmentManageCharacterActions);
  ReadRef(reader, "uiFormationManager", uiFormationManager, "UIFormationManager");
  ReadObject(reader, "inTeamObject", inTeamObject);
  ReadObject(reader, "inSelectedTeamObject", inSelectedTeamObject);
  ReadObject(reader, "equippedObject", equippedObject);
  notShowInTeamStatus = reader.Bool("notShowInTeamStatus", notShowInTeamStatus);
  notShowEquippedStatus = reader.Bool("notShowEquippedStatus", notShowEquippedStatus);
  if (reader.Has("displayStats")) {
    const std::string name = reader.String("displayStats");
    auto it = std::find(std::begin(kDisplayStatsNames), std::end(kDisplayStatsNames), name);
    if (it == std::end(kDisplayStatsNames)) {
      reader.Error("displayStats", "unknown value '" + name + "'");
    } else {
      displayStats = static_cast<DisplayStats>(it - std::begin(kDisplayStatsNames));
    }
  }
  ReadRef(reader, "textDisplayStats", textDisplayStats, "Text");
  displayStatsFormat = reader.String("displayStatsFormat", displayStatsFormat);
  ReadRef(reader, "textAttributes", textAttributes, "Text");
  ReadRef(reader, "uiLevel", uiLevel, "UILevel");
  ReadRef(reader, "uiAttributes", uiAttributes, "UIAttributes");
  ReadRef(reader, "uiEvolvePrice", uiEvolvePrice, "UICurrency");
  ReadRef(reader, "uiSellPrice", uiSellPrice, "UICurrency");
  ReadRef(reader, "textRewardExp", textRewardExp, "Text");
  ReadRef(reader, "textSelectedAmount", textSelectedAmount, "Text");
  useFormatForInfo = reader.Bool("useFormatForInfo", useFormatForInfo);
  excludeEquipmentAttributes = reader.Bool("excludeEquipmentAttributes", excludeEquipmentAttributes);
}

// ---- filter

void ReadFilterSetting(scene::JsonReader& reader, UIItemListFilterSetting& out) {
  if (!reader.Has("filterSetting")) return;
  auto f = reader.Child("filterSetting");
  out.showCharacter = f.Bool("showCharacter", out.showCharacter);
  out.showEquipment = f.Bool("showEquipment", out.showEquipment);
  out.category = f.String("category", out.category);
}

bool UIItemListFilter::IsCharacter(const PlayerItem* item) {
  const data::BaseItem* d = item ? item->ItemData() : nullptr;
  return d && d->IsCharacter();
}

bool UIItemListFilter::IsEquipment(const PlayerItem* item) {
  const data::BaseItem* d = item ? item->ItemData() : nullptr;
  return d && d->IsEquipment();
}

bool UIItemListFilter::MatchCategory(const PlayerItem* item, const std::string& category) {
  const data::BaseItem* d = item ? item->ItemData() : nullptr;
  return d && d->category == category;
}

bool UIItemListFilter::Filter(const PlayerItem* item, const UIItemListFilterSetting& setting) {
  return IsCharacter(item) == setting.showCharacter && IsEquipment(item) == setting.showEquipment &&
         (setting.category.empty() || MatchCategory(item, setting.category));
}

// ---- list

void UIItemList::SetListItems(const std::vector<player::PlayerItemPtr>& list,
                              const std::function<void(UIItem&)>& onSetListItem) {
  ClearListItems();
  for (const auto& record : list) {
    UIItem* card = SetListItem(record);
    if (card && onSetListItem) onSetListItem(*card);
  }
}

UIItem* UIItemList::SetListItem(const player::PlayerItemPtr& record) {
  if (!record || record->id.empty()) return nullptr;
  UIItem* card = Base::SetListItem(record->id);
  if (card) card->SetData(record);
  return card;
}

std::vector<UIItem*> UIItemList::GetSelectedUIList(const std::string& dataId) {
  std::vector<UIItem*> out;
  for (UIItem* card : GetSelectedUIList())
    if (card->data && card->data->ItemData() && card->data->dataId == dataId) out.push_back(card);
  return out;
}

std::vector<player::PlayerItemPtr> UIItemList::GetSelectedDataList(const std::string& dataId) {
  std::vector<player::PlayerItemPtr> out;
  for (const auto& record : GetSelectedDataList())
    if (record && record->ItemData() && record->dataId == dataId) out.push_back(record);
  return out;
}

const std::map<std::string, int32_t>& UIItemList::GetSelectedItemIdAmountPair() {
  MakeSelectedLists();
  return selectedItemIdAmountPair_;
}

bool UIItemList::ContainsItemWithDataId(const std::string& dataId) {
  for (const auto& record : GetSelectedDataList())
    if (record && record->dataId == dataId) return true;
  return false;
}

void UIItemList::MakeSelectedList(const std::string& id, UIItem& uiEntry) {
  Base::MakeSelectedList(id, uiEntry);
  selectedItemIdAmountPair_[id] = uiEntry.SelectedAmount();
}

void UIItemList::ClearSelectedLists() {
  Base::ClearSelectedLists();
  selectedItemIdAmountPair_.clear();
}

}  // namespace qelvar::ui
