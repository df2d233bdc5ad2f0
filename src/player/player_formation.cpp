/*
 * Describes a formation slot record, finds its formation's definition and searches a list of slots
 * for an item.
 */
#include "player/player_formation.h"

#include "data/game_database.h"

namespace qelvar::player {

const RecordKind& PlayerFormation::Kind() {
  static const FieldDescriptor fields[] = {
      ComputedId<PlayerFormation>(),
      Field<&PlayerFormation::playerId>("playerId", "PlayerId"),
      Field<&PlayerFormation::dataId>("dataId", "DataId"),
      Field<&PlayerFormation::position>("position", "Position"),
      Field<&PlayerFormation::itemId>("itemId", "ItemId"),
  };
  static const RecordKind kind{"playerFormation", fields};
  return kind;
}

const data::Formation* PlayerFormation::FormationData() const {
  if (!database_ || dataId.empty()) return nullptr;
  return database_->Formations.Find(dataId);
}

bool PlayerFormation::ContainsDataWithItemId(std::span<const PlayerFormationPtr> slots,
                                             const std::string& wanted) {
  // Without this check an empty id would match any slot whose itemId is empty.
  if (wanted.empty()) return false;
  for (const PlayerFormationPtr& slot : slots) {
    // Null slots are skipped, and the first match ends the search.
    if (slot && slot->itemId == wanted) return true;
  }
  return false;
}

}  // namespace qelvar::player
