#pragma once
// A currency balance of a player.

#include <cstdint>
#include <memory>
#include <string>

#include "player/game_data_record.h"
#include "player/record_kind.h"
#include "data/fwd.h"

namespace qelvar::player {

class PlayerCurrency;
using PlayerCurrencyPtr = std::shared_ptr<PlayerCurrency>;

class PlayerCurrency : public GameDataRecord {
 public:
  explicit PlayerCurrency(const data::GameDatabase* database) : GameDataRecord(database) {}

  std::string playerId;
  std::string dataId;  // a Currency id
  int32_t amount = 0;
  int32_t purchasedAmount = 0;  // the purchased part, kept beside the balance

  static const RecordKind& Kind();
  static std::string GetId(const std::string& playerId, const std::string& dataId) {
    return playerId + "_" + dataId;
  }
  std::string Id() const { return GetId(playerId, dataId); }

  // None without a database, with an empty dataId or an unknown one.
  const data::Currency* CurrencyData() const;
  PlayerCurrency& SetAmount(int32_t amount, int32_t purchasedAmount);

  PlayerCurrencyPtr Clone() const { return std::make_shared<PlayerCurrency>(*this); }
};

}  // namespace qelvar::player
