/*
 * Runs the screens where a player picks owned items and acts on them: level-up, evolve, sell and
 * the plain inventory. The first three share one frame, in which Show fills a list of candidate
 * cards from the player caches through GetAvailableItemList, and select and deselect events keep
 * the second list, the totals and the buttons in step. A click sends the picked id-to-amount map
 * to the game service, with busy_ set until either reply arrives. A successful reply is put into
 * the caches first, and only then are the lists refilled from them. The inventory stands apart: it
 * keeps one card picked and shows it in a detail card.
 */
#include "ui/ui_item_selection.h"

#include <algorithm>
#include <limits>

#include "data/game_database.h"
#include "platform/scene/json_reader.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "player/player_caches.h"
#include "player/player_item_sort.h"
#include "service/base_game_service.h"
#include "ui/game_shell.h"
#include "ui/ui_currency.h"
#include "ui/ui_read.h"
#include "ui/ui_text_format.h"

namespace qelvar::ui {

using player::PlayerItem;
using player::PlayerItemPtr;
using player::PlayerItemSort;

namespace {

// Totals are summed in 64 bits and narrowed only here, so a large product cannot wrap. A total of
// 2 500 000 000 becomes 2 147 483 647, and a negative one becomes 0.
int32_t Saturate(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, 0, std::numeric_limits<int32_t>::max()));
}

}  // namespace

// ---- the selection frame

GameShell* UIItemSelection::Shell() const { return ShellOf(World()); }

// Null while there is no shell, or when the shell gives no caches; callers have to test it.
player::PlayerCaches* UIItemSelection::Caches() const {
  GameShell* shell = Shell();
  return shell ? shell->Caches() : nullptr;
}

// Walks every cached item and asks keep only about non-null ones of the current player, so a
// predicate need not check either. The result follows the cache's order; callers sort it
// afterwards.
std::vector<PlayerItemPtr> UIItemSelection::OwnedItems(const std::function<bool(const PlayerItem&)>& keep) const {
  std::vector<PlayerItemPtr> out;
  player::PlayerCaches* caches = Caches();
  if (!caches) return out;
  const std::string& playerId = caches->CurrentPlayerId();
  for (const PlayerItemPtr& item : caches->items.Values())
    if (item && item->playerId == playerId && keep(*item)) out.push_back(item);
  return out;
}

// The shell takes the whole result before the currencies are stored. Callers run this before
// refilling a list, because the lists are built from the caches.
void UIItemSelection::ApplyItemResult(const service::ItemResult& result) {
  GameShell* shell = Shell();
  if (!shell) return;
  shell->OnGameServiceItemResult(result);
  if (player::PlayerCaches* caches = shell->Caches()) caches->currencies.PutRange(result.updateCurrencies);
}

// The second list mirrors the picks under the same record id, which is how DeselectItem finds the
// entry to remove.
void UIItemSelection::SelectItem(UIItem& ui) {
  if (UIItemList* mirror = uiSelectedItemList.Get()) mirror->SetListItem(ui.data);
}

void UIItemSelection::DeselectItem(UIItem& ui) {
  if (UIItemList* mirror = uiSelectedItemList.Get(); mirror && ui.data) mirror->RemoveListItem(ui.data->id);
}

// Builds new cards from whatever the derived screen offers at this moment, so anything
// GetAvailableItemList reads, such as item_ or filterSetting, must be up to date before the call.
// OnSetListItem lets the screen adjust each card.
void UIItemSelection::RefillAvailable() {
  UIItemList* list = uiAvailableItemList.Get();
  if (!list) return;
  list->SetListItems(GetAvailableItemList(), [this](UIItem& ui) { OnSetListItem(ui); });
}

// The list's selection rules and handlers are in place before the cards are made. Derived screens
// call this first and compute their totals afterwards, when there are cards to look at.
void UIItemSelection::Show() {
  UIBase::Show();
  if (UIItemList* list = uiAvailableItemList.Get()) {
    list->limitSelection = limitSelection;
    list->selectable = true;
    list->multipleSelection = true;
    list->eventSelect.Attach(this, [this](UIDataItem<>& ui) { SelectItem(AsItem(ui)); });
    list->eventDeselect.Attach(this, [this](UIDataItem<>& ui) { DeselectItem(AsItem(ui)); });
    RefillAvailable();
  }
  if (UIItemList* mirror = uiSelectedItemList.Get()) {
    // The mirror only displays picks; changes are made in the available list.
    mirror->selectable = false;
    mirror->ClearListItems();
  }
}

void UIItemSelection::Hide() {
  UIBase::Hide();
  if (UIItemList* list = uiAvailableItemList.Get()) list->ClearListItems();
  if (UIItemList* mirror = uiSelectedItemList.Get()) mirror->ClearListItems();
}

// Pairs come in the list's own order. A pointer is null where the card's handle no longer
// resolves, so test it before use.
std::vector<std::pair<std::string, UIItem*>> UIItemSelection::GetAvailableItems() const {
  std::vector<std::pair<std::string, UIItem*>> out;
  if (UIItemList* list = uiAvailableItemList.Get())
    for (const auto& [id, handle] : list->UIEntries()) out.emplace_back(id, handle.Get());
  return out;
}

int UIItemSelection::GetSelectedAmount() const {
  UIItemList* list = uiAvailableItemList.Get();
  return list ? list->SelectedAmount : 0;
}

std::vector<UIItem*> UIItemSelection::GetSelectedUIs() {
  UIItemList* list = uiAvailableItemList.Get();
  return list ? list->GetSelectedUIList() : std::vector<UIItem*>{};
}

std::vector<UIItem*> UIItemSelection::GetSelectedUIs(const std::string& dataId) {
  UIItemList* list = uiAvailableItemList.Get();
  return list ? list->GetSelectedUIList(dataId) : std::vector<UIItem*>{};
}

std::vector<PlayerItemPtr> UIItemSelection::GetSelectedItems() {
  UIItemList* list = uiAvailableItemList.Get();
  return list ? list->GetSelectedDataList() : std::vector<PlayerItemPtr>{};
}

std::vector<PlayerItemPtr> UIItemSelection::GetSelectedItems(const std::string& dataId) {
  UIItemList* list = uiAvailableItemList.Get();
  return list ? list->GetSelectedDataList(dataId) : std::vector<PlayerItemPtr>{};
}

std::vector<std::string> UIItemSelection::GetSelectedItemIds() {
  UIItemList* list = uiAvailableItemList.Get();
  return list ? list->GetSelectedIdList() : std::vector<std::string>{};
}

// Returns a copy, although the list hands out a reference to its own map. A caller can therefore
// loop over it, or put it in a request, while the selection changes.
std::map<std::string, int32_t> UIItemSelection::GetSelectedItemIdAmountPair() {
  UIItemList* list = uiAvailableItemList.Get();
  return list ? list->GetSelectedItemIdAmountPair() : std::map<std::string, int32_t>{};
}

void UIItemSelection::ReadSelection(scene::JsonReader& reader) {
  ReadBase(reader);
  ReadRef(reader, "uiAvailableItemList", uiAvailableItemList, "UIItemList");
  ReadRef(reader, "uiSelectedItemList", uiSelectedItemList, "UIItemList");
  limitSelection = reader.Int("limitSelection", limitSelection);
}

// ---- a target with materials

void UIItemWithMaterials::SetItem(PlayerItemPtr item) {
  // Both cards first show the same record; SetupLevelUp or SetupEvolve later puts the preview in
  // uiAfterInfo. The material list is not rebuilt here, so a caller changing the target on an open
  // screen has to refill it as well.
  item_ = std::move(item);
  if (UIItem* before = uiBeforeInfo.Get()) before->SetData(item_);
  if (UIItem* after = uiAfterInfo.Get()) after->SetData(item_);
}

// Shows a cost in soft currency next to the player's own soft currency record. Without a price
// widget or caches it does nothing.
void UIItemWithMaterials::ShowPrice(int32_t amount) {
  UICurrency* price = uiCurrency.Get();
  player::PlayerCaches* caches = Caches();
  if (!price || !caches) return;
  const data::GameDatabase& db = caches->Database();
  price->SetData(PriceRecord(&db, caches->SoftCurrency(), db.softCurrency.id, amount));
}

void UIItemWithMaterials::Show() {
  UIItemSelection::Show();
  if (UIItem* before = uiBeforeInfo.Get()) before->SetData(item_);
  if (UIItem* after = uiAfterInfo.Get()) after->SetData(item_);
  // Zero stands until the derived screen has worked out its own price.
  ShowPrice(0);
}

// Empties the cards but keeps item_, so a later Show presents the same target again.
void UIItemWithMaterials::Hide() {
  UIItemSelection::Hide();
  if (UIItem* before = uiBeforeInfo.Get()) before->SetData(nullptr);
  if (UIItem* after = uiAfterInfo.Get()) after->SetData(nullptr);
  ShowPrice(0);
}

// The service answers with new records, so the target is swapped for the one carrying its id. If
// the result holds none, the old record stays. This must run before RefillAvailable, which chooses
// materials by item_.
void UIItemWithMaterials::TakeUpdatedTarget(const service::ItemResult& result) {
  if (!item_) return;
  for (const PlayerItemPtr& updated : result.updateItems)
    if (updated && updated->id == item_->id) SetItem(updated);
}

void UIItemWithMaterials::ReadTarget(scene::JsonReader& reader) {
  ReadSelection(reader);
  ReadRef(reader, "uiBeforeInfo", uiBeforeInfo, "UIItem");
  ReadRef(reader, "uiAfterInfo", uiAfterInfo, "UIItem");
  ReadRef(reader, "uiCurrency", uiCurrency, "UICurrency");
}

// ---- level-up

std::vector<PlayerItemPtr> UIItemLevelUp::GetAvailableItemList() {
  player::PlayerCaches* caches = Caches();
  // A target at its maximum level gets no materials, so the list also empties itself after the
  // level-up that reaches it.
  if (!item_ || !caches || item_->IsReachMaxLevel()) return {};
  const bool character = item_->CharacterData() != nullptr;
  const bool equipment = item_->EquipmentData() != nullptr;
  if (!character && !equipment) return {};
  auto list = OwnedItems([&](const PlayerItem& i) {
    // Characters feed characters and equipment feeds equipment; the target never appears among its
    // own materials.
    const bool sameKind = character ? i.CharacterData() != nullptr : i.EquipmentData() != nullptr;
    return i.id != item_->id && sameKind && caches->CanBeMaterial(i);
  });
  PlayerItemSort::SortRewardExp(list, *caches);
  return list;
}

void UIItemLevelUp::OnSetListItem(UIItem& ui) { ui.displayStats = UIItem::DisplayStats::RewardExp; }

void UIItemLevelUp::SelectItem(UIItem& ui) {
  UIItemSelection::SelectItem(ui);
  SetupLevelUp();
}

void UIItemLevelUp::DeselectItem(UIItem& ui) {
  UIItemSelection::DeselectItem(ui);
  SetupLevelUp();
}

void UIItemLevelUp::Show() {
  UIItemWithMaterials::Show();
  SetupLevelUp();
}

// Recomputes everything that depends on the picks: totals, button, preview and price. It starts
// from zero each time, so it can be called after any change of selection, target or busy_.
void UIItemLevelUp::SetupLevelUp() {
  int64_t exp = 0, price = 0;
  const auto picked = GetSelectedItemIdAmountPair();
  if (item_) {
    if (UIItemList* list = uiAvailableItemList.Get()) {
      for (const auto& [id, amount] : picked) {
        UIItem* card = list->Find(id);
        if (!card || !card->data) continue;
        // Experience depends on the material, the price on the target. With 3 of a 100-exp item
        // and 2 of a 50-exp item, and a target price of 20, exp is 3*100 + 2*50 = 400 and price is
        // 5*20 = 100.
        exp += static_cast<int64_t>(amount) * card->data->RewardExp();
        price += static_cast<int64_t>(amount) * item_->LevelUpPrice();
      }
    }
  }
  totalGainedExp = Saturate(exp);
  totalLevelUpPrice = Saturate(price);
  if (auto* b = levelUpButton.Get()) b->interactable = item_ && item_->CanLevelUp() && !picked.empty() && !busy_;
  // The preview is a separate record made from the target and the gained experience; item_ itself
  // changes only when the service answers.
  if (UIItem* after = uiAfterInfo.Get()) after->SetData(item_ ? item_->CreateLevelUpItem(totalGainedExp) : nullptr);
  if (auto* t = textGainedExp.Get()) t->text = "+" + FormatN0(totalGainedExp);
  ShowPrice(totalLevelUpPrice);
}

void UIItemLevelUp::OnClickLevelUp() {
  GameShell* shell = Shell();
  player::PlayerCaches* caches = Caches();
  service::BaseGameService* service = shell ? shell->GameService() : nullptr;
  if (busy_ || !item_ || !service || !caches) return;
  // Uses the total left by the last SetupLevelUp, which is the price the player sees. A refusal
  // returns before busy_ is set, so the screen stays usable.
  if (!caches->HaveEnoughSoftCurrency(totalLevelUpPrice)) {
    shell->WarnNotEnoughSoftCurrency();
    return;
  }
  busy_ = true;
  // Run again only to disable the button now that busy_ is set.
  SetupLevelUp();
  // The reply may come after the screen is gone, so the callbacks hold a handle and resolve it on
  // arrival. The shell is captured as a plain pointer and has to live until then.
  auto self = HandleAs<UIItemLevelUp>();
  service->Call(
      service::op::LevelUpItem{.itemId = item_->id, .materials = GetSelectedItemIdAmountPair()},
      [self, shell](const service::ItemResult& result) {
        UIItemLevelUp* screen = self.Get();
        // Without a screen the result still has to reach the shell and the currency cache, since
        // the service has already carried out the operation.
        if (!screen) {
          shell->OnGameServiceItemResult(result);
          if (auto* c = shell->Caches()) c->currencies.PutRange(result.updateCurrencies);
          return;
        }
        // Cleared before SetupLevelUp below, which would otherwise leave the button disabled.
        screen->busy_ = false;
        screen->ApplyItemResult(result);
        // Listeners run after the caches are updated but before item_ is replaced and the list
        // refilled.
        screen->eventLevelUpSuccess.Invoke();
        screen->TakeUpdatedTarget(result);
        // Nothing stays picked: the materials offered now are those the caches hold.
        if (UIItemList* mirror = screen->uiSelectedItemList.Get()) mirror->ClearListItems();
        screen->RefillAvailable();
        screen->SetupLevelUp();
      },
      [self, shell](const std::string& error) {
        shell->OnGameServiceError(error, {});
        if (UIItemLevelUp* screen = self.Get()) {
          // After an error the picks are left alone, so the player can try again with the same
          // materials.
          screen->busy_ = false;
          screen->eventLevelUpFail.Invoke();
          screen->SetupLevelUp();
        }
      });
}

void UIItemLevelUp::Awake() {
  if (auto* b = levelUpButton.Get()) b->onClick.Attach(this, [this] { OnClickLevelUp(); });
  UIItemWithMaterials::Awake();
}

void UIItemLevelUp::Read(scene::JsonReader& reader) {
  ReadTarget(reader);
  ReadRef(reader, "levelUpButton", levelUpButton, "Button");
  ReadRef(reader, "textGainedExp", textGainedExp, "Text");
}

// ---- evolve

std::vector<PlayerItemPtr> UIItemEvolve::GetAvailableItemList() {
  player::PlayerCaches* caches = Caches();
  // An item that cannot evolve now is offered no materials, even if it has an evolved form.
  if (!item_ || !caches || !item_->CanEvolve()) return {};
  const auto& materials = item_->EvolveMaterials();
  // Only what the service will take: an item in a team or worn is no material.
  auto list = OwnedItems([&](const PlayerItem& i) {
    return i.id != item_->id && materials.count(i.dataId) && caches->CanBeMaterial(i);
  });
  // The order matters beyond display: automatic picking in SetupEvolve goes through the cards from
  // the front.
  PlayerItemSort::SortLevel(list, *caches);
  return list;
}

// One material may be spread over several cards, so their amounts are added: cards with 2 and 3
// picked give 5.
int32_t UIItemEvolve::PickedAmount(const std::string& dataId) {
  int64_t sum = 0;
  for (UIItem* card : GetSelectedUIs(dataId)) sum += card->SelectedAmount();
  return Saturate(sum);
}

bool UIItemEvolve::RequirementsMet() {
  for (const auto& [dataId, required] : evolveMaterials)
    if (PickedAmount(dataId) < required) return false;
  return true;
}

// Finds the counter by dataId, which works because SetupEvolve gives each placeholder its dataId
// as id. A material that is not required has no placeholder and is ignored.
void UIItemEvolve::UpdateCounter(const std::string& dataId) {
  UIItemList* mirror = uiSelectedItemList.Get();
  UIItem* placeholder = mirror ? mirror->Find(dataId) : nullptr;
  if (!placeholder) return;
  auto it = evolveMaterials.find(dataId);
  const int32_t required = it == evolveMaterials.end() ? 0 : it->second;
  // The counter shows the picked sum, which the placeholder's own amount of 1 does not limit.
  placeholder->SetRequiredAmount(required);
  placeholder->SetupSelectedAmount(PickedAmount(dataId), required);
}

void UIItemEvolve::SetupButton() {
  if (auto* b = evolveButton.Get()) b->interactable = item_ && item_->CanEvolve() && !busy_;
}

// Does not call the base method: here the second list holds one counter per required material, and
// adding the picked card would mix the two.
void UIItemEvolve::SelectItem(UIItem& ui) {
  if (ui.data) UpdateCounter(ui.data->dataId);
  SetupButton();
}

void UIItemEvolve::DeselectItem(UIItem& ui) {
  if (ui.data) UpdateCounter(ui.data->dataId);
  SetupButton();
}

void UIItemEvolve::Show() {
  UIItemWithMaterials::Show();
  // The base Show has just copied the limitSelection field into the list, so this has to come
  // after it, and before SetupEvolve, which may pick cards.
  if (UIItemList* list = uiAvailableItemList.Get()) list->limitSelection = 0;
  SetupEvolve();
}

// Lays out the requirement for the current target. It expects a freshly filled available list and
// a mirror already cleared of the previous requirement, as Show and the success reply arrange.
void UIItemEvolve::SetupEvolve() {
  // Comes first so that the early return below also leaves the button in the right state.
  SetupButton();
  evolveMaterials.clear();
  // With no further form the requirement stays empty, the price is 0 and uiAfterInfo keeps the
  // record it has.
  if (!item_ || !item_->EvolveItem()) {
    ShowPrice(0);
    return;
  }
  if (UIItem* after = uiAfterInfo.Get()) after->SetData(item_->CreateEvolveItem());
  evolveMaterials = item_->EvolveMaterials();
  player::PlayerCaches* caches = Caches();
  if (UIItemList* mirror = uiSelectedItemList.Get(); mirror && caches) {
    for (const auto& [dataId, required] : evolveMaterials) {
      auto placeholder = std::make_shared<PlayerItem>(&caches->Database());
      placeholder->id = dataId;
      placeholder->dataId = dataId;
      placeholder->amount = 1;
      if (UIItem* card = mirror->SetListItem(placeholder)) {
        card->ForceUpdate();
        card->SetRequiredAmount(required);
        // Starts at none picked, for example 0 of 3; UpdateCounter raises it as cards are
        // selected. The placeholders are made before automatic picking so that those counters
        // exist.
        card->SetupSelectedAmount(0, required);
      }
    }
  }
  if (autoSelectMaterials) {
    if (UIItemList* list = uiAvailableItemList.Get()) {
      for (const auto& [dataId, required] : evolveMaterials) {
        int64_t sum = 0;
        for (const auto& [id, handle] : list->UIEntries()) {
          // Stops once the picked sum reaches the requirement, which it may exceed. If 5 are
          // needed and two cards add 3 and 4, the sum goes 0, 3, 7 and a third card is left alone.
          if (sum >= required) break;
          UIItem* card = handle.Get();
          if (!card || !card->data || card->data->dataId != dataId || card->Selected()) continue;
          card->Select(true);
          sum += card->SelectedAmount();
        }
      }
    }
  }
  // The evolve price belongs to the target and does not vary with the picks.
  ShowPrice(item_->EvolvePrice());
}

void UIItemEvolve::OnClickEvolve() {
  GameShell* shell = Shell();
  player::PlayerCaches* caches = Caches();
  service::BaseGameService* service = shell ? shell->GameService() : nullptr;
  if (busy_ || !item_ || !service || !caches) return;
  if (!caches->HaveEnoughSoftCurrency(item_->EvolvePrice())) {
    shell->WarnNotEnoughSoftCurrency();
    return;
  }
  busy_ = true;
  SetupButton();
  auto self = HandleAs<UIItemEvolve>();
  service->Call(
      service::op::EvolveItem{.itemId = item_->id, .materials = GetSelectedItemIdAmountPair()},
      [self, shell](const service::ItemResult& result) {
        UIItemEvolve* screen = self.Get();
        if (!screen) {
          shell->OnGameServiceItemResult(result);
          if (auto* c = shell->Caches()) c->currencies.PutRange(result.updateCurrencies);
          return;
        }
        screen->busy_ = false;
        screen->ApplyItemResult(result);
        screen->eventEvolveSuccess.Invoke();
        screen->TakeUpdatedTarget(result);
        // The old requirement goes before the evolved item's is laid out.
        if (UIItemList* mirror = screen->uiSelectedItemList.Get()) mirror->ClearListItems();
        // Refilled by the evolved record's own materials, since item_ was replaced above;
        // SetupEvolve then picks from these new cards.
        screen->RefillAvailable();
        screen->SetupEvolve();
      },
      [self, shell](const std::string& error) {
        shell->OnGameServiceError(error, {});
        if (UIItemEvolve* screen = self.Get()) {
          // Only the button needs restoring; picks and counters were not touched by the failed
          // call.
          screen->busy_ = false;
          screen->eventEvolveFail.Invoke();
          screen->SetupButton();
        }
      });
}

void UIItemEvolve::Awake() {
  if (auto* b = evolveButton.Get()) b->onClick.Attach(this, [this] { OnClickEvolve(); });
  UIItemWithMaterials::Awake();
}

void UIItemEvolve::Read(scene::JsonReader& reader) {
  ReadTarget(reader);
  autoSelectMaterials = reader.Bool("autoSelectMaterials", autoSelectMaterials);
  ReadRef(reader, "evolveButton", evolveButton, "Button");
}

// ---- sell

void UIItemSell::SetSelectingItemIds(std::vector<std::string> itemIds) {
  selectingItemIds = std::move(itemIds);
  // The card's kind of item is the kind the screen lists.
  if (player::PlayerCaches* caches = Caches(); caches && !selectingItemIds.empty()) {
    if (PlayerItemPtr first = caches->items.Find(selectingItemIds.front())) {
      const bool character = UIItemListFilter::IsCharacter(first.get());
      if (character || UIItemListFilter::IsEquipment(first.get())) {
        // Compared before the flag is overwritten. A category chosen for one kind is dropped when
        // the kind switches and kept when it does not.
        if (filterSetting.showCharacter != character) filterSetting.category.clear();
        filterSetting.showCharacter = character;
        filterSetting.showEquipment = !character;
      }
    }
  }
  PickSelecting();
}

// Does nothing while the list is empty, so ids set before the screen opens wait for Show to pick
// them. Ids without a card are skipped, and a card already picked is not picked twice.
void UIItemSell::PickSelecting() {
  UIItemList* list = uiAvailableItemList.Get();
  if (selectingItemIds.empty() || !list || list->Count() == 0) return;
  for (const std::string& id : selectingItemIds)
    if (UIItem* card = list->Find(id); card && !card->Selected()) card->Select(true);
}

std::vector<PlayerItemPtr> UIItemSell::GetAvailableItemList() {
  player::PlayerCaches* caches = Caches();
  if (!caches) return {};
  auto list = OwnedItems(
      [&](const PlayerItem& i) { return UIItemListFilter::Filter(&i, filterSetting) && caches->CanSell(i); });
  SortItems(sortKind, list, *caches);
  return list;
}

void UIItemSell::OnSetListItem(UIItem& ui) { ui.displayStats = UIItem::DisplayStats::SellPrice; }

// Sellability is checked again here because the item may have changed since the list was filled. A
// refused card is unpicked and never reaches the mirror; the total is recomputed either way.
void UIItemSell::SelectItem(UIItem& ui) {
  player::PlayerCaches* caches = Caches();
  if (ui.data && caches && caches->CanSell(*ui.data)) {
    UIItemSelection::SelectItem(ui);
  } else {
    ui.SetSelected(false);
  }
  Calculate();
}

void UIItemSell::DeselectItem(UIItem& ui) {
  UIItemSelection::DeselectItem(ui);
  Calculate();
}

// Sums amount times unit price: 3 cards' worth at 120 and 1 at 500 show 860. Picks whose card is
// gone add nothing.
void UIItemSell::Calculate() {
  int64_t total = 0;
  const auto picked = GetSelectedItemIdAmountPair();
  if (UIItemList* list = uiAvailableItemList.Get()) {
    for (const auto& [id, amount] : picked) {
      UIItem* card = list->Find(id);
      if (card && card->data) total += static_cast<int64_t>(amount) * card->data->SellPrice();
    }
  }
  totalSellPrice = Saturate(total);
  if (auto* b = sellButton.Get()) b->interactable = !picked.empty() && !busy_;
  UICurrency* price = uiCurrency.Get();
  player::PlayerCaches* caches = Caches();
  if (price && caches) {
    const data::GameDatabase& db = caches->Database();
    price->SetData(PriceRecord(&db, caches->SoftCurrency(), db.softCurrency.id, totalSellPrice));
  }
}

void UIItemSell::Show() {
  UIItemSelection::Show();
  // Sets the zero total and disabled button first, which is the right state if there is nothing to
  // preselect.
  Calculate();
  PickSelecting();
}

void UIItemSell::Hide() {
  UIItemSelection::Hide();
  // The preselection serves one opening only; the filter is kept for the next.
  selectingItemIds.clear();
  totalSellPrice = 0;
}

void UIItemSell::RefreshList() {
  if (UIItemList* mirror = uiSelectedItemList.Get()) mirror->ClearListItems();
  RefillAvailable();
  Calculate();
}

void UIItemSell::OnClickSell() {
  GameShell* shell = Shell();
  service::BaseGameService* service = shell ? shell->GameService() : nullptr;
  // A second click while a request is under way is dropped. There is no currency test, as selling
  // costs nothing.
  if (busy_ || !service) return;
  busy_ = true;
  Calculate();
  auto self = HandleAs<UIItemSell>();
  service->Call(
      service::op::SellItems{.items = GetSelectedItemIdAmountPair()},
      [self, shell](const service::ItemResult& result) {
        UIItemSell* screen = self.Get();
        if (!screen) {
          shell->OnGameServiceItemResult(result);
          if (auto* c = shell->Caches()) c->currencies.PutRange(result.updateCurrencies);
          return;
        }
        screen->busy_ = false;
        screen->ApplyItemResult(result);
        screen->eventSellSuccess.Invoke();
        // The sold ids are forgotten before the refresh, so they are not looked for again.
        screen->selectingItemIds.clear();
        screen->RefreshList();
      },
      [self, shell](const std::string& error) {
        shell->OnGameServiceError(error, {});
        if (UIItemSell* screen = self.Get()) {
          screen->busy_ = false;
          screen->eventSellFail.Invoke();
          screen->Calculate();
        }
      });
}

void UIItemSell::Awake() {
  if (auto* b = sellButton.Get()) b->onClick.Attach(this, [this] { OnClickSell(); });
  UIItemSelection::Awake();
}

void UIItemSell::Read(scene::JsonReader& reader) {
  ReadSelection(reader);
  ReadRef(reader, "uiCurrency", uiCurrency, "UICurrency");
  ReadRef(reader, "sellButton", sellButton, "Button");
  ReadFilterSetting(reader, filterSetting);
  // A missing key keeps the current order; an unknown name is reported to the reader.
  if (reader.Has("sortKind") && !ParseSortKind(reader.String("sortKind"), sortKind))
    reader.Error("sortKind", "unknown order '" + reader.String("sortKind") + "'");
}

// ---- inventory

void UIInventoryManager::Fill() {
  // Rebuilds the inventory and restores a selection. Missing caches count as an empty inventory,
  // so old cards are still cleared.
  UIItemList* list = uiItemList.Get();
  GameShell* shell = ShellOf(World());
  player::PlayerCaches* caches = shell ? shell->Caches() : nullptr;
  if (!list) return;
  std::vector<PlayerItemPtr> items;
  if (caches) {
    for (const PlayerItemPtr& item : caches->items.Values())
      if (item && item->playerId == caches->CurrentPlayerId() && UIItemListFilter::Filter(item.get(), filterSetting))
        items.push_back(item);
    SortItems(sortKind, items, *caches);
  }
  list->SetListItems(items);
  UIItem* detail = uiSelectedInfo.Get();
  // The remembered id survives an empty list, so that item is picked again if it returns.
  // Returning here also guarantees that front() below has an entry.
  if (list->Count() == 0) {
    if (detail) {
      detail->SetData(nullptr);
      detail->Hide();
    }
    return;
  }
  // The card picked last time stays picked while it is there; else the first.
  UIItem* pick = lastSelectedId_.empty() ? nullptr : list->Find(lastSelectedId_);
  if (!pick) pick = list->UIEntries().front().second.Get();
  if (!pick) return;
  pick->SetSelected(true);
  list->isDirtySelection = true;
  // Called directly so that the detail card and lastSelectedId_ follow a pick made by code rather
  // than by a click.
  SelectItem(*pick);
  if (detail) detail->Show();
}

void UIInventoryManager::Show() {
  UIBase::Show();
  UIItemList* list = uiItemList.Get();
  if (!list) return;
  list->selectable = true;
  list->multipleSelection = false;
  list->eventSelect.Attach(this, [this](UIDataItem<>& ui) { SelectItem(AsItem(ui)); });
  list->eventDeselect.Attach(this, [this](UIDataItem<>& ui) { DeselectItem(AsItem(ui)); });
  Fill();
}

void UIInventoryManager::SelectItem(UIItem& ui) {
  // Kept through Hide and refills, which is how Fill finds the same item again.
  if (ui.data) lastSelectedId_ = ui.data->id;
  if (UIItem* detail = uiSelectedInfo.Get()) detail->SetData(ui.data);
}

void UIInventoryManager::DeselectItem(UIItem& ui) {
  // One card always stays picked.
  ui.SetSelected(true);
  if (UIItemList* list = uiItemList.Get()) list->isDirtySelection = true;
}

void UIInventoryManager::Hide() {
  UIBase::Hide();
  if (UIItem* detail = uiSelectedInfo.Get()) detail->SetData(nullptr);
  if (UIItemList* list = uiItemList.Get()) list->ClearListItems();
}

void UIInventoryManager::RefreshList() {
  // A hidden screen needs no refresh, because Show fills the list anyway.
  if (IsVisible()) Fill();
}

void UIInventoryManager::Read(scene::JsonReader& reader) {
  ReadBase(reader);
  ReadRef(reader, "uiSelectedInfo", uiSelectedInfo, "UIItem");
  ReadRef(reader, "uiItemList", uiItemList, "UIItemList");
  ReadFilterSetting(reader, filterSetting);
  if (reader.Has("sortKind") && !ParseSortKind(reader.String("sortKind"), sortKind))
    reader.Error("sortKind", "unknown order '" + reader.String("sortKind") + "'");
}

}  // namespace qelvar::ui
