#pragma once
// The one object that lives for the whole run: sets up the game database, finds
// the service, shows the loading indicator and service errors, turns a sign-in
// into the stored login and the nine player lists, applies results to the caches
// and changes scenes.

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "battle/battle_host.h"
#include "platform/scene/component.h"
#include "platform/scene/object_handle.h"
#include "ui/ui_message_dialog.h"

namespace qelvar::data {
class GameDatabase;
}
namespace qelvar::platform::core {
class Preferences;
}
namespace qelvar::ui {
class UIInputDialog;
}
namespace qelvar::service {
class BaseGameService;
struct ItemResult;
struct PlayerResult;
}  // namespace qelvar::service

namespace qelvar::app {

enum class LoadAllPlayerDataState : int32_t { GoToManageScene = 0, GoToBattleScene = 1 };

class GameInstance : public platform::scene::Component, public battle::BattleHost {
 public:
  using Action = std::function<void()>;
  using MessageDialogData = ui::UIMessageDialog::Data;

  static GameInstance* Singleton;
  static data::GameDatabase* GameDatabase;
  static service::BaseGameService* GameService;
  static std::vector<std::string> AvailableLootBoxes;
  static std::vector<std::string> AvailableIapPackages;
  static int32_t countLoading;
  static bool isPlayerAuthListLoaded;
  static bool isPlayerCurrencyListLoaded;
  static bool isPlayerFormationListLoaded;
  static bool isPlayerItemListLoaded;
  static bool isPlayerStaminaListLoaded;
  static bool isPlayerUnlockItemListLoaded;
  static bool isPlayerClearStageListLoaded;
  static bool isAvailableLootBoxListLoaded;
  static bool isAvailableIapPackageListLoaded;

  // Settings, given before the object is made (content and services are the program's).
  data::GameDatabase* gameDatabase = nullptr;
  service::BaseGameService* gameService = nullptr;  // the back end beside the instance
  platform::core::Preferences* preferences = nullptr;
  platform::scene::ComponentHandle<ui::UIMessageDialog> messageDialog;
  platform::scene::ComponentHandle<ui::UIInputDialog> inputDialog;
  platform::scene::ObjectHandle loadingObject;
  // A shell without a scene leaves its name empty: loading it is then skipped.
  std::string loginScene = "login";
  std::string manageScene = "manage";
  std::string battleScene = "battle/battle";

  std::deque<MessageDialogData> messageDialogData;
  LoadAllPlayerDataState loadAllPlayerDataState = LoadAllPlayerDataState::GoToManageScene;
  // Told when a full player-data load has completed (before the scene change).
  std::function<void()> onPlayerDataLoaded;

  void OnGameServiceError(const std::string& error, Action errorAction) override;
  void OnGameServiceError(const std::string& error) { OnGameServiceError(error, {}); }
  void OnGameServiceLogin(const service::PlayerResult& result);
  void OnGameServiceLogout();
  void OnGameServiceItemResult(const service::ItemResult& result);
  void OnGameServiceStartStageResult(const service::StartStageResult& result) override;
  void OnGameServiceFinishStageResult(const service::FinishStageResult& result) override;
  void OnGameServiceSetProfileNameResult(const service::PlayerResult& result);
  void GetAllPlayerData(LoadAllPlayerDataState state);
  bool IsPlayerDataLoaded() const;

  void ShowMessageDialog(const std::string& title, const std::string& content, Action yes = {},
                         Action no = {}, Action cancel = {});
  void HideMessageDialog();
  void ShowInputDialog(const std::string& title, const std::string& content, Action yes = {}, Action no = {},
                       Action cancel = {});
  void HideInputDialog();
  void HideRewardItemsDialog();
  void WarnNotEnoughSoftCurrency();
  void WarnNotEnoughHardCurrency();
  void WarnNotEnoughStageStamina();
  void ShowLoading();
  void HideLoading();
  void LoadLoginScene(bool loadIfNotLoaded);
  void LoadManageScene(bool loadIfNotLoaded);
  void LoadBattleScene(bool loadIfNotLoaded);
  void LoadSceneIfNotLoaded(const std::string& sceneName, bool loadIfNotLoaded);

  // BattleHost
  service::BaseGameService* BattleService() override { return gameService; }
  platform::core::Preferences* Prefs() override { return preferences; }
  void LoadBattleScene() override { LoadBattleScene(false); }
  void LoadManageScene() override { LoadManageScene(false); }
  void GetAllPlayerDataThenManageScene() override {
    GetAllPlayerData(LoadAllPlayerDataState::GoToManageScene);
  }

  void Awake() override;
  void OnDestroy() override;

 private:
  void ShowError();
  void ProfileNameStep();
  void CheckAllLoaded();
  template <class R>
  void LoadList(bool& flag,
                void (service::BaseGameService::*request)(std::function<void(const R&)>,
                                                          std::function<void(const std::string&)>),
                std::function<void(const R&)> store);
  bool owner_ = false;
};

}  // namespace qelvar::app
