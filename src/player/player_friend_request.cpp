/*
 * Describes a friend request by a computed id and its two players; the id puts the sender first,
 * so it has a direction.
 */
#include "player/player_friend_request.h"

namespace qelvar::player {

const RecordKind& PlayerFriendRequest::Kind() {
  static const FieldDescriptor fields[] = {
      ComputedId<PlayerFriendRequest>(),
      Field<&PlayerFriendRequest::playerId>("playerId", "PlayerId"),
      Field<&PlayerFriendRequest::pairPlayerId>("pairPlayerId", "PairPlayerId"),
  };
  static const RecordKind kind{"playerFriendRequest", fields};
  return kind;
}

}  // namespace qelvar::player
