#pragma once
// The game rules' vocabulary of record look-ups and saves, written once over
// any store's RecordTransaction. Records come back as fresh copies made with the
// game database the rules were handed; saving one writes what the rules changed.
// "In storage order" means the order a store keeps its rows (insertion order).

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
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
#include "service/local/game_storage.h"
#include "data/fwd.h"

namespace qelvar::service::local {

class StorageTransaction {
 public:
  StorageTransaction(RecordTransaction& records, const data::GameDatabase& database)
      : records_(records), database_(database) {}
  StorageTransaction(const StorageTransaction&) = delete;
  StorageTransaction& operator=(const StorageTransaction&) = delete;

  const data::GameDatabase& Database() const { return database_; }
  RecordTransaction& Records() { return records_; }

  // A failed operation normally saves nothing; one that must keep what it did
  // (a start that fails for lack of stamina still drops the unfinished battles)
  // says so.
  void KeepChangesOnFailure() { keepOnFailure_ = true; }
  bool KeepsChangesOnFailure() const { return keepOnFailure_; }

  // Any record kind.
  template <class R>
  std::shared_ptr<R> Make() const {
    if constexpr (std::is_constructible_v<R, const data::GameDatabase*>) {
      return std::make_shared<R>(&database_);
    } else {
      return std::make_shared<R>();
    }
  }
  template <class R>
  std::vector<std::shared_ptr<R>> List(const Query& query);
  template <class R>
  std::shared_ptr<R> Find(Query query);
  bool Exists(const Query& query);
  void Delete(const Query& query);
  template <class R>
  void Insert(const R& record) {
    records_.Insert(R::Kind(), &record);
  }
  template <class R>
  void Update(const R& record, player::FieldMask fields) {
    records_.Update(R::Kind(), &record, fields);
  }

  // player
  player::PlayerPtr FindPlayer(const std::string& id);
  // None for an empty id or token.
  player::PlayerPtr FindPlayerByLoginToken(const std::string& playerId, const std::string& loginToken);
  bool HasPlayerWithLoginToken(const std::string& playerId, const std::string& loginToken);
  bool IsProfileNameTaken(const std::string& profileName);
  void InsertPlayer(const player::Player& player);
  // profileName, loginToken, exp and selectedFormation.
  void UpdatePlayer(const player::Player& player);
  void UpdatePlayerLoginToken(const player::Player& player);
  void UpdatePlayerProfileName(const player::Player& player);
  void UpdatePlayerSelectedFormation(const player::Player& player);
  void UpdatePlayerExp(const player::Player& player);

  // playerAuth
  bool HasAuth(const std::string& type, const std::string& username);
  player::PlayerAuthPtr FindAuth(const std::string& type, const std::string& username);
  std::vector<player::PlayerAuthPtr> ListAuths(const std::string& playerId);
  void InsertAuth(const player::PlayerAuth& auth);

  // playerItem
  std::vector<player::PlayerItemPtr> ListItems(const std::string& playerId);
  // Not filtered by player: callers compare playerId.
  player::PlayerItemPtr FindItem(const std::string& id);
  // The player's stacks of dataId with amount below maxStack, in storage order.
  std::vector<player::PlayerItemPtr> ListNotFullStacks(const std::string& playerId, const std::string& dataId,
                                                       int32_t maxStack);
  player::PlayerItemPtr FindItemByEquipper(const std::string& playerId, const std::string& equipItemId,
                                           const std::string& equipPosition);
  void InsertItem(const player::PlayerItem& item);
  // Every field but the id.
  void UpdateItem(const player::PlayerItem& item);
  void UpdateItemExp(const player::PlayerItem& item);
  void UpdateItemEquipment(const player::PlayerItem& item);
  void DeleteItem(const std::string& id);
  void DeleteItemsOfPlayer(const std::string& playerId);

  // playerCurrency
  std::vector<player::PlayerCurrencyPtr> ListCurrencies(const std::string& playerId);
  player::PlayerCurrencyPtr FindCurrency(const std::string& playerId, const std::string& dataId);
  void InsertCurrency(const player::PlayerCurrency& currency);
  void UpdateCurrencyAmount(const player::PlayerCurrency& currency);

  // playerStamina
  std::vector<player::PlayerStaminaPtr> ListStaminas(const std::string& playerId);
  player::PlayerStaminaPtr FindStamina(const std::string& playerId, const std::string& dataId);
  void InsertStamina(const player::PlayerStamina& stamina);
  // amount and recoveredTime.
  void UpdateStamina(const player::PlayerStamina& stamina);
  void DeleteStaminasOfPlayer(const std::string& playerId);

  // playerFormation
  std::vector<player::PlayerFormationPtr> ListFormations(const std::string& playerId);
  // The item ids at the positions of one formation (empty for an emptied
  // position), in storage order.
  std::vector<std::string> ListFormationItemIds(const std::string& playerId, const std::string& dataId);
  player::PlayerFormationPtr FindFormationByItem(const std::string& playerId, const std::string& dataId,
                                                 const std::string& itemId);
  player::PlayerFormationPtr FindFormationAtPosition(const std::string& playerId, const std::string& dataId,
                                                     int32_t position);
  void InsertFormation(const player::PlayerFormation& formation);
  void UpdateFormationItem(const player::PlayerFormation& formation);
  void DeleteFormationsOfPlayer(const std::string& playerId);

  // playerUnlockItem
  std::vector<player::PlayerUnlockItemPtr> ListUnlockItems(const std::string& playerId);
  player::PlayerUnlockItemPtr FindUnlockItem(const std::string& playerId, const std::string& dataId);
  void InsertUnlockItem(const player::PlayerUnlockItem& unlockItem);
  void DeleteUnlockItemsOfPlayer(const std::string& playerId);

  // playerClearStage
  std::vector<player::PlayerClearStagePtr> ListClearStages(const std::string& playerId);
  player::PlayerClearStagePtr FindClearStage(const std::string& playerId, const std::string& dataId);
  void InsertClearStage(const player::PlayerClearStage& clearStage);
  void UpdateClearStageRating(const player::PlayerClearStage& clearStage);
  void DeleteClearStagesOfPlayer(const std::string& playerId);

  // playerBattle
  player::PlayerBattlePtr FindBattleBySession(const std::string& playerId, const std::string& session);
  void InsertBattle(const player::PlayerBattle& battle);
  // battleResult and rating.
  void UpdateBattleResult(const player::PlayerBattle& battle);
  void DeleteBattlesWithResult(const std::string& playerId, uint32_t battleResult);

 private:
  RecordTransaction& records_;
  const data::GameDatabase& database_;
  bool keepOnFailure_ = false;
};

namespace detail {

// Text no store can hold as a key (not UTF-8, too long, with a NUL) matches no record, on
// every store alike, instead of one store answering and another failing.
bool MatchesNothing(const Query& query);

template <class R>
class SinkInto final : public RecordSink {
 public:
  SinkInto(const StorageTransaction& txn, std::vector<std::shared_ptr<R>>& found) : txn_(txn), found_(found) {}
  void* Add() override { return found_.emplace_back(txn_.template Make<R>()).get(); }

 private:
  const StorageTransaction& txn_;
  std::vector<std::shared_ptr<R>>& found_;
};

}  // namespace detail

template <class R>
std::vector<std::shared_ptr<R>> StorageTransaction::List(const Query& query) {
  std::vector<std::shared_ptr<R>> found;
  if (detail::MatchesNothing(query)) return found;
  detail::SinkInto<R> sink(*this, found);
  records_.Select(query, sink);
  return found;
}

template <class R>
std::shared_ptr<R> StorageTransaction::Find(Query query) {
  std::vector<std::shared_ptr<R>> found = List<R>(query.First());
  return found.empty() ? nullptr : std::move(found.front());
}

// One result of a game operation from one transaction: a failed result rolls back
// whatever the operation had saved (unless it asked to keep it), a store failure
// replaces the result.
template <class R, class Fn>
R InTransaction(GameStorage& storage, const data::GameDatabase& database, TransactionKind kind, Fn&& fn) {
  R result;
  std::string failure = storage.Transact(kind, [&](RecordTransaction& records) {
    StorageTransaction txn(records, database);
    result = fn(txn);
    return result.Success() || txn.KeepsChangesOnFailure();
  });
  if (!failure.empty()) {
    result = R{};
    result.error = failure;
  }
  return result;
}

}  // namespace qelvar::service::local
