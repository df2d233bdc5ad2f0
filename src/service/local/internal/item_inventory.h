#pragma once
// A player's items and formation positions as the storage holds them, loaded once
// for an operation that consumes items (level-up and evolve materials, sales), and
// the changes that operation makes, written only after every test has passed.
//
// The in-use checks read these rows, not the client caches, so a stale cache
// cannot let a character in a formation be sold.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "player/player_formation.h"
#include "player/player_item.h"
#include "service/local/storage_transaction.h"

namespace qelvar::service::local {

class ItemInventory {
 public:
  ItemInventory(StorageTransaction& txn, const std::string& playerId);

  // The player's own item with this id, or none. Every call for one id gives the
  // same record, so changes made through it add up.
  player::PlayerItemPtr Find(const std::string& id) const;
  // In no formation position and worn by no character.
  bool IsFree(const player::PlayerItem& item) const;

 private:
  friend class ItemChanges;

  std::string playerId_;
  std::vector<player::PlayerFormationPtr> slots_;
  std::vector<player::PlayerItemPtr> items_;
  std::unordered_map<std::string, player::PlayerItemPtr> byId_;
};

// The items an operation changes or uses up, in the order it touched them.
class ItemChanges {
 public:
  explicit ItemChanges(ItemInventory& inventory) : inventory_(inventory) {}

  // Takes up to wanted units (wanted > 0) off the item and gives how many it
  // took. An item left with nothing is deleted; equipment worn by a character
  // that is used up comes off it, so nothing points at a deleted character.
  int32_t Use(const player::PlayerItemPtr& item, int32_t wanted);
  void Update(const player::PlayerItemPtr& item);

  const std::vector<player::PlayerItemPtr>& Updated() const { return updated_; }
  const std::vector<std::string>& Deleted() const { return deleted_; }

  // Writes every changed item whole, then deletes the used-up ones, in order.
  void Save(StorageTransaction& txn) const;

 private:
  void ReleaseWornBy(const std::string& characterId);

  ItemInventory& inventory_;
  std::vector<player::PlayerItemPtr> updated_;
  std::vector<std::string> deleted_;
};

}  // namespace qelvar::service::local
