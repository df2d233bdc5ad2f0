#pragma once
// A friend request from one player (playerId) to another (pairPlayerId), kept
// until the other accepts or declines it.

#include <memory>
#include <string>

#include "player/record_kind.h"

namespace qelvar::player {

class PlayerFriendRequest {
 public:
  std::string playerId;
  std::string pairPlayerId;

  static const RecordKind& Kind();
  static std::string GetId(const std::string& playerId, const std::string& pairPlayerId) {
    return playerId + "_" + pairPlayerId;
  }
  std::string Id() const { return GetId(playerId, pairPlayerId); }
};

using PlayerFriendRequestPtr = std::shared_ptr<PlayerFriendRequest>;

}  // namespace qelvar::player
