/*
 * Holds a player's best rating for one stage, under an id made from the two, so each pair of
 * player and stage has one id.
 */
#pragma once
// A stage the player has won.

#include <cstdint>
#include <memory>
#include <string>

#include "player/record_kind.h"

namespace qelvar::player {

class PlayerClearStage;
using PlayerClearStagePtr = std::shared_ptr<PlayerClearStage>;

class PlayerClearStage {
 public:
  std::string playerId;
  std::string dataId;      // a stage id
  int32_t bestRating = 0;  // 1 to 3

  static const RecordKind& Kind();
  // Player "p1" and stage "s2" give "p1_s2".
  static std::string GetId(const std::string& playerId, const std::string& dataId) {
    return playerId + "_" + dataId;
  }
  std::string Id() const { return GetId(playerId, dataId); }

  PlayerClearStagePtr Clone() const { return std::make_shared<PlayerClearStage>(*this); }
};

}  // namespace qelvar::player
