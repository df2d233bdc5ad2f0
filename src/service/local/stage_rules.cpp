// Stage rules: paying stamina to start a stage, the battle session it opens, the
// rating and rewards of a finished stage, and the paid revival.

#include <algorithm>
#include <cstdint>

#include "data/game_database.h"
#include "platform/core/guid.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "service/game_service_error_code.h"
#include "service/base_game_service.h"
#include "service/local/game_rules.h"
#include "service/local/internal/rules_log.h"
#include "util/pure/numeric.h"

namespace qelvar::service::local {

using namespace qelvar::player;
namespace Code = GameServiceErrorCode;

namespace {

constexpr uint16_t BATTLE_RESULT_NONE = BaseGameService::BATTLE_RESULT_NONE;
constexpr uint16_t BATTLE_RESULT_WIN = BaseGameService::BATTLE_RESULT_WIN;

// Authored rewards and costs below 0 would take from the player or pay him for
// paying; they count as 0.
int32_t NotNegative(int32_t value) {
  return std::max(0, value);
}

// 3 for a flawless win, one less per fallen character, never below 1; a loss or
// any other reported outcome rates 0. A negative count cannot raise it above 3.
int32_t Rating(uint16_t battleResult, int32_t deadCharacters) {
  if (battleResult != BATTLE_RESULT_WIN) return 0;
  return static_cast<int32_t>(std::clamp<int64_t>(int64_t{3} - deadCharacters, 1, 3));
}

// The written "at most the rate" would let a rate of 0 drop on a draw of exactly 0.
bool Drops(float draw, float randomRate) {
  if (randomRate >= 1) return true;
  if (!(randomRate > 0)) return false;
  return draw <= randomRate;
}

}  // namespace

bool GameRules::DecreasePlayerStamina(StorageTransaction& txn, const Player& player,
                                             const data::Stamina& stamina, int32_t cost) {
  // What has come back counts: the stamina the screens show (recovered on the
  // client every frame) can be spent.
  UpdatePlayerStamina(txn, player, stamina);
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

StartStageResult GameRules::Handle(StorageTransaction& txn, const Caller& caller, const op::StartStage& op) {
  PlayerPtr player = GetPlayerByLoginToken(txn, caller);
  if (!player) return Fail<StartStageResult>(Code::INVALID_LOGIN_TOKEN);
  const data::BaseStage* stage = database_.Stages.Find(op.stageDataId);
  if (!stage) return Fail<StartStageResult>(Code::INVALID_STAGE_DATA);
  txn.DeleteBattlesWithResult(player->id, BATTLE_RESULT_NONE);
  if (!DecreasePlayerStamina(txn, *player, database_.stageStamina, stage->requireStamina)) {
    // A start that fails for lack of stamina still drops the unfinished battles.
    txn.KeepChangesOnFailure();
    return Fail<StartStageResult>(Code::NOT_ENOUGH_STAGE_STAMINA);
  }
  PlayerBattle battle;
  battle.id = platform::core::NewGuid();
  battle.playerId = player->id;
  battle.dataId = op.stageDataId;
  battle.session = platform::core::NewGuid();
  battle.battleResult = BATTLE_RESULT_NONE;
  battle.rating = 0;
  txn.InsertBattle(battle);
  RecordActivity(txn, player->id);
  StartStageResult result;
  result.stamina = GetStamina(txn, player->id, database_.stageStamina.id);
  result.session = battle.session;
  return result;
}

FinishStageResult GameRules::RewardStage(StorageTransaction& txn, const PlayerPtr& winner,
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
      NotNegative(random_.Range(stage.randomSoftCurrencyMinAmount, stage.randomSoftCurrencyMaxAmount));
  SetCurrencyAmount(txn, *soft, util::SaturatingAdd(soft->amount, result.rewardSoftCurrency),
                    op::FinishStage::kInfo.name);
  result.updateCurrencies.push_back(soft);

  for (const data::ItemDrop& drop : stage.rewardItems) {
    if (!drop.item) {
      WarnOnce("Stage '" + stage.Id() + "' lists a reward without an item");
      continue;
    }
    if (!database_.Items.Find(drop.item->Id())) continue;
    if (!Drops(random_.Value01(), drop.randomRate)) continue;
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

FinishStageResult GameRules::Handle(StorageTransaction& txn, const Caller& caller, const op::FinishStage& op) {
  PlayerPtr player = GetPlayerByLoginToken(txn, caller);
  if (!player) return Fail<FinishStageResult>(Code::INVALID_LOGIN_TOKEN);
  PlayerBattlePtr battle = txn.FindBattleBySession(player->id, op.session);
  // Only a running battle can be finished: a finished one would pay again.
  if (!battle || battle->battleResult != BATTLE_RESULT_NONE) return Fail<FinishStageResult>(Code::INVALID_BATTLE_SESSION);

  const int32_t rating = Rating(op.battleResult, op.deadCharacters);
  battle->battleResult = op.battleResult;
  battle->rating = rating;
  txn.UpdateBattleResult(*battle);
  if (op.battleResult != BATTLE_RESULT_WIN) {
    FinishStageResult lost;
    lost.rating = rating;
    return lost;
  }
  const data::BaseStage* stage = database_.Stages.Find(battle->dataId);
  if (!stage) {
    platform::core::LogWarning("Finished battle of a stage no longer in the game data: " + battle->dataId);
    // The battle is still closed, so that it cannot be finished again later.
    txn.KeepChangesOnFailure();
    FinishStageResult closed = Fail<FinishStageResult>(Code::INVALID_STAGE_DATA);
    closed.rating = rating;
    return closed;
  }
  return RewardStage(txn, player, *stage, rating);
}

CurrencyResult GameRules::Handle(StorageTransaction& txn, const Caller& caller, const op::ReviveCharacters&) {
  PlayerPtr player = GetPlayerByLoginToken(txn, caller);
  if (!player) return Fail<CurrencyResult>(Code::INVALID_LOGIN_TOKEN);
  PlayerCurrencyPtr hard = GetCurrency(txn, player->id, database_.hardCurrency.id);
  const int32_t price = NotNegative(database_.revivePrice);
  if (hard->amount < price) return Fail<CurrencyResult>(Code::NOT_ENOUGH_HARD_CURRENCY);
  SetCurrencyAmount(txn, *hard, hard->amount - price, op::ReviveCharacters::kInfo.name);
  CurrencyResult paid;
  paid.updateCurrencies.push_back(hard);
  return paid;
}

}  // namespace qelvar::service::local
