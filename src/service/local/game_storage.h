#pragma once
// What the local game rules stand on: record look-ups and saves by the keys the
// rules need, inside one transaction per game operation. The SQL file and the
// document store each implement it; the rules are written once over it.
//
// Records come back as fresh copies; saving one writes what the rules changed.
// "In storage order" means the order a store keeps its rows (insertion order).

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "player/player.h"
#include "player/player_auth.h"
#include "player/player_battle.h"
#include "player/player_clear_stage.h"
#include "player/player_currency.h"
#include "player/player_formation.h"
#include "player/player_item.h"
#include "player/player_stamina.h"
#include "player/player_unlock_item.h"

namespace qelvar::service::local {

// Thrown by a storage inside a transaction when the store fails (disk full,
// locked or corrupt file, a failed statement). The transaction catches it.
class StorageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The operations of one open transaction. Valid only inside the body handed to
// GameStorage::Transact. Every method may throw StorageError.
class StorageTransaction {
 public:
  virtual ~StorageTransaction() = default;

  // player
  virtual player::PlayerPtr FindPlayer(const std::string& id) = 0;
  // None for an empty id or token.
  virtual player::PlayerPtr FindPlayerByLoginToken(const std::string& playerId, const std::string& loginToken) = 0;
  virtual bool HasPlayerWithLoginToken(const std::string& playerId, const std::string& loginToken) = 0;
  virtual bool IsProfileNameTaken(const std::string& profileName) = 0;
  virtual void InsertPlayer(const player::Player& player) = 0;
  // profileName, loginToken, exp and selectedFormation.
  virtual void UpdatePlayer(const player::Player& player) = 0;
  virtual void UpdatePlayerLoginToken(const player::Player& player) = 0;
  virtual void UpdatePlayerProfileName(const player::Player& player) = 0;
  virtual void UpdatePlayerSelectedFormation(const player::Player& player) = 0;
  virtual void UpdatePlayerExp(const player::Player& player) = 0;

  // playerAuth
  virtual bool HasAuth(const std::string& type, const std::string& username) = 0;
  virtual player::PlayerAuthPtr FindAuth(const std::string& type, const std::string& username) = 0;
  virtual std::vector<player::PlayerAuthPtr> ListAuths(const std::string& playerId) = 0;
  virtual void InsertAuth(const player::PlayerAuth& auth) = 0;

  // playerItem
  virtual std::vector<player::PlayerItemPtr> ListItems(const std::string& playerId) = 0;
  // Not filtered by player: callers compare playerId.
  virtual player::PlayerItemPtr FindItem(const std::string& id) = 0;
  // The player's stacks of dataId with amount below maxStack, in storage order.
  virtual std::vector<player::PlayerItemPtr> ListNotFullStacks(const std::string& playerId,
                                                               const std::string& dataId, int32_t maxStack) = 0;
  virtual player::PlayerItemPtr FindItemByEquipper(const std::string& playerId, const std::string& equipItemId,
                                                   const std::string& equipPosition) = 0;
  virtual void InsertItem(const player::PlayerItem& item) = 0;
  // Every column but the id.
  virtual void UpdateItem(const player::PlayerItem& item) = 0;
  virtual void UpdateItemExp(const player::PlayerItem& item) = 0;
  virtual void UpdateItemEquipment(const player::PlayerItem& item) = 0;
  virtual void DeleteItem(const std::string& id) = 0;
  virtual void DeleteItemsOfPlayer(const std::string& playerId) = 0;

  // playerCurrency
  virtual std::vector<player::PlayerCurrencyPtr> ListCurrencies(const std::string& playerId) = 0;
  virtual player::PlayerCurrencyPtr FindCurrency(const std::string& playerId, const std::string& dataId) = 0;
  virtual void InsertCurrency(const player::PlayerCurrency& currency) = 0;
  virtual void UpdateCurrencyAmount(const player::PlayerCurrency& currency) = 0;

  // playerStamina
  virtual std::vector<player::PlayerStaminaPtr> ListStaminas(const std::string& playerId) = 0;
  virtual player::PlayerStaminaPtr FindStamina(const std::string& playerId, const std::string& dataId) = 0;
  virtual void InsertStamina(const player::PlayerStamina& stamina) = 0;
  // amount and recoveredTime.
  virtual void UpdateStamina(const player::PlayerStamina& stamina) = 0;
  virtual void DeleteStaminasOfPlayer(const std::string& playerId) = 0;

  // playerFormation
  virtual std::vector<player::PlayerFormationPtr> ListFormations(const std::string& playerId) = 0;
  // The item ids at the positions of one formation (empty for an emptied
  // position), in storage order.
  virtual std::vector<std::string> ListFormationItemIds(const std::string& playerId, const std::string& dataId) = 0;
  virtual player::PlayerFormationPtr FindFormationByItem(const std::string& playerId, const std::string& dataId,
                                                         const std::string& itemId) = 0;
  virtual player::PlayerFormationPtr FindFormationAtPosition(const std::string& playerId, const std::string& dataId,
                                                             int32_t position) = 0;
  virtual void InsertFormation(const player::PlayerFormation& formation) = 0;
  virtual void UpdateFormationItem(const player::PlayerFormation& formation) = 0;
  virtual void DeleteFormationsOfPlayer(const std::string& playerId) = 0;

  // playerUnlockItem
  virtual std::vector<player::PlayerUnlockItemPtr> ListUnlockItems(const std::string& playerId) = 0;
  virtual player::PlayerUnlockItemPtr FindUnlockItem(const std::string& playerId, const std::string& dataId) = 0;
  virtual void InsertUnlockItem(const player::PlayerUnlockItem& unlockItem) = 0;
  virtual void DeleteUnlockItemsOfPlayer(const std::string& playerId) = 0;

  // playerClearStage
  virtual std::vector<player::PlayerClearStagePtr> ListClearStages(const std::string& playerId) = 0;
  virtual player::PlayerClearStagePtr FindClearStage(const std::string& playerId, const std::string& dataId) = 0;
  virtual void InsertClearStage(const player::PlayerClearStage& clearStage) = 0;
  virtual void UpdateClearStageRating(const player::PlayerClearStage& clearStage) = 0;
  virtual void DeleteClearStagesOfPlayer(const std::string& playerId) = 0;

  // playerBattle
  virtual player::PlayerBattlePtr FindBattleBySession(const std::string& playerId, const std::string& session) = 0;
  virtual void InsertBattle(const player::PlayerBattle& battle) = 0;
  // battleResult and rating.
  virtual void UpdateBattleResult(const player::PlayerBattle& battle) = 0;
  virtual void DeleteBattlesWithResult(const std::string& playerId, uint32_t battleResult) = 0;
};

enum class TransactionKind {
  Read,   // the body only looks
  Write,  // the body may save; the store takes its write lock at the start
};

class GameStorage {
 public:
  using Body = std::function<bool(StorageTransaction&)>;

  virtual ~GameStorage() = default;

  // Runs body inside one transaction: commits when it returns true, rolls back
  // when it returns false or throws. Gives the empty string when the body ran and
  // its outcome was kept as it asked. A store failure (at the start, inside the
  // body or at the commit) or a throw from the body rolls everything back, logs
  // an error line and gives the error code to report ("ERROR_UNKNOW"). The body
  // may run more than once (a store may retry it), so its effects stay inside the
  // transaction.
  virtual std::string Transact(TransactionKind kind, const Body& body) = 0;
};

// One result of a game operation from one transaction: a failed result rolls back
// whatever the operation had saved, a store failure replaces the result.
template <class R, class Fn>
R InTransaction(GameStorage& storage, TransactionKind kind, Fn&& fn) {
  R result;
  std::string failure = storage.Transact(kind, [&](StorageTransaction& txn) {
    result = fn(txn);
    return result.Success();
  });
  if (!failure.empty()) {
    result = R{};
    result.error = failure;
  }
  return result;
}

}  // namespace qelvar::service::local
