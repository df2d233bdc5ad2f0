#pragma once
// One filled slot of a formation: which character stands at which position.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "player/base_player_data.h"
#include "player/record_cache.h"

namespace qelvar::data {
struct Formation;
}

namespace qelvar::player {

class IPlayerFormation {
 public:
  virtual ~IPlayerFormation() = default;
  virtual std::string Id() const = 0;
  virtual void SetId(const std::string& value) = 0;
  virtual std::string PlayerId() const = 0;
  virtual void SetPlayerId(const std::string& value) = 0;
  virtual std::string DataId() const = 0;
  virtual void SetDataId(const std::string& value) = 0;
  virtual int32_t Position() const = 0;
  virtual void SetPosition(int32_t value) = 0;
  virtual std::string ItemId() const = 0;
  virtual void SetItemId(const std::string& value) = 0;
};

class PlayerFormation;
using PlayerFormationPtr = std::shared_ptr<PlayerFormation>;

class PlayerFormation : public BasePlayerData, public RecordCache<PlayerFormation>, public IPlayerFormation {
 public:
  std::string playerId;
  std::string dataId;  // a Formation id
  int32_t position = 0;
  std::string itemId;  // the character standing there

  const data::Formation* FormationData() const;

  static std::string GetId(const std::string& playerId, const std::string& dataId, int32_t position) {
    return playerId + "_" + dataId + "_" + std::to_string(position);
  }
  static PlayerFormationPtr TryGetData(const std::string& playerId, const std::string& dataId,
                                       int32_t position) {
    return FindData(GetId(playerId, dataId, position));
  }
  static PlayerFormationPtr TryGetData(const std::string& dataId, int32_t position) {
    return TryGetData(CurrentPlayerIdValue(), dataId, position);
  }

  // Whether any slot, of any formation and any player, holds the item. An empty
  // item id is held by nothing.
  static bool ContainsDataWithItemId(std::span<const PlayerFormationPtr> slots, const std::string& itemId);
  static bool ContainsDataWithItemId(const std::string& itemId);

  PlayerFormationPtr Clone() const;
  static void CloneTo(const IPlayerFormation& from, IPlayerFormation& to);

  std::string Id() const override { return GetId(playerId, dataId, position); }
  void SetId(const std::string&) override {}
  std::string PlayerId() const override { return playerId; }
  void SetPlayerId(const std::string& value) override { playerId = value; }
  std::string DataId() const override { return dataId; }
  void SetDataId(const std::string& value) override { dataId = value; }
  int32_t Position() const override { return position; }
  void SetPosition(int32_t value) override { position = value; }
  std::string ItemId() const override { return itemId; }
  void SetItemId(const std::string& value) override { itemId = value; }
};

}  // namespace qelvar::player
