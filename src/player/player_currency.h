#pragma once
// A currency balance of a player, with the checks screens make before they spend.

#include <cstdint>
#include <memory>
#include <string>

#include "player/base_player_data.h"
#include "player/record_cache.h"

namespace qelvar::data {
struct Currency;
}

namespace qelvar::player {

class IPlayerCurrency {
 public:
  virtual ~IPlayerCurrency() = default;
  virtual std::string Id() const = 0;
  virtual void SetId(const std::string& value) = 0;
  virtual std::string PlayerId() const = 0;
  virtual void SetPlayerId(const std::string& value) = 0;
  virtual std::string DataId() const = 0;
  virtual void SetDataId(const std::string& value) = 0;
  virtual int32_t Amount() const = 0;
  virtual void SetAmount(int32_t value) = 0;
  virtual int32_t PurchasedAmount() const = 0;
  virtual void SetPurchasedAmount(int32_t value) = 0;
};

class PlayerCurrency;
using PlayerCurrencyPtr = std::shared_ptr<PlayerCurrency>;

class PlayerCurrency : public BasePlayerData, public RecordCache<PlayerCurrency>, public IPlayerCurrency {
 public:
  std::string playerId;
  std::string dataId;  // a Currency id
  int32_t amount = 0;
  int32_t purchasedAmount = 0;  // the purchased part, kept beside the balance

  // None without a database, with an empty dataId or an unknown one.
  const data::Currency* CurrencyData() const;
  PlayerCurrency& SetAmount(int32_t amount, int32_t purchasedAmount);

  static std::string GetId(const std::string& playerId, const std::string& dataId) {
    return playerId + "_" + dataId;
  }
  static PlayerCurrencyPtr TryGetData(const std::string& playerId, const std::string& dataId) {
    return FindData(GetId(playerId, dataId));
  }
  static PlayerCurrencyPtr TryGetData(const std::string& dataId) {
    return TryGetData(CurrentPlayerIdValue(), dataId);
  }

  // The current player's balances; none without a database or a cached record.
  static PlayerCurrencyPtr SoftCurrency();
  static PlayerCurrencyPtr HardCurrency();
  static bool HaveEnoughSoftCurrency(int32_t amount);
  static bool HaveEnoughHardCurrency(int32_t amount);

  PlayerCurrencyPtr Clone() const;
  static void CloneTo(const IPlayerCurrency& from, IPlayerCurrency& to);

  std::string Id() const override { return GetId(playerId, dataId); }
  void SetId(const std::string&) override {}
  std::string PlayerId() const override { return playerId; }
  void SetPlayerId(const std::string& value) override { playerId = value; }
  std::string DataId() const override { return dataId; }
  void SetDataId(const std::string& value) override { dataId = value; }
  int32_t Amount() const override { return amount; }
  void SetAmount(int32_t value) override { amount = value; }
  int32_t PurchasedAmount() const override { return purchasedAmount; }
  void SetPurchasedAmount(int32_t value) override { purchasedAmount = value; }
};

}  // namespace qelvar::player
