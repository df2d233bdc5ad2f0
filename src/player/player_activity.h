#pragma once
// When a player last played (started a stage), in service milliseconds: the
// game server offers recently active players as helpers.

#include <cstdint>
#include <memory>
#include <string>

#include "player/record_kind.h"

namespace qelvar::player {

class PlayerActivity {
 public:
  std::string playerId;
  int64_t lastActive = 0;

  static const RecordKind& Kind();
  std::string Id() const { return playerId; }
};

using PlayerActivityPtr = std::shared_ptr<PlayerActivity>;

}  // namespace qelvar::player
