#pragma once
// The game rules of the local back ends, written once over a GameStorage. Every
// back-end operation runs inside exactly one storage transaction and answers
// before it returns. The rules read the storage only, never the client caches,
// so the server can run them for many players.

#include <cstdint>
#include <string>
#include <vector>

#include "service/base_game_service.h"
#include "service/local/game_storage.h"
#include "service/local/password_hash.h"

namespace qelvar::data {
class GameDatabase;
struct BaseStage;
struct Stamina;
}  // namespace qelvar::data

namespace qelvar::platform::core {
class RandomSource;
}

namespace qelvar::service::local {

struct LocalServiceSettings {
  PasswordHashSettings passwordHash = PasswordHashSettings::Interactive();
};

// What granting an amount of an item would do; nothing is saved yet.
struct ItemGrant {
  bool granted = false;                           // false when the item is not in the game data
  std::vector<player::PlayerItemPtr> createItems;  // new stacks, without id
  std::vector<player::PlayerItemPtr> updateItems;  // topped-up stacks
};

class LocalGameService : public BaseGameService {
 public:
  // Everything passed in lives at least as long as the service.
  LocalGameService(GameStorage& storage, const data::GameDatabase& database, platform::core::Preferences& preferences,
                   const platform::core::Clock& clock, platform::core::RandomSource& random,
                   LocalServiceSettings settings = {});
  ~LocalGameService() override;

  const data::GameDatabase& Database() const { return database_; }
  // The records under the rules, for tools and tests that set up or inspect them.
  GameStorage& Storage() { return storage_; }

 protected:
  // Accounts and new players.
  void DoRegister(const std::string& username, const std::string& password,
                  FinishAction<PlayerResult> onFinish) override;
  void DoLogin(const std::string& username, const std::string& password,
               FinishAction<PlayerResult> onFinish) override;
  void DoRegisterOrLogin(const std::string& username, const std::string& password,
                         FinishAction<PlayerResult> onFinish) override;
  void DoGuestLogin(const std::string& deviceId, FinishAction<PlayerResult> onFinish) override;
  void DoValidateLoginToken(const std::string& playerId, const std::string& loginToken, bool refreshToken,
                            FinishAction<PlayerResult> onFinish) override;
  void DoSetProfileName(const std::string& playerId, const std::string& loginToken, const std::string& profileName,
                        FinishAction<PlayerResult> onFinish) override;

  // The seven lists of a signed-in player's records.
  void DoGetAuthList(const std::string& playerId, const std::string& loginToken,
                     FinishAction<AuthListResult> onFinish) override;
  void DoGetItemList(const std::string& playerId, const std::string& loginToken,
                     FinishAction<ItemListResult> onFinish) override;
  void DoGetCurrencyList(const std::string& playerId, const std::string& loginToken,
                         FinishAction<CurrencyListResult> onFinish) override;
  void DoGetStaminaList(const std::string& playerId, const std::string& loginToken,
                        FinishAction<StaminaListResult> onFinish) override;
  void DoGetFormationList(const std::string& playerId, const std::string& loginToken,
                          FinishAction<FormationListResult> onFinish) override;
  void DoGetUnlockItemList(const std::string& playerId, const std::string& loginToken,
                           FinishAction<UnlockItemListResult> onFinish) override;
  void DoGetClearStageList(const std::string& playerId, const std::string& loginToken,
                           FinishAction<ClearStageListResult> onFinish) override;

  void DoGetServiceTime(FinishAction<ServiceTimeResult> onFinish) override;

  // Items, stages, formations, loot boxes, packages, helpers and friends; each in
  // its own rules file.
  void DoLevelUpItem(const std::string& playerId, const std::string& loginToken, const std::string& itemId,
                     const ItemAmounts& materials, FinishAction<ItemResult> onFinish) override;
  void DoEvolveItem(const std::string& playerId, const std::string& loginToken, const std::string& itemId,
                    const ItemAmounts& materials, FinishAction<ItemResult> onFinish) override;
  void DoSellItems(const std::string& playerId, const std::string& loginToken, const ItemAmounts& items,
                   FinishAction<ItemResult> onFinish) override;
  void DoStartStage(const std::string& playerId, const std::string& loginToken, const std::string& stageDataId,
                    FinishAction<StartStageResult> onFinish) override;
  void DoFinishStage(const std::string& playerId, const std::string& loginToken, const std::string& session,
                     uint16_t battleResult, int32_t deadCharacters, FinishAction<FinishStageResult> onFinish) override;
  void DoReviveCharacters(const std::string& playerId, const std::string& loginToken,
                          FinishAction<CurrencyResult> onFinish) override;
  void DoSelectFormation(const std::string& playerId, const std::string& loginToken, const std::string& formationName,
                         FinishAction<PlayerResult> onFinish) override;
  void DoEquipItem(const std::string& playerId, const std::string& loginToken, const std::string& characterId,
                   const std::string& equipmentId, const std::string& equipPosition,
                   FinishAction<ItemResult> onFinish) override;
  void DoUnEquipItem(const std::string& playerId, const std::string& loginToken, const std::string& equipmentId,
                     FinishAction<ItemResult> onFinish) override;
  void DoGetAvailableLootBoxList(FinishAction<AvailableLootBoxListResult> onFinish) override;
  void DoGetAvailableIapPackageList(FinishAction<AvailableIapPackageListResult> onFinish) override;
  void DoSetFormation(const std::string& playerId, const std::string& loginToken, const std::string& characterId,
                      const std::string& formationName, int32_t position,
                      FinishAction<FormationListResult> onFinish) override;
  void DoOpenLootBox(const std::string& playerId, const std::string& loginToken, const std::string& lootBoxDataId,
                     int32_t packIndex, FinishAction<ItemResult> onFinish) override;
  void DoOpenIapPackage_iOS(const std::string& playerId, const std::string& loginToken,
                            const std::string& iapPackageDataId, const std::string& receipt,
                            FinishAction<ItemResult> onFinish) override;
  void DoOpenIapPackage_Android(const std::string& playerId, const std::string& loginToken,
                                const std::string& iapPackageDataId, const std::string& data,
                                const std::string& signature, FinishAction<ItemResult> onFinish) override;
  void DoGetHelperList(const std::string& playerId, const std::string& loginToken,
                       FinishAction<FriendListResult> onFinish) override;
  void DoGetFriendList(const std::string& playerId, const std::string& loginToken,
                       FinishAction<FriendListResult> onFinish) override;
  void DoGetFriendRequestList(const std::string& playerId, const std::string& loginToken,
                              FinishAction<FriendListResult> onFinish) override;
  void DoFriendRequest(const std::string& playerId, const std::string& loginToken, const std::string& targetPlayerId,
                       FinishAction<GameServiceResult> onFinish) override;
  void DoFriendAccept(const std::string& playerId, const std::string& loginToken, const std::string& targetPlayerId,
                      FinishAction<GameServiceResult> onFinish) override;
  void DoFriendDecline(const std::string& playerId, const std::string& loginToken, const std::string& targetPlayerId,
                       FinishAction<GameServiceResult> onFinish) override;
  void DoFriendDelete(const std::string& playerId, const std::string& loginToken, const std::string& targetPlayerId,
                      FinishAction<GameServiceResult> onFinish) override;

  // Runs one operation in one transaction: a failed result rolls back.
  template <class R, class Fn>
  R Run(TransactionKind kind, Fn&& fn) {
    return InTransaction<R>(storage_, kind, std::forward<Fn>(fn));
  }

  // Record operations shared by the rules (all inside the caller's transaction).
  // None when the id or token is empty or they do not match.
  player::PlayerPtr GetPlayerByLoginToken(StorageTransaction& txn, const std::string& playerId,
                                          const std::string& loginToken);
  bool IsLoginValid(StorageTransaction& txn, const std::string& playerId, const std::string& loginToken);
  // Get or create (amount 0).
  player::PlayerCurrencyPtr GetCurrency(StorageTransaction& txn, const std::string& playerId,
                                        const std::string& dataId);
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
  player::PlayerPtr SetNewPlayerData(StorageTransaction& txn, const player::PlayerPtr& player);
  player::PlayerPtr UpdatePlayerLoginToken(StorageTransaction& txn, const player::PlayerPtr& player);

  platform::core::RandomSource& Random() { return random_; }
  int64_t NowMilliseconds() const;

 private:
  PlayerResult RegisterRule(StorageTransaction& txn, const std::string& username, const std::string& password);
  PlayerResult LoginRule(StorageTransaction& txn, const std::string& username, const std::string& password);
  FinishStageResult RewardStage(StorageTransaction& txn, const player::PlayerPtr& winner,
                                const data::BaseStage& stage, int32_t rating);
  // Grants and saves an amount of an item, listing new and topped-up stacks.
  void GrantInto(StorageTransaction& txn, const std::string& playerId, const std::string& dataId, int32_t amount,
                 ItemResult& result);
  // The common body of both package operations; the local back ends do not look
  // at the store's receipt.
  void DoOpenIAPPackage(const std::string& playerId, const std::string& loginToken,
                        const std::string& iapPackageDataId, const FinishAction<ItemResult>& onFinish);
  ItemResult OpenIapPackageRule(StorageTransaction& txn, const std::string& playerId, const std::string& loginToken,
                                const std::string& iapPackageDataId);
  void WarnIfItemDataElsewhere() const;
  template <class R, class Fn>
  void ListRule(const std::string& playerId, const std::string& loginToken, const FinishAction<R>& onFinish,
                Fn&& list);

  GameStorage& storage_;
  const data::GameDatabase& database_;
  platform::core::RandomSource& random_;
  LocalServiceSettings settings_;
};

}  // namespace qelvar::service::local
