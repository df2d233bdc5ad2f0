/*
 * Sets up a rule case by writing records straight into storage, runs the rule as a request to the
 * service, and reads the saved records back for the checks. Set-up and reading helpers go through
 * InStorage, one transaction a call, while the operation wrappers build a request and pass it to
 * Send. What links the two sides is player_: SignedIn fills it and Me reads the id from it. A case
 * therefore signs in first, then arranges its records, then sends. The direct writes apply no game
 * rule, so a case can start from states that would take many requests to reach.
 */
#pragma once
// The rule cases of items, stages, formations, loot boxes and packages: the
// suite's fixture with the game content added, direct storage writes to set up a
// case and storage reads to check what was saved.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/guid.h"
#include "rules_fixture.h"
#include "service/local/local_game_service.h"

namespace qelvar::rules_testing {

using player::PlayerItemPtr;
using service::CurrencyResult;
using service::FinishStageResult;
using service::FormationListResult;
using service::FriendListResult;
using service::GameServiceResult;
using service::ItemAmounts;
using service::ItemResult;
using service::StartStageResult;
using service::local::RecordTransaction;
using service::local::StorageTransaction;

// The battle results in the uint16_t that FinishStage takes, copied from the service's own
// constants so the cases follow them if they change.
inline constexpr uint16_t kWin = service::BaseGameService::BATTLE_RESULT_WIN;
inline constexpr uint16_t kLose = service::BaseGameService::BATTLE_RESULT_LOSE;
inline constexpr uint16_t kRunning = service::BaseGameService::BATTLE_RESULT_NONE;

class GameRulesTest : public RulesTest {
 protected:
  void SetUp() override {
    RulesTest::SetUp();
    // The base set-up comes first; the game content is then added in place to the database
    // content_ points at, before a case creates its players.
    support::AddSmallGameContent(*content_);
  }

  // The records under the rules: the local store or the game server's.
  service::local::GameStorage& Storage() { return support::StorageOf(*service_); }
  // One transaction that keeps what body saved.
  void InStorage(const std::function<void(StorageTransaction&)>& body) {
    // Records read back are bound to the content, for their prices and levels.
    std::string failure =
        Storage().Transact(service::local::TransactionKind::Write, [&](RecordTransaction& records) {
          // txn lives only as long as this callback, so body must copy out what it needs, as the
          // readers below do with a variable of their own.
          StorageTransaction txn(records, *content_);
          body(txn);
          return true;
        });
    // A fatal assertion leaves only this function, not the case that called it. After a failed
    // transaction a reader still returns its starting value: null, an empty list or -1.
    ASSERT_EQ(failure, "");
  }

  // A signed-in new player with the start data.
  player::PlayerPtr SignedIn(const std::string& username = "alice") {
    // When no player could be created the sign-in is skipped and player_ becomes null, so Me must
    // not be used after that.
    player::PlayerPtr p = NewPlayer(username);
    if (p) As(p);
    player_ = p;
    return p;
  }
  const std::string& Me() const { return player_->id; }

  // --- set-up writes ---
  PlayerItemPtr Give(const std::string& dataId, int32_t amount = 1, int32_t exp = 0,
                     const std::string& ownerId = std::string()) {
    // The record is stored under a fresh id with the amount and exp as given. After an operation,
    // take only the id from the returned object and read the rest through Stored, since the rules
    // work on the saved record.
    auto item = std::make_shared<player::PlayerItem>(content_.get());
    item->id = platform::core::NewGuid();
    // An empty ownerId means the signed-in player; naming another owner is how a case gets a
    // foreign item.
    item->playerId = ownerId.empty() ? Me() : ownerId;
    item->dataId = dataId;
    item->amount = amount;
    item->exp = exp;
    InStorage([&](StorageTransaction& txn) { txn.InsertItem(*item); });
    return item;
  }
  // Exp that puts a T1 item at a level.
  static int32_t ExpForLevel(int32_t level) { return (level - 1) * kTierExpPerLevel; }
  void SetCurrency(const std::string& dataId, int32_t amount) {
    InStorage([&](StorageTransaction& txn) {
      player::PlayerCurrency currency(content_.get());
      currency.playerId = Me();
      currency.dataId = dataId;
      currency.amount = amount;
      // Sets the balance outright instead of adding to it. The look-up chooses between update and
      // insert, so it also works for a currency the player has no record of yet.
      if (txn.FindCurrency(Me(), dataId)) {
        txn.UpdateCurrencyAmount(currency);
      } else {
        txn.InsertCurrency(currency);
      }
    });
  }
  // Writes amount and time in one update with no insert branch, so the player's stamina record is
  // taken to exist already.
  void SetStamina(int32_t amount, int64_t recoveredTime) {
    InStorage([&](StorageTransaction& txn) {
      player::PlayerStamina stamina(content_.get());
      stamina.playerId = Me();
      stamina.dataId = kStamina;
      stamina.amount = amount;
      stamina.recoveredTime = recoveredTime;
      txn.UpdateStamina(stamina);
    });
  }
  void Place(const std::string& itemId, const std::string& formation, int32_t position) {
    InStorage([&](StorageTransaction& txn) {
      player::PlayerFormation slot(content_.get());
      slot.playerId = Me();
      slot.dataId = formation;
      slot.position = position;
      slot.itemId = itemId;
      // A slot is found by player, formation and position. A taken one gets the new item id, so
      // placing twice at one position does not add a second slot.
      if (txn.FindFormationAtPosition(Me(), formation, position)) {
        txn.UpdateFormationItem(slot);
      } else {
        txn.InsertFormation(slot);
      }
    });
  }
  // The link is kept on the equipment; the character's record is not touched. The caller's object
  // is changed too, and nothing already worn in that position is taken off.
  void Wear(const PlayerItemPtr& equipment, const std::string& characterId, const std::string& position) {
    equipment->equipItemId = characterId;
    equipment->equipPosition = position;
    InStorage([&](StorageTransaction& txn) { txn.UpdateItemEquipment(*equipment); });
  }

  // --- stored state ---
  PlayerItemPtr Stored(const std::string& itemId) {
    // Looks up by id alone, so another player's items can be read too. Null means there is no such
    // record, which is how cases confirm a deletion.
    PlayerItemPtr found;
    InStorage([&](StorageTransaction& txn) { found = txn.FindItem(itemId); });
    return found;
  }
  std::vector<PlayerItemPtr> StoredItems() {
    std::vector<PlayerItemPtr> items;
    InStorage([&](StorageTransaction& txn) { items = txn.ListItems(Me()); });
    return items;
  }
  // The amounts of a kind's stacks, in storage order.
  std::vector<int32_t> Stacks(const std::string& dataId) {
    std::vector<int32_t> amounts;
    for (const PlayerItemPtr& item : StoredItems()) {
      if (item->dataId == dataId) amounts.push_back(item->amount);
    }
    return amounts;
  }
  // Returns the first match in storage order, so it suits kinds the player holds once; an empty
  // string means none.
  std::string IdOf(const std::string& dataId) {
    for (const PlayerItemPtr& item : StoredItems()) {
      if (item->dataId == dataId) return item->id;
    }
    return {};
  }
  int32_t Balance(const std::string& dataId) {
    // Starting at -1 keeps a missing currency record apart from a balance of 0.
    int32_t amount = -1;
    InStorage([&](StorageTransaction& txn) {
      if (auto currency = txn.FindCurrency(Me(), dataId)) amount = currency->amount;
    });
    return amount;
  }
  player::PlayerStaminaPtr StoredStamina() {
    player::PlayerStaminaPtr stamina;
    InStorage([&](StorageTransaction& txn) { stamina = txn.FindStamina(Me(), kStamina); });
    return stamina;
  }
  player::PlayerPtr StoredPlayer() {
    player::PlayerPtr found;
    InStorage([&](StorageTransaction& txn) { found = txn.FindPlayer(Me()); });
    return found;
  }
  player::PlayerBattlePtr StoredBattle(const std::string& session) {
    player::PlayerBattlePtr found;
    InStorage([&](StorageTransaction& txn) { found = txn.FindBattleBySession(Me(), session); });
    return found;
  }
  // Item ids by position of a formation.
  std::map<int32_t, std::string> Positions(const std::string& formation) {
    std::map<int32_t, std::string> positions;
    InStorage([&](StorageTransaction& txn) {
      for (const auto& slot : txn.ListFormations(Me())) {
        // Slots of other formations are passed over; a position without a slot has no key in the
        // map.
        if (slot->dataId == formation) positions[slot->position] = slot->itemId;
      }
    });
    return positions;
  }

  // --- operations of the signed-in player ---
  ItemResult LevelUp(const std::string& itemId, const ItemAmounts& materials) {
    // Materials map an item id to the units offered. The request names no player: that comes from
    // the login last set through As.
    return Send(op::LevelUpItem{.itemId = itemId, .materials = materials});
  }
  ItemResult Evolve(const std::string& itemId, const ItemAmounts& materials) {
    return Send(op::EvolveItem{.itemId = itemId, .materials = materials});
  }
  ItemResult Sell(const ItemAmounts& items) { return Send(op::SellItems{.items = items}); }
  ItemResult Equip(const std::string& characterId, const std::string& equipmentId,
                   const std::string& position) {
    return Send(
        op::EquipItem{.characterId = characterId, .equipmentId = equipmentId, .equipPosition = position});
  }
  ItemResult UnEquip(const std::string& equipmentId) {
    return Send(op::UnEquipItem{.equipmentId = equipmentId});
  }
  StartStageResult StartStage(const std::string& stageId) {
    return Send(op::StartStage{.stageDataId = stageId});
  }
  FinishStageResult FinishStage(const std::string& session, uint16_t battleResult, int32_t dead) {
    // The result travels as a plain number, so a case can also send one that is none of the three
    // constants above.
    return Send(op::FinishStage{.session = session, .battleResult = battleResult, .deadCharacters = dead});
  }
  CurrencyResult Revive() { return Send(op::ReviveCharacters{}); }
  PlayerResult SelectFormation(const std::string& formation) {
    return Send(op::SelectFormation{.formationName = formation});
  }
  FormationListResult SetFormation(const std::string& characterId, const std::string& formation,
                                   int32_t position) {
    return Send(
        op::SetFormation{.characterId = characterId, .formationName = formation, .position = position});
  }
  ItemResult OpenLootBox(const std::string& boxId, int32_t packIndex) {
    return Send(op::OpenLootBox{.lootBoxDataId = boxId, .packIndex = packIndex});
  }
  // A purchase with a receipt of the test store for the package's product.
  ItemResult OpenPackageIos(const std::string& packageId) {
    return Send(op::OpenIapPackage_iOS{.iapPackageDataId = packageId, .receipt = support::AppleReceipt(packageId)});
  }
  ItemResult OpenPackageAndroid(const std::string& packageId) {
    // Here the proof of purchase is a pair, so both halves are taken from the same call.
    auto [data, signature] = support::GooglePurchase(packageId);
    return Send(op::OpenIapPackage_Android{.iapPackageDataId = packageId, .data = data, .signature = signature});
  }

  // Holds the player as of sign-in; use StoredPlayer to see what a rule saved.
  player::PlayerPtr player_;
};

// Ids of a result list.
inline std::vector<std::string> Ids(const std::vector<PlayerItemPtr>& items) {
  // Keeps order and repeats, because cases check the sequence of updates and may expect one item
  // twice.
  std::vector<std::string> ids;
  for (const PlayerItemPtr& item : items) ids.push_back(item->id);
  return ids;
}

}  // namespace qelvar::rules_testing
