/*
 * Field table through which generic code reads and writes an unlock record; its id is derived from
 * playerId and dataId and has no setter.
 */
#include "player/player_unlock_item.h"

namespace qelvar::player {

const RecordKind& PlayerUnlockItem::Kind() {
  static const FieldDescriptor fields[] = {
      ComputedId<PlayerUnlockItem>(),
      Field<&PlayerUnlockItem::playerId>("playerId", "PlayerId"),
      Field<&PlayerUnlockItem::dataId>("dataId", "DataId"),
      Field<&PlayerUnlockItem::amount>("amount", "Amount"),
  };
  static const RecordKind kind{"playerUnlockItem", fields};
  return kind;
}

}  // namespace qelvar::player
