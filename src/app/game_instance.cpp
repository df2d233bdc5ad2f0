#include "app/game_instance.h"

#include <algorithm>
#include <cctype>

#include "data/game_database.h"
#include "i18n/language_manager.h"
#include "platform/core/log.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "player/player.h"
#include "player/player_auth.h"
#include "player/player_clear_stage.h"
#include "player/player_currency.h"
#include "player/player_formation.h"
#include "player/player_item.h"
#include "player/player_stamina.h"
#include "player/player_unlock_item.h"
#include "service/base_game_service.h"
#include "service/game_service_error_code.h"
#include "service/game_service_result.h"
#include "ui/ui_input_dialog.h"

namespace qelvar::app {

using platform::core::LogError;
using platform::core::LogWarning;
using service::BaseGameService;

GameInstance* GameInstance::Singleton = nullptr;
data::GameDatabase* GameInstance::GameDatabase = nullptr;
service::BaseGameService* GameInstance::GameService = nullptr;
std::vector<std::string> GameInstance::AvailableLootBoxes;
std::vector<std::string> GameInstance::AvailableIapPackages;
int32_t GameInstance::countLoading = 0;
bool GameInstance::isPlayerAuthListLoaded = false;
bool GameInstance::isPlayerCurrencyListLoaded = false;
bool GameInstance::isPlayerFormationListLoaded = false;
bool GameInstance::isPlayerItemListLoaded = false;
bool GameInstance::isPlayerStaminaListLoaded = false;
bool GameInstance::isPlayerUnlockItemListLoaded = false;
bool GameInstance::isPlayerClearStageListLoaded = false;
bool GameInstance::isAvailableLootBoxListLoaded = false;
bool GameInstance::isAvailableIapPackageListLoaded = false;

namespace {

bool IsBlank(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

std::string TextOf(const std::string& key) {
  auto it = i18n::LanguageManager::Texts.find(key);
  return it == i18n::LanguageManager::Texts.end() ? std::string() : it->second;
}

void ClearLoadedFlags() {
  GameInstance::isPlayerAuthListLoaded = false;
  GameInstance::isPlayerCurrencyListLoaded = false;
  GameInstance::isPlayerFormationListLoaded = false;
  GameInstance::isPlayerItemListLoaded = false;
  GameInstance::isPlayerStaminaListLoaded = false;
  GameInstance::isPlayerUnlockItemListLoaded = false;
  GameInstance::isPlayerClearStageListLoaded = false;
  GameInstance::isAvailableLootBoxListLoaded = false;
  GameInstance::isAvailableIapPackageListLoaded = false;
}

// A full load replaces the signed-in player's entries: records deleted elsewhere go.
template <class Record, class List>
void ReplacePlayerRecords(const List& list) {
  Record::RemoveDataRange(player::Player::CurrentPlayerId());
  Record::SetDataRange(list);
}

}  // namespace

void GameInstance::Awake() {
  if (Singleton && Singleton != this) {
    World().Destroy(Object());
    return;
  }
  Singleton = this;
  owner_ = true;
  if (!Object().Parent()) World().DontDestroyOnLoad(Object());
  GameDatabase = gameDatabase;
  if (!GameDatabase) {
    LogError("`Game Database` has not been set");
  } else {
    GameDatabase->Setup();
    player::BasePlayerData::SetGameDatabase(GameDatabase);
  }
  GameService = gameService;
  if (!GameService) {
    LogError("`Game Service` component has not been attacted");
  } else {
    GameService->onServiceStart.Detach(this);
    GameService->onServiceStart.Attach(this, [this] { ShowLoading(); });
    GameService->onServiceFinish.Detach(this);
    GameService->onServiceFinish.Attach(this, [this] { HideLoading(); });
  }
  battle::BattleHost::SetCurrent(this);
  HideMessageDialog();
  HideInputDialog();
  HideRewardItemsDialog();
  HideLoading();
  LoadSceneIfNotLoaded(loginScene, false);
}

void GameInstance::OnDestroy() {
  if (!owner_) return;
  if (GameService) {
    GameService->onServiceStart.Detach(this);
    GameService->onServiceFinish.Detach(this);
  }
  if (battle::BattleHost::Current() == this) battle::BattleHost::SetCurrent(nullptr);
  Singleton = nullptr;
}

// ---- errors and dialogs ------------------------------------------------------

void GameInstance::OnGameServiceError(const std::string& error, Action errorAction) {
  LogError("OnGameServiceError: " + error);
  const std::string content = error.empty() ? std::string() : TextOf(error);
  const std::string title = i18n::LanguageManager::GetText("TEXT_TITLE_ERROR_DIALOG");
  messageDialogData.emplace_back(title, content, std::move(errorAction));
  ShowError();
}

void GameInstance::ShowError() {
  if (messageDialogData.empty()) return;
  ui::UIMessageDialog* dialog = messageDialog.Get();
  // One at a time: the next waits until the visible one is answered.
  if (dialog && dialog->IsVisible()) return;
  MessageDialogData record = std::move(messageDialogData.front());
  messageDialogData.pop_front();
  auto then = [this](Action own) {
    return [this, own = std::move(own)] {
      if (own) own();
      ShowError();
    };
  };
  ShowMessageDialog(record.title, record.content, then(record.actionYes), then(record.actionNo),
                    then(record.actionCancel));
}

void GameInstance::ShowMessageDialog(const std::string& title, const std::string& content, Action yes,
                                     Action no, Action cancel) {
  ui::UIMessageDialog* dialog = messageDialog.Get();
  if (!dialog) {
    LogWarning("`Message Dialog` has not been set");
    return;
  }
  if (dialog->IsVisible()) return;
  dialog->SetTitle(title);
  dialog->SetContent(content);
  dialog->actionYes = std::move(yes);
  dialog->actionNo = std::move(no);
  dialog->actionCancel = std::move(cancel);
  dialog->Show();
}

void GameInstance::HideMessageDialog() {
  if (ui::UIMessageDialog* dialog = messageDialog.Get()) {
    dialog->Hide();
  } else {
    LogWarning("`Message Dialog` has not been set");
  }
}

void GameInstance::ShowInputDialog(const std::string& title, const std::string& content, Action yes,
                                   Action no, Action cancel) {
  ui::UIInputDialog* dialog = inputDialog.Get();
  if (!dialog) {
    LogWarning("`Input Dialog` has not been set");
    return;
  }
  dialog->SetInputPropertiesToDefault();
  if (dialog->IsVisible()) return;
  dialog->SetTitle(title);
  dialog->SetContent(content);
  dialog->actionYes = std::move(yes);
  dialog->actionNo = std::move(no);
  dialog->actionCancel = std::move(cancel);
  dialog->Show();
}

void GameInstance::HideInputDialog() {
  if (ui::UIInputDialog* dialog = inputDialog.Get()) {
    dialog->Hide();
  } else {
    LogWarning("`Input Dialog` has not been set");
  }
}

void GameInstance::HideRewardItemsDialog() {
  LogWarning("`Reward Items Dialog` has not been set");
}

void GameInstance::WarnNotEnoughSoftCurrency() {
  OnGameServiceError("ERROR_NOT_ENOUGH_SOFT_CURRENCY");
}
void GameInstance::WarnNotEnoughHardCurrency() {
  OnGameServiceError("ERROR_NOT_ENOUGH_HARD_CURRENCY");
}
void GameInstance::WarnNotEnoughStageStamina() {
  OnGameServiceError("ERROR_NOT_ENOUGH_STAGE_STAMINA");
}

void GameInstance::ShowLoading() {
  platform::scene::SceneObject* loading = loadingObject.Get();
  if (!loading) {
    LogWarning("`Loading Object` has not been set");
    return;
  }
  ++countLoading;
  if (countLoading > 0) loading->SetActive(true);
}

void GameInstance::HideLoading() {
  platform::scene::SceneObject* loading = loadingObject.Get();
  if (!loading) {
    LogWarning("`Loading Object` has not been set");
    return;
  }
  --countLoading;
  if (countLoading <= 0) {
    loading->SetActive(false);
    countLoading = 0;
  }
}

// ---- scenes -------------------------------------------------------------------

void GameInstance::LoadLoginScene(bool loadIfNotLoaded) {
  LoadSceneIfNotLoaded(loginScene, loadIfNotLoaded);
}
void GameInstance::LoadManageScene(bool loadIfNotLoaded) {
  LoadSceneIfNotLoaded(manageScene, loadIfNotLoaded);
}
void GameInstance::LoadBattleScene(bool loadIfNotLoaded) {
  LoadSceneIfNotLoaded(battleScene, loadIfNotLoaded);
}

void GameInstance::LoadSceneIfNotLoaded(const std::string& sceneName, bool loadIfNotLoaded) {
  if (sceneName.empty()) return;
  if (World().SceneName() != sceneName || !loadIfNotLoaded) World().LoadScene(sceneName);
}

// ---- sign-in and player data ------------------------------------------------

void GameInstance::OnGameServiceLogin(const service::PlayerResult& result) {
  if (!result.Success() || !result.player) return;
  player::Player::SetCurrentPlayer(result.player);
  if (GameService) GameService->SetPrefsLogin(result.player->id, result.player->loginToken);
  if (IsBlank(result.player->profileName)) {
    ProfileNameStep();
  } else {
    GetAllPlayerData(LoadAllPlayerDataState::GoToManageScene);
  }
}

void GameInstance::ProfileNameStep() {
  ui::UIInputDialog* dialog = inputDialog.Get();
  if (!dialog) {
    LogWarning("`Input Dialog` has not been set");
    return;
  }
  ShowInputDialog(i18n::LanguageManager::GetText("TEXT_TITLE_PROFILE_NAME_DIALOG"),
                  i18n::LanguageManager::GetText("TEXT_CONTENT_PROFILE_NAME_DIALOG"), [this] {
                    ui::UIInputDialog* input = inputDialog.Get();
                    const std::string name = input ? input->InputContent() : std::string();
                    auto retry = [this] { ProfileNameStep(); };
                    // A name of only white space is refused here, as the service refuses an empty one.
                    if (IsBlank(name)) {
                      OnGameServiceError(service::GameServiceErrorCode::EMPTY_PROFILE_NAME, retry);
                      return;
                    }
                    if (!GameService) return;
                    GameService->SetProfileName(
                        name,
                        [this](const service::PlayerResult& r) {
                          OnGameServiceSetProfileNameResult(r);
                          GetAllPlayerData(LoadAllPlayerDataState::GoToManageScene);
                        },
                        [this, retry](const std::string& error) { OnGameServiceError(error, retry); });
                  });
  dialog->SetInputPlaceHolder(i18n::LanguageManager::GetText("TEXT_PLACE_HOLDER_PROFILE_NAME"));
}

void GameInstance::OnGameServiceSetProfileNameResult(const service::PlayerResult& result) {
  if (!result.Success() || !result.player) return;
  if (player::PlayerPtr current = player::Player::CurrentPlayer())
    current->profileName = result.player->profileName;
}

void GameInstance::OnGameServiceLogout() {
  ClearLoadedFlags();
  LoadSceneIfNotLoaded(loginScene, false);
}

template <class R>
void GameInstance::LoadList(bool& flag,
                            void (service::BaseGameService::*request)(
                                std::function<void(const R&)>, std::function<void(const std::string&)>),
                            std::function<void(const R&)> store) {
  if (!GameService) return;
  (GameService->*request)(
      [this, &flag, store](const R& result) {
        store(result);
        flag = true;
        CheckAllLoaded();
      },
      [this, &flag, request, store](const std::string& error) {
        // A token that no longer holds will not hold on a retry: back to the sign-in.
        if (error == service::GameServiceErrorCode::INVALID_LOGIN_TOKEN) {
          OnGameServiceError(error, [this] {
            if (GameService) GameService->Logout([this] { OnGameServiceLogout(); });
          });
          return;
        }
        OnGameServiceError(error, [this, &flag, request, store] { LoadList<R>(flag, request, store); });
      });
}

void GameInstance::GetAllPlayerData(LoadAllPlayerDataState state) {
  loadAllPlayerDataState = state;
  // All nine first: a list answered at once must not find the flags of an earlier load.
  ClearLoadedFlags();
  using S = service::BaseGameService;
  LoadList<service::AuthListResult>(isPlayerAuthListLoaded, &S::GetAuthList,
                                    [](const auto& r) { ReplacePlayerRecords<player::PlayerAuth>(r.list); });
  LoadList<service::CurrencyListResult>(isPlayerCurrencyListLoaded, &S::GetCurrencyList, [](const auto& r) {
    ReplacePlayerRecords<player::PlayerCurrency>(r.list);
  });
  LoadList<service::FormationListResult>(
      isPlayerFormationListLoaded, &S::GetFormationList,
      [](const auto& r) { ReplacePlayerRecords<player::PlayerFormation>(r.list); });
  LoadList<service::ItemListResult>(isPlayerItemListLoaded, &S::GetItemList,
                                    [](const auto& r) { ReplacePlayerRecords<player::PlayerItem>(r.list); });
  LoadList<service::StaminaListResult>(isPlayerStaminaListLoaded, &S::GetStaminaList, [](const auto& r) {
    ReplacePlayerRecords<player::PlayerStamina>(r.list);
  });
  LoadList<service::UnlockItemListResult>(
      isPlayerUnlockItemListLoaded, &S::GetUnlockItemList,
      [](const auto& r) { ReplacePlayerRecords<player::PlayerUnlockItem>(r.list); });
  LoadList<service::ClearStageListResult>(
      isPlayerClearStageListLoaded, &S::GetClearStageList,
      [](const auto& r) { ReplacePlayerRecords<player::PlayerClearStage>(r.list); });
  LoadList<service::AvailableLootBoxListResult>(isAvailableLootBoxListLoaded, &S::GetAvailableLootBoxList,
                                                [](const auto& r) { AvailableLootBoxes = r.list; });
  LoadList<service::AvailableIapPackageListResult>(isAvailableIapPackageListLoaded,
                                                   &S::GetAvailableIapPackageList,
                                                   [](const auto& r) { AvailableIapPackages = r.list; });
}

bool GameInstance::IsPlayerDataLoaded() const {
  return isPlayerAuthListLoaded && isPlayerCurrencyListLoaded && isPlayerFormationListLoaded &&
         isPlayerItemListLoaded && isPlayerStaminaListLoaded && isPlayerUnlockItemListLoaded &&
         isPlayerClearStageListLoaded && isAvailableLootBoxListLoaded && isAvailableIapPackageListLoaded;
}

void GameInstance::CheckAllLoaded() {
  if (!IsPlayerDataLoaded()) return;
  // The store set-up belongs to the purchase flow, which this shell does not have yet.
  if (onPlayerDataLoaded) onPlayerDataLoaded();
  if (loadAllPlayerDataState == LoadAllPlayerDataState::GoToBattleScene)
    LoadBattleScene(false);
  else
    LoadManageScene(false);
}

// ---- results --------------------------------------------------------------------

void GameInstance::OnGameServiceItemResult(const service::ItemResult& r) {
  if (!r.Success()) return;
  player::PlayerItem::SetDataRange(r.createItems);
  player::PlayerItem::SetDataRange(r.updateItems);
  player::PlayerItem::RemoveDataRange(r.deleteItemIds);
}

void GameInstance::OnGameServiceStartStageResult(const service::StartStageResult& r) {
  if (!r.Success()) return;
  player::PlayerStamina::SetData(r.stamina);
}

void GameInstance::OnGameServiceFinishStageResult(const service::FinishStageResult& r) {
  if (!r.Success()) return;
  player::Player::SetData(r.player);
  player::PlayerCurrency::SetDataRange(r.updateCurrencies);
  player::PlayerItem::SetDataRange(r.createItems);
  player::PlayerItem::SetDataRange(r.updateItems);
  player::PlayerItem::RemoveDataRange(r.deleteItemIds);
  player::PlayerClearStage::SetData(r.clearStage);
}

}  // namespace qelvar::app
