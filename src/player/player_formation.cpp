#include "player/player_formation.h"

#include "data/game_database.h"

namespace qelvar::player {

const data::Formation* PlayerFormation::FormationData() const {
  const data::GameDatabase* database = GameDatabase();
  if (!database || dataId.empty()) return nullptr;
  return database->Formations.Find(dataId);
}

bool PlayerFormation::ContainsDataWithItemId(std::span<const PlayerFormationPtr> slots,
                                             const std::string& wanted) {
  if (wanted.empty()) return false;
  for (const PlayerFormationPtr& slot : slots) {
    if (slot && slot->itemId == wanted) return true;
  }
  return false;
}

bool PlayerFormation::ContainsDataWithItemId(const std::string& wanted) {
  return ContainsDataWithItemId(DataMap().Values(), wanted);
}

PlayerFormationPtr PlayerFormation::Clone() const {
  auto copy = std::make_shared<PlayerFormation>();
  CloneTo(*this, *copy);
  return copy;
}

void PlayerFormation::CloneTo(const IPlayerFormation& from, IPlayerFormation& to) {
  to.SetId(from.Id());
  to.SetPlayerId(from.PlayerId());
  to.SetDataId(from.DataId());
  to.SetPosition(from.Position());
  to.SetItemId(from.ItemId());
}

}  // namespace qelvar::player
