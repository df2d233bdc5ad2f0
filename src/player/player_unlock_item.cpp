#include "player/player_unlock_item.h"

#include "data/base_item.h"

namespace qelvar::player {

bool PlayerUnlockItem::IsUnlock(const std::string& ownerId, const data::BaseItem* itemData) {
  return itemData && DataMap().Contains(GetId(ownerId, itemData->Id()));
}

bool PlayerUnlockItem::IsUnlock(const data::BaseItem* itemData) {
  return IsUnlock(CurrentPlayerIdValue(), itemData);
}

PlayerUnlockItemPtr PlayerUnlockItem::Clone() const {
  auto copy = std::make_shared<PlayerUnlockItem>();
  CloneTo(*this, *copy);
  return copy;
}

void PlayerUnlockItem::CloneTo(const IPlayerUnlockItem& from, IPlayerUnlockItem& to) {
  to.SetId(from.Id());
  to.SetPlayerId(from.PlayerId());
  to.SetDataId(from.DataId());
  to.SetAmount(from.Amount());
}

}  // namespace qelvar::player
