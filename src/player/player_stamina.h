#pragma once
// A stamina pool of a player and the time up to which its recovery is counted.

#include <cstdint>
#include <memory>
#include <string>

#include "player/base_player_data.h"
#include "player/record_cache.h"

namespace qelvar::data {
struct Stamina;
}

namespace qelvar::player {

class IPlayerStamina {
 public:
  virtual ~IPlayerStamina() = default;
  virtual std::string Id() const = 0;
  virtual void SetId(const std::string& value) = 0;
  virtual std::string PlayerId() const = 0;
  virtual void SetPlayerId(const std::string& value) = 0;
  virtual std::string DataId() const = 0;
  virtual void SetDataId(const std::string& value) = 0;
  virtual int32_t Amount() const = 0;
  virtual void SetAmount(int32_t value) = 0;
  virtual int64_t RecoveredTime() const = 0;
  virtual void SetRecoveredTime(int64_t value) = 0;
};

class PlayerStamina;
using PlayerStaminaPtr = std::shared_ptr<PlayerStamina>;

class PlayerStamina : public BasePlayerData, public RecordCache<PlayerStamina>, public IPlayerStamina {
 public:
  std::string playerId;
  std::string dataId;  // a Stamina id
  int32_t amount = 0;
  int64_t recoveredTime = 0;  // service time in milliseconds; 0 for never

  const data::Stamina* StaminaData() const;
  PlayerStamina& SetAmount(int32_t amount, int64_t recoveredTime);

  static std::string GetId(const std::string& playerId, const std::string& dataId) {
    return playerId + "_" + dataId;
  }
  static PlayerStaminaPtr TryGetData(const std::string& playerId, const std::string& dataId) {
    return FindData(GetId(playerId, dataId));
  }
  static PlayerStaminaPtr TryGetData(const std::string& dataId) {
    return TryGetData(CurrentPlayerIdValue(), dataId);
  }

  static PlayerStaminaPtr StageStamina();
  static bool HaveEnoughStageStamina(int32_t amount);

  PlayerStaminaPtr Clone() const;
  static void CloneTo(const IPlayerStamina& from, IPlayerStamina& to);

  std::string Id() const override { return GetId(playerId, dataId); }
  void SetId(const std::string&) override {}
  std::string PlayerId() const override { return playerId; }
  void SetPlayerId(const std::string& value) override { playerId = value; }
  std::string DataId() const override { return dataId; }
  void SetDataId(const std::string& value) override { dataId = value; }
  int32_t Amount() const override { return amount; }
  void SetAmount(int32_t value) override { amount = value; }
  int64_t RecoveredTime() const override { return recoveredTime; }
  void SetRecoveredTime(int64_t value) override { recoveredTime = value; }
};

}  // namespace qelvar::player
