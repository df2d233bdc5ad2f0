// Item rules: levelling up and evolving by feeding other items, selling, and
// equipping equipment on characters.

#include <algorithm>
#include <cstdint>

#include "data/base_item.h"
#include "data/game_database.h"
#include "service/game_service_error_code.h"
#include "service/local/internal/item_inventory.h"
#include "service/local/game_rules.h"
#include "service/local/internal/rules_log.h"
#include "util/pure/numeric.h"

namespace qelvar::service::local {

using namespace qelvar::player;
namespace Code = GameServiceErrorCode;

namespace {

int32_t Saturated(int64_t value) {
  return util::SaturateToInt32(value);
}

// Prices, sale totals and exp sums: each term fits 62 bits, and the sum stops just
// above the 32-bit range, where no balance can pay it and no record can hold more.
void AddCapped(int64_t& sum, int64_t term) {
  // kCap is 2147483648. A term of 50000 units at 50000 each is 2500000000, so the sum stops at
  // kCap, still one more than the largest 32-bit balance, and the price test fails as it should.
  constexpr int64_t kCap = int64_t{util::kInt32Max} + 1;
  sum = std::min(kCap, sum + term);
}

// Fills ItemResult from the changes; the levelled or evolved item comes last.
ItemResult Changed(const PlayerCurrencyPtr& currency, const ItemChanges& changes) {
  ItemResult result;
  result.updateCurrencies.push_back(currency);
  result.updateItems = changes.Updated();
  result.deleteItemIds = changes.Deleted();
  return result;
}

// A material the rules may use: this player's, free, not the item being upgraded
// and offered with a positive amount (anything else would mint items).
PlayerItemPtr OfferedMaterial(const ItemInventory& inventory, const std::string& targetId,
                              const std::string& id, int32_t amount) {
  // The upgraded item cannot feed itself: Use could put it on the deleted list while the caller
  // also saves its upgraded form.
  if (amount <= 0 || id == targetId) return nullptr;
  PlayerItemPtr material = inventory.Find(id);
  // IsFree looks at the records as changed so far, so equipment whose wearer was used up earlier
  // in the same operation counts as free by now.
  if (!material || !inventory.IsFree(*material)) return nullptr;
  return material;
}

}  // namespace

// Feeds the offered materials to one item, for soft currency. Use changes only the loaded records,
// so the price can be summed while the materials are taken, and a failed balance test leaves the
// stored items as they were.
ItemResult GameRules::Handle(StorageTransaction& txn, const Caller& caller, const op::LevelUpItem& op) {
  const std::string& itemId = op.itemId;
  const ItemAmounts& materials = op.materials;
  PlayerPtr player = GetPlayerByLoginToken(txn, caller);
  if (!player) return Fail<ItemResult>(Code::INVALID_LOGIN_TOKEN);
  ItemInventory inventory(txn, player->id);
  PlayerItemPtr item = inventory.Find(itemId);
  if (!item) return Fail<ItemResult>(Code::INVALID_PLAYER_ITEM_DATA);
  PlayerCurrencyPtr soft = GetCurrency(txn, player->id, database_.softCurrency.id);
  // The price is per unit of material fed: at 100 a unit, three units of one material and two of
  // another cost 500. Held in 64 bits so that the product with the used amount below cannot
  // overflow.
  const int64_t unitPrice = item->LevelUpPrice();

  ItemChanges changes(inventory);
  int64_t price = 0;
  int64_t gainedExp = 0;
  for (const auto& [materialId, amount] : materials) {
    PlayerItemPtr material = OfferedMaterial(inventory, item->id, materialId, amount);
    // An unusable material is skipped without failing the call. If none is usable, the operation
    // goes on with a price and a gain of 0.
    if (!material) continue;
    const int32_t rewardExp = material->RewardExp();  // at its level before it is used
    // Price and exp count what was really taken, not what was offered: 10 offered from a stack of
    // 4 are charged and rewarded as 4.
    const int32_t used = changes.Use(material, amount);
    AddCapped(price, unitPrice * used);
    AddCapped(gainedExp, int64_t{used} * rewardExp);
  }
  if (soft->amount < price) return Fail<ItemResult>(Code::NOT_ENOUGH_SOFT_CURRENCY);

  SetCurrencyAmount(txn, *soft, Saturated(soft->amount - price), op::LevelUpItem::kInfo.name);
  // Made after the loop because using up a character takes its equipment off, and the item being
  // levelled may be that equipment: its record then already shows no wearer.
  changes.Update(item->CreateLevelUpItem(Saturated(gainedExp)));
  changes.Save(txn);
  return Changed(soft, changes);
}

// Evolves one item for a fixed price and a fixed set of materials, given as amounts per dataId.
// Offered materials beyond the requirement are left alone, unlike in a level-up, which consumes
// whatever is offered.
ItemResult GameRules::Handle(StorageTransaction& txn, const Caller& caller, const op::EvolveItem& op) {
  const std::string& itemId = op.itemId;
  const ItemAmounts& materials = op.materials;
  PlayerPtr player = GetPlayerByLoginToken(txn, caller);
  if (!player) return Fail<ItemResult>(Code::INVALID_LOGIN_TOKEN);
  ItemInventory inventory(txn, player->id);
  PlayerItemPtr item = inventory.Find(itemId);
  if (!item) return Fail<ItemResult>(Code::INVALID_PLAYER_ITEM_DATA);
  if (!item->CanEvolve()) return Fail<ItemResult>(Code::CANNOT_EVOLVE);
  PlayerCurrencyPtr soft = GetCurrency(txn, player->id, database_.softCurrency.id);
  const int32_t price = item->EvolvePrice();
  const EvolveMaterialMap requirement = item->EvolveMaterials();

  // The offers are tested before anything is used, so each one is judged against the inventory as
  // it was loaded.
  std::vector<std::pair<PlayerItemPtr, int32_t>> offered;
  for (const auto& [materialId, amount] : materials) {
    if (PlayerItemPtr material = OfferedMaterial(inventory, item->id, materialId, amount))
      offered.emplace_back(material, amount);
  }
  ItemChanges changes(inventory);
  bool enoughMaterials = true;
  for (const auto& [dataId, needed] : requirement) {
    int32_t missing = needed;
    // Several stacks may fill one requirement. With 5 needed and stacks of 3 and 4 offered whole,
    // the first gives 3, the second gives 2 and keeps 2.
    for (const auto& [material, amount] : offered) {
      if (missing <= 0) break;
      if (material->dataId != dataId) continue;
      // Bounded by the offer as well as by the need, so a stack never loses more than the player
      // offered. Use returns less when the stack holds less, and the rest stays missing.
      missing -= changes.Use(material, std::min(amount, missing));
    }
    // One shortage settles the outcome. The amounts already taken are only in memory and are
    // dropped with the failure below.
    if (missing > 0) {
      enoughMaterials = false;
      break;
    }
  }
  // The balance is tested first, so a player short of both currency and materials is told about
  // the currency.
  if (soft->amount < price) return Fail<ItemResult>(Code::NOT_ENOUGH_SOFT_CURRENCY);
  if (!enoughMaterials) return Fail<ItemResult>(Code::NOT_ENOUGH_ITEMS);

  // The balance covers the price at this point, so the result cannot fall below 0 and needs no
  // saturation.
  SetCurrencyAmount(txn, *soft, soft->amount - price, op::EvolveItem::kInfo.name);
  changes.Update(item->CreateEvolveItem());
  changes.Save(txn);
  return Changed(soft, changes);
}

// Sells the offered amounts for soft currency. An entry that is not the player's, not free or not
// positive is skipped and the rest is still sold; the result also lists equipment that came off a
// sold character.
ItemResult GameRules::Handle(StorageTransaction& txn, const Caller& caller, const op::SellItems& op) {
  const ItemAmounts& items = op.items;
  PlayerPtr player = GetPlayerByLoginToken(txn, caller);
  if (!player) return Fail<ItemResult>(Code::INVALID_LOGIN_TOKEN);
  PlayerCurrencyPtr soft = GetCurrency(txn, player->id, database_.softCurrency.id);
  ItemInventory inventory(txn, player->id);

  ItemChanges changes(inventory);
  int64_t total = 0;
  for (const auto& [id, amount] : items) {
    PlayerItemPtr sold = OfferedMaterial(inventory, std::string(), id, amount);
    if (!sold) continue;
    const int32_t unitPrice = sold->SellPrice();
    // Only the units taken are paid for: 5 offered from a stack of 2 at a price of 30 add 60.
    AddCapped(total, int64_t{changes.Use(sold, amount)} * unitPrice);
  }
  // At the top of the range the balance stays there instead of wrapping.
  SetCurrencyAmount(txn, *soft, Saturated(soft->amount + total), op::SellItems::kInfo.name);
  changes.Save(txn);
  return Changed(soft, changes);
}

// Puts equipment into one position of a character, first clearing whatever holds that position.
// Both items are checked before the first write.
ItemResult GameRules::Handle(StorageTransaction& txn, const Caller& caller, const op::EquipItem& op) {
  const std::string& characterId = op.characterId;
  const std::string& equipmentId = op.equipmentId;
  const std::string& equipPosition = op.equipPosition;
  PlayerPtr player = GetPlayerByLoginToken(txn, caller);
  if (!player) return Fail<ItemResult>(Code::INVALID_LOGIN_TOKEN);
  PlayerItemPtr character = txn.FindItem(characterId);
  PlayerItemPtr equipment = txn.FindItem(equipmentId);
  // FindItem goes by id alone, so ownership has to be tested here for both. Another player's item
  // gets the same answer as a missing one.
  if (!character || character->playerId != player->id || !equipment || equipment->playerId != player->id)
    return Fail<ItemResult>(Code::INVALID_PLAYER_ITEM_DATA);
  const data::EquipmentItem* equipmentData = equipment->EquipmentData();
  if (!character->CharacterData() || !equipmentData) return Fail<ItemResult>(Code::INVALID_ITEM_DATA);
  const auto& positions = equipmentData->equippablePositions;
  if (std::find(positions.begin(), positions.end(), equipPosition) == positions.end())
    return Fail<ItemResult>(Code::INVALID_EQUIP_POSITION);

  ItemResult equipped;
  // The old holder is written before the new one. If the position already holds this same
  // equipment, it is cleared and then set again; in the opposite order it would end up unworn.
  if (PlayerItemPtr worn = txn.FindItemByEquipper(player->id, character->id, equipPosition)) {
    worn->equipItemId.clear();
    worn->equipPosition.clear();
    txn.UpdateItemEquipment(*worn);
    equipped.updateItems.push_back(worn);
  }
  // An item records one wearer and one position, so this also takes it off any character that wore
  // it before, with no second write.
  equipment->equipItemId = character->id;
  equipment->equipPosition = equipPosition;
  txn.UpdateItemEquipment(*equipment);
  equipped.updateItems.push_back(equipment);
  return equipped;
}

ItemResult GameRules::Handle(StorageTransaction& txn, const Caller& caller, const op::UnEquipItem& op) {
  const std::string& equipmentId = op.equipmentId;
  PlayerPtr player = GetPlayerByLoginToken(txn, caller);
  if (!player) return Fail<ItemResult>(Code::INVALID_LOGIN_TOKEN);
  PlayerItemPtr equipment = txn.FindItem(equipmentId);
  if (!equipment || equipment->playerId != player->id)
    return Fail<ItemResult>(Code::INVALID_PLAYER_ITEM_DATA);
  // Whether the item is worn is not tested: taking off unworn equipment succeeds and returns it
  // unchanged.
  equipment->equipItemId.clear();
  equipment->equipPosition.clear();
  txn.UpdateItemEquipment(*equipment);
  ItemResult unequipped;
  unequipped.updateItems.push_back(equipment);
  return unequipped;
}

}  // namespace qelvar::service::local
