#include "service/local/local_game_service.h"

#include <utility>

#include "data/game_database.h"
#include "platform/core/clock.h"
#include "platform/core/guid.h"
#include "service/game_service_error_code.h"

namespace qelvar::service::local {

using namespace qelvar::player;
namespace Code = GameServiceErrorCode;

LocalGameService::LocalGameService(GameStorage& storage, const data::GameDatabase& database,
                                   platform::core::Preferences& preferences, const platform::core::Clock& clock,
                                   platform::core::RandomSource& random, LocalServiceSettings settings)
    : BaseGameService(preferences, clock),
      storage_(storage),
      database_(database),
      random_(random),
      settings_(settings) {}

LocalGameService::~LocalGameService() = default;

int64_t LocalGameService::NowMilliseconds() const { return ClientClock().NowMilliseconds(); }

// --- accounts ---------------------------------------------------------------

bool LocalGameService::IsPlayerWithUsernameFound(StorageTransaction& txn, const std::string& type,
                                                 const std::string& username) {
  return txn.HasAuth(type, username);
}

PlayerPtr LocalGameService::TryGetPlayer(StorageTransaction& txn, const std::string& type,
                                         const std::string& username, const std::string& password) {
  PlayerAuthPtr auth = txn.FindAuth(type, username);
  if (!auth || !VerifyPassword(auth->password, password)) return nullptr;
  return txn.FindPlayer(auth->playerId);
}

namespace {

// The player as the store keeps it: with the digest of its login token.
Player StoredForm(const Player& player) {
  Player stored = player;
  stored.loginToken = LoginTokenDigest(player.loginToken);
  return stored;
}

}  // namespace

PlayerPtr LocalGameService::UpdatePlayerLoginToken(StorageTransaction& txn, const PlayerPtr& player) {
  player->loginToken = platform::core::NewGuid();
  txn.UpdatePlayerLoginToken(StoredForm(*player));
  return player;
}

PlayerPtr LocalGameService::InsertNewPlayer(StorageTransaction& txn, const std::string& type,
                                            const std::string& username, const std::string& password) {
  const std::string playerId = platform::core::NewGuid();
  PlayerAuth auth;
  auth.playerId = playerId;
  auth.type = type;
  auth.username = username;
  auth.password = HashPassword(password, settings_.passwordHash);
  txn.InsertAuth(auth);

  auto player = std::make_shared<Player>();
  player->id = playerId;
  player->profileName.clear();
  player->exp = 0;
  SetNewPlayerData(txn, player);
  UpdatePlayerStamina(txn, *player);
  txn.InsertPlayer(StoredForm(*player));
  return player;
}

PlayerPtr LocalGameService::SetNewPlayerData(StorageTransaction& txn, const PlayerPtr& player) {
  player->loginToken = platform::core::NewGuid();
  player->exp = 0;
  player->selectedFormation = database_.stageFormations.empty() ? std::string() : database_.stageFormations[0].id;

  PlayerCurrencyPtr soft = GetCurrency(txn, player->id, database_.softCurrency.id);
  PlayerCurrencyPtr hard = GetCurrency(txn, player->id, database_.hardCurrency.id);
  soft->amount = database_.softCurrency.startAmount + soft->purchasedAmount;
  hard->amount = database_.hardCurrency.startAmount + hard->purchasedAmount;
  txn.UpdateCurrencyAmount(*soft);
  txn.UpdateCurrencyAmount(*hard);

  txn.DeleteClearStagesOfPlayer(player->id);
  txn.DeleteFormationsOfPlayer(player->id);
  txn.DeleteItemsOfPlayer(player->id);
  txn.DeleteStaminasOfPlayer(player->id);
  txn.DeleteUnlockItemsOfPlayer(player->id);

  for (const data::ItemAmount& entry : database_.startItems) {
    if (!entry.item) continue;
    ItemGrant grant = AddItems(txn, player->id, entry.item->Id(), entry.amount);
    SaveItemGrant(txn, player->id, grant);
  }
  for (size_t i = 0; i < database_.startCharacters.size(); ++i) {
    const data::CharacterItem* character = database_.startCharacters[i];
    if (!character) continue;
    ItemGrant grant = AddItems(txn, player->id, character->Id(), 1);
    for (const PlayerItemPtr& stack : grant.createItems) {
      stack->id = platform::core::NewGuid();
      txn.InsertItem(*stack);
      HelperUnlockItem(txn, player->id, stack->dataId);
      HelperSetFormation(txn, player->id, stack->id, player->selectedFormation, static_cast<int32_t>(i));
    }
    for (const PlayerItemPtr& stack : grant.updateItems) txn.UpdateItem(*stack);
  }
  txn.UpdatePlayer(StoredForm(*player));
  return player;
}

PlayerResult LocalGameService::RegisterRule(StorageTransaction& txn, const std::string& username,
                                            const std::string& password) {
  if (username.empty() || password.empty()) return Fail<PlayerResult>(Code::EMPTY_USERNAME_OR_PASSWORD);
  if (IsPlayerWithUsernameFound(txn, AUTH_NORMAL, username)) return Fail<PlayerResult>(Code::EXISTED_USERNAME);
  PlayerResult result;
  result.player = InsertNewPlayer(txn, AUTH_NORMAL, username, password);
  return result;
}

PlayerResult LocalGameService::LoginRule(StorageTransaction& txn, const std::string& username,
                                         const std::string& password) {
  if (username.empty() || password.empty()) return Fail<PlayerResult>(Code::EMPTY_USERNAME_OR_PASSWORD);
  PlayerPtr player = TryGetPlayer(txn, AUTH_NORMAL, username, password);
  if (!player) return Fail<PlayerResult>(Code::INVALID_USERNAME_OR_PASSWORD);
  UpdatePlayerLoginToken(txn, player);
  UpdatePlayerStamina(txn, *player);
  PlayerResult result;
  result.player = player;
  return result;
}

void LocalGameService::DoRegister(const std::string& username, const std::string& password,
                                  FinishAction<PlayerResult> onFinish) {
  PlayerResult result = Run<PlayerResult>(
      TransactionKind::Write, [&](StorageTransaction& txn) { return RegisterRule(txn, username, password); });
  if (onFinish) onFinish(result);
}

void LocalGameService::DoLogin(const std::string& username, const std::string& password,
                               FinishAction<PlayerResult> onFinish) {
  PlayerResult result = Run<PlayerResult>(
      TransactionKind::Write, [&](StorageTransaction& txn) { return LoginRule(txn, username, password); });
  if (onFinish) onFinish(result);
}

void LocalGameService::DoRegisterOrLogin(const std::string& username, const std::string& password,
                                         FinishAction<PlayerResult> onFinish) {
  PlayerResult result = Run<PlayerResult>(TransactionKind::Write, [&](StorageTransaction& txn) {
    if (IsPlayerWithUsernameFound(txn, AUTH_NORMAL, username)) return LoginRule(txn, username, password);
    return RegisterRule(txn, username, password);
  });
  if (onFinish) onFinish(result);
}

void LocalGameService::DoGuestLogin(const std::string& deviceId, FinishAction<PlayerResult> onFinish) {
  PlayerResult result = Run<PlayerResult>(TransactionKind::Write, [&](StorageTransaction& txn) {
    if (deviceId.empty()) return Fail<PlayerResult>(Code::EMPTY_USERNAME_OR_PASSWORD);
    PlayerResult found;
    if (IsPlayerWithUsernameFound(txn, AUTH_GUEST, deviceId)) {
      PlayerPtr player = TryGetPlayer(txn, AUTH_GUEST, deviceId, deviceId);
      if (!player) return Fail<PlayerResult>(Code::INVALID_USERNAME_OR_PASSWORD);
      UpdatePlayerLoginToken(txn, player);
      UpdatePlayerStamina(txn, *player);
      found.player = player;
      return found;
    }
    // The device id is both the username and the password of a guest.
    found.player = InsertNewPlayer(txn, AUTH_GUEST, deviceId, deviceId);
    return found;
  });
  if (onFinish) onFinish(result);
}

void LocalGameService::DoValidateLoginToken(const std::string& playerId, const std::string& loginToken,
                                            bool refreshToken, FinishAction<PlayerResult> onFinish) {
  PlayerResult result = Run<PlayerResult>(TransactionKind::Write, [&](StorageTransaction& txn) {
    PlayerPtr player = GetPlayerByLoginToken(txn, playerId, loginToken);
    if (!player) return Fail<PlayerResult>(Code::INVALID_LOGIN_TOKEN);
    if (refreshToken) UpdatePlayerLoginToken(txn, player);
    UpdatePlayerStamina(txn, *player);
    PlayerResult found;
    found.player = player;
    return found;
  });
  if (onFinish) onFinish(result);
}

void LocalGameService::DoSetProfileName(const std::string& playerId, const std::string& loginToken,
                                        const std::string& profileName, FinishAction<PlayerResult> onFinish) {
  PlayerResult result = Run<PlayerResult>(TransactionKind::Write, [&](StorageTransaction& txn) {
    PlayerPtr player = GetPlayerByLoginToken(txn, playerId, loginToken);
    if (!player) return Fail<PlayerResult>(Code::INVALID_LOGIN_TOKEN);
    // A name of only white space shows as no name; the document store would even
    // compare it equal to every unnamed player.
    if (profileName.find_first_not_of(" \t\r\n\v\f") == std::string::npos) {
      return Fail<PlayerResult>(Code::EMPTY_PROFILE_NAME);
    }
    if (txn.IsProfileNameTaken(profileName)) return Fail<PlayerResult>(Code::EXISTED_PROFILE_NAME);
    player->profileName = profileName;
    txn.UpdatePlayerProfileName(*player);
    PlayerResult changed;
    changed.player = player;
    return changed;
  });
  if (onFinish) onFinish(result);
}

// --- lists ------------------------------------------------------------------

template <class R, class Fn>
void LocalGameService::ListRule(const std::string& playerId, const std::string& loginToken,
                                const FinishAction<R>& onFinish, Fn&& list) {
  R result = Run<R>(TransactionKind::Read, [&](StorageTransaction& txn) {
    if (!IsLoginValid(txn, playerId, loginToken)) return Fail<R>(Code::INVALID_LOGIN_TOKEN);
    R found;
    found.list = list(txn);
    return found;
  });
  if (onFinish) onFinish(result);
}

void LocalGameService::DoGetAuthList(const std::string& playerId, const std::string& loginToken,
                                     FinishAction<AuthListResult> onFinish) {
  ListRule<AuthListResult>(playerId, loginToken, onFinish, [&](StorageTransaction& txn) {
    auto auths = txn.ListAuths(playerId);
    // The stored hash never leaves the service.
    for (const PlayerAuthPtr& auth : auths) auth->password.clear();
    return auths;
  });
}

void LocalGameService::DoGetItemList(const std::string& playerId, const std::string& loginToken,
                                     FinishAction<ItemListResult> onFinish) {
  ListRule<ItemListResult>(playerId, loginToken, onFinish,
                           [&](StorageTransaction& txn) { return txn.ListItems(playerId); });
}

void LocalGameService::DoGetCurrencyList(const std::string& playerId, const std::string& loginToken,
                                         FinishAction<CurrencyListResult> onFinish) {
  ListRule<CurrencyListResult>(playerId, loginToken, onFinish,
                               [&](StorageTransaction& txn) { return txn.ListCurrencies(playerId); });
}

void LocalGameService::DoGetStaminaList(const std::string& playerId, const std::string& loginToken,
                                        FinishAction<StaminaListResult> onFinish) {
  ListRule<StaminaListResult>(playerId, loginToken, onFinish,
                              [&](StorageTransaction& txn) { return txn.ListStaminas(playerId); });
}

void LocalGameService::DoGetFormationList(const std::string& playerId, const std::string& loginToken,
                                          FinishAction<FormationListResult> onFinish) {
  ListRule<FormationListResult>(playerId, loginToken, onFinish,
                                [&](StorageTransaction& txn) { return txn.ListFormations(playerId); });
}

void LocalGameService::DoGetUnlockItemList(const std::string& playerId, const std::string& loginToken,
                                           FinishAction<UnlockItemListResult> onFinish) {
  ListRule<UnlockItemListResult>(playerId, loginToken, onFinish,
                                 [&](StorageTransaction& txn) { return txn.ListUnlockItems(playerId); });
}

void LocalGameService::DoGetClearStageList(const std::string& playerId, const std::string& loginToken,
                                           FinishAction<ClearStageListResult> onFinish) {
  ListRule<ClearStageListResult>(playerId, loginToken, onFinish,
                                 [&](StorageTransaction& txn) { return txn.ListClearStages(playerId); });
}

void LocalGameService::DoGetServiceTime(FinishAction<ServiceTimeResult> onFinish) {
  ServiceTimeResult result;
  result.serviceTime = NowMilliseconds();
  if (onFinish) onFinish(result);
}

}  // namespace qelvar::service::local
