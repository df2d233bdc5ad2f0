/*
 * Describes a line of the currency ledger. Where a balance computes its id from player and
 * currency, a line holds its own id, so one player and currency can have many lines. Each field is
 * marked kStored.
 */
#include "player/player_currency_change.h"

namespace qelvar::player {

const RecordKind& PlayerCurrencyChange::Kind() {
  static const FieldDescriptor fields[] = {
      Field<&PlayerCurrencyChange::id>("id", "Id", kStored),
      Field<&PlayerCurrencyChange::playerId>("playerId", "PlayerId", kStored),
      Field<&PlayerCurrencyChange::dataId>("dataId", "DataId", kStored),
      Field<&PlayerCurrencyChange::change>("change", "Change", kStored),
      Field<&PlayerCurrencyChange::balance>("balance", "Balance", kStored),
      Field<&PlayerCurrencyChange::reason>("reason", "Reason", kStored),
      Field<&PlayerCurrencyChange::createdAt>("createdAt", "CreatedAt", kStored),
  };
  static const RecordKind kind{"playerCurrencyChange", fields};
  return kind;
}

}  // namespace qelvar::player
