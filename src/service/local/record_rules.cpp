// The record operations the rules share: get-or-create records, granting items,
// the stamina refresh and placing characters in formations.

#include <algorithm>
#include <limits>

#include "data/game_database.h"
#include "data/level.h"
#include "platform/core/clock.h"
#include "platform/core/guid.h"
#include "player/player_currency_change.h"
#include "service/local/game_rules.h"

namespace qelvar::service::local {

using namespace qelvar::player;

namespace {

int64_t UnitMilliseconds(data::StaminaUnit unit) {
  switch (unit) {
    case data::StaminaUnit::Seconds: return 1000;
    case data::StaminaUnit::Minutes: return 60'000;
    case data::StaminaUnit::Hours: return 3'600'000;
    case data::StaminaUnit::Days: return 86'400'000;
  }
  return 1;
}

int32_t Clamp32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

}  // namespace

GameRules::GameRules(const data::GameDatabase& database, const platform::core::Clock& clock,
                     platform::core::RandomSource& random, GameRulesSettings settings)
    : database_(database), clock_(clock), random_(random), settings_(settings) {}

int64_t GameRules::NowMilliseconds() const { return clock_.NowMilliseconds(); }

PlayerPtr GameRules::GetPlayerByLoginToken(StorageTransaction& txn, const std::string& playerId,
                                                  const std::string& loginToken) {
  if (playerId.empty() || loginToken.empty()) return nullptr;
  PlayerPtr player = txn.FindPlayerByLoginToken(playerId, LoginTokenDigest(loginToken));
  // The store holds the digest; the caller gets its token back.
  if (player) player->loginToken = loginToken;
  return player;
}

PlayerPtr GameRules::GetPlayerByLoginToken(StorageTransaction& txn, const Caller& caller) {
  if (!caller.verified) return GetPlayerByLoginToken(txn, caller.playerId, caller.loginToken);
  if (caller.playerId.empty()) return nullptr;
  PlayerPtr player = txn.FindPlayer(caller.playerId);
  // As above: the stored digest never goes back out.
  if (player) player->loginToken = caller.loginToken;
  return player;
}

bool GameRules::IsLoginValid(StorageTransaction& txn, const Caller& caller) {
  if (!caller.verified) return IsLoginValid(txn, caller.playerId, caller.loginToken);
  return !caller.playerId.empty() && txn.FindPlayer(caller.playerId) != nullptr;
}

bool GameRules::IsLoginValid(StorageTransaction& txn, const std::string& playerId,
                                    const std::string& loginToken) {
  if (playerId.empty() || loginToken.empty()) return false;
  return txn.HasPlayerWithLoginToken(playerId, LoginTokenDigest(loginToken));
}

PlayerCurrencyPtr GameRules::GetCurrency(StorageTransaction& txn, const std::string& playerId,
                                                const std::string& dataId) {
  if (PlayerCurrencyPtr found = txn.FindCurrency(playerId, dataId)) return found;
  auto created = txn.Make<PlayerCurrency>();
  created->playerId = playerId;
  created->dataId = dataId;
  created->amount = 0;
  created->purchasedAmount = 0;
  txn.InsertCurrency(*created);
  return created;
}

void GameRules::SetCurrencyAmount(StorageTransaction& txn, PlayerCurrency& currency, int32_t amount,
                                  const std::string& reason) {
  const int64_t change = int64_t{amount} - currency.amount;
  currency.amount = amount;
  txn.UpdateCurrencyAmount(currency);
  if (change == 0) return;
  PlayerCurrencyChange line;
  line.id = platform::core::NewGuid();
  line.playerId = currency.playerId;
  line.dataId = currency.dataId;
  line.change = change;
  line.balance = amount;
  line.reason = reason;
  line.createdAt = NowMilliseconds();
  txn.Insert(line);
}

PlayerStaminaPtr GameRules::GetStamina(StorageTransaction& txn, const std::string& playerId,
                                              const std::string& dataId) {
  if (PlayerStaminaPtr found = txn.FindStamina(playerId, dataId)) return found;
  auto created = txn.Make<PlayerStamina>();
  created->playerId = playerId;
  created->dataId = dataId;
  created->amount = 0;
  created->recoveredTime = 0;
  txn.InsertStamina(*created);
  return created;
}

void GameRules::HelperUnlockItem(StorageTransaction& txn, const std::string& playerId,
                                        const std::string& dataId) {
  if (txn.FindUnlockItem(playerId, dataId)) return;
  PlayerUnlockItem created;
  created.playerId = playerId;
  created.dataId = dataId;
  created.amount = 0;
  txn.InsertUnlockItem(created);
}

PlayerClearStagePtr GameRules::HelperClearStage(StorageTransaction& txn, const std::string& playerId,
                                                       const std::string& dataId, int32_t grade) {
  if (PlayerClearStagePtr found = txn.FindClearStage(playerId, dataId)) {
    if (found->bestRating < grade) {
      found->bestRating = grade;
      txn.UpdateClearStageRating(*found);
    }
    return found;
  }
  auto created = txn.Make<PlayerClearStage>();
  created->playerId = playerId;
  created->dataId = dataId;
  created->bestRating = grade;
  txn.InsertClearStage(*created);
  return created;
}

ItemGrant GameRules::AddItems(StorageTransaction& txn, const std::string& playerId,
                                     const std::string& dataId, int32_t amount) {
  ItemGrant grant;
  const data::BaseItem* item = database_.Items.Find(dataId);
  if (!item) return grant;
  grant.granted = true;
  if (amount <= 0) return grant;
  const int32_t maxStack = std::max(1, item->MaxStack());
  int32_t remaining = amount;
  for (const PlayerItemPtr& stack : txn.ListNotFullStacks(playerId, dataId, maxStack)) {
    if (remaining <= 0) break;
    const int64_t room = int64_t{maxStack} - stack->amount;
    if (room <= 0) continue;
    const int32_t taken = static_cast<int32_t>(std::min<int64_t>(room, remaining));
    stack->amount += taken;
    remaining -= taken;
    grant.updateItems.push_back(stack);
  }
  while (remaining > 0) {
    auto stack = txn.Make<PlayerItem>();
    stack->playerId = playerId;
    stack->dataId = dataId;
    stack->amount = std::min(maxStack, remaining);
    stack->exp = 0;
    remaining -= stack->amount;
    grant.createItems.push_back(stack);
  }
  return grant;
}

void GameRules::SaveItemGrant(StorageTransaction& txn, const std::string& playerId, ItemGrant& grant) {
  for (const PlayerItemPtr& stack : grant.createItems) {
    stack->id = platform::core::NewGuid();
    txn.InsertItem(*stack);
    HelperUnlockItem(txn, playerId, stack->dataId);
  }
  for (const PlayerItemPtr& stack : grant.updateItems) txn.UpdateItem(*stack);
}

int32_t GameRules::PlayerLevel(const Player& player) const {
  return data::CalculateLevel(player.exp, &database_.playerExpTable, database_.playerMaxLevel).level;
}

int32_t GameRules::MaxStamina(const Player& player, const data::Stamina& stamina) const {
  return stamina.maxAmountTable.Calculate(PlayerLevel(player), database_.playerMaxLevel);
}

void GameRules::UpdatePlayerStamina(StorageTransaction& txn, const Player& player) {
  UpdatePlayerStamina(txn, player, database_.stageStamina);
}

void GameRules::UpdatePlayerStamina(StorageTransaction& txn, const Player& player,
                                           const data::Stamina& stamina) {
  PlayerStaminaPtr record = GetStamina(txn, player.id, stamina.id);
  const int32_t maxAmount = MaxStamina(player, stamina);
  if (record->amount >= maxAmount) return;
  const int64_t now = NowMilliseconds();
  if (record->recoveredTime > now) {
    // A time ahead of the clock (a clock set back, or a session that ran on a
    // faster one) would hold recovery back until it came round: count from now.
    record->recoveredTime = now;
    txn.UpdateStamina(*record);
    return;
  }
  const int64_t elapsed = now - record->recoveredTime;
  if (stamina.recoverDuration == 0) return;
  const int64_t regained = elapsed / UnitMilliseconds(stamina.recoverUnit) / stamina.recoverDuration;
  if (regained < 1) return;
  record->recoveredTime = now;
  record->amount = Clamp32(std::min<int64_t>(maxAmount, int64_t{record->amount} + regained));
  txn.UpdateStamina(*record);
}

void GameRules::HelperSetFormation(StorageTransaction& txn, const std::string& playerId,
                                          const std::string& characterId, const std::string& formationName,
                                          int32_t position) {
  PlayerFormationPtr oldPosition;
  if (!characterId.empty()) {
    oldPosition = txn.FindFormationByItem(playerId, formationName, characterId);
    if (oldPosition) {
      oldPosition->itemId.clear();
      txn.UpdateFormationItem(*oldPosition);
    }
  }
  if (PlayerFormationPtr target = txn.FindFormationAtPosition(playerId, formationName, position)) {
    if (oldPosition) {
      oldPosition->itemId = target->itemId;
      txn.UpdateFormationItem(*oldPosition);
    }
    target->itemId = characterId;
    txn.UpdateFormationItem(*target);
    return;
  }
  PlayerFormation created(&database_);
  created.playerId = playerId;
  created.dataId = formationName;
  created.position = position;
  created.itemId = characterId;
  txn.InsertFormation(created);
}

}  // namespace qelvar::service::local
