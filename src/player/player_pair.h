#pragma once
// A friend relation between two players. The client keeps no cache of them.

#include <memory>
#include <string>

#include "player/record_kind.h"

namespace qelvar::player {

class PlayerPair;
using PlayerPairPtr = std::shared_ptr<PlayerPair>;

class PlayerPair {
 public:
  std::string playerId;
  std::string pairPlayerId;

  static const RecordKind& Kind();
  static std::string GetId(const std::string& playerId, const std::string& pairPlayerId) {
    return playerId + "_" + pairPlayerId;
  }
  std::string Id() const { return GetId(playerId, pairPlayerId); }

  PlayerPairPtr Clone() const { return std::make_shared<PlayerPair>(*this); }
};

}  // namespace qelvar::player
