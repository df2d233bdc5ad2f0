#pragma once
// The frame of the game service: one public operation per game action, each
// handed to a back-end operation (Do...) that reports its result through a
// finish action, now or in a later frame. The frame logs the call, picks the
// credentials, raises the start and finish events and runs the caller's
// success or error action. It knows no engine type: the game loop calls Step.

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "service/game_service_result.h"
#include "service/service_event.h"

namespace qelvar::platform::core {
class Clock;
class Preferences;
}  // namespace qelvar::platform::core

namespace qelvar::service {

template <class R>
using SuccessAction = std::function<void(const R&)>;
using ErrorAction = std::function<void(const std::string&)>;
template <class R>
using FinishAction = std::function<void(const R&)>;

// Item id to amount, walked in key order.
using ItemAmounts = std::map<std::string, int32_t>;

class BaseGameService {
 public:
  static constexpr const char* AUTH_NORMAL = "NORMAL";
  static constexpr const char* AUTH_GUEST = "GUEST";
  static constexpr uint16_t BATTLE_RESULT_NONE = 0;
  static constexpr uint16_t BATTLE_RESULT_LOSE = 1;
  static constexpr uint16_t BATTLE_RESULT_WIN = 2;

  static constexpr const char* PREFS_PLAYER_ID = "PLAYER_ID";
  static constexpr const char* PREFS_LOGIN_TOKEN = "LOGIN_TOKEN";
  static constexpr const char* PREFS_IS_AUTO_PLAY = "G_IS_AUTO_PLAY";
  static constexpr const char* PREFS_IS_SPEED_MULTIPLY = "G_IS_SPEED_MULTIPLY";

  static constexpr float SERVICE_TIME_REFRESH_SECONDS = 5.0f;

  // Both live at least as long as the service. The clock gives client time.
  BaseGameService(platform::core::Preferences& preferences, const platform::core::Clock& clock);
  virtual ~BaseGameService();
  BaseGameService(const BaseGameService&) = delete;
  BaseGameService& operator=(const BaseGameService&) = delete;

  ServiceEvent onServiceStart;
  ServiceEvent onServiceFinish;

  // Service time minus client time, in milliseconds.
  int64_t ServiceTimeOffset() const { return serviceTimeOffset_; }
  // Client time + ServiceTimeOffset.
  int64_t ServiceTimeMilliseconds() const;

  // The per-frame clock refresh: real seconds, unaffected by the time scale.
  void Step(float realDeltaSeconds);
  // No log line and no events: the loading indicator must not flash for it.
  void GetServiceTime();

  void Register(const std::string& username, const std::string& password,
                SuccessAction<PlayerResult> onSuccess = {}, ErrorAction onError = {});
  void Login(const std::string& username, const std::string& password, SuccessAction<PlayerResult> onSuccess = {},
             ErrorAction onError = {});
  void RegisterOrLogin(const std::string& username, const std::string& password,
                       SuccessAction<PlayerResult> onSuccess = {}, ErrorAction onError = {});
  void GuestLogin(const std::string& deviceId, SuccessAction<PlayerResult> onSuccess = {}, ErrorAction onError = {});
  void ValidateLoginToken(bool refreshToken, SuccessAction<PlayerResult> onSuccess = {}, ErrorAction onError = {});
  void SetProfileName(const std::string& profileName, SuccessAction<PlayerResult> onSuccess = {},
                      ErrorAction onError = {});
  void LevelUpItem(const std::string& itemId, const ItemAmounts& materials, SuccessAction<ItemResult> onSuccess = {},
                   ErrorAction onError = {});
  void EvolveItem(const std::string& itemId, const ItemAmounts& materials, SuccessAction<ItemResult> onSuccess = {},
                  ErrorAction onError = {});
  void SellItems(const ItemAmounts& items, SuccessAction<ItemResult> onSuccess = {}, ErrorAction onError = {});
  void StartStage(const std::string& stageDataId, SuccessAction<StartStageResult> onSuccess = {},
                  ErrorAction onError = {});
  void FinishStage(const std::string& session, uint16_t battleResult, int32_t deadCharacters,
                   SuccessAction<FinishStageResult> onSuccess = {}, ErrorAction onError = {});
  void ReviveCharacters(SuccessAction<CurrencyResult> onSuccess = {}, ErrorAction onError = {});
  void SelectFormation(const std::string& formationName, SuccessAction<PlayerResult> onSuccess = {},
                       ErrorAction onError = {});
  void EquipItem(const std::string& characterId, const std::string& equipmentId, const std::string& equipPosition,
                 SuccessAction<ItemResult> onSuccess = {}, ErrorAction onError = {});
  void UnEquipItem(const std::string& equipmentId, SuccessAction<ItemResult> onSuccess = {},
                   ErrorAction onError = {});
  void OpenLootBox(const std::string& lootBoxDataId, int32_t packIndex, SuccessAction<ItemResult> onSuccess = {},
                   ErrorAction onError = {});
  void OpenIapPackage_iOS(const std::string& iapPackageDataId, const std::string& receipt,
                          SuccessAction<ItemResult> onSuccess = {}, ErrorAction onError = {});
  void OpenIapPackage_Android(const std::string& iapPackageDataId, const std::string& data,
                              const std::string& signature, SuccessAction<ItemResult> onSuccess = {},
                              ErrorAction onError = {});
  void GetAuthList(SuccessAction<AuthListResult> onSuccess = {}, ErrorAction onError = {});
  void GetItemList(SuccessAction<ItemListResult> onSuccess = {}, ErrorAction onError = {});
  void GetCurrencyList(SuccessAction<CurrencyListResult> onSuccess = {}, ErrorAction onError = {});
  void GetStaminaList(SuccessAction<StaminaListResult> onSuccess = {}, ErrorAction onError = {});
  void GetFormationList(SuccessAction<FormationListResult> onSuccess = {}, ErrorAction onError = {});
  void SetFormation(const std::string& characterId, const std::string& formationName, int32_t position,
                    SuccessAction<FormationListResult> onSuccess = {}, ErrorAction onError = {});
  void GetUnlockItemList(SuccessAction<UnlockItemListResult> onSuccess = {}, ErrorAction onError = {});
  void GetClearStageList(SuccessAction<ClearStageListResult> onSuccess = {}, ErrorAction onError = {});
  void GetAvailableLootBoxList(SuccessAction<AvailableLootBoxListResult> onSuccess = {}, ErrorAction onError = {});
  void GetAvailableIapPackageList(SuccessAction<AvailableIapPackageListResult> onSuccess = {},
                                  ErrorAction onError = {});
  void GetHelperList(SuccessAction<FriendListResult> onSuccess = {}, ErrorAction onError = {});
  void GetFriendList(SuccessAction<FriendListResult> onSuccess = {}, ErrorAction onError = {});
  void GetFriendRequestList(SuccessAction<FriendListResult> onSuccess = {}, ErrorAction onError = {});
  void FriendRequest(const std::string& targetPlayerId, SuccessAction<GameServiceResult> onSuccess = {},
                     ErrorAction onError = {});
  void FriendAccept(const std::string& targetPlayerId, SuccessAction<GameServiceResult> onSuccess = {},
                    ErrorAction onError = {});
  void FriendDecline(const std::string& targetPlayerId, SuccessAction<GameServiceResult> onSuccess = {},
                     ErrorAction onError = {});
  void FriendDelete(const std::string& targetPlayerId, SuccessAction<GameServiceResult> onSuccess = {},
                    ErrorAction onError = {});

  // The stored login; empty strings when absent.
  void SetPrefsLogin(const std::string& playerId, const std::string& loginToken);
  std::string GetPrefsPlayerId() const;
  std::string GetPrefsLoginToken() const;
  // Clears the current player, the caches and the stored login, then runs onLogout.
  // No back end is called.
  void Logout(const std::function<void()>& onLogout);

 protected:
  // Back-end operations. Each calls its finish action exactly once, now or later,
  // with a result that reports a failure through its error code.
  virtual void DoRegister(const std::string& username, const std::string& password,
                          FinishAction<PlayerResult> onFinish) = 0;
  virtual void DoLogin(const std::string& username, const std::string& password,
                       FinishAction<PlayerResult> onFinish) = 0;
  virtual void DoRegisterOrLogin(const std::string& username, const std::string& password,
                                 FinishAction<PlayerResult> onFinish) = 0;
  virtual void DoGuestLogin(const std::string& deviceId, FinishAction<PlayerResult> onFinish) = 0;
  virtual void DoValidateLoginToken(const std::string& playerId, const std::string& loginToken, bool refreshToken,
                                    FinishAction<PlayerResult> onFinish) = 0;
  virtual void DoSetProfileName(const std::string& playerId, const std::string& loginToken,
                                const std::string& profileName, FinishAction<PlayerResult> onFinish) = 0;
  virtual void DoLevelUpItem(const std::string& playerId, const std::string& loginToken, const std::string& itemId,
                             const ItemAmounts& materials, FinishAction<ItemResult> onFinish) = 0;
  virtual void DoEvolveItem(const std::string& playerId, const std::string& loginToken, const std::string& itemId,
                            const ItemAmounts& materials, FinishAction<ItemResult> onFinish) = 0;
  virtual void DoSellItems(const std::string& playerId, const std::string& loginToken, const ItemAmounts& items,
                           FinishAction<ItemResult> onFinish) = 0;
  virtual void DoStartStage(const std::string& playerId, const std::string& loginToken,
                            const std::string& stageDataId, FinishAction<StartStageResult> onFinish) = 0;
  virtual void DoFinishStage(const std::string& playerId, const std::string& loginToken, const std::string& session,
                             uint16_t battleResult, int32_t deadCharacters,
                             FinishAction<FinishStageResult> onFinish) = 0;
  virtual void DoReviveCharacters(const std::string& playerId, const std::string& loginToken,
                                  FinishAction<CurrencyResult> onFinish) = 0;
  virtual void DoSelectFormation(const std::string& playerId, const std::string& loginToken,
                                 const std::string& formationName, FinishAction<PlayerResult> onFinish) = 0;
  virtual void DoEquipItem(const std::string& playerId, const std::string& loginToken,
                           const std::string& characterId, const std::string& equipmentId,
                           const std::string& equipPosition, FinishAction<ItemResult> onFinish) = 0;
  virtual void DoUnEquipItem(const std::string& playerId, const std::string& loginToken,
                             const std::string& equipmentId, FinishAction<ItemResult> onFinish) = 0;
  virtual void DoGetAuthList(const std::string& playerId, const std::string& loginToken,
                             FinishAction<AuthListResult> onFinish) = 0;
  virtual void DoGetItemList(const std::string& playerId, const std::string& loginToken,
                             FinishAction<ItemListResult> onFinish) = 0;
  virtual void DoGetCurrencyList(const std::string& playerId, const std::string& loginToken,
                                 FinishAction<CurrencyListResult> onFinish) = 0;
  virtual void DoGetStaminaList(const std::string& playerId, const std::string& loginToken,
                                FinishAction<StaminaListResult> onFinish) = 0;
  virtual void DoGetFormationList(const std::string& playerId, const std::string& loginToken,
                                  FinishAction<FormationListResult> onFinish) = 0;
  virtual void DoGetUnlockItemList(const std::string& playerId, const std::string& loginToken,
                                   FinishAction<UnlockItemListResult> onFinish) = 0;
  virtual void DoGetClearStageList(const std::string& playerId, const std::string& loginToken,
                                   FinishAction<ClearStageListResult> onFinish) = 0;
  virtual void DoGetAvailableLootBoxList(FinishAction<AvailableLootBoxListResult> onFinish) = 0;
  virtual void DoGetAvailableIapPackageList(FinishAction<AvailableIapPackageListResult> onFinish) = 0;
  virtual void DoSetFormation(const std::string& playerId, const std::string& loginToken,
                              const std::string& characterId, const std::string& formationName, int32_t position,
                              FinishAction<FormationListResult> onFinish) = 0;
  virtual void DoOpenLootBox(const std::string& playerId, const std::string& loginToken,
                             const std::string& lootBoxDataId, int32_t packIndex,
                             FinishAction<ItemResult> onFinish) = 0;
  virtual void DoOpenIapPackage_iOS(const std::string& playerId, const std::string& loginToken,
                                    const std::string& iapPackageDataId, const std::string& receipt,
                                    FinishAction<ItemResult> onFinish) = 0;
  virtual void DoOpenIapPackage_Android(const std::string& playerId, const std::string& loginToken,
                                        const std::string& iapPackageDataId, const std::string& data,
                                        const std::string& signature, FinishAction<ItemResult> onFinish) = 0;
  virtual void DoGetHelperList(const std::string& playerId, const std::string& loginToken,
                               FinishAction<FriendListResult> onFinish) = 0;
  virtual void DoGetFriendList(const std::string& playerId, const std::string& loginToken,
                               FinishAction<FriendListResult> onFinish) = 0;
  virtual void DoGetFriendRequestList(const std::string& playerId, const std::string& loginToken,
                                      FinishAction<FriendListResult> onFinish) = 0;
  virtual void DoFriendRequest(const std::string& playerId, const std::string& loginToken,
                               const std::string& targetPlayerId, FinishAction<GameServiceResult> onFinish) = 0;
  virtual void DoFriendAccept(const std::string& playerId, const std::string& loginToken,
                              const std::string& targetPlayerId, FinishAction<GameServiceResult> onFinish) = 0;
  virtual void DoFriendDecline(const std::string& playerId, const std::string& loginToken,
                               const std::string& targetPlayerId, FinishAction<GameServiceResult> onFinish) = 0;
  virtual void DoFriendDelete(const std::string& playerId, const std::string& loginToken,
                              const std::string& targetPlayerId, FinishAction<GameServiceResult> onFinish) = 0;
  virtual void DoGetServiceTime(FinishAction<ServiceTimeResult> onFinish) = 0;

  const platform::core::Clock& ClientClock() const { return clock_; }

 private:
  struct Credentials {
    std::string playerId;
    std::string loginToken;
  };
  static Credentials FromCurrentPlayer();
  Credentials FromPreferences() const;
  // Logs the call and raises onServiceStart.
  void BeginCall(const char* logName);
  template <class R>
  FinishAction<R> ResultStep(SuccessAction<R> onSuccess, ErrorAction onError);

  platform::core::Preferences& preferences_;
  const platform::core::Clock& clock_;
  int64_t serviceTimeOffset_ = 0;
  float updateTimeCounter_ = 0;
};

}  // namespace qelvar::service
