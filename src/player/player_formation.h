#pragma once
// One filled slot of a formation: which character stands at which position.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "player/game_data_record.h"
#include "player/record_kind.h"
#include "data/fwd.h"

namespace qelvar::player {

class PlayerFormation;
using PlayerFormationPtr = std::shared_ptr<PlayerFormation>;

class PlayerFormation : public GameDataRecord {
 public:
  explicit PlayerFormation(const data::GameDatabase* database) : GameDataRecord(database) {}

  std::string playerId;
  std::string dataId;  // a Formation id
  int32_t position = 0;
  std::string itemId;  // the character standing there

  static const RecordKind& Kind();
  static std::string GetId(const std::string& playerId, const std::string& dataId, int32_t position) {
    return playerId + "_" + dataId + "_" + std::to_string(position);
  }
  std::string Id() const { return GetId(playerId, dataId, position); }

  const data::Formation* FormationData() const;

  // Whether any slot, of any formation and any player, holds the item. An empty
  // item id is held by nothing.
  static bool ContainsDataWithItemId(std::span<const PlayerFormationPtr> slots, const std::string& itemId);

  PlayerFormationPtr Clone() const { return std::make_shared<PlayerFormation>(*this); }
};

}  // namespace qelvar::player
