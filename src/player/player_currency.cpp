#include "player/player_currency.h"

#include "data/game_database.h"

namespace qelvar::player {

const data::Currency* PlayerCurrency::CurrencyData() const {
  const data::GameDatabase* database = GameDatabase();
  if (!database || dataId.empty()) return nullptr;
  return database->Currencies.Find(dataId);
}

PlayerCurrency& PlayerCurrency::SetAmount(int32_t newAmount, int32_t newPurchasedAmount) {
  amount = newAmount;
  purchasedAmount = newPurchasedAmount;
  return *this;
}

PlayerCurrencyPtr PlayerCurrency::SoftCurrency() {
  const data::GameDatabase* database = GameDatabase();
  return database ? TryGetData(database->softCurrency.id) : nullptr;
}

PlayerCurrencyPtr PlayerCurrency::HardCurrency() {
  const data::GameDatabase* database = GameDatabase();
  return database ? TryGetData(database->hardCurrency.id) : nullptr;
}

bool PlayerCurrency::HaveEnoughSoftCurrency(int32_t wanted) {
  const PlayerCurrencyPtr record = SoftCurrency();
  return record && record->amount >= wanted;
}

bool PlayerCurrency::HaveEnoughHardCurrency(int32_t wanted) {
  const PlayerCurrencyPtr record = HardCurrency();
  return record && record->amount >= wanted;
}

PlayerCurrencyPtr PlayerCurrency::Clone() const {
  auto copy = std::make_shared<PlayerCurrency>();
  CloneTo(*this, *copy);
  return copy;
}

void PlayerCurrency::CloneTo(const IPlayerCurrency& from, IPlayerCurrency& to) {
  to.SetId(from.Id());
  to.SetPlayerId(from.PlayerId());
  to.SetDataId(from.DataId());
  to.SetAmount(from.Amount());
  to.SetPurchasedAmount(from.PurchasedAmount());
}

}  // namespace qelvar::player
