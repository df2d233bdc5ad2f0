/*
 * Describes a friend relation by a computed id and its two players; "a" with "b" gives "a_b", the
 * reverse "b_a".
 */
#include "player/player_pair.h"

namespace qelvar::player {

const RecordKind& PlayerPair::Kind() {
  static const FieldDescriptor fields[] = {
      ComputedId<PlayerPair>(),
      Field<&PlayerPair::playerId>("playerId", "PlayerId"),
      Field<&PlayerPair::pairPlayerId>("pairPlayerId", "PairPlayerId"),
  };
  static const RecordKind kind{"playerPair", fields};
  return kind;
}

}  // namespace qelvar::player
