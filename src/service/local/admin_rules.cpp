// An operator's changes of a player, with the bookkeeping the game's own
// operations keep: what the stores hold stays as the rules would leave it.

#include <algorithm>
#include <limits>

#include "data/game_database.h"
#include "service/game_service_error_code.h"
#include "service/local/game_rules.h"
#include "service/local/internal/item_inventory.h"

namespace qelvar::service::local {

using namespace qelvar::player;
namespace Code = GameServiceErrorCode;

// Adds a signed change to one balance. Player and currency are checked first, so an unknown id
// changes nothing.
CurrencyResult GameRules::ChangeBalance(StorageTransaction& txn, const std::string& playerId,
                                        const std::string& currencyId, int64_t change, const std::string& reason) {
  if (!txn.FindPlayer(playerId)) return Fail<CurrencyResult>(Code::INVALID_PLAYER_DATA);
  if (!database_.Currencies.Find(currencyId)) return Fail<CurrencyResult>(Code::INVALID_ITEM_DATA);
  PlayerCurrencyPtr currency = GetCurrency(txn, playerId, currencyId);
  // Added in 64 bits, as two int32_t values could overflow: 2,000,000,000 plus 500,000,000 gives
  // 2,500,000,000, which is then capped at 2,147,483,647.
  const int64_t amount = int64_t{currency->amount} + change;
  // A balance is not cut to zero: 30 with a change of -50 would be -20, so the operation fails and
  // the 30 stay.
  if (amount < 0) {
    return Fail<CurrencyResult>(currencyId == database_.hardCurrency.id ? Code::NOT_ENOUGH_HARD_CURRENCY
                                                                         : Code::NOT_ENOUGH_SOFT_CURRENCY);
  }
  SetCurrencyAmount(txn, *currency,
                    static_cast<int32_t>(std::min<int64_t>(amount, std::numeric_limits<int32_t>::max())), reason);
  CurrencyResult result;
  result.updateCurrencies.push_back(currency);
  return result;
}

ItemResult GameRules::GrantItem(StorageTransaction& txn, const std::string& playerId, const std::string& dataId,
                                int32_t amount) {
  if (!txn.FindPlayer(playerId)) return Fail<ItemResult>(Code::INVALID_PLAYER_DATA);
  if (!database_.Items.Find(dataId) || amount <= 0) return Fail<ItemResult>(Code::INVALID_ITEM_DATA);
  ItemResult result;
  // Fills the result's lists with what the grant changed.
  GrantInto(txn, playerId, dataId, amount, result);
  return result;
}

// Takes part of a stack, or all of it if the amount is zero or negative. From a stack of 5, an
// amount of 2 leaves 3, 0 takes all 5, and 6 fails.
ItemResult GameRules::TakeItem(StorageTransaction& txn, const std::string& playerId, const std::string& itemId,
                               int32_t amount) {
  if (!txn.FindPlayer(playerId)) return Fail<ItemResult>(Code::INVALID_PLAYER_DATA);
  ItemInventory inventory(txn, playerId);
  PlayerItemPtr item = inventory.Find(itemId);
  if (!item) return Fail<ItemResult>(Code::INVALID_PLAYER_ITEM_DATA);
  if (amount > item->amount) return Fail<ItemResult>(Code::NOT_ENOUGH_ITEMS);
  ItemChanges changes(inventory);
  changes.Use(item, amount <= 0 ? item->amount : amount);
  // Reads the amount that Use has just lowered, so this test has to stay after it.
  if (item->amount <= 0) {
    // A formation position keeps no character that is gone.
    for (const PlayerFormationPtr& slot : txn.ListFormations(playerId)) {
      if (slot->itemId != itemId) continue;
      // The position itself stays in the formation, only without an item.
      slot->itemId.clear();
      txn.UpdateFormationItem(*slot);
    }
  }
  changes.Save(txn);
  ItemResult result;
  result.updateItems = changes.Updated();
  result.deleteItemIds = changes.Deleted();
  return result;
}

}  // namespace qelvar::service::local
