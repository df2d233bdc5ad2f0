#pragma once
// The game rules of the local back ends and the server, written once. Each
// operation is a function of what it is handed: the storage transaction it runs
// in, the caller's credentials and its arguments, with the game database, the
// clock and the random source of this rules object. Nothing process-wide is
// read, so a server runs one rules object per thread over its own connections.

#include <cstdint>
#include <string>
#include <vector>

#include "service/game_service_result.h"
#include "service/local/password_hash.h"
#include "service/local/storage_transaction.h"
#include "service/operations.h"
#include "data/fwd.h"
#include "platform/core/fwd.h"

namespace qelvar::service::local {

struct GameRulesSettings {
  PasswordHashSettings passwordHash = PasswordHashSettings::Interactive();
  // Friends, friend requests and recently active players as helpers: the game
  // server keeps them (its store has their tables); the local back ends keep
  // none, and every friend operation there succeeds without doing anything.
  bool social = false;
  // How many recently active players the helper list offers after the friends.
  uint32_t recentHelpers = 10;
};

// What granting an amount of an item would do; nothing is saved yet.
struct ItemGrant {
  bool granted = false;                            // false when the item is not in the game data
  std::vector<player::PlayerItemPtr> createItems;  // new stacks, without id
  std::vector<player::PlayerItemPtr> updateItems;  // topped-up stacks
};

class GameRules {
 public:
  // Everything passed in lives at least as long as the rules. The clock gives
  // service time.
  GameRules(const data::GameDatabase& database, const platform::core::Clock& clock,
            platform::core::RandomSource& random, GameRulesSettings settings = {});

  const data::GameDatabase& Database() const { return database_; }
  platform::core::RandomSource& Random() { return random_; }
  int64_t NowMilliseconds() const;

  // Accounts and new players.
  PlayerResult Handle(StorageTransaction& txn, const Caller& caller, const op::Register& op);
  PlayerResult Handle(StorageTransaction& txn, const Caller& caller, const op::Login& op);
  PlayerResult Handle(StorageTransaction& txn, const Caller& caller, const op::RegisterOrLogin& op);
  PlayerResult Handle(StorageTransaction& txn, const Caller& caller, const op::GuestLogin& op);
  PlayerResult Handle(StorageTransaction& txn, const Caller& caller, const op::ValidateLoginToken& op);
  PlayerResult Handle(StorageTransaction& txn, const Caller& caller, const op::SetProfileName& op);

  // The seven lists of a signed-in player's records.
  AuthListResult Handle(StorageTransaction& txn, const Caller& caller, const op::GetAuthList& op);
  ItemListResult Handle(StorageTransaction& txn, const Caller& caller, const op::GetItemList& op);
  CurrencyListResult Handle(StorageTransaction& txn, const Caller& caller, const op::GetCurrencyList& op);
  StaminaListResult Handle(StorageTransaction& txn, const Caller& caller, const op::GetStaminaList& op);
  FormationListResult Handle(StorageTransaction& txn, const Caller& caller, const op::GetFormationList& op);
  UnlockItemListResult Handle(StorageTransaction& txn, const Caller& caller, const op::GetUnlockItemList& op);
  ClearStageListResult Handle(StorageTransaction& txn, const Caller& caller, const op::GetClearStageList& op);

  // Items (item_rules.cpp).
  ItemResult Handle(StorageTransaction& txn, const Caller& caller, const op::LevelUpItem& op);
  ItemResult Handle(StorageTransaction& txn, const Caller& caller, const op::EvolveItem& op);
  ItemResult Handle(StorageTransaction& txn, const Caller& caller, const op::SellItems& op);
  ItemResult Handle(StorageTransaction& txn, const Caller& caller, const op::EquipItem& op);
  ItemResult Handle(StorageTransaction& txn, const Caller& caller, const op::UnEquipItem& op);

  // Stages and stamina (stage_rules.cpp).
  StartStageResult Handle(StorageTransaction& txn, const Caller& caller, const op::StartStage& op);
  FinishStageResult Handle(StorageTransaction& txn, const Caller& caller, const op::FinishStage& op);
  CurrencyResult Handle(StorageTransaction& txn, const Caller& caller, const op::ReviveCharacters& op);

  // Formations (formation_rules.cpp), loot boxes and packages (loot_box_rules.cpp).
  PlayerResult Handle(StorageTransaction& txn, const Caller& caller, const op::SelectFormation& op);
  FormationListResult Handle(StorageTransaction& txn, const Caller& caller, const op::SetFormation& op);
  ItemResult Handle(StorageTransaction& txn, const Caller& caller, const op::OpenLootBox& op);
  ItemResult Handle(StorageTransaction& txn, const Caller& caller, const op::OpenIapPackage_iOS& op);
  ItemResult Handle(StorageTransaction& txn, const Caller& caller, const op::OpenIapPackage_Android& op);

  // Helpers and friends (friend_rules.cpp): the local back ends keep no friends.
  FriendListResult Handle(StorageTransaction& txn, const Caller& caller, const op::GetHelperList& op);
  FriendListResult Handle(StorageTransaction& txn, const Caller& caller, const op::GetFriendList& op);
  FriendListResult Handle(StorageTransaction& txn, const Caller& caller, const op::GetFriendRequestList& op);
  GameServiceResult Handle(StorageTransaction& txn, const Caller& caller, const op::FriendRequest& op);
  GameServiceResult Handle(StorageTransaction& txn, const Caller& caller, const op::FriendAccept& op);
  GameServiceResult Handle(StorageTransaction& txn, const Caller& caller, const op::FriendDecline& op);
  GameServiceResult Handle(StorageTransaction& txn, const Caller& caller, const op::FriendDelete& op);

  // The operations that need no stored record.
  ServiceTimeResult Handle(const Caller& caller, const op::GetServiceTime& op);
  AvailableLootBoxListResult Handle(const Caller& caller, const op::GetAvailableLootBoxList& op);
  AvailableIapPackageListResult Handle(const Caller& caller, const op::GetAvailableIapPackageList& op);

  // Record operations shared by the rules and a server's account handling (all
  // inside the caller's transaction). None when the id or token is empty or they
  // do not match.
  player::PlayerPtr GetPlayerByLoginToken(StorageTransaction& txn, const std::string& playerId,
                                          const std::string& loginToken);
  bool IsLoginValid(StorageTransaction& txn, const std::string& playerId, const std::string& loginToken);
  // The same for a caller; a caller the server has verified is found by its id alone.
  player::PlayerPtr GetPlayerByLoginToken(StorageTransaction& txn, const Caller& caller);
  bool IsLoginValid(StorageTransaction& txn, const Caller& caller);
  // Get or create (amount 0).
  player::PlayerCurrencyPtr GetCurrency(StorageTransaction& txn, const std::string& playerId,
                                        const std::string& dataId);
  // Every change of a balance goes through here: saves the new amount and adds
  // the line of the change to the currency ledger (none when it is unchanged).
  void SetCurrencyAmount(StorageTransaction& txn, player::PlayerCurrency& currency, int32_t amount,
                         const std::string& reason);
  // Get or create (amount 0, recovered time 0).
  player::PlayerStaminaPtr GetStamina(StorageTransaction& txn, const std::string& playerId,
                                      const std::string& dataId);
  void HelperUnlockItem(StorageTransaction& txn, const std::string& playerId, const std::string& dataId);
  player::PlayerClearStagePtr HelperClearStage(StorageTransaction& txn, const std::string& playerId,
                                               const std::string& dataId, int32_t grade);

  // Items: what granting would do, and saving it (new stacks get ids and unlock
  // their kind; topped-up stacks are written whole).
  ItemGrant AddItems(StorageTransaction& txn, const std::string& playerId, const std::string& dataId,
                     int32_t amount);
  void SaveItemGrant(StorageTransaction& txn, const std::string& playerId, ItemGrant& grant);

  // Stamina.
  int32_t PlayerLevel(const player::Player& player) const;
  int32_t MaxStamina(const player::Player& player, const data::Stamina& stamina) const;
  void UpdatePlayerStamina(StorageTransaction& txn, const player::Player& player);
  void UpdatePlayerStamina(StorageTransaction& txn, const player::Player& player, const data::Stamina& stamina);
  // Pays a stamina cost (below 0 counts as 0); false, with nothing changed, when
  // the stored amount is lower.
  bool DecreasePlayerStamina(StorageTransaction& txn, const player::Player& player, const data::Stamina& stamina,
                             int32_t cost);

  // An operator's changes of a player (qelvar-server admin), inside the caller's
  // transaction and with the rules' own bookkeeping: the ledger line, stacks and
  // unlocks. A balance never goes below 0 (NOT_ENOUGH_..., nothing changes) and
  // stops at the top of its range; a taken character leaves its formation
  // positions and its equipment, as a sale does.
  CurrencyResult ChangeBalance(StorageTransaction& txn, const std::string& playerId, const std::string& currencyId,
                               int64_t change, const std::string& reason);
  ItemResult GrantItem(StorageTransaction& txn, const std::string& playerId, const std::string& dataId,
                       int32_t amount);
  // Takes `amount` units of one of the player's items (all of them when amount is 0 or less).
  ItemResult TakeItem(StorageTransaction& txn, const std::string& playerId, const std::string& itemId,
                      int32_t amount);

  // Formations: places characterId (or nobody) at a position, swapping with the
  // character that stood there.
  void HelperSetFormation(StorageTransaction& txn, const std::string& playerId, const std::string& characterId,
                          const std::string& formationName, int32_t position);

  // Accounts.
  bool IsPlayerWithUsernameFound(StorageTransaction& txn, const std::string& type, const std::string& username);
  player::PlayerPtr TryGetPlayer(StorageTransaction& txn, const std::string& type, const std::string& username,
                                 const std::string& password);
  player::PlayerPtr InsertNewPlayer(StorageTransaction& txn, const std::string& type, const std::string& username,
                                    const std::string& password);
  // A new player's records with the start data and no credentials: the game
  // server keeps its own accounts and hashes passwords outside the transaction.
  player::PlayerPtr InsertNewPlayerRecords(StorageTransaction& txn, const std::string& playerId);
  player::PlayerPtr SetNewPlayerData(StorageTransaction& txn, const player::PlayerPtr& player);
  player::PlayerPtr UpdatePlayerLoginToken(StorageTransaction& txn, const player::PlayerPtr& player);

 private:
  PlayerResult RegisterRule(StorageTransaction& txn, const std::string& username, const std::string& password);
  PlayerResult LoginRule(StorageTransaction& txn, const std::string& username, const std::string& password);
  FinishStageResult RewardStage(StorageTransaction& txn, const player::PlayerPtr& winner,
                                const data::BaseStage& stage, int32_t rating);
  // Grants and saves an amount of an item, listing new and topped-up stacks.
  void GrantInto(StorageTransaction& txn, const std::string& playerId, const std::string& dataId, int32_t amount,
                 ItemResult& result);
  // The common body of both package operations. The local back ends check no
  // signature (a server does): they grant each receipt once, and answer a
  // receipt granted before with success and no changes.
  ItemResult OpenIapPackageRule(StorageTransaction& txn, const Caller& caller, const std::string& iapPackageDataId,
                                const std::string& receipt, const char* operation);
  template <class R, class Fn>
  R ListRule(StorageTransaction& txn, const Caller& caller, Fn&& list);
  // Friends (social rules only).
  player::PlayerPtr PublicPlayer(StorageTransaction& txn, const std::string& playerId, bool isFriend);
  std::vector<player::PlayerPtr> FriendsOf(StorageTransaction& txn, const std::string& playerId);
  void RecordActivity(StorageTransaction& txn, const std::string& playerId);

  const data::GameDatabase& database_;
  const platform::core::Clock& clock_;
  platform::core::RandomSource& random_;
  GameRulesSettings settings_;
};

}  // namespace qelvar::service::local
