/*
 * Joins the game service, the shared dialogs, the scenes and the store. A successful sign-in sets
 * the current player, asks for a profile name if it is blank, and then requests nine lists; the
 * answer that completes them starts the store and loads the next scene. Errors wait in one queue
 * and are shown one after another, each with an action to run when it is answered. A purchase goes
 * from the store to ProcessPurchase, on to the service, and is confirmed to the store only after
 * the service has granted it. Much of this runs in callbacks that may come at once or later, so
 * flags and ids are set before the call that can clear them.
 */
#include "app/game_instance.h"

#include "battle/game_play_manager.h"

#include <algorithm>
#include <cctype>

#include "data/game_database.h"
#include "i18n/language_manager.h"
#include "platform/core/device_id.h"
#include "platform/core/log.h"
#include "platform/scene/json_reader.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "platform/store/store_receipt.h"
#include "player/player_caches.h"
#include "service/base_game_service.h"
#include "service/game_service_error_code.h"
#include "service/game_service_result.h"
#include "ui/ui_input_dialog.h"
#include "ui/ui_item.h"
#include "ui/ui_shop.h"

namespace qelvar::app {

using platform::core::LogError;
using platform::core::LogInfo;
using platform::core::LogWarning;
namespace store = platform::store;
using service::BaseGameService;

namespace {

// An empty text counts as blank too, since all_of holds for an empty range: "" and " \t" are
// blank, " a" is not. The unsigned char parameter matters because isspace is undefined for
// negative values, which the bytes of non-ASCII names can have.
bool IsBlank(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

// Looks up with find, so that an unknown key gives an empty text and adds no entry to the shared
// table.
std::string TextOf(const std::string& key) {
  auto it = i18n::LanguageManager::Texts.find(key);
  return it == i18n::LanguageManager::Texts.end() ? std::string() : it->second;
}

// A full load replaces the signed-in player's entries: records deleted elsewhere go.
template <class Record>
void ReplacePlayerRecords(player::PlayerCaches& caches, player::RecordMap<Record>& cache,
                          const std::vector<std::shared_ptr<Record>>& list) {
  // Removal comes first: in the other order the records just loaded would be removed with the old
  // ones. The current player must therefore be set before any list is stored.
  cache.RemoveOfPlayer(caches.CurrentPlayerId());
  cache.PutRange(list);
}

}  // namespace

// Finds the instance that Awake registered with the world, or null when there is none.
GameInstance* GameInstance::Of(const platform::scene::World& world) {
  return world.Service<GameInstance>();
}

// The caches belong to the service, so without a service there are none.
player::PlayerCaches* GameInstance::Caches() {
  return gameService ? &gameService->Caches() : nullptr;
}

void GameInstance::ClearLoadedFlags() {
  isPlayerAuthListLoaded = false;
  isPlayerCurrencyListLoaded = false;
  isPlayerFormationListLoaded = false;
  isPlayerItemListLoaded = false;
  isPlayerStaminaListLoaded = false;
  isPlayerUnlockItemListLoaded = false;
  isPlayerClearStageListLoaded = false;
  isAvailableLootBoxListLoaded = false;
  isAvailableIapPackageListLoaded = false;
}

// Keeps one instance per world. A second one, for instance from a scene that holds its own shell,
// destroys its object and returns before it registers or attaches anything.
void GameInstance::Awake() {
  if (GameInstance* other = Of(World()); other && other != this) {
    World().Destroy(Object());
    return;
  }
  // Marks the instance that made the registrations below, so that the destruction of a duplicate
  // does not withdraw them in OnDestroy.
  owner_ = true;
  // A pointer set beforehand wins; the world is asked only for those still null. This has to come
  // before the registrations, since Caches() reads gameService.
  if (!gameDatabase) gameDatabase = World().Service<data::GameDatabase>();
  if (!gameService) gameService = World().Service<BaseGameService>();
  if (!preferences) preferences = World().Service<platform::core::Preferences>();
  if (!store) store = World().Service<store::Store>();
  World().Provide<GameInstance>(this);
  World().Provide<battle::BattleHost>(this);
  World().Provide<ui::GameShell>(this);
  World().Provide<player::PlayerCaches>(Caches());
  // The shell (the top-level object above) stays across scene loads.
  World().DontDestroyOnLoad(Object());
  if (!gameDatabase) {
    LogError("`Game Database` has not been set");
  } else {
    gameDatabase->Setup();
  }
  if (!gameService) {
    LogError("`Game Service` component has not been attacted");
  } else {
    // Detaching under the same key first keeps a single handler for each event. A doubled handler
    // would count each service call twice in countLoading.
    gameService->onServiceStart.Detach(this);
    gameService->onServiceStart.Attach(this, [this] { ShowLoading(); });
    gameService->onServiceFinish.Detach(this);
    gameService->onServiceFinish.Attach(this, [this] { HideLoading(); });
  }
  HideMessageDialog();
  HideInputDialog();
  HideRewardItemsDialog();
  HideLoading();
  // False forces the load, even if the login scene is already the current one.
  LoadSceneIfNotLoaded(loginScene, false);
}

void GameInstance::OnDestroy() {
  // A duplicate registered nothing, and clearing the entries here would take the living instance
  // away from the world.
  if (!owner_) return;
  // The handlers hold this pointer, so they have to go before the object does.
  if (gameService) {
    gameService->onServiceStart.Detach(this);
    gameService->onServiceFinish.Detach(this);
  }
  World().Provide<GameInstance>(nullptr);
  World().Provide<battle::BattleHost>(nullptr);
  World().Provide<ui::GameShell>(nullptr);
  World().Provide<player::PlayerCaches>(nullptr);
}

// ---- errors and dialogs ------------------------------------------------------

void GameInstance::OnGameServiceError(const std::string& error, Action errorAction) {
  // The error is a key into the language texts. An unknown key still gives a dialog, with the
  // title and an empty content, while the log line keeps the key itself. The action becomes the
  // yes action of the queued record.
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
  // Taken off the queue before it is shown, so that a later ShowError, even one called from the
  // record's own action, moves on to the next record.
  MessageDialogData record = std::move(messageDialogData.front());
  messageDialogData.pop_front();
  // Yes always leads on to the next queued error; no and cancel only when the record has them,
  // so that a plain error shows one button.
  auto then = [this](Action own) -> Action {
    // The record's own action runs first and may open a dialog itself; ShowError then finds it
    // visible and leaves the queue alone. With errors A and B queued, yes on A runs A's action and
    // then tries to show B.
    return [this, own = std::move(own)] {
      if (own) own();
      ShowError();
    };
  };
  // An empty action has to stay empty: wrapped, it would count as set and the dialog would offer a
  // choice the record does not have.
  auto thenIfAny = [&then](Action own) -> Action { return own ? then(std::move(own)) : Action{}; };
  ShowMessageDialog(record.title, record.content, then(record.actionYes), thenIfAny(record.actionNo),
                    thenIfAny(record.actionCancel));
}

void GameInstance::ShowMessageDialog(const std::string& title, const std::string& content, Action yes,
                                     Action no, Action cancel) {
  ui::UIMessageDialog* dialog = messageDialog.Get();
  if (!dialog) {
    LogWarning("`Message Dialog` has not been set");
    return;
  }
  // A visible message is not replaced, and the new request is dropped. Messages that must wait
  // their turn go through OnGameServiceError, which queues them.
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

void GameInstance::ShowRewardItemsDialog(const std::vector<player::PlayerItemPtr>& items) {
  ui::UIItemList* dialog = rewardItemsDialog.Get();
  if (!dialog) {
    LogWarning("`Reward Items Dialog` has not been set");
    return;
  }
  dialog->SetListItems(items);
  dialog->Show();
}

void GameInstance::HideRewardItemsDialog() {
  if (ui::UIItemList* dialog = rewardItemsDialog.Get()) {
    dialog->Hide();
  } else {
    LogWarning("`Reward Items Dialog` has not been set");
  }
}

// An id set beforehand wins. Otherwise it is read through the preferences once and kept; without
// preferences the result stays empty and the next call tries again.
std::string GameInstance::DeviceId() {
  if (deviceId.empty() && preferences) deviceId = platform::core::DeviceId(*preferences);
  return deviceId;
}

// The flags and the scene change only in the callback, once the service has answered the logout.
void GameInstance::SignOut() {
  if (!gameService) return;
  gameService->Logout([this] { OnGameServiceLogout(); });
}

// Only the yes action leads to onQuit. The no action is an empty function rather than no function,
// so that it counts as set and the player can decline.
void GameInstance::RequestQuit() {
  ShowMessageDialog(i18n::LanguageManager::GetText("TEXT_TITLE_QUIT_DIALOG"),
                    i18n::LanguageManager::GetText("TEXT_CONTENT_QUIT_DIALOG"),
                    [this] {
                      if (onQuit) onQuit();
                    },
                    [] {});
}

// References are read only where the scene data names them, and a scene name that is absent keeps
// its present value, so partial data does not wipe earlier settings.
void GameInstance::Read(platform::scene::JsonReader& reader) {
  if (reader.Has("messageDialog")) reader.ComponentRef("messageDialog", messageDialog, "UIMessageDialog");
  if (reader.Has("inputDialog")) reader.ComponentRef("inputDialog", inputDialog, "UIInputDialog");
  if (reader.Has("rewardItemsDialog")) reader.ComponentRef("rewardItemsDialog", rewardItemsDialog, "UIItemList");
  if (reader.Has("loadingObject")) reader.ObjectRef("loadingObject", loadingObject);
  loginScene = reader.String("loginScene", loginScene);
  manageScene = reader.String("manageScene", manageScene);
  battleScene = reader.String("battleScene", battleScene);
}

// This and the next two warnings pass a text key of their own into the same queue as service
// errors, without an action.
void GameInstance::WarnNotEnoughSoftCurrency() {
  OnGameServiceError("ERROR_NOT_ENOUGH_SOFT_CURRENCY");
}
void GameInstance::WarnNotEnoughHardCurrency() {
  OnGameServiceError("ERROR_NOT_ENOUGH_HARD_CURRENCY");
}
void GameInstance::WarnNotEnoughStageStamina() {
  OnGameServiceError("ERROR_NOT_ENOUGH_STAGE_STAMINA");
}

// Counts overlapping service calls. Two starts give 2, the first finish gives 1 and the indicator
// stays, the second gives 0 and hides it.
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
  // A finish without a start, such as the call in Awake, would take the count from 0 to -1. Left
  // there, the next ShowLoading would only reach 0 and show nothing, hence the reset.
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

void GameInstance::StartStage(const data::BaseStage* stage, const player::PlayerPtr& helper, Action onError) {
  battle::BaseGamePlayManager::StartStage(*this, stage, helper, std::move(onError));
}

// With loadIfNotLoaded true, a scene that is already current is left as it is; with false it is
// loaded afresh. An empty name does nothing.
void GameInstance::LoadSceneIfNotLoaded(const std::string& sceneName, bool loadIfNotLoaded) {
  if (sceneName.empty()) return;
  if (World().SceneName() != sceneName || !loadIfNotLoaded) World().LoadScene(sceneName);
}

// ---- sign-in and player data ------------------------------------------------

void GameInstance::OnGameServiceLogin(const service::PlayerResult& result) {
  if (!result.Success() || !result.player || !gameService) return;
  // Has to come before GetAllPlayerData: storing the lists replaces the records of the current
  // player's id.
  gameService->Caches().SetCurrentPlayer(result.player);
  gameService->SetPrefsLogin(result.player->id, result.player->loginToken);
  if (IsBlank(result.player->profileName)) {
    ProfileNameStep();
  } else {
    GetAllPlayerData(LoadAllPlayerDataState::GoToManageScene);
  }
}

// Repeats until a name is accepted. A blank name or a service error queues a message whose yes
// action calls this step again; success goes on to the full data load.
void GameInstance::ProfileNameStep() {
  ui::UIInputDialog* dialog = inputDialog.Get();
  if (!dialog) {
    LogWarning("`Input Dialog` has not been set");
    return;
  }
  ShowInputDialog(i18n::LanguageManager::GetText("TEXT_TITLE_PROFILE_NAME_DIALOG"),
                  i18n::LanguageManager::GetText("TEXT_CONTENT_PROFILE_NAME_DIALOG"), [this] {
                    ui::UIInputDialog* input = inputDialog.Get();
                    // Read when the player answers, not when the dialog opens, so it holds what
                    // was typed.
                    const std::string name = input ? input->InputContent() : std::string();
                    auto retry = [this] { ProfileNameStep(); };
                    // A name of only white space is refused here, as the service refuses an empty one.
                    if (IsBlank(name)) {
                      OnGameServiceError(service::GameServiceErrorCode::EMPTY_PROFILE_NAME, retry);
                      return;
                    }
                    if (!gameService) return;
                    gameService->Call(
                        service::op::SetProfileName{.profileName = name},
                        [this](const service::PlayerResult& r) {
                          // The cached player gets the new name before the load begins, so the
                          // scene that follows finds it.
                          OnGameServiceSetProfileNameResult(r);
                          GetAllPlayerData(LoadAllPlayerDataState::GoToManageScene);
                        },
                        [this, retry](const std::string& error) { OnGameServiceError(error, retry); });
                  });
  // Set after ShowInputDialog, because that call puts the input properties back to their defaults.
  dialog->SetInputPlaceHolder(i18n::LanguageManager::GetText("TEXT_PLACE_HOLDER_PROFILE_NAME"));
}

void GameInstance::OnGameServiceSetProfileNameResult(const service::PlayerResult& result) {
  // Changes the cached player in place, so everyone who shares the pointer sees the new name. Only
  // the name is taken from the answer.
  if (!result.Success() || !result.player || !gameService) return;
  if (player::PlayerPtr current = gameService->Caches().CurrentPlayer())
    current->profileName = result.player->profileName;
}

// The next player must not be taken as loaded on the strength of this one's flags.
void GameInstance::OnGameServiceLogout() {
  ClearLoadedFlags();
  LoadSceneIfNotLoaded(loginScene, false);
}

// Requests one list, stores it and sets its flag. The callbacks keep the flag by reference, so it
// must be a member of this object, not a local of the caller. An error repeats only this list once
// the player answers the message; the others keep their results.
template <class Op>
void GameInstance::LoadList(bool& flag, std::function<void(const typename Op::Result&)> store) {
  if (!gameService) return;
  gameService->Call(
      Op{},
      [this, &flag, store](const typename Op::Result& result) {
        // Stored before the flag is set: CheckAllLoaded may load the next scene at once, and that
        // scene needs the data in place.
        store(result);
        flag = true;
        CheckAllLoaded();
      },
      [this, &flag, store](const std::string& error) {
        // A token that no longer holds will not hold on a retry: back to the sign-in.
        if (error == service::GameServiceErrorCode::INVALID_LOGIN_TOKEN) {
          OnGameServiceError(error, [this] {
            if (gameService) gameService->Logout([this] { OnGameServiceLogout(); });
          });
          return;
        }
        OnGameServiceError(error, [this, &flag, store] { LoadList<Op>(flag, store); });
      });
}

void GameInstance::GetAllPlayerData(LoadAllPlayerDataState state) {
  loadAllPlayerDataState = state;
  // All nine first: a list answered at once must not find the flags of an earlier load.
  ClearLoadedFlags();
  if (!gameService) return;
  // The callbacks hold this reference, so the caches have to live until the answers have come.
  player::PlayerCaches& c = gameService->Caches();
  namespace op = service::op;
  LoadList<op::GetAuthList>(isPlayerAuthListLoaded,
                            [&c](const auto& r) { ReplacePlayerRecords(c, c.auths, r.list); });
  LoadList<op::GetCurrencyList>(isPlayerCurrencyListLoaded,
                                [&c](const auto& r) { ReplacePlayerRecords(c, c.currencies, r.list); });
  LoadList<op::GetFormationList>(isPlayerFormationListLoaded,
                                 [&c](const auto& r) { ReplacePlayerRecords(c, c.formations, r.list); });
  LoadList<op::GetItemList>(isPlayerItemListLoaded,
                            [&c](const auto& r) { ReplacePlayerRecords(c, c.items, r.list); });
  LoadList<op::GetStaminaList>(isPlayerStaminaListLoaded,
                               [&c](const auto& r) { ReplacePlayerRecords(c, c.staminas, r.list); });
  LoadList<op::GetUnlockItemList>(isPlayerUnlockItemListLoaded,
                                  [&c](const auto& r) { ReplacePlayerRecords(c, c.unlockItems, r.list); });
  LoadList<op::GetClearStageList>(isPlayerClearStageListLoaded,
                                  [&c](const auto& r) { ReplacePlayerRecords(c, c.clearStages, r.list); });
  // Loot boxes and packages are what is on offer, not a player's records: the whole list is
  // replaced and kept here instead of in the caches.
  LoadList<op::GetAvailableLootBoxList>(isAvailableLootBoxListLoaded,
                                        [this](const auto& r) { AvailableLootBoxes = r.list; });
  LoadList<op::GetAvailableIapPackageList>(isAvailableIapPackageListLoaded,
                                           [this](const auto& r) { AvailableIapPackages = r.list; });
}

bool GameInstance::IsPlayerDataLoaded() const {
  return isPlayerAuthListLoaded && isPlayerCurrencyListLoaded && isPlayerFormationListLoaded &&
         isPlayerItemListLoaded && isPlayerStaminaListLoaded && isPlayerUnlockItemListLoaded &&
         isPlayerClearStageListLoaded && isAvailableLootBoxListLoaded && isAvailableIapPackageListLoaded;
}

// Runs after each list answer, in whatever order they come. The first eight find a flag still
// false and return; the ninth goes on. A new list therefore needs its flag in both
// ClearLoadedFlags and IsPlayerDataLoaded.
void GameInstance::CheckAllLoaded() {
  if (!IsPlayerDataLoaded()) return;
  // The store starts only now, when a player is signed in, because ProcessPurchase hands a
  // purchase over to the current player.
  SetupPurchasing();
  if (onPlayerDataLoaded) onPlayerDataLoaded();
  if (loadAllPlayerDataState == LoadAllPlayerDataState::GoToBattleScene)
    LoadBattleScene(false);
  else
    LoadManageScene(false);
}

// ---- results --------------------------------------------------------------------

void GameInstance::OnGameServiceItemResult(const service::ItemResult& r) {
  // A failed result leaves the caches untouched. Created and updated items are stored the same
  // way; deleted ones come as ids.
  if (!r.Success() || !gameService) return;
  player::PlayerCaches& c = gameService->Caches();
  c.items.PutRange(r.createItems);
  c.items.PutRange(r.updateItems);
  c.items.RemoveKeys(r.deleteItemIds);
}

void GameInstance::OnGameServiceFormationListResult(const service::FormationListResult& r) {
  if (!r.Success() || !gameService) return;
  player::PlayerCaches& c = gameService->Caches();
  // The answer holds every slot of the player: those it lacks are gone.
  ReplacePlayerRecords(c, c.formations, r.list);
}

void GameInstance::OnGameServiceStartStageResult(const service::StartStageResult& r) {
  if (!r.Success() || !gameService) return;
  gameService->Caches().staminas.Put(r.stamina);
}

// The answer carries changes, not full lists, so entries are added or removed one by one.
// Replacing the player's records, as for formations, would lose everything the stage did not
// touch.
void GameInstance::OnGameServiceFinishStageResult(const service::FinishStageResult& r) {
  if (!r.Success() || !gameService) return;
  player::PlayerCaches& c = gameService->Caches();
  c.players.Put(r.player);
  c.currencies.PutRange(r.updateCurrencies);
  c.items.PutRange(r.createItems);
  c.items.PutRange(r.updateItems);
  c.items.RemoveKeys(r.deleteItemIds);
  c.clearStages.Put(r.clearStage);
}

// ---- purchases --------------------------------------------------------------------

namespace {

std::string Tagged(const char* tag, const std::string& text) { return std::string("[") + tag + "]" + text; }

}  // namespace

// Reached after every full load, so also after a second sign-in; the guards keep a running or
// starting store from being started again. After a failed start neither holds, and the next full
// load tries again.
void GameInstance::SetupPurchasing() {
  if (IsPurchasingInitialized() || storeStarting_ || !store) return;
  std::vector<store::ProductDefinition> products;
  if (gameDatabase) {
    const std::vector<store::CatalogEntry>& catalog = store->Catalog();
    for (const data::IapPackage* package : gameDatabase->iapPackages) {
      if (!package) continue;
      // A product is offered only if both sides know it. With packages a and b in the database and
      // b and c in the catalog, only b is passed to the store.
      auto entry = std::find_if(catalog.begin(), catalog.end(),
                                [&](const store::CatalogEntry& e) { return e.definition.id == package->Id(); });
      if (entry == catalog.end()) continue;
      LogInfo(Tagged(TAG_INIT, ": Adding product " + entry->definition.id + " type " +
                                   store::ProductTypeName(entry->definition.type)));
      products.push_back(entry->definition);
    }
  }
  LogInfo(Tagged(TAG_INIT, ": Initializing Purchasing..."));
  // Set before the call, since the store may answer inside Initialize. Set afterwards, it would
  // overwrite the reset made by that answer and block every later start.
  storeStarting_ = true;
  store->Initialize(std::move(products), *this);
}

void GameInstance::OnInitialized(store::Store& controller) {
  storeStarting_ = false;
  StoreController = &controller;
  LogInfo(Tagged(TAG_INIT, ": OnInitialized with " + std::to_string(controller.Products().size()) + " products"));
  // Cards drawn before the store answered show its prices now.
  for (ui::UIIapPackage* card : World().FindComponents<ui::UIIapPackage>(true)) card->ForceUpdate();
}

void GameInstance::OnInitializeFailed(store::InitializationFailureReason reason) {
  storeStarting_ = false;
  LogError(Tagged(TAG_INIT, ": Fail. InitializationFailureReason: ") + store::InitializationFailureReasonName(reason));
}

// False means only that there is no store. True means the outcome is reported through
// PurchaseResult, failures included, and those below are reported before this returns, so
// PurchaseCallback must be set beforehand.
bool GameInstance::Purchase(const std::string& productId) {
  if (!store) return false;
  if (!IsPurchasingInitialized()) {
    PurchaseResult(false, Tagged(TAG_PURCHASE, ": FAIL. Not initialized."));
    return true;
  }
  if (!purchasing_.empty()) {
    PurchaseResult(false, Tagged(TAG_PURCHASE, ": FAIL. Purchase in progress"));
    return true;
  }
  const store::Product* product = StoreController->WithId(productId);
  if (!product || !product->availableToPurchase) {
    PurchaseResult(false, Tagged(TAG_PURCHASE, ": FAIL. Not purchasing product, either is not found or is not "
                                               "available for purchase."));
    return true;
  }
  LogInfo(Tagged(TAG_PURCHASE, " Purchasing product asychronously: '" + productId + "'"));
  // Set before the store is asked, because its answer may come within the call and clear it. Set
  // afterwards, the id would remain and every later purchase would be refused as in progress.
  purchasing_ = productId;
  StoreController->InitiatePurchase(productId);
  return true;
}

// Gives "N/A" until the store has started, and for a product it does not know.
std::string GameInstance::SellPrice(const std::string& productId) const {
  const store::Product* product = StoreController ? StoreController->WithId(productId) : nullptr;
  if (!product) return "N/A";
  // An empty package serves only to reach GetSellPrice; the title and price come from the store's
  // product, not from the game database.
  data::IapPackage package;
  const data::ProductCatalogItem catalog{product->definition.id, product->localizedTitle,
                                         product->localizedDescription};
  const data::ProductMetadata metadata{product->localizedTitle, product->localizedDescription,
                                       product->localizedPrice, product->isoCurrencyCode};
  return package.GetSellPrice(&catalog, &metadata);
}

void GameInstance::PurchaseResult(bool success, const std::string& message) {
  if (!success) LogError(message);
  // Cleared before it runs: what it does may start the next purchase.
  PurchaseAction callback = std::move(PurchaseCallback);
  // A moved-from std::function has an unspecified state, so it is emptied explicitly; otherwise
  // the old callback might run again for a later purchase.
  PurchaseCallback = nullptr;
  if (callback) callback(success, message);
}

// The store can also deliver a purchase that Purchase did not start, such as one left open
// earlier. If a ends while b is under way, the ids differ and b stays marked.
void GameInstance::EndPurchase(const std::string& productId) {
  if (purchasing_ == productId) purchasing_.clear();
}

void GameInstance::OnPurchaseFailed(const store::Product& product, store::PurchaseFailureReason reason) {
  // Has to come before the result is reported: a callback that starts another purchase would
  // otherwise be refused as in progress.
  EndPurchase(product.definition.id);
  PurchaseResult(false, Tagged(TAG_PURCHASE, ": FAIL. Product: " + product.storeSpecificId +
                                                 ", PurchaseFailureReason: " +
                                                 store::PurchaseFailureReasonName(reason)));
}

// Every path returns Pending, even when the service is called, because the grant is not yet known.
// The purchase is closed by ConfirmPendingPurchase in OnPackageGranted.
store::ProcessingResult GameInstance::ProcessPurchase(const store::PurchaseEvent& purchase) {
  const std::string& id = purchase.product.definition.id;
  LogInfo(Tagged(TAG_PURCHASE, " ProcessPurchase " + id));
  // Every path below that makes no service call leaves the purchase open: it was paid for.
  auto refuse = [&](const std::string& message) {
    EndPurchase(id);
    PurchaseResult(false, message);
    return store::ProcessingResult::Pending;
  };
  if (purchase.receipt.empty()) return refuse(Tagged(TAG_PURCHASE, ": FAIL. No receipt"));
  if (!gameDatabase || !gameDatabase->IapPackages.Find(id)) return refuse("Package not found");
  // The same transaction can be delivered again while its service call is open. No second call is
  // made and no result reported, as the first call's answer will do that.
  if (handingOver_.count(purchase.transactionId)) {
    LogInfo(Tagged(TAG_PURCHASE, " " + id + " is being handed over already"));
    return store::ProcessingResult::Pending;
  }
  // The receipt names no player: it goes to whoever is signed in now, else waits for the next start.
  if (!gameService || !gameService->Caches().CurrentPlayer()) {
    LogInfo(Tagged(TAG_PURCHASE, " " + id + " waits: nobody is signed in"));
    EndPurchase(id);
    return store::ProcessingResult::Pending;
  }
  const store::ReceiptPayload payload = store::ReadReceipt(purchase.receipt);
  if (payload.form == store::ReceiptForm::Invalid) return refuse(Tagged(TAG_PURCHASE, ": FAIL. Invalid receipt"));
  if (payload.form == store::ReceiptForm::Unsupported)
    return refuse(Tagged(TAG_PURCHASE, ": FAIL. Receipt form not supported"));

  // Marked before the call, since the service may answer within it. Marked afterwards, the
  // transaction would stay in the set and later deliveries would be ignored.
  handingOver_.insert(purchase.transactionId);
  // Both callbacks copy the purchase, because the reference passed in need not last until the
  // service answers.
  auto granted = [this, purchase](const service::ItemResult& result) { OnPackageGranted(purchase, result); };
  auto refused = [this, purchase](const std::string& error) {
    // Once the mark is gone, the same transaction can be handed over again when the store next
    // delivers it.
    handingOver_.erase(purchase.transactionId);
    EndPurchase(purchase.product.definition.id);
    // Not confirmed: the store offers it again at its next start.
    OnGameServiceError(error);
    PurchaseResult(false, error);
  };
  // A signed purchase sends its data together with the signature. The invalid and unsupported
  // forms have already returned, so what is left needs the data alone.
  if (payload.form == store::ReceiptForm::SignedPurchase) {
    gameService->Call(service::op::OpenIapPackage_Android{id, payload.data, payload.signature}, granted, refused);
  } else {
    gameService->Call(service::op::OpenIapPackage_iOS{id, payload.data}, granted, refused);
  }
  return store::ProcessingResult::Pending;
}

// Runs when the service has granted the package. The marks are cleared and the purchase confirmed
// first, then the caches are updated, the goods shown and the result reported.
void GameInstance::OnPackageGranted(const store::PurchaseEvent& purchase, const service::ItemResult& result) {
  handingOver_.erase(purchase.transactionId);
  EndPurchase(purchase.product.definition.id);
  // The grant is saved: closing the purchase first means no later step can have it granted twice.
  if (StoreController) StoreController->ConfirmPendingPurchase(purchase);
  OnGameServiceItemResult(result);
  // OnGameServiceItemResult handles only items, so the currencies of the package are stored here.
  if (gameService) gameService->Caches().currencies.PutRange(result.updateCurrencies);
  // The dialog lists created and updated items together: two created and one updated give three
  // entries. A package of currency alone gives none, and no dialog opens.
  std::vector<player::PlayerItemPtr> items = result.createItems;
  items.insert(items.end(), result.updateItems.begin(), result.updateItems.end());
  if (!items.empty()) ShowRewardItemsDialog(items);
  // Reported last, so that the callback finds the new items and currencies in the caches and may
  // start the next purchase.
  PurchaseResult(true, "");
}

}  // namespace qelvar::app
