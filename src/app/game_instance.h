#pragma once
// The one object that lives for the whole run: sets up the game database, finds
// the service, shows the loading indicator and service errors, turns a sign-in
// into the stored login and the nine player lists, applies results to the caches
// and changes scenes.

#include <cstdint>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "battle/battle_host.h"
#include "platform/scene/component.h"
#include "platform/scene/object_handle.h"
#include "platform/store/store.h"
#include "ui/game_shell.h"
#include "ui/ui_message_dialog.h"
#include "data/fwd.h"
#include "platform/core/fwd.h"
#include "player/fwd.h"
#include "service/fwd.h"
#include "ui/fwd.h"
#include "platform/scene/fwd.h"

namespace qelvar::app {

enum class LoadAllPlayerDataState : int32_t { GoToManageScene = 0, GoToBattleScene = 1 };

class GameInstance : public platform::scene::Component,
                     public battle::BattleHost,
                     public ui::GameShell,
                     public platform::store::StoreListener {
 public:
  using Action = std::function<void()>;
  using PurchaseAction = std::function<void(bool success, const std::string& message)>;
  static constexpr const char* TAG_INIT = "IAP_INIT";
  static constexpr const char* TAG_PURCHASE = "IAP_PURCHASE";
  using MessageDialogData = ui::UIMessageDialog::Data;

  // The one instance of a world: the first made registers itself among the
  // world's services (with the caches and the battle host), a later one
  // destroys itself.
  static GameInstance* Of(const platform::scene::World& world);

  std::vector<std::string> AvailableLootBoxes;
  std::vector<std::string> AvailableIapPackages;
  int32_t countLoading = 0;
  bool isPlayerAuthListLoaded = false;
  bool isPlayerCurrencyListLoaded = false;
  bool isPlayerFormationListLoaded = false;
  bool isPlayerItemListLoaded = false;
  bool isPlayerStaminaListLoaded = false;
  bool isPlayerUnlockItemListLoaded = false;
  bool isPlayerClearStageListLoaded = false;
  bool isAvailableLootBoxListLoaded = false;
  bool isAvailableIapPackageListLoaded = false;

  // Settings, given before the object is made (content and services are the program's); the
  // three pointers left empty are taken from the world's services.
  data::GameDatabase* gameDatabase = nullptr;
  service::BaseGameService* gameService = nullptr;  // the back end beside the instance; its caches are the client's
  platform::core::Preferences* preferences = nullptr;
  platform::scene::ComponentHandle<ui::UIMessageDialog> messageDialog;
  platform::scene::ComponentHandle<ui::UIInputDialog> inputDialog;
  platform::scene::ComponentHandle<ui::UIItemList> rewardItemsDialog;
  platform::scene::ObjectHandle loadingObject;
  // What a guest signs in with; empty: the device's own id, kept in the preferences.
  std::string deviceId;
  // Told when the player has confirmed leaving the game.
  std::function<void()> onQuit;
  // A shell without a scene leaves its name empty: loading it is then skipped.
  std::string loginScene = "login/login";
  std::string manageScene = "manage/manage";
  std::string battleScene = "battle/battle";

  std::deque<MessageDialogData> messageDialogData;
  LoadAllPlayerDataState loadAllPlayerDataState = LoadAllPlayerDataState::GoToManageScene;
  // Told when a full player-data load has completed (before the scene change).
  std::function<void()> onPlayerDataLoaded;

  // The store (a setting; when empty, the world's): none, and the game sells nothing.
  platform::store::Store* store = nullptr;
  // Set once the store has initialised.
  platform::store::Store* StoreController = nullptr;
  // Set by the package screen before a purchase; told and cleared on every outcome.
  PurchaseAction PurchaseCallback;
  PurchaseAction RestoreCallback;  // no flow sets or calls it

  // Registers the packages as products and starts the store (once; again after a failed start).
  void SetupPurchasing();
  bool IsPurchasingInitialized() const { return StoreController != nullptr; }
  // StoreListener
  void OnInitialized(platform::store::Store& controller) override;
  void OnInitializeFailed(platform::store::InitializationFailureReason reason) override;
  platform::store::ProcessingResult ProcessPurchase(const platform::store::PurchaseEvent& purchase) override;
  void OnPurchaseFailed(const platform::store::Product& product, platform::store::PurchaseFailureReason reason) override;

  void OnGameServiceError(const std::string& error, Action errorAction) override;
  void OnGameServiceError(const std::string& error) { OnGameServiceError(error, {}); }
  void OnGameServiceLogin(const service::PlayerResult& result);
  void OnGameServiceLogout();
  void OnGameServiceItemResult(const service::ItemResult& result) override;
  void OnGameServiceFormationListResult(const service::FormationListResult& result) override;
  void OnGameServiceStartStageResult(const service::StartStageResult& result) override;
  void OnGameServiceFinishStageResult(const service::FinishStageResult& result) override;
  void OnGameServiceSetProfileNameResult(const service::PlayerResult& result);
  void GetAllPlayerData(LoadAllPlayerDataState state);
  bool IsPlayerDataLoaded() const;

  void ShowMessageDialog(const std::string& title, const std::string& content, Action yes = {},
                         Action no = {}, Action cancel = {}) override;
  void HideMessageDialog();
  void ShowInputDialog(const std::string& title, const std::string& content, Action yes = {}, Action no = {},
                       Action cancel = {});
  void HideInputDialog();
  void ShowRewardItemsDialog(const std::vector<player::PlayerItemPtr>& items) override;
  void HideRewardItemsDialog();
  void WarnNotEnoughSoftCurrency() override;
  void WarnNotEnoughHardCurrency() override;
  void WarnNotEnoughStageStamina();
  void ShowLoading();
  void HideLoading();
  void LoadLoginScene(bool loadIfNotLoaded);
  void LoadManageScene(bool loadIfNotLoaded);
  void LoadBattleScene(bool loadIfNotLoaded);
  void LoadSceneIfNotLoaded(const std::string& sceneName, bool loadIfNotLoaded);

  // The signed-in player's records; none without a service.
  player::PlayerCaches* Caches() override;
  // The device id a guest signs in with.
  std::string DeviceId();

  // GameShell
  service::BaseGameService* GameService() override { return gameService; }
  void StartStage(const data::BaseStage* stage, const player::PlayerPtr& helper, Action onError) override;
  const std::vector<std::string>& AvailableLootBoxIds() const override { return AvailableLootBoxes; }
  const std::vector<std::string>& AvailableIapPackageIds() const override { return AvailableIapPackages; }
  // Without a store the package screen tells the player so; otherwise the
  // outcome is the purchase flow's (logged, and told to PurchaseCallback).
  bool Purchase(const std::string& productId) override;
  std::string SellPrice(const std::string& productId) const override;
  void SignOut() override;
  void RequestQuit() override;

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
  // The dialogs, the indicator and the scene names from a screen file.
  void Read(platform::scene::JsonReader& reader);

 private:
  void ShowError();
  void ProfileNameStep();
  void CheckAllLoaded();
  void ClearLoadedFlags();
  template <class Op>
  void LoadList(bool& flag, std::function<void(const typename Op::Result&)> store);
  void PurchaseResult(bool success, const std::string& message);
  // The purchase asked for by Purchase has come to an end.
  void EndPurchase(const std::string& productId);
  void OnPackageGranted(const platform::store::PurchaseEvent& purchase, const service::ItemResult& result);
  bool owner_ = false;
  bool storeStarting_ = false;
  std::string purchasing_;           // the product of the purchase under way
  std::set<std::string> handingOver_;  // transactions whose service call is open
};

}  // namespace qelvar::app
