#pragma once
// An item kind that the player has ever owned.

#include <cstdint>
#include <memory>
#include <string>

#include "player/record_kind.h"

namespace qelvar::player {

class PlayerUnlockItem;
using PlayerUnlockItemPtr = std::shared_ptr<PlayerUnlockItem>;

class PlayerUnlockItem {
 public:
  std::string playerId;
  std::string dataId;  // an item id
  int32_t amount = 0;

  static const RecordKind& Kind();
  static std::string GetId(const std::string& playerId, const std::string& dataId) {
    return playerId + "_" + dataId;
  }
  std::string Id() const { return GetId(playerId, dataId); }

  PlayerUnlockItemPtr Clone() const { return std::make_shared<PlayerUnlockItem>(*this); }
};

}  // namespace qelvar::player
