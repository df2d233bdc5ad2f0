/*
 * Answers questions about a player from the cached tables. The short lookups join the current
 * player id with a data id to form a record key, so they depend on the sign-in having set that id.
 * Item questions hand the cached formations and items to the item's own methods, and stage checks
 * combine clear records with the database's stage lists.
 */
#include "player/player_caches.h"

#include <algorithm>
#include <vector>

#include "data/game_database.h"

namespace qelvar::player {
namespace {

// Compares by id, not by address, and skips null entries.
bool Lists(const std::vector<const data::BaseStage*>& stages, const std::string& stageId) {
  return std::any_of(stages.begin(), stages.end(),
                     [&](const data::BaseStage* entry) { return entry && entry->Id() == stageId; });
}

}  // namespace

PlayerPtr PlayerCaches::CurrentPlayer() const {
  if (currentPlayerId_.empty()) return nullptr;
  return players.Find(currentPlayerId_);
}

// Without a usable player only the id is dropped; the cached records stay until ClearSignedIn.
// Otherwise the record goes into the table too, because CurrentPlayer looks it up there by id.
void PlayerCaches::SetCurrentPlayer(const PlayerPtr& player) {
  if (!player || player->id.empty()) {
    currentPlayerId_.clear();
    return;
  }
  players.Put(player);
  currentPlayerId_ = player->id;
}

// Items and formations must go because the item questions pass those tables on whole, with no
// filter by owner here.
void PlayerCaches::ClearSignedIn() {
  currentPlayerId_.clear();
  players.Clear();
  auths.Clear();
  currencies.Clear();
  staminas.Clear();
  formations.Clear();
  items.Clear();
  unlockItems.Clear();
  friendRequestsSent.clear();
}

PlayerCurrencyPtr PlayerCaches::Currency(const std::string& dataId) const {
  return currencies.Find(PlayerCurrency::GetId(currentPlayerId_, dataId));
}

PlayerCurrencyPtr PlayerCaches::SoftCurrency() const {
  return Currency(database_.softCurrency.id);
}

PlayerCurrencyPtr PlayerCaches::HardCurrency() const {
  return Currency(database_.hardCurrency.id);
}

// An exact amount is enough: 100 held covers 100 wanted. A missing record gives false even when
// nothing is wanted.
bool PlayerCaches::HaveEnoughSoftCurrency(int32_t wanted) const {
  const PlayerCurrencyPtr record = SoftCurrency();
  return record && record->amount >= wanted;
}

bool PlayerCaches::HaveEnoughHardCurrency(int32_t wanted) const {
  const PlayerCurrencyPtr record = HardCurrency();
  return record && record->amount >= wanted;
}

PlayerStaminaPtr PlayerCaches::Stamina(const std::string& dataId) const {
  return staminas.Find(PlayerStamina::GetId(currentPlayerId_, dataId));
}

PlayerStaminaPtr PlayerCaches::StageStamina() const {
  return Stamina(database_.stageStamina.id);
}

// Compares the cached amount as it stands; elapsed time is not taken into account here.
bool PlayerCaches::HaveEnoughStageStamina(int32_t wanted) const {
  const PlayerStaminaPtr record = StageStamina();
  return record && record->amount >= wanted;
}

PlayerFormationPtr PlayerCaches::Formation(const std::string& dataId, int32_t position) const {
  return formations.Find(PlayerFormation::GetId(currentPlayerId_, dataId, position));
}

PlayerUnlockItemPtr PlayerCaches::UnlockItem(const std::string& dataId) const {
  return unlockItems.Find(PlayerUnlockItem::GetId(currentPlayerId_, dataId));
}

PlayerClearStagePtr PlayerCaches::ClearStage(const std::string& dataId) const {
  return clearStages.Find(PlayerClearStage::GetId(currentPlayerId_, dataId));
}

// Works backwards, since a stage lists what it opens and not what it needs. If A lists B, B is
// open once the owner has a clear record for A; one such stage is enough.
bool PlayerCaches::IsStageUnlocked(const std::string& ownerId, const data::BaseStage* stage) const {
  if (!stage) return false;
  const std::string& stageId = stage->Id();
  if (Lists(database_.unlockStages, stageId)) return true;
  for (const auto& [clearedId, cleared] : database_.Stages) {
    if (cleared && clearStages.Contains(PlayerClearStage::GetId(ownerId, clearedId)) &&
        Lists(cleared->unlockStages, stageId))
      return true;
  }
  return false;
}

bool PlayerCaches::IsStageUnlocked(const data::BaseStage* stage) const {
  return IsStageUnlocked(currentPlayerId_, stage);
}

bool PlayerCaches::IsItemUnlocked(const std::string& ownerId, const data::BaseItem* itemData) const {
  return itemData && unlockItems.Contains(PlayerUnlockItem::GetId(ownerId, itemData->Id()));
}

bool PlayerCaches::IsItemUnlocked(const data::BaseItem* itemData) const {
  return IsItemUnlocked(currentPlayerId_, itemData);
}

bool PlayerCaches::CanSell(const PlayerItem& item) const {
  return item.CanSell(formations.Values(), items.Values());
}

bool PlayerCaches::CanBeMaterial(const PlayerItem& item) const {
  return item.CanBeMaterial(formations.Values(), items.Values());
}

// Null also when the item names a holder that is not in the cache.
PlayerItemPtr PlayerCaches::EquippedByItem(const PlayerItem& item) const {
  if (item.equipItemId.empty() || !item.EquipmentData()) return nullptr;
  return items.Find(item.equipItemId);
}

EquippedItemMap PlayerCaches::EquippedItems(const PlayerItem& item) const {
  return item.EquippedItems(items.Values());
}

data::CalculationAttributes PlayerCaches::EquipmentBonus(const PlayerItem& item) const {
  return item.EquipmentBonus(items.Values());
}

std::vector<PlayerFormationPtr> PlayerCaches::InTeamFormations(const PlayerItem& item) const {
  return item.InTeamFormations(formations.Values());
}

bool PlayerCaches::IsInTeamFormation(const PlayerItem& item, const std::string& formationName) const {
  return item.IsInTeamFormation(formationName, formations.Values());
}

// Searches the slots by id alone, so the item itself need not be cached.
bool PlayerCaches::ContainsFormationWithItemId(const std::string& itemId) const {
  return PlayerFormation::ContainsDataWithItemId(formations.Values(), itemId);
}

}  // namespace qelvar::player
