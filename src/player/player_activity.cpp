/*
 * Describes the activity record for code that handles records by their field table.
 */
#include "player/player_activity.h"

namespace qelvar::player {

const RecordKind& PlayerActivity::Kind() {
  // The id is computed from playerId, so a player has one activity id.
  static const FieldDescriptor fields[] = {
      ComputedId<PlayerActivity>(),
      Field<&PlayerActivity::playerId>("playerId", "PlayerId"),
      Field<&PlayerActivity::lastActive>("lastActive", "LastActive"),
  };
  static const RecordKind kind{"playerActivity", fields};
  return kind;
}

}  // namespace qelvar::player
