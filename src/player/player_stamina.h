#pragma once
// A stamina pool of a player and the time up to which its recovery is counted.

#include <cstdint>
#include <memory>
#include <string>

#include "player/game_data_record.h"
#include "player/record_kind.h"
#include "data/fwd.h"

namespace qelvar::player {

class PlayerStamina;
using PlayerStaminaPtr = std::shared_ptr<PlayerStamina>;

class PlayerStamina : public GameDataRecord {
 public:
  explicit PlayerStamina(const data::GameDatabase* database) : GameDataRecord(database) {}

  std::string playerId;
  std::string dataId;  // a Stamina id
  int32_t amount = 0;
  int64_t recoveredTime = 0;  // service time in milliseconds; 0 for never

  static const RecordKind& Kind();
  static std::string GetId(const std::string& playerId, const std::string& dataId) {
    return playerId + "_" + dataId;
  }
  std::string Id() const { return GetId(playerId, dataId); }

  const data::Stamina* StaminaData() const;
  PlayerStamina& SetAmount(int32_t amount, int64_t recoveredTime);

  PlayerStaminaPtr Clone() const { return std::make_shared<PlayerStamina>(*this); }
};

}  // namespace qelvar::player
