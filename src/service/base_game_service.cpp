#include "service/base_game_service.h"

#include <utility>

#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/core/preferences.h"
#include "player/player.h"
#include "player/player_auth.h"
#include "player/player_currency.h"
#include "player/player_formation.h"
#include "player/player_item.h"
#include "player/player_stamina.h"
#include "player/player_unlock_item.h"

namespace qelvar::service {

using platform::core::LogInfo;
using player::Player;

BaseGameService::BaseGameService(platform::core::Preferences& preferences, const platform::core::Clock& clock)
    : preferences_(preferences), clock_(clock) {}

BaseGameService::~BaseGameService() = default;

int64_t BaseGameService::ServiceTimeMilliseconds() const { return clock_.NowMilliseconds() + serviceTimeOffset_; }

void BaseGameService::Step(float realDeltaSeconds) {
  updateTimeCounter_ -= realDeltaSeconds;
  if (updateTimeCounter_ <= 0) {
    updateTimeCounter_ = SERVICE_TIME_REFRESH_SECONDS;
    GetServiceTime();
  }
}

void BaseGameService::GetServiceTime() {
  DoGetServiceTime([this](const ServiceTimeResult& result) {
    // A failed answer carries no time; taking its 0 would put the offset two
    // thousand years off, so the last good offset stays.
    if (!result.Success()) return;
    serviceTimeOffset_ = result.serviceTime - clock_.NowMilliseconds();
  });
}

BaseGameService::Credentials BaseGameService::FromCurrentPlayer() {
  // A call without a signed-in player is a caller error; the back end then
  // answers with an invalid login token.
  player::PlayerPtr current = Player::CurrentPlayer();
  if (!current) return {};
  return {current->id, current->loginToken};
}

BaseGameService::Credentials BaseGameService::FromPreferences() const {
  return {GetPrefsPlayerId(), GetPrefsLoginToken()};
}

void BaseGameService::BeginCall(const char* logName) {
  LogInfo(std::string("Call Service: ") + logName);
  onServiceStart.Invoke();
}

template <class R>
FinishAction<R> BaseGameService::ResultStep(SuccessAction<R> onSuccess, ErrorAction onError) {
  return [this, onSuccess = std::move(onSuccess), onError = std::move(onError)](const R& result) {
    onServiceFinish.Invoke();
    if (result.Success()) {
      if (onSuccess) onSuccess(result);
    } else if (onError) {
      onError(result.error);
    }
  };
}

void BaseGameService::Register(const std::string& username, const std::string& password,
                               SuccessAction<PlayerResult> onSuccess, ErrorAction onError) {
  BeginCall("Register");
  DoRegister(username, password, ResultStep(std::move(onSuccess), std::move(onError)));
}

void BaseGameService::Login(const std::string& username, const std::string& password,
                            SuccessAction<PlayerResult> onSuccess, ErrorAction onError) {
  BeginCall("Login");
  DoLogin(username, password, ResultStep(std::move(onSuccess), std::move(onError)));
}

void BaseGameService::RegisterOrLogin(const std::string& username, const std::string& password,
                                      SuccessAction<PlayerResult> onSuccess, ErrorAction onError) {
  BeginCall("RegisterOrLogin");
  DoRegisterOrLogin(username, password, ResultStep(std::move(onSuccess), std::move(onError)));
}

void BaseGameService::GuestLogin(const std::string& deviceId, SuccessAction<PlayerResult> onSuccess,
                                 ErrorAction onError) {
  BeginCall("GuestLogin");
  DoGuestLogin(deviceId, ResultStep(std::move(onSuccess), std::move(onError)));
}

void BaseGameService::ValidateLoginToken(bool refreshToken, SuccessAction<PlayerResult> onSuccess,
                                         ErrorAction onError) {
  LogInfo("Call Service: ValidateLoginToken");
  Credentials login = FromPreferences();
  onServiceStart.Invoke();
  DoValidateLoginToken(login.playerId, login.loginToken, refreshToken,
                       ResultStep(std::move(onSuccess), std::move(onError)));
}

void BaseGameService::SetProfileName(const std::string& profileName, SuccessAction<PlayerResult> onSuccess,
                                     ErrorAction onError) {
  Credentials login = FromCurrentPlayer();
  BeginCall("SetProfileName");
  DoSetProfileName(login.playerId, login.loginToken, profileName,
                   ResultStep(std::move(onSuccess), std::move(onError)));
}

void BaseGameService::LevelUpItem(const std::string& itemId, const ItemAmounts& materials,
                                  SuccessAction<ItemResult> onSuccess, ErrorAction onError) {
  Credentials login = FromCurrentPlayer();
  BeginCall("LevelUpItem");
  DoLevelUpItem(login.playerId, login.loginToken, itemId, materials,
                ResultStep(std::move(onSuccess), std::move(onError)));
}

void BaseGameService::EvolveItem(const std::string& itemId, const ItemAmounts& materials,
                                 SuccessAction<ItemResult> onSuccess, ErrorAction onError) {
  Credentials login = FromCurrentPlayer();
  BeginCall("EvolveItem");
  DoEvolveItem(login.playerId, login.loginToken, itemId, materials,
               ResultStep(std::move(onSuccess), std::move(onError)));
}

void BaseGameService::SellItems(const ItemAmounts& items, SuccessAction<ItemResult> onSuccess,
                                ErrorAction onError) {
  Credentials login = FromCurrentPlayer();
  BeginCall("SellItems");
  DoSellItems(login.playerId, login.loginToken, items, ResultStep(std::move(onSuccess), std::move(onError)));
}

void BaseGameService::StartStage(const std::string& stageDataId, SuccessAction<StartStageResult> onSuccess,
                                 ErrorAction onError) {
  Credentials login = FromCurrentPlayer();
  BeginCall("StartStage");
  DoStartStage(login.playerId, login.loginToken, stageDataId, ResultStep(std::move(onSuccess), std::move(onError)));
}

void BaseGameService::FinishStage(const std::string& session, uint16_t battleResult, int32_t deadCharacters,
                                  SuccessAction<FinishStageResult> onSuccess, ErrorAction onError) {
  Credentials login = FromCurrentPlayer();
  BeginCall("FinishStage");
  DoFinishStage(login.playerId, login.loginToken, session, battleResult, deadCharacters,
                ResultStep(std::move(onSuccess), std::move(onError)));
}

void BaseGameService::ReviveCharacters(SuccessAction<CurrencyResult> onSuccess, ErrorAction onError) {
  Credentials login = FromCurrentPlayer();
  BeginCall("ReviveCharacters");
  DoReviveCharacters(login.playerId, login.loginToken, ResultStep(std::move(onSuccess), std::move(onError)));
}

void BaseGameService::SelectFormation(const std::string& formationName, SuccessAction<PlayerResult> onSuccess,
                                      ErrorAction onError) {
  Credentials login = FromCurrentPlayer();
  BeginCall("SelectFormation");
  DoSelectFormation(login.playerId, login.loginToken, formationName,
                    ResultStep(std::move(onSuccess), std::move(onError)));
}

void BaseGameService::EquipItem(const std::string& characterId, const std::string& equipmentId,
                                const std::string& equipPosition, SuccessAction<ItemResult> onSuccess,
                                ErrorAction onError) {
  Credentials login = FromCurrentPlayer();
  BeginCall("EquipItem");
  DoEquipItem(login.playerId, login.loginToken, characterId, equipmentId, equipPosition,
              ResultStep(std::move(onSuccess), std::move(onError)));
}

void BaseGameService::UnEquipItem(const std::string& equipmentId, SuccessAction<ItemResult> onSuccess,
                                  ErrorAction onError) {
  Credentials login = FromCurrentPlayer();
  BeginCall("UnEquipItem");
  DoUnEquipItem(login.playerId, login.loginToken, equipmentId, ResultStep(std::move(onSuccess), std::move(onError)));
}

void BaseGameService::OpenLootBox(const std::string& lootBoxDataId, int32_t packIndex,
                                  SuccessAction<ItemResult> onSuccess, ErrorAction onError) {
  Credentials login = FromCurrentPlayer();
  BeginCall("OpenLootBox");
  DoOpenLootBox(login.playerId, login.loginToken, lootBoxDataId, packIndex,
                ResultStep(std::move(onSuccess), std::move(onError)));
}

void BaseGameService::OpenIapPackage_iOS(const std::string& iapPackageDataId, const std::string& receipt,
                                         SuccessAction<ItemResult> onSuccess, ErrorAction onError) {
  Credentials login = FromCurrentPlayer();
  BeginCall("OpenIAPPackage_iOS");
  DoOpenIapPackage_iOS(login.playerId, login.loginToken, iapPackageDataId, receipt,
                       ResultStep(std::move(onSuccess), std::move(onError)));
}

void BaseGameService::OpenIapPackage_Android(const std::string& iapPackageDataId, const std::string& data,
                                             const std::string& signature, SuccessAction<ItemResult> onSuccess,
                                             ErrorAction onError) {
  Credentials login = FromCurrentPlayer();
  BeginCall("DoOpenIAPPackage_Android");
  DoOpenIapPackage_Android(login.playerId, login.loginToken, iapPackageDataId, data, signature,
                           ResultStep(std::move(onSuccess), std::move(onError)));
}

void BaseGameService::GetAuthList(SuccessAction<AuthListResult> onSuccess, ErrorAction onError) {
  Credentials login = FromCurrentPlayer();
  BeginCall("GetAuthList");
  DoGetAuthList(login.playerId, login.loginToken, ResultStep(std::move(onSuccess), std::move(onError)));
}

void BaseGameService::GetItemList(SuccessAction<ItemListResult> onSuccess, ErrorAction onError) {
  Credentials login = FromCurrentPlayer();
  BeginCall("GetItemList");
  DoGetItemList(login.playerId, login.loginToken, ResultStep(std::move(onSuccess), std::move(onError)));
}

void BaseGameService::GetCurrencyList(SuccessAction<CurrencyListResult> onSuccess, ErrorAction onError) {
  Credentials login = FromCurrentPlayer();
  BeginCall("GetCurrencyList");
  DoGetCurrencyList(login.playerId, login.loginToken, ResultStep(std::move(onSuccess), std::move(onError)));
}

void BaseGameService::GetStaminaList(SuccessAction<StaminaListResult> onSuccess, ErrorAction onError) {
  Credentials login = FromCurrentPlayer();
  BeginCall("GetStaminaList");
  DoGetStaminaList(login.playerId, login.loginToken, ResultStep(std::move(onSuccess), std::move(onError)));
}

void BaseGameService::GetFormationList(SuccessAction<FormationListResult> onSuccess, ErrorAction onError) {
  Credentials login = FromCurrentPlayer();
  BeginCall("GetFormationList");
  DoGetFormationList(login.playerId, login.loginToken, ResultStep(std::move(onSuccess), std::move(onError)));
}

void BaseGameService::SetFormation(const std::string& characterId, const std::string& formationName,
                                   int32_t position, SuccessAction<FormationListResult> onSuccess,
                                   ErrorAction onError) {
  Credentials login = FromCurrentPlayer();
  BeginCall("SetFormation");
  DoSetFormation(login.playerId, login.loginToken, characterId, formationName, position,
                 ResultStep(std::move(onSuccess), std::move(onError)));
}

void BaseGameService::GetUnlockItemList(SuccessAction<UnlockItemListResult> onSuccess, ErrorAction onError) {
  Credentials login = FromCurrentPlayer();
  BeginCall("GetUnlockItemList");
  DoGetUnlockItemList(login.playerId, login.loginToken, ResultStep(std::move(onSuccess), std::move(onError)));
}

void BaseGameService::GetClearStageList(SuccessAction<ClearStageListResult> onSuccess, ErrorAction onError) {
  Credentials login = FromCurrentPlayer();
  BeginCall("GetClearStageList");
  DoGetClearStageList(login.playerId, login.loginToken, ResultStep(std::move(onSuccess), std::move(onError)));
}

void BaseGameService::GetAvailableLootBoxList(SuccessAction<AvailableLootBoxListResult> onSuccess,
                                              ErrorAction onError) {
  BeginCall("GetAvailableLootBoxList");
  DoGetAvailableLootBoxList(ResultStep(std::move(onSuccess), std::move(onError)));
}

void BaseGameService::GetAvailableIapPackageList(SuccessAction<AvailableIapPackageListResult> onSuccess,
                                                 ErrorAction onError) {
  BeginCall("GetAvailableIapPackageList");
  DoGetAvailableIapPackageList(ResultStep(std::move(onSuccess), std::move(onError)));
}

void BaseGameService::GetHelperList(SuccessAction<FriendListResult> onSuccess, ErrorAction onError) {
  Credentials login = FromCurrentPlayer();
  BeginCall("GetRandomPlayerList");
  DoGetHelperList(login.playerId, login.loginToken, ResultStep(std::move(onSuccess), std::move(onError)));
}

void BaseGameService::GetFriendList(SuccessAction<FriendListResult> onSuccess, ErrorAction onError) {
  Credentials login = FromCurrentPlayer();
  BeginCall("GetFriendList");
  DoGetFriendList(login.playerId, login.loginToken, ResultStep(std::move(onSuccess), std::move(onError)));
}

void BaseGameService::GetFriendRequestList(SuccessAction<FriendListResult> onSuccess, ErrorAction onError) {
  Credentials login = FromCurrentPlayer();
  BeginCall("GetFriendRequestList");
  DoGetFriendRequestList(login.playerId, login.loginToken, ResultStep(std::move(onSuccess), std::move(onError)));
}

void BaseGameService::FriendRequest(const std::string& targetPlayerId, SuccessAction<GameServiceResult> onSuccess,
                                    ErrorAction onError) {
  Credentials login = FromCurrentPlayer();
  BeginCall("SendFriendRequest");
  DoFriendRequest(login.playerId, login.loginToken, targetPlayerId,
                  ResultStep(std::move(onSuccess), std::move(onError)));
}

void BaseGameService::FriendAccept(const std::string& targetPlayerId, SuccessAction<GameServiceResult> onSuccess,
                                   ErrorAction onError) {
  Credentials login = FromCurrentPlayer();
  BeginCall("SendFriendAccept");
  DoFriendAccept(login.playerId, login.loginToken, targetPlayerId,
                 ResultStep(std::move(onSuccess), std::move(onError)));
}

void BaseGameService::FriendDecline(const std::string& targetPlayerId, SuccessAction<GameServiceResult> onSuccess,
                                    ErrorAction onError) {
  Credentials login = FromCurrentPlayer();
  BeginCall("SendFriendDecline");
  DoFriendDecline(login.playerId, login.loginToken, targetPlayerId,
                  ResultStep(std::move(onSuccess), std::move(onError)));
}

void BaseGameService::FriendDelete(const std::string& targetPlayerId, SuccessAction<GameServiceResult> onSuccess,
                                   ErrorAction onError) {
  Credentials login = FromCurrentPlayer();
  BeginCall("SendFriendDelete");
  DoFriendDelete(login.playerId, login.loginToken, targetPlayerId,
                 ResultStep(std::move(onSuccess), std::move(onError)));
}

void BaseGameService::SetPrefsLogin(const std::string& playerId, const std::string& loginToken) {
  if (GetPrefsPlayerId() != playerId) {
    // Another player's battle settings do not carry over.
    preferences_.DeleteKey(PREFS_IS_AUTO_PLAY);
    preferences_.DeleteKey(PREFS_IS_SPEED_MULTIPLY);
  }
  preferences_.SetString(PREFS_PLAYER_ID, playerId);
  preferences_.SetString(PREFS_LOGIN_TOKEN, loginToken);
  preferences_.Save();
}

std::string BaseGameService::GetPrefsPlayerId() const { return preferences_.GetString(PREFS_PLAYER_ID, ""); }

std::string BaseGameService::GetPrefsLoginToken() const { return preferences_.GetString(PREFS_LOGIN_TOKEN, ""); }

void BaseGameService::Logout(const std::function<void()>& onLogout) {
  Player::SetCurrentPlayer(nullptr);
  // Clear-stage records stay: they are keyed by player id.
  Player::ClearData();
  player::PlayerAuth::ClearData();
  player::PlayerCurrency::ClearData();
  player::PlayerFormation::ClearData();
  player::PlayerItem::ClearData();
  player::PlayerStamina::ClearData();
  player::PlayerUnlockItem::ClearData();
  SetPrefsLogin("", "");
  if (onLogout) onLogout();
}

}  // namespace qelvar::service
