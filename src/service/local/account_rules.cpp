// Account rules: registration, login, guest login, resuming a stored login and
// the profile name; a new player's start data; the lists of a player's records.

#include "data/game_database.h"
#include "platform/core/guid.h"
#include "service/base_game_service.h"
#include "service/game_service_error_code.h"
#include "service/local/game_rules.h"
#include "service/local/rules_text.h"

namespace qelvar::service::local {

using namespace qelvar::player;
namespace Code = GameServiceErrorCode;

namespace {

// The type is passed with the username to every lookup, so a guest's device id and a normal
// username with the same text are looked up as different accounts.
constexpr const char* AUTH_NORMAL = BaseGameService::AUTH_NORMAL;
constexpr const char* AUTH_GUEST = BaseGameService::AUTH_GUEST;

// The empty error for a blank name or password, the invalid one for text no
// account may hold; none for a usable pair.
const char* CredentialsProblem(const std::string& username, const std::string& password) {
  // Tested first, so that a blank name gets the empty code and not the invalid one. Only the
  // username is tested for white space; a password made of spaces counts as given.
  if (IsBlankText(username) || password.empty()) return Code::EMPTY_USERNAME_OR_PASSWORD;
  // The two limits use different units: the username is limited in characters, the password in
  // bytes, so a password in a script of several bytes per character reaches its limit with fewer
  // characters.
  if (!IsNameText(username, kMaxUsernameCharacters) || password.size() > kMaxPasswordBytes)
    return Code::INVALID_USERNAME_OR_PASSWORD;
  // Null means that the pair is usable; callers test the pointer and pass any other value straight
  // to Fail.
  return nullptr;
}

// The player as the store keeps it: with the digest of its login token.
Player StoredForm(const Player& player) {
  // Works on a copy, because the caller's player must keep the plain token: that is the one
  // returned to the client, which could not log in again with the digest.
  Player stored = player;
  stored.loginToken = LoginTokenDigest(player.loginToken);
  return stored;
}

}  // namespace

bool GameRules::IsPlayerWithUsernameFound(StorageTransaction& txn, const std::string& type,
                                          const std::string& username) {
  return txn.HasAuth(type, username);
}

// Returns null alike for an unknown username, a wrong password and an account whose player record
// is gone. Callers need only one test, but cannot tell the cases apart.
PlayerPtr GameRules::TryGetPlayer(StorageTransaction& txn, const std::string& type, const std::string& username,
                                  const std::string& password) {
  PlayerAuthPtr auth = txn.FindAuth(type, username);
  if (!auth || !VerifyPassword(auth->password, password)) return nullptr;
  return txn.FindPlayer(auth->playerId);
}

// Gives the player a new token and returns the same object, still holding the plain token. A
// player has one token field, so the new token takes the place of the former one.
PlayerPtr GameRules::UpdatePlayerLoginToken(StorageTransaction& txn, const PlayerPtr& player) {
  player->loginToken = platform::core::NewGuid();
  // Has to follow the assignment above, or the digest of the old token would be stored while the
  // client receives the new one.
  txn.UpdatePlayerLoginToken(StoredForm(*player));
  return player;
}

// Creates the account and then the player under one new id, which links the two. It does not test
// whether the username is free, so callers do that first in the same transaction.
PlayerPtr GameRules::InsertNewPlayer(StorageTransaction& txn, const std::string& type, const std::string& username,
                                     const std::string& password) {
  const std::string playerId = platform::core::NewGuid();
  PlayerAuth auth;
  auth.playerId = playerId;
  auth.type = type;
  auth.username = username;
  // Only the hash goes into the record; TryGetPlayer later checks a typed password against it.
  auth.password = HashPassword(password, settings_.passwordHash);
  txn.InsertAuth(auth);
  return InsertNewPlayerRecords(txn, playerId);
}

// Builds the player in memory, gives it its start data under the id and inserts the player record
// last, when its token and selected formation are set.
PlayerPtr GameRules::InsertNewPlayerRecords(StorageTransaction& txn, const std::string& playerId) {
  PlayerPtr player = txn.Make<Player>();
  player->id = playerId;
  player->profileName.clear();
  player->exp = 0;
  SetNewPlayerData(txn, player);
  // Has to come after SetNewPlayerData, which deletes all staminas of the player.
  UpdatePlayerStamina(txn, *player);
  txn.InsertPlayer(StoredForm(*player));
  return player;
}

// Puts the player into the start state: new token, no experience, start currencies, and the start
// items and characters in place of all earlier records. Only the player's id has to be set
// beforehand, as every record is looked up, deleted or created by it.
PlayerPtr GameRules::SetNewPlayerData(StorageTransaction& txn, const PlayerPtr& player) {
  player->loginToken = platform::core::NewGuid();
  player->exp = 0;
  // Set before the characters are granted, since they are placed in this formation below. Without
  // any stage formation in the database the id is empty.
  player->selectedFormation = database_.stageFormations.empty() ? std::string() : database_.stageFormations[0].id;

  PlayerCurrencyPtr soft = GetCurrency(txn, player->id, database_.softCurrency.id);
  PlayerCurrencyPtr hard = GetCurrency(txn, player->id, database_.hardCurrency.id);
  // Currencies are set, not deleted, so that purchased amounts survive. With a start amount of 100
  // and 50 purchased, the player gets 150, whatever the balance was before.
  SetCurrencyAmount(txn, *soft, database_.softCurrency.startAmount + soft->purchasedAmount, "NewPlayer");
  SetCurrencyAmount(txn, *hard, database_.hardCurrency.startAmount + hard->purchasedAmount, "NewPlayer");

  // The deletions have to come before the grants below, which would otherwise be wiped out again.
  txn.DeleteClearStagesOfPlayer(player->id);
  txn.DeleteFormationsOfPlayer(player->id);
  txn.DeleteItemsOfPlayer(player->id);
  txn.DeleteStaminasOfPlayer(player->id);
  txn.DeleteUnlockItemsOfPlayer(player->id);

  for (const data::ItemAmount& entry : database_.startItems) {
    // An entry of the start list may have no item set; it is skipped.
    if (!entry.item) continue;
    ItemGrant grant = AddItems(txn, player->id, entry.item->Id(), entry.amount);
    SaveItemGrant(txn, player->id, grant);
  }
  // The index in the start list is also the position in the formation. An empty entry leaves its
  // position free: with A, none, B the characters take positions 0 and 2.
  for (size_t i = 0; i < database_.startCharacters.size(); ++i) {
    const data::CharacterItem* character = database_.startCharacters[i];
    if (!character) continue;
    ItemGrant grant = AddItems(txn, player->id, character->Id(), 1);
    for (const PlayerItemPtr& stack : grant.createItems) {
      // The id has to exist before the insert, and the formation refers to the stack by it. This
      // is why the new stacks are saved here one by one and not through SaveItemGrant.
      stack->id = platform::core::NewGuid();
      txn.InsertItem(*stack);
      HelperUnlockItem(txn, player->id, stack->dataId);
      HelperSetFormation(txn, player->id, stack->id, player->selectedFormation, static_cast<int32_t>(i));
    }
    // A character that only raised a stack already there is saved, but is not placed in the
    // formation.
    for (const PlayerItemPtr& stack : grant.updateItems) txn.UpdateItem(*stack);
  }
  txn.UpdatePlayer(StoredForm(*player));
  return player;
}

// Registers a normal account. The name is looked up in the transaction that also inserts the
// account, and the result carries the new player with its plain token.
PlayerResult GameRules::RegisterRule(StorageTransaction& txn, const std::string& username,
                                     const std::string& password) {
  if (const char* problem = CredentialsProblem(username, password)) return Fail<PlayerResult>(problem);
  if (IsPlayerWithUsernameFound(txn, AUTH_NORMAL, username)) return Fail<PlayerResult>(Code::EXISTED_USERNAME);
  PlayerResult result;
  result.player = InsertNewPlayer(txn, AUTH_NORMAL, username, password);
  return result;
}

// Each successful login issues a new token, so the player returned here holds the one to use from
// now on.
PlayerResult GameRules::LoginRule(StorageTransaction& txn, const std::string& username,
                                  const std::string& password) {
  if (const char* problem = CredentialsProblem(username, password)) return Fail<PlayerResult>(problem);
  PlayerPtr player = TryGetPlayer(txn, AUTH_NORMAL, username, password);
  if (!player) return Fail<PlayerResult>(Code::INVALID_USERNAME_OR_PASSWORD);
  UpdatePlayerLoginToken(txn, player);
  UpdatePlayerStamina(txn, *player);
  PlayerResult result;
  result.player = player;
  return result;
}

// The caller is ignored here and in the other login operations that take credentials or a device
// id, since there is no login yet.
PlayerResult GameRules::Handle(StorageTransaction& txn, const Caller&, const op::Register& op) {
  return RegisterRule(txn, op.username, op.password);
}

PlayerResult GameRules::Handle(StorageTransaction& txn, const Caller&, const op::Login& op) {
  return LoginRule(txn, op.username, op.password);
}

// An existing username always leads to a login, so a wrong password fails and never creates a
// second account. The pair is checked before the lookup, so unusable text is not searched for; the
// rule called next checks it again with the same outcome.
PlayerResult GameRules::Handle(StorageTransaction& txn, const Caller&, const op::RegisterOrLogin& op) {
  if (const char* problem = CredentialsProblem(op.username, op.password)) return Fail<PlayerResult>(problem);
  if (IsPlayerWithUsernameFound(txn, AUTH_NORMAL, op.username)) return LoginRule(txn, op.username, op.password);
  return RegisterRule(txn, op.username, op.password);
}

// Logs a guest in by device id, creating the account the first time the id is seen. Later calls
// take the first branch and return the same player with a new token.
PlayerResult GameRules::Handle(StorageTransaction& txn, const Caller&, const op::GuestLogin& op) {
  const std::string& deviceId = op.deviceId;
  if (deviceId.empty()) return Fail<PlayerResult>(Code::EMPTY_USERNAME_OR_PASSWORD);
  // Text within this many bytes cannot have more characters than that, so once the size has
  // passed, IsNameText is left to judge the content.
  if (deviceId.size() > kMaxDeviceIdBytes || !IsNameText(deviceId, kMaxDeviceIdBytes))
    return Fail<PlayerResult>(Code::INVALID_USERNAME_OR_PASSWORD);
  PlayerResult found;
  if (IsPlayerWithUsernameFound(txn, AUTH_GUEST, deviceId)) {
    PlayerPtr player = TryGetPlayer(txn, AUTH_GUEST, deviceId, deviceId);
    // Reached when the account exists but its password does not verify or its player is gone. It
    // fails here, because falling through would insert a second account for the same device.
    if (!player) return Fail<PlayerResult>(Code::INVALID_USERNAME_OR_PASSWORD);
    UpdatePlayerLoginToken(txn, player);
    UpdatePlayerStamina(txn, *player);
    found.player = player;
    return found;
  }
  // The device id is both the username and the password of a guest.
  found.player = InsertNewPlayer(txn, AUTH_GUEST, deviceId, deviceId);
  return found;
}

// Resumes a stored login without a password. The token is replaced only if the operation asks for
// it; otherwise the client goes on with the one it has.
PlayerResult GameRules::Handle(StorageTransaction& txn, const Caller& caller, const op::ValidateLoginToken& op) {
  PlayerPtr player = GetPlayerByLoginToken(txn, caller);
  if (!player) return Fail<PlayerResult>(Code::INVALID_LOGIN_TOKEN);
  if (op.refreshToken) UpdatePlayerLoginToken(txn, player);
  UpdatePlayerStamina(txn, *player);
  PlayerResult found;
  found.player = player;
  return found;
}

// The checks run from the login to the text and then to the store, so the search for a taken name
// happens only for a valid caller and a usable name.
PlayerResult GameRules::Handle(StorageTransaction& txn, const Caller& caller, const op::SetProfileName& op) {
  PlayerPtr player = GetPlayerByLoginToken(txn, caller);
  if (!player) return Fail<PlayerResult>(Code::INVALID_LOGIN_TOKEN);
  // A name of only white space, of any script, shows as no name; the document
  // store would even compare it equal to every unnamed player.
  if (IsBlankText(op.profileName)) return Fail<PlayerResult>(Code::EMPTY_PROFILE_NAME);
  if (!IsNameText(op.profileName, kMaxProfileNameCharacters)) return Fail<PlayerResult>(Code::INVALID_PROFILE_NAME);
  if (txn.IsProfileNameTaken(op.profileName)) return Fail<PlayerResult>(Code::EXISTED_PROFILE_NAME);
  player->profileName = op.profileName;
  txn.UpdatePlayerProfileName(*player);
  PlayerResult changed;
  changed.player = player;
  return changed;
}

// --- lists ------------------------------------------------------------------

template <class R, class Fn>
R GameRules::ListRule(StorageTransaction& txn, const Caller& caller, Fn&& list) {
  // Every list operation below passes through this test, and the callback runs only after it. The
  // id comes from the checked caller and not from the operation, so a player gets only their own
  // records.
  if (!IsLoginValid(txn, caller)) return Fail<R>(Code::INVALID_LOGIN_TOKEN);
  R found;
  found.list = list(caller.playerId);
  return found;
}

// The only list that changes its records before returning them.
AuthListResult GameRules::Handle(StorageTransaction& txn, const Caller& caller, const op::GetAuthList&) {
  return ListRule<AuthListResult>(txn, caller, [&](const std::string& playerId) {
    auto auths = txn.ListAuths(playerId);
    // The stored hash never leaves the service.
    for (const PlayerAuthPtr& auth : auths) auth->password.clear();
    return auths;
  });
}

ItemListResult GameRules::Handle(StorageTransaction& txn, const Caller& caller, const op::GetItemList&) {
  return ListRule<ItemListResult>(txn, caller, [&](const std::string& id) { return txn.ListItems(id); });
}

CurrencyListResult GameRules::Handle(StorageTransaction& txn, const Caller& caller, const op::GetCurrencyList&) {
  return ListRule<CurrencyListResult>(txn, caller, [&](const std::string& id) { return txn.ListCurrencies(id); });
}

StaminaListResult GameRules::Handle(StorageTransaction& txn, const Caller& caller, const op::GetStaminaList&) {
  return ListRule<StaminaListResult>(txn, caller, [&](const std::string& id) { return txn.ListStaminas(id); });
}

FormationListResult GameRules::Handle(StorageTransaction& txn, const Caller& caller, const op::GetFormationList&) {
  return ListRule<FormationListResult>(txn, caller, [&](const std::string& id) { return txn.ListFormations(id); });
}

UnlockItemListResult GameRules::Handle(StorageTransaction& txn, const Caller& caller,
                                       const op::GetUnlockItemList&) {
  return ListRule<UnlockItemListResult>(txn, caller,
                                        [&](const std::string& id) { return txn.ListUnlockItems(id); });
}

ClearStageListResult GameRules::Handle(StorageTransaction& txn, const Caller& caller,
                                       const op::GetClearStageList&) {
  return ListRule<ClearStageListResult>(txn, caller,
                                        [&](const std::string& id) { return txn.ListClearStages(id); });
}

// Needs neither a login nor a transaction, so a client can ask for the time before it has a
// player.
ServiceTimeResult GameRules::Handle(const Caller&, const op::GetServiceTime&) {
  ServiceTimeResult result;
  result.serviceTime = NowMilliseconds();
  return result;
}

}  // namespace qelvar::service::local
