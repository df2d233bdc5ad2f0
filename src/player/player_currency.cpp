/*
 * Describes a currency balance record by its fields, finds the currency's definition in the
 * database and replaces the balance.
 */
#include "player/player_currency.h"

#include "data/game_database.h"

namespace qelvar::player {

const RecordKind& PlayerCurrency::Kind() {
  static const FieldDescriptor fields[] = {
      ComputedId<PlayerCurrency>(),
      Field<&PlayerCurrency::playerId>("playerId", "PlayerId"),
      Field<&PlayerCurrency::dataId>("dataId", "DataId"),
      Field<&PlayerCurrency::amount>("amount", "Amount"),
      Field<&PlayerCurrency::purchasedAmount>("purchasedAmount", "PurchasedAmount"),
  };
  static const RecordKind kind{"playerCurrency", fields};
  return kind;
}

const data::Currency* PlayerCurrency::CurrencyData() const {
  if (!database_ || dataId.empty()) return nullptr;
  return database_->Currencies.Find(dataId);
}

// Both arguments are new totals, not differences to add. Returning the record lets the call be
// chained.
PlayerCurrency& PlayerCurrency::SetAmount(int32_t newAmount, int32_t newPurchasedAmount) {
  amount = newAmount;
  purchasedAmount = newPurchasedAmount;
  return *this;
}

}  // namespace qelvar::player
