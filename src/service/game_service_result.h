#pragma once
// The result records of the game service operations. A result succeeds exactly
// when its error is empty; a failed one carries a GameServiceErrorCode.

#include <cstdint>
#include <string>
#include <vector>

#include "player/player.h"
#include "player/player_auth.h"
#include "player/player_clear_stage.h"
#include "player/player_currency.h"
#include "player/player_formation.h"
#include "player/player_item.h"
#include "player/player_stamina.h"
#include "player/player_unlock_item.h"

namespace qelvar::service {

struct GameServiceResult {
  std::string error;
  bool Success() const { return error.empty(); }
};

struct PlayerResult : GameServiceResult {
  player::PlayerPtr player;
};

struct ItemResult : GameServiceResult {
  std::vector<player::PlayerCurrencyPtr> updateCurrencies;
  std::vector<player::PlayerItemPtr> createItems;
  std::vector<player::PlayerItemPtr> updateItems;
  std::vector<std::string> deleteItemIds;
};

struct ItemListResult : GameServiceResult {
  std::vector<player::PlayerItemPtr> list;
};

struct AuthListResult : GameServiceResult {
  std::vector<player::PlayerAuthPtr> list;
};

struct CurrencyResult : GameServiceResult {
  std::vector<player::PlayerCurrencyPtr> updateCurrencies;
};

struct CurrencyListResult : GameServiceResult {
  std::vector<player::PlayerCurrencyPtr> list;
};

struct StaminaListResult : GameServiceResult {
  std::vector<player::PlayerStaminaPtr> list;
};

struct FormationListResult : GameServiceResult {
  std::vector<player::PlayerFormationPtr> list;
};

struct UnlockItemListResult : GameServiceResult {
  std::vector<player::PlayerUnlockItemPtr> list;
};

struct ClearStageListResult : GameServiceResult {
  std::vector<player::PlayerClearStagePtr> list;
};

struct AvailableLootBoxListResult : GameServiceResult {
  std::vector<std::string> list;  // loot box data ids
};

struct AvailableIapPackageListResult : GameServiceResult {
  std::vector<std::string> list;  // package data ids
};

struct FriendListResult : GameServiceResult {
  std::vector<player::PlayerPtr> list;
};

struct StartStageResult : GameServiceResult {
  player::PlayerStaminaPtr stamina;  // after paying
  std::string session;
};

struct FinishStageResult : PlayerResult {
  int32_t rating = 0;
  int32_t rewardPlayerExp = 0;
  int32_t rewardCharacterExp = 0;
  int32_t rewardSoftCurrency = 0;
  std::vector<player::PlayerItemPtr> rewardItems;
  std::vector<player::PlayerCurrencyPtr> updateCurrencies;
  std::vector<player::PlayerItemPtr> createItems;
  std::vector<player::PlayerItemPtr> updateItems;
  std::vector<std::string> deleteItemIds;
  player::PlayerClearStagePtr clearStage;
};

struct ServiceTimeResult : GameServiceResult {
  int64_t serviceTime = 0;  // milliseconds since 0001-01-01, like the client clock
};

// A failed result of any record type.
template <class R>
R Fail(const char* code) {
  R result;
  result.error = code;
  return result;
}

}  // namespace qelvar::service
