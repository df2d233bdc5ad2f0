/*
 * Describes the battle record through a field table that is built once, on the first call.
 */
#include "player/player_battle.h"

namespace qelvar::player {

// The id is a plain field here, not computed from the others, so whoever makes the record must
// fill it in.
const RecordKind& PlayerBattle::Kind() {
  static const FieldDescriptor fields[] = {
      Field<&PlayerBattle::id>("id", "Id"),
      Field<&PlayerBattle::playerId>("playerId", "PlayerId"),
      Field<&PlayerBattle::dataId>("dataId", "DataId"),
      Field<&PlayerBattle::session>("session", "Session"),
      Field<&PlayerBattle::battleResult>("battleResult", "BattleResult"),
      Field<&PlayerBattle::rating>("rating", "Rating"),
  };
  static const RecordKind kind{"playerBattle", fields};
  return kind;
}

}  // namespace qelvar::player
