#pragma once
// A battle session as the services keep it.

#include <cstdint>
#include <memory>
#include <string>

#include "player/base_player_data.h"
#include "player/record_cache.h"

namespace qelvar::player {

class IPlayerBattle {
 public:
  virtual ~IPlayerBattle() = default;
  virtual std::string Id() const = 0;
  virtual void SetId(const std::string& value) = 0;
  virtual std::string PlayerId() const = 0;
  virtual void SetPlayerId(const std::string& value) = 0;
  virtual std::string DataId() const = 0;
  virtual void SetDataId(const std::string& value) = 0;
  virtual std::string Session() const = 0;
  virtual void SetSession(const std::string& value) = 0;
  virtual uint32_t BattleResult() const = 0;
  virtual void SetBattleResult(uint32_t value) = 0;
  virtual int32_t Rating() const = 0;
  virtual void SetRating(int32_t value) = 0;
};

class PlayerBattle;
using PlayerBattlePtr = std::shared_ptr<PlayerBattle>;

class PlayerBattle : public BasePlayerData, public RecordCache<PlayerBattle>, public IPlayerBattle {
 public:
  std::string id;
  std::string playerId;
  std::string dataId;  // the stage id
  std::string session;
  uint32_t battleResult = 0;
  int32_t rating = 0;

  PlayerBattlePtr Clone() const;
  static void CloneTo(const IPlayerBattle& from, IPlayerBattle& to);

  std::string Id() const override { return id; }
  void SetId(const std::string& value) override { id = value; }
  std::string PlayerId() const override { return playerId; }
  void SetPlayerId(const std::string& value) override { playerId = value; }
  std::string DataId() const override { return dataId; }
  void SetDataId(const std::string& value) override { dataId = value; }
  std::string Session() const override { return session; }
  void SetSession(const std::string& value) override { session = value; }
  uint32_t BattleResult() const override { return battleResult; }
  void SetBattleResult(uint32_t value) override { battleResult = value; }
  int32_t Rating() const override { return rating; }
  void SetRating(int32_t value) override { rating = value; }
};

}  // namespace qelvar::player
