// Loot boxes and purchased packages: paying for and drawing random rewards, and
// handing out a package's currencies and items once per store receipt.

#include <algorithm>

#include "data/game_database.h"
#include "player/granted_receipt.h"
#include "service/game_service_error_code.h"
#include "service/local/game_rules.h"
#include "service/local/password_hash.h"
#include "service/local/internal/rules_log.h"
#include "util/pure/numeric.h"

namespace qelvar::service::local {

using namespace qelvar::player;
namespace Code = GameServiceErrorCode;

namespace {

// A pack index outside the list, below 0 included, opens the first pack.
const data::LootBoxPack& PackAt(const data::LootBox& box, int32_t packIndex) {
  // The list must not be empty, since the fallback reads its first element; OpenLootBox tests that
  // beforehand. With three packs, index 2 gives the last one, while 3 and -1 give the first.
  if (packIndex < 0 || static_cast<size_t>(packIndex) >= box.lootboxPacks.size()) return box.lootboxPacks[0];
  return box.lootboxPacks[static_cast<size_t>(packIndex)];
}

}  // namespace

// Works out one grant, stores it and appends it to the result. Each grant is stored before the
// next is worked out, and entries are added without merging, so an item touched by several grants
// can be listed more than once, the latest state last.
void GameRules::GrantInto(StorageTransaction& txn, const std::string& playerId,
                                 const std::string& dataId, int32_t amount, ItemResult& result) {
  ItemGrant grant = AddItems(txn, playerId, dataId, amount);
  SaveItemGrant(txn, playerId, grant);
  result.createItems.insert(result.createItems.end(), grant.createItems.begin(), grant.createItems.end());
  result.updateItems.insert(result.updateItems.end(), grant.updateItems.begin(), grant.updateItems.end());
}

// Charges for one pack and then draws its rewards, all in the caller's transaction. The tests that
// can refuse the box come before the first SetCurrencyAmount.
ItemResult GameRules::Handle(StorageTransaction& txn, const Caller& caller, const op::OpenLootBox& op) {
  const std::string& lootBoxDataId = op.lootBoxDataId;
  const int32_t packIndex = op.packIndex;
  PlayerPtr player = GetPlayerByLoginToken(txn, caller);
  if (!player) return Fail<ItemResult>(Code::INVALID_LOGIN_TOKEN);
  const data::LootBox* box = database_.LootBoxes.Find(lootBoxDataId);
  // A box that offers no pack or no reward would charge for nothing.
  if (!box || box->lootboxPacks.empty() || box->lootboxRewards.empty())
    return Fail<ItemResult>(Code::INVALID_LOOT_BOX_DATA);
  PlayerCurrencyPtr soft = GetCurrency(txn, player->id, database_.softCurrency.id);
  PlayerCurrencyPtr hard = GetCurrency(txn, player->id, database_.hardCurrency.id);
  const data::LootBoxPack& pack = PackAt(*box, packIndex);
  // A negative price counts as 0; subtracting -50 from a balance of 100 would otherwise raise it
  // to 150.
  const int32_t price = std::max(0, pack.price);

  ItemResult opened;
  // Stays null for a box that requires neither currency: it opens free of charge, and the result
  // then lists no currency.
  PlayerCurrencyPtr payment;
  if (box->requirementType == data::LootBoxRequirementType::RequireSoftCurrency) {
    if (soft->amount < price) return Fail<ItemResult>(Code::NOT_ENOUGH_SOFT_CURRENCY);
    payment = soft;
  } else if (box->requirementType == data::LootBoxRequirementType::RequireHardCurrency) {
    if (hard->amount < price) return Fail<ItemResult>(Code::NOT_ENOUGH_HARD_CURRENCY);
    payment = hard;
  }
  if (payment) {
    SetCurrencyAmount(txn, *payment, payment->amount - price, op::OpenLootBox::kInfo.name);
    opened.updateCurrencies.push_back(payment);
  }

  for (int32_t draw = 0; draw < pack.openAmount; ++draw) {
    // Every draw is made from the whole reward list, so one pack can give the same reward twice. A
    // draw without a reward is passed over and not repeated.
    const data::LootBoxReward* reward = box->RandomReward(&random_);
    if (!reward) continue;
    if (!reward->rewardItem.item) {
      WarnOnce("Loot box '" + box->Id() + "' lists a reward without an item");
      continue;
    }
    GrantInto(txn, player->id, reward->rewardItem.item->Id(), reward->rewardItem.amount, opened);
  }
  return opened;
}

// The common path of both package operations: the same receipt text is granted once, whichever
// operation brings it. The operation name is only handed on to SetCurrencyAmount with each balance
// change.
ItemResult GameRules::OpenIapPackageRule(StorageTransaction& txn, const Caller& caller,
                                         const std::string& iapPackageDataId, const std::string& receipt,
                                         const char* operation) {
  PlayerPtr player = GetPlayerByLoginToken(txn, caller);
  if (!player) return Fail<ItemResult>(Code::INVALID_LOGIN_TOKEN);
  const data::IapPackage* package = database_.IapPackages.Find(iapPackageDataId);
  // Without a receipt there is no purchase to grant once.
  if (!package || receipt.empty()) return Fail<ItemResult>(Code::INVALID_IAP_PACKAGE_DATA);
  // The digest is the stored record's key: the same receipt text gives the same 64 characters,
  // however long the receipt is.
  const std::string digest = TextDigest(receipt);
  // Granted before (to whoever was signed in then): nothing again, and the
  // game may close the purchase it could not confirm.
  if (txn.Exists(Query::Of<GrantedReceipt>().Equal("id", digest))) return ItemResult{};

  ItemResult opened;
  PlayerCurrencyPtr soft = GetCurrency(txn, player->id, database_.softCurrency.id);
  // A negative reward counts as 0, and the sum stops at the top of the range: 2147483600 plus 100
  // gives 2147483647. The balance is written and returned even when the package adds nothing to
  // it.
  SetCurrencyAmount(txn, *soft, util::SaturatingAdd(soft->amount, std::max(0, package->rewardSoftCurrency)),
                    operation);
  opened.updateCurrencies.push_back(soft);
  PlayerCurrencyPtr hard = GetCurrency(txn, player->id, database_.hardCurrency.id);
  SetCurrencyAmount(txn, *hard, util::SaturatingAdd(hard->amount, std::max(0, package->rewardHardCurrency)),
                    operation);
  opened.updateCurrencies.push_back(hard);

  for (const data::ItemAmount& entry : package->rewardItems) {
    // A faulty entry does not stop the rest of the package. The receipt is still recorded below,
    // so sending it again does not bring the skipped entry later.
    if (!entry.item) {
      WarnOnce("Package '" + package->Id() + "' lists a reward without an item");
      continue;
    }
    GrantInto(txn, player->id, entry.item->Id(), entry.amount, opened);
  }
  // Recorded in the same transaction as the rewards, so both are kept or neither is. Stored
  // separately, a failure between the two could grant a purchase twice or mark it granted with
  // nothing given.
  GrantedReceipt granted;
  granted.id = digest;
  granted.playerId = player->id;
  granted.iapPackageDataId = package->Id();
  granted.grantedAt = NowMilliseconds();
  txn.Insert(granted);
  return opened;
}

ItemResult GameRules::Handle(StorageTransaction& txn, const Caller& caller, const op::OpenIapPackage_iOS& op) {
  return OpenIapPackageRule(txn, caller, op.iapPackageDataId, op.receipt, op::OpenIapPackage_iOS::kInfo.name);
}

// The signed data is the purchase; the signature over it adds nothing to tell
// two purchases apart.
ItemResult GameRules::Handle(StorageTransaction& txn, const Caller& caller, const op::OpenIapPackage_Android& op) {
  return OpenIapPackageRule(txn, caller, op.iapPackageDataId, op.data, op::OpenIapPackage_Android::kInfo.name);
}

// Answers from the game database alone, which is why it takes no transaction; the caller is not
// looked at, so no login is needed.
AvailableLootBoxListResult GameRules::Handle(const Caller&, const op::GetAvailableLootBoxList&) {
  AvailableLootBoxListResult result;
  for (const auto& [id, box] : database_.LootBoxes) {
    // An id listed without a box is left out.
    if (box) result.list.push_back(id);
  }
  return result;
}

// Works like the loot box list above: ids only, no login, and entries without a package left out.
AvailableIapPackageListResult GameRules::Handle(const Caller&, const op::GetAvailableIapPackageList&) {
  AvailableIapPackageListResult result;
  for (const auto& [id, package] : database_.IapPackages) {
    if (package) result.list.push_back(id);
  }
  return result;
}

}  // namespace qelvar::service::local
