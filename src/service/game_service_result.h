/*
 * Defines what each operation hands back: a shared error text plus the payload of that operation.
 * Every record derives from GameServiceResult and lists its payload in kMembers, which
 * ForEachMember walks to read or fill the members by name. A rule either builds a record and sets
 * its payload, or returns Fail with a code. A payload member missing from kMembers compiles but is
 * never visited, so the two have to be changed together.
 */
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
#include "service/described.h"

namespace qelvar::service {

// A derived record's kMembers hides this one instead of adding to it. The empty tuple lets
// ForEachMember run on a result without a payload and visit nothing.
struct GameServiceResult {
  // Not part of any kMembers, so code that walks the members has to carry the error on its own.
  std::string error;
  bool Success() const { return error.empty(); }
  static constexpr std::tuple<> kMembers{};
};

// The player is a shared pointer and stays null in a failed result, so test Success() before using
// it.
struct PlayerResult : GameServiceResult {
  player::PlayerPtr player;
  static constexpr auto kMembers = std::make_tuple(Describe("player", &PlayerResult::player));
};

// The changes an operation made to a player's items and currencies, not the full lists; any of the
// four may be empty. Deleted items are given by id alone.
struct ItemResult : GameServiceResult {
  std::vector<player::PlayerCurrencyPtr> updateCurrencies;
  std::vector<player::PlayerItemPtr> createItems;
  std::vector<player::PlayerItemPtr> updateItems;
  std::vector<std::string> deleteItemIds;
  // ForEachMember follows this order, not the order of declaration: updateCurrencies is declared
  // first but visited last.
  static constexpr auto kMembers = std::make_tuple(
      Describe("createItems", &ItemResult::createItems), Describe("updateItems", &ItemResult::updateItems),
      Describe("deleteItemIds", &ItemResult::deleteItemIds),
      Describe("updateCurrencies", &ItemResult::updateCurrencies));
};

struct ItemListResult : GameServiceResult {
  std::vector<player::PlayerItemPtr> list;
  static constexpr auto kMembers = std::make_tuple(Describe("list", &ItemListResult::list));
};

struct AuthListResult : GameServiceResult {
  std::vector<player::PlayerAuthPtr> list;
  static constexpr auto kMembers = std::make_tuple(Describe("list", &AuthListResult::list));
};

// Holds the changed currencies with their new amounts, not the differences. An operator's balance
// change puts exactly one record here.
struct CurrencyResult : GameServiceResult {
  std::vector<player::PlayerCurrencyPtr> updateCurrencies;
  static constexpr auto kMembers =
      std::make_tuple(Describe("updateCurrencies", &CurrencyResult::updateCurrencies));
};

struct CurrencyListResult : GameServiceResult {
  std::vector<player::PlayerCurrencyPtr> list;
  static constexpr auto kMembers = std::make_tuple(Describe("list", &CurrencyListResult::list));
};

struct StaminaListResult : GameServiceResult {
  std::vector<player::PlayerStaminaPtr> list;
  static constexpr auto kMembers = std::make_tuple(Describe("list", &StaminaListResult::list));
};

struct FormationListResult : GameServiceResult {
  std::vector<player::PlayerFormationPtr> list;
  static constexpr auto kMembers = std::make_tuple(Describe("list", &FormationListResult::list));
};

struct UnlockItemListResult : GameServiceResult {
  std::vector<player::PlayerUnlockItemPtr> list;
  static constexpr auto kMembers = std::make_tuple(Describe("list", &UnlockItemListResult::list));
};

struct ClearStageListResult : GameServiceResult {
  std::vector<player::PlayerClearStagePtr> list;
  static constexpr auto kMembers = std::make_tuple(Describe("list", &ClearStageListResult::list));
};

struct AvailableLootBoxListResult : GameServiceResult {
  std::vector<std::string> list;  // loot box data ids
  static constexpr auto kMembers = std::make_tuple(Describe("list", &AvailableLootBoxListResult::list));
};

struct AvailableIapPackageListResult : GameServiceResult {
  std::vector<std::string> list;  // package data ids
  static constexpr auto kMembers = std::make_tuple(Describe("list", &AvailableIapPackageListResult::list));
};

struct FriendListResult : GameServiceResult {
  std::vector<player::PlayerPtr> list;
  static constexpr auto kMembers = std::make_tuple(Describe("list", &FriendListResult::list));
};

// Both members keep their empty defaults in a failed result: a null stamina and an empty session.
struct StartStageResult : GameServiceResult {
  player::PlayerStaminaPtr stamina;  // after paying
  std::string session;
  static constexpr auto kMembers = std::make_tuple(Describe("stamina", &StartStageResult::stamina),
                                                   Describe("session", &StartStageResult::session));
};

// Repeats the four change lists of ItemResult as its own members, because it derives from
// PlayerResult; code written for an ItemResult does not accept it.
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
  // Has to name the inherited player too, since this tuple hides the one of PlayerResult. Without
  // that last entry the player would be skipped by ForEachMember.
  static constexpr auto kMembers = std::make_tuple(
      Describe("rewardItems", &FinishStageResult::rewardItems),
      Describe("createItems", &FinishStageResult::createItems),
      Describe("updateItems", &FinishStageResult::updateItems),
      Describe("deleteItemIds", &FinishStageResult::deleteItemIds),
      Describe("updateCurrencies", &FinishStageResult::updateCurrencies),
      Describe("rewardPlayerExp", &FinishStageResult::rewardPlayerExp),
      Describe("rewardCharacterExp", &FinishStageResult::rewardCharacterExp),
      Describe("rewardSoftCurrency", &FinishStageResult::rewardSoftCurrency),
      Describe("rating", &FinishStageResult::rating), Describe("clearStage", &FinishStageResult::clearStage),
      Describe("player", &FinishStageResult::player));
};

struct ServiceTimeResult : GameServiceResult {
  // Needs 64 bits: about 2023 years of milliseconds are some 63,800,000,000,000, far beyond the
  // 2,147,483,647 an int32_t can hold.
  int64_t serviceTime = 0;  // milliseconds since 0001-01-01, like the client clock
  static constexpr auto kMembers = std::make_tuple(Describe("serviceTime", &ServiceTimeResult::serviceTime));
};

// A failed result of any record type.
template <class R>
R Fail(const char* code) {
  // The payload keeps its defaults: null pointers, empty lists and zeros. The code must be neither
  // null, which a std::string cannot be assigned from, nor empty, which would mean success.
  R result;
  result.error = code;
  return result;
}

}  // namespace qelvar::service
