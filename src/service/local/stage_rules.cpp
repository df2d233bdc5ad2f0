// Stage rules: paying stamina to start a stage, the battle session it opens, the
// rating and rewards of a finished stage, and the paid revival.

#include <algorithm>
#include <cstdint>

#include "data/game_database.h"
#include "platform/core/guid.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "service/game_service_error_code.h"
#include "service/local/local_game_service.h"
#include "service/local/rules_log.h"
#include "util/pure/numeric.h"

namespace qelvar::service::local {

using namespace qelvar::player;
namespace Code = GameServiceErrorCode;

namespace {

// Authored rewards and costs below 0 would take from the player or pay him for
// paying; they count as 0.
int32_t NotNegative(int32_t value) {
  return std::max(0, value);
}

// 3 for a flawless win, one less per fallen character, never below 1; a loss or
// any other reported outcome rates 0. A negative count cannot raise it above 3.
int32_t Rating(uint16_t battleResult, int32_t deadCharacters) {
  if (battleResult != BaseGameService::BATTLE_RESULT_WIN) return 0;
  return static_cast<int32_t>(std::clamp<int64_t>(int64_t{3} - deadCharacters, 1, 3));
}

// The written "at most the rate" would let a rate of 0 drop on a draw of exactly 0.
bool Drops(float draw, float randomRate) {
  if (randomRate >= 1) return true;
  if (!(randomRate > 0)) return false;
  return draw <= randomRate;
}

}  // namespace

bool LocalGameService::DecreasePlayerStamina(StorageTransaction& txn, const Player& player,
                                             const data::Stamina& stamina, int32_t cost) {
  PlayerStaminaPtr record = GetStamina(txn, player.id, stamina.id);
  const int32_t maxAmount = MaxStamina(player, stamina);
  cost = NotNegative(cost);
  if (record->amount < cost) return false;
  // Recovery counts from the moment the stamina drops below the maximum.
  if (record->amount == maxAmount && cost > 0) record->recoveredTime = NowMilliseconds();
  record->amount -= cost;
  txn.UpdateStamina(*record);
  UpdatePlayerStamina(txn, player, stamina);
  return true;
}

void LocalGameService::DoStartStage(const std::string& playerId, const std::string& loginToken,
                                    const std::string& stageDataId, FinishAction<StartStageResult> onFinish) {
  StartStageResult result;
  // The body answers whether to keep what it saved: a start that fails for lack of
  // stamina still drops the unfinished battles.
  std::string failure = Storage().Transact(TransactionKind::Write, [&](StorageTransaction& txn) {
    result = StartStageResult{};
    PlayerPtr player = GetPlayerByLoginToken(txn, playerId, loginToken);
    if (!player) {
      result.error = Code::INVALID_LOGIN_TOKEN;
      return false;
    }
    const data::BaseStage* stage = database_.Stages.Find(stageDataId);
    if (!stage) {
      result.error = Code::INVALID_STAGE_DATA;
      return false;
    }
    txn.DeleteBattlesWithResult(player->id, BATTLE_RESULT_NONE);
    if (!DecreasePlayerStamina(txn, *player, database_.stageStamina, stage->requireStamina)) {
      result.error = Code::NOT_ENOUGH_STAGE_STAMINA;
      return true;
    }
    PlayerBattle battle;
    battle.id = platform::core::NewGuid();
    battle.playerId = player->id;
    battle.dataId = stageDataId;
    battle.session = platform::core::NewGuid();
    battle.battleResult = BATTLE_RESULT_NONE;
    battle.rating = 0;
    txn.InsertBattle(battle);
    result.stamina = GetStamina(txn, player->id, database_.stageStamina.id);
    result.session = battle.session;
    return true;
  });
  if (!failure.empty()) {
    result = StartStageResult{};
    result.error = failure;
  }
  if (onFinish) onFinish(result);
}

FinishStageResult LocalGameService::RewardStage(StorageTransaction& txn, const PlayerPtr& winner,
                                                const data::BaseStage& stage, int32_t rating) {
  Player& player = *winner;
  FinishStageResult result;
  result.rating = rating;

  result.rewardPlayerExp = NotNegative(stage.rewardPlayerExp);
  player.exp = util::SaturatingAdd(player.exp, result.rewardPlayerExp);
  txn.UpdatePlayerExp(player);
  result.player = winner;

  const std::vector<std::string> team = txn.ListFormationItemIds(player.id, player.selectedFormation);
  const auto filled =
      std::count_if(team.begin(), team.end(), [](const std::string& id) { return !id.empty(); });
  if (filled > 0) {
    result.rewardCharacterExp = NotNegative(stage.rewardCharacterExp) / static_cast<int32_t>(filled);
    for (const std::string& id : team) {
      if (id.empty()) continue;
      PlayerItemPtr character = txn.FindItem(id);
      if (!character || character->playerId != player.id) continue;
      character->exp = util::SaturatingAdd(character->exp, result.rewardCharacterExp);
      txn.UpdateItemExp(*character);
      result.updateItems.push_back(character);
    }
  }

  PlayerCurrencyPtr soft = GetCurrency(txn, player.id, database_.softCurrency.id);
  // The maximum is excluded; a maximum at or below the minimum draws the minimum.
  result.rewardSoftCurrency =
      NotNegative(Random().Range(stage.randomSoftCurrencyMinAmount, stage.randomSoftCurrencyMaxAmount));
  soft->amount = util::SaturatingAdd(soft->amount, result.rewardSoftCurrency);
  txn.UpdateCurrencyAmount(*soft);
  result.updateCurrencies.push_back(soft);

  for (const data::ItemDrop& drop : stage.rewardItems) {
    if (!drop.item) {
      WarnOnce("Stage '" + stage.Id() + "' lists a reward without an item");
      continue;
    }
    if (!database_.Items.Find(drop.item->Id())) continue;
    if (!Drops(Random().Value01(), drop.randomRate)) continue;
    ItemGrant grant = AddItems(txn, player.id, drop.item->Id(), drop.amount);
    SaveItemGrant(txn, player.id, grant);
    // Topped-up stacks first, in the order the grant filled them.
    for (const PlayerItemPtr& stack : grant.updateItems) {
      result.rewardItems.push_back(stack);
      result.updateItems.push_back(stack);
    }
    for (const PlayerItemPtr& stack : grant.createItems) {
      result.rewardItems.push_back(stack);
      result.createItems.push_back(stack);
    }
  }

  result.clearStage = HelperClearStage(txn, player.id, stage.Id(), rating);
  return result;
}

void LocalGameService::DoFinishStage(const std::string& playerId, const std::string& loginToken,
                                     const std::string& session, uint16_t battleResult,
                                     int32_t deadCharacters, FinishAction<FinishStageResult> onFinish) {
  FinishStageResult result;
  // The body answers whether to keep what it saved: a battle whose stage left the
  // game data is still closed, so that it cannot be finished again later.
  std::string failure = Storage().Transact(TransactionKind::Write, [&](StorageTransaction& txn) {
    result = FinishStageResult{};
    PlayerPtr player = GetPlayerByLoginToken(txn, playerId, loginToken);
    if (!player) {
      result.error = Code::INVALID_LOGIN_TOKEN;
      return false;
    }
    PlayerBattlePtr battle = txn.FindBattleBySession(player->id, session);
    // Only a running battle can be finished: a finished one would pay again.
    if (!battle || battle->battleResult != BATTLE_RESULT_NONE) {
      result.error = Code::INVALID_BATTLE_SESSION;
      return false;
    }

    const int32_t rating = Rating(battleResult, deadCharacters);
    battle->battleResult = battleResult;
    battle->rating = rating;
    txn.UpdateBattleResult(*battle);
    if (battleResult != BATTLE_RESULT_WIN) {
      result.rating = rating;
      return true;
    }
    const data::BaseStage* stage = database_.Stages.Find(battle->dataId);
    if (!stage) {
      platform::core::LogWarning("Finished battle of a stage no longer in the game data: " + battle->dataId);
      result.rating = rating;
      result.error = Code::INVALID_STAGE_DATA;
      return true;
    }
    result = RewardStage(txn, player, *stage, rating);
    return true;
  });
  if (!failure.empty()) {
    result = FinishStageResult{};
    result.error = failure;
  }
  if (onFinish) onFinish(result);
}

void LocalGameService::DoReviveCharacters(const std::string& playerId, const std::string& loginToken,
                                          FinishAction<CurrencyResult> onFinish) {
  CurrencyResult result = Run<CurrencyResult>(TransactionKind::Write, [&](StorageTransaction& txn) {
    PlayerPtr player = GetPlayerByLoginToken(txn, playerId, loginToken);
    if (!player) return Fail<CurrencyResult>(Code::INVALID_LOGIN_TOKEN);
    PlayerCurrencyPtr hard = GetCurrency(txn, player->id, database_.hardCurrency.id);
    const int32_t price = NotNegative(database_.revivePrice);
    if (hard->amount < price) return Fail<CurrencyResult>(Code::NOT_ENOUGH_HARD_CURRENCY);
    hard->amount -= price;
    txn.UpdateCurrencyAmount(*hard);
    CurrencyResult paid;
    paid.updateCurrencies.push_back(hard);
    return paid;
  });
  if (onFinish) onFinish(result);
}

}  // namespace qelvar::service::local
