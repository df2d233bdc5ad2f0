#pragma once
// A stage the player has won, and whether a stage is open.

#include <cstdint>
#include <memory>
#include <string>

#include "player/base_player_data.h"
#include "player/record_cache.h"

namespace qelvar::data {
struct BaseStage;
}

namespace qelvar::player {

class IPlayerClearStage {
 public:
  virtual ~IPlayerClearStage() = default;
  virtual std::string Id() const = 0;
  virtual void SetId(const std::string& value) = 0;
  virtual std::string PlayerId() const = 0;
  virtual void SetPlayerId(const std::string& value) = 0;
  virtual std::string DataId() const = 0;
  virtual void SetDataId(const std::string& value) = 0;
  virtual int32_t BestRating() const = 0;
  virtual void SetBestRating(int32_t value) = 0;
};

class PlayerClearStage;
using PlayerClearStagePtr = std::shared_ptr<PlayerClearStage>;

class PlayerClearStage : public BasePlayerData,
                         public RecordCache<PlayerClearStage>,
                         public IPlayerClearStage {
 public:
  std::string playerId;
  std::string dataId;      // a stage id
  int32_t bestRating = 0;  // 1 to 3

  static std::string GetId(const std::string& playerId, const std::string& dataId) {
    return playerId + "_" + dataId;
  }
  static PlayerClearStagePtr TryGetData(const std::string& playerId, const std::string& dataId) {
    return FindData(GetId(playerId, dataId));
  }
  static PlayerClearStagePtr TryGetData(const std::string& dataId) {
    return TryGetData(CurrentPlayerIdValue(), dataId);
  }

  // A stage is open when it is open from the start or a stage that lists it in
  // its unlockStages has been won; false without a database or a stage.
  static bool IsUnlock(const std::string& playerId, const data::BaseStage* stage);
  static bool IsUnlock(const data::BaseStage* stage);

  PlayerClearStagePtr Clone() const;
  static void CloneTo(const IPlayerClearStage& from, IPlayerClearStage& to);

  std::string Id() const override { return GetId(playerId, dataId); }
  void SetId(const std::string&) override {}
  std::string PlayerId() const override { return playerId; }
  void SetPlayerId(const std::string& value) override { playerId = value; }
  std::string DataId() const override { return dataId; }
  void SetDataId(const std::string& value) override { dataId = value; }
  int32_t BestRating() const override { return bestRating; }
  void SetBestRating(int32_t value) override { bestRating = value; }
};

}  // namespace qelvar::player
