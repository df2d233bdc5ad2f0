#pragma once
// An item kind that the player has ever owned.

#include <cstdint>
#include <memory>
#include <string>

#include "player/base_player_data.h"
#include "player/record_cache.h"

namespace qelvar::data {
struct BaseItem;
}

namespace qelvar::player {

class IPlayerUnlockItem {
 public:
  virtual ~IPlayerUnlockItem() = default;
  virtual std::string Id() const = 0;
  virtual void SetId(const std::string& value) = 0;
  virtual std::string PlayerId() const = 0;
  virtual void SetPlayerId(const std::string& value) = 0;
  virtual std::string DataId() const = 0;
  virtual void SetDataId(const std::string& value) = 0;
  virtual int32_t Amount() const = 0;
  virtual void SetAmount(int32_t value) = 0;
};

class PlayerUnlockItem;
using PlayerUnlockItemPtr = std::shared_ptr<PlayerUnlockItem>;

class PlayerUnlockItem : public BasePlayerData,
                         public RecordCache<PlayerUnlockItem>,
                         public IPlayerUnlockItem {
 public:
  std::string playerId;
  std::string dataId;  // an item id
  int32_t amount = 0;

  static std::string GetId(const std::string& playerId, const std::string& dataId) {
    return playerId + "_" + dataId;
  }
  static PlayerUnlockItemPtr TryGetData(const std::string& playerId, const std::string& dataId) {
    return FindData(GetId(playerId, dataId));
  }
  static PlayerUnlockItemPtr TryGetData(const std::string& dataId) {
    return TryGetData(CurrentPlayerIdValue(), dataId);
  }

  // Whether the cache holds the player's record of the item; false without an item.
  static bool IsUnlock(const std::string& playerId, const data::BaseItem* itemData);
  static bool IsUnlock(const data::BaseItem* itemData);

  PlayerUnlockItemPtr Clone() const;
  static void CloneTo(const IPlayerUnlockItem& from, IPlayerUnlockItem& to);

  std::string Id() const override { return GetId(playerId, dataId); }
  void SetId(const std::string&) override {}
  std::string PlayerId() const override { return playerId; }
  void SetPlayerId(const std::string& value) override { playerId = value; }
  std::string DataId() const override { return dataId; }
  void SetDataId(const std::string& value) override { dataId = value; }
  int32_t Amount() const override { return amount; }
  void SetAmount(int32_t value) override { amount = value; }
};

}  // namespace qelvar::player
