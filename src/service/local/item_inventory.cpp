/*
 * Tracks in memory what an operation takes from a player's items, then writes it in one go. The
 * item list and the id map share the same records, so an amount or wearer changed through
 * ItemChanges is seen by the next Find and IsFree. No item is written before Save, so an operation
 * that fails a test simply drops its ItemChanges.
 */
#include "service/local/internal/item_inventory.h"

#include <algorithm>

namespace qelvar::service::local {

using namespace qelvar::player;

ItemInventory::ItemInventory(StorageTransaction& txn, const std::string& playerId)
    : playerId_(playerId), slots_(txn.ListFormations(playerId)), items_(txn.ListItems(playerId)) {
  byId_.reserve(items_.size());
  for (const PlayerItemPtr& item : items_) byId_.emplace(item->id, item);
}

PlayerItemPtr ItemInventory::Find(const std::string& id) const {
  auto it = byId_.find(id);
  return it == byId_.end() ? nullptr : it->second;
}

bool ItemInventory::IsFree(const PlayerItem& item) const {
  return item.CanSell(slots_, items_);
}

int32_t ItemChanges::Use(const PlayerItemPtr& item, int32_t wanted) {
  // Wanting 5 from a stack of 3 takes 3 and leaves 0; a negative stored amount counts as 0.
  const int32_t used = std::clamp(wanted, 0, std::max(0, item->amount));
  item->amount -= used;
  if (item->amount > 0) {
    Update(item);
    return used;
  }
  // Equipment released from a used-up character may itself be used up later in the same operation;
  // its pending update must go, or Save would write an item that it then deletes.
  std::erase(updated_, item);
  deleted_.push_back(item->id);
  if (item->CharacterData()) ReleaseWornBy(item->id);
  return used;
}

void ItemChanges::Update(const PlayerItemPtr& item) {
  if (std::find(updated_.begin(), updated_.end(), item) == updated_.end()) updated_.push_back(item);
}

void ItemChanges::ReleaseWornBy(const std::string& characterId) {
  for (const PlayerItemPtr& worn : inventory_.items_) {
    if (worn->equipItemId != characterId) continue;
    worn->equipItemId.clear();
    worn->equipPosition.clear();
    Update(worn);
  }
}

void ItemChanges::Save(StorageTransaction& txn) const {
  for (const PlayerItemPtr& item : updated_) txn.UpdateItem(*item);
  for (const std::string& id : deleted_) txn.DeleteItem(id);
}

}  // namespace qelvar::service::local
