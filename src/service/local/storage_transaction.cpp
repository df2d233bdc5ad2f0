/*
 * Turns the game rules' look-ups and saves into queries and field masks for the store behind
 * records_. Small builders make the common conditions (a player, a player with a data id, a record
 * id). Look-ups and deletes pass through detail::MatchesNothing before the store is asked, while
 * inserts and updates go to it directly. Updates write the values held in the caller's copy, so a
 * stale copy overwrites newer data. Nothing is committed here; that is decided by the transaction
 * around these calls.
 */
#include "service/local/storage_transaction.h"

#include "service/local/rules_text.h"

namespace qelvar::service::local {

using namespace qelvar::player;

namespace {

// The names are resolved against R's own description, so they must be its stored field names.
// Callers keep the result in a function-level static, which does this work on the first call and
// reuses it afterwards.
template <class R>
FieldMask Mask(std::initializer_list<std::string_view> names) {
  return FieldsOf(R::Kind(), names);
}

// std::move lets the returned query take over the contents of the chained one instead of copying
// them.
Query OfPlayer(const RecordKind& kind, const std::string& playerId) {
  return std::move(Query(kind).Equal("playerId", playerId));
}

template <class R>
Query OfPlayer(const std::string& playerId) {
  return OfPlayer(R::Kind(), playerId);
}

// Several records can match: a player may own many stacks of one item, and a formation has a
// record per position. Find on such a query gives the first match.
template <class R>
Query OfKind(const std::string& playerId, const std::string& dataId) {
  return std::move(OfPlayer<R>(playerId).Equal("dataId", dataId));
}

// The owner is not part of this condition. Code that gets an id from outside has to compare
// playerId on the record it finds.
template <class R>
Query ById(const std::string& id) {
  return std::move(Query::Of<R>().Equal("id", id));
}

}  // namespace

// Looks at the text equalities and skips numbers such as a formation position. One unusable text
// is enough, because all conditions must hold together: a session of 'a', NUL, 'b' has its NUL
// found at index 1, so the query matches nothing. A query without equalities gives false and goes
// to the store.
bool detail::MatchesNothing(const Query& query) {
  for (size_t i = 0; i < query.EqualityCount(); ++i) {
    const auto* text = std::get_if<std::string>(&query.Equality(i).value);
    // NUL too: a PostgreSQL text cannot hold one.
    if (text && (!IsKeyText(*text) || text->find('\0') != std::string::npos)) return true;
  }
  return false;
}

bool StorageTransaction::Exists(const Query& query) { return !detail::MatchesNothing(query) && records_.Exists(query); }

// A key that can match nothing makes this a silent no-op, the same outcome as deleting a record
// that does not exist.
void StorageTransaction::Delete(const Query& query) {
  if (!detail::MatchesNothing(query)) records_.Delete(query);
}

// --- player -----------------------------------------------------------------

PlayerPtr StorageTransaction::FindPlayer(const std::string& id) { return Find<Player>(ById<Player>(id)); }

PlayerPtr StorageTransaction::FindPlayerByLoginToken(const std::string& playerId, const std::string& loginToken) {
  // Empty text would match every record without one in a store that treats
  // empty and absent alike.
  if (playerId.empty() || loginToken.empty()) return nullptr;
  return Find<Player>(std::move(ById<Player>(playerId).Equal("loginToken", loginToken)));
}

// Same guard as FindPlayerByLoginToken, but it asks just for existence, so no Player is built.
bool StorageTransaction::HasPlayerWithLoginToken(const std::string& playerId, const std::string& loginToken) {
  if (playerId.empty() || loginToken.empty()) return false;
  return Exists(ById<Player>(playerId).Equal("loginToken", loginToken));
}

// Searches all players, so a player's own current name counts as taken as well.
bool StorageTransaction::IsProfileNameTaken(const std::string& profileName) {
  return Exists(Query::Of<Player>().Equal("profileName", profileName));
}

void StorageTransaction::InsertPlayer(const Player& player) { Insert(player); }

// Overwrites all four fields from the copy. When one of them changed, the narrower updates below
// leave the others as stored.
void StorageTransaction::UpdatePlayer(const Player& player) {
  static const FieldMask fields = Mask<Player>({"profileName", "loginToken", "exp", "selectedFormation"});
  Update(player, fields);
}

void StorageTransaction::UpdatePlayerLoginToken(const Player& player) {
  static const FieldMask fields = Mask<Player>({"loginToken"});
  Update(player, fields);
}

void StorageTransaction::UpdatePlayerProfileName(const Player& player) {
  static const FieldMask fields = Mask<Player>({"profileName"});
  Update(player, fields);
}

void StorageTransaction::UpdatePlayerSelectedFormation(const Player& player) {
  static const FieldMask fields = Mask<Player>({"selectedFormation"});
  Update(player, fields);
}

// Stores the total held in the copy, not an increment: with 100 stored and 20 gained, the caller
// sets exp to 120 first.
void StorageTransaction::UpdatePlayerExp(const Player& player) {
  static const FieldMask fields = Mask<Player>({"exp"});
  Update(player, fields);
}

// --- playerAuth -------------------------------------------------------------

namespace {
// Type and username identify a login together; the same username under another type does not
// match.
Query AuthOf(const std::string& type, const std::string& username) {
  return std::move(Query::Of<PlayerAuth>().Equal("type", type).Equal("username", username));
}
}  // namespace

bool StorageTransaction::HasAuth(const std::string& type, const std::string& username) {
  return Exists(AuthOf(type, username));
}

PlayerAuthPtr StorageTransaction::FindAuth(const std::string& type, const std::string& username) {
  return Find<PlayerAuth>(AuthOf(type, username));
}

std::vector<PlayerAuthPtr> StorageTransaction::ListAuths(const std::string& playerId) {
  return List<PlayerAuth>(OfPlayer<PlayerAuth>(playerId));
}

void StorageTransaction::InsertAuth(const PlayerAuth& auth) { Insert(auth); }

// --- playerItem -------------------------------------------------------------

std::vector<PlayerItemPtr> StorageTransaction::ListItems(const std::string& playerId) {
  return List<PlayerItem>(OfPlayer<PlayerItem>(playerId));
}

PlayerItemPtr StorageTransaction::FindItem(const std::string& id) { return Find<PlayerItem>(ById<PlayerItem>(id)); }

// The comparison is strict: with maxStack 10, a stack of 9 is listed and a stack of 10 is not.
std::vector<PlayerItemPtr> StorageTransaction::ListNotFullStacks(const std::string& playerId,
                                                                 const std::string& dataId, int32_t maxStack) {
  return List<PlayerItem>(OfKind<PlayerItem>(playerId, dataId).Less("amount", maxStack));
}

PlayerItemPtr StorageTransaction::FindItemByEquipper(const std::string& playerId, const std::string& equipItemId,
                                                     const std::string& equipPosition) {
  return Find<PlayerItem>(
      std::move(OfPlayer<PlayerItem>(playerId).Equal("equipItemId", equipItemId).Equal("equipPosition", equipPosition)));
}

void StorageTransaction::InsertItem(const PlayerItem& item) { Insert(item); }

void StorageTransaction::UpdateItem(const PlayerItem& item) {
  // Clearing bit 0 takes the id out of the mask, which relies on id being the first field in
  // PlayerItem's description. Moving it there would make this update write the id and skip another
  // field.
  static const FieldMask fields = StoredFields(PlayerItem::Kind()) & ~FieldMask{1};
  Update(item, fields);
}

void StorageTransaction::UpdateItemExp(const PlayerItem& item) {
  static const FieldMask fields = Mask<PlayerItem>({"exp"});
  Update(item, fields);
}

// Both fields are saved together, so an item cannot be stored with a new equipper and its old
// position.
void StorageTransaction::UpdateItemEquipment(const PlayerItem& item) {
  static const FieldMask fields = Mask<PlayerItem>({"equipItemId", "equipPosition"});
  Update(item, fields);
}

// Deletes by id whoever owns the item, so ownership has to be checked beforehand.
void StorageTransaction::DeleteItem(const std::string& id) { Delete(ById<PlayerItem>(id)); }

void StorageTransaction::DeleteItemsOfPlayer(const std::string& playerId) {
  Delete(OfPlayer<PlayerItem>(playerId));
}

// --- playerCurrency ---------------------------------------------------------

std::vector<PlayerCurrencyPtr> StorageTransaction::ListCurrencies(const std::string& playerId) {
  return List<PlayerCurrency>(OfPlayer<PlayerCurrency>(playerId));
}

// Null when the player has no record for this dataId yet.
PlayerCurrencyPtr StorageTransaction::FindCurrency(const std::string& playerId, const std::string& dataId) {
  return Find<PlayerCurrency>(OfKind<PlayerCurrency>(playerId, dataId));
}

void StorageTransaction::InsertCurrency(const PlayerCurrency& currency) { Insert(currency); }

void StorageTransaction::UpdateCurrencyAmount(const PlayerCurrency& currency) {
  static const FieldMask fields = Mask<PlayerCurrency>({"amount"});
  Update(currency, fields);
}

// --- playerStamina ----------------------------------------------------------

std::vector<PlayerStaminaPtr> StorageTransaction::ListStaminas(const std::string& playerId) {
  return List<PlayerStamina>(OfPlayer<PlayerStamina>(playerId));
}

PlayerStaminaPtr StorageTransaction::FindStamina(const std::string& playerId, const std::string& dataId) {
  return Find<PlayerStamina>(OfKind<PlayerStamina>(playerId, dataId));
}

void StorageTransaction::InsertStamina(const PlayerStamina& stamina) { Insert(stamina); }

// The two belong together: spending from a full stamina also restarts recoveredTime, and saving
// the amount alone would count recovery from an old moment.
void StorageTransaction::UpdateStamina(const PlayerStamina& stamina) {
  static const FieldMask fields = Mask<PlayerStamina>({"amount", "recoveredTime"});
  Update(stamina, fields);
}

void StorageTransaction::DeleteStaminasOfPlayer(const std::string& playerId) {
  Delete(OfPlayer<PlayerStamina>(playerId));
}

// --- playerFormation --------------------------------------------------------

std::vector<PlayerFormationPtr> StorageTransaction::ListFormations(const std::string& playerId) {
  return List<PlayerFormation>(OfPlayer<PlayerFormation>(playerId));
}

// Empty ids are kept, so the size is the number of stored positions, not of characters. For the
// ids "a", "" and "b", RewardStage counts 2 filled and splits 100 experience into 50 each.
std::vector<std::string> StorageTransaction::ListFormationItemIds(const std::string& playerId,
                                                                  const std::string& dataId) {
  std::vector<std::string> ids;
  // The ids can be moved out because the records are fresh copies that are dropped after the loop.
  for (PlayerFormationPtr& slot : List<PlayerFormation>(OfKind<PlayerFormation>(playerId, dataId)))
    ids.push_back(std::move(slot->itemId));
  return ids;
}

// Limited to one formation: the same item placed in another formation is not found.
PlayerFormationPtr StorageTransaction::FindFormationByItem(const std::string& playerId, const std::string& dataId,
                                                           const std::string& itemId) {
  return Find<PlayerFormation>(std::move(OfKind<PlayerFormation>(playerId, dataId).Equal("itemId", itemId)));
}

// An emptied position still has its record, returned with an empty itemId; null means that no
// record exists for the position.
PlayerFormationPtr StorageTransaction::FindFormationAtPosition(const std::string& playerId,
                                                               const std::string& dataId, int32_t position) {
  return Find<PlayerFormation>(
      std::move(OfKind<PlayerFormation>(playerId, dataId).Equal("position", int64_t{position})));
}

void StorageTransaction::InsertFormation(const PlayerFormation& formation) { Insert(formation); }

// Emptying a position goes through here too, by saving an empty itemId; the record and its
// position stay.
void StorageTransaction::UpdateFormationItem(const PlayerFormation& formation) {
  static const FieldMask fields = Mask<PlayerFormation>({"itemId"});
  Update(formation, fields);
}

void StorageTransaction::DeleteFormationsOfPlayer(const std::string& playerId) {
  Delete(OfPlayer<PlayerFormation>(playerId));
}

// --- playerUnlockItem -------------------------------------------------------

std::vector<PlayerUnlockItemPtr> StorageTransaction::ListUnlockItems(const std::string& playerId) {
  return List<PlayerUnlockItem>(OfPlayer<PlayerUnlockItem>(playerId));
}

// By key: the record's id is made of the player and the item kind.
PlayerUnlockItemPtr StorageTransaction::FindUnlockItem(const std::string& playerId, const std::string& dataId) {
  return Find<PlayerUnlockItem>(ById<PlayerUnlockItem>(PlayerUnlockItem::GetId(playerId, dataId)));
}

// The record's id must come from PlayerUnlockItem::GetId, or FindUnlockItem will not find it
// again.
void StorageTransaction::InsertUnlockItem(const PlayerUnlockItem& unlockItem) { Insert(unlockItem); }

void StorageTransaction::DeleteUnlockItemsOfPlayer(const std::string& playerId) {
  Delete(OfPlayer<PlayerUnlockItem>(playerId));
}

// --- playerClearStage -------------------------------------------------------

std::vector<PlayerClearStagePtr> StorageTransaction::ListClearStages(const std::string& playerId) {
  return List<PlayerClearStage>(OfPlayer<PlayerClearStage>(playerId));
}

// Looks up by the id built from player and stage, so an inserted record needs that same id to be
// found here.
PlayerClearStagePtr StorageTransaction::FindClearStage(const std::string& playerId, const std::string& dataId) {
  return Find<PlayerClearStage>(ById<PlayerClearStage>(PlayerClearStage::GetId(playerId, dataId)));
}

void StorageTransaction::InsertClearStage(const PlayerClearStage& clearStage) { Insert(clearStage); }

// Writes bestRating as given, without comparing it with the stored one; keeping the higher rating
// is up to the caller.
void StorageTransaction::UpdateClearStageRating(const PlayerClearStage& clearStage) {
  static const FieldMask fields = Mask<PlayerClearStage>({"bestRating"});
  Update(clearStage, fields);
}

void StorageTransaction::DeleteClearStagesOfPlayer(const std::string& playerId) {
  Delete(OfPlayer<PlayerClearStage>(playerId));
}

// --- playerBattle -----------------------------------------------------------

PlayerBattlePtr StorageTransaction::FindBattleBySession(const std::string& playerId, const std::string& session) {
  // Another player's session gives null. Finished battles are found too, so the caller has to
  // check battleResult before paying rewards.
  return Find<PlayerBattle>(std::move(OfPlayer<PlayerBattle>(playerId).Equal("session", session)));
}

void StorageTransaction::InsertBattle(const PlayerBattle& battle) { Insert(battle); }

// Saving the result is what closes a battle: FinishStage refuses a session whose stored result is
// no longer BATTLE_RESULT_NONE.
void StorageTransaction::UpdateBattleResult(const PlayerBattle& battle) {
  static const FieldMask fields = Mask<PlayerBattle>({"battleResult", "rating"});
  Update(battle, fields);
}

// StartStage passes BATTLE_RESULT_NONE to drop the player's unfinished battles before opening a
// new one; battles with another result stay.
void StorageTransaction::DeleteBattlesWithResult(const std::string& playerId, uint32_t battleResult) {
  Delete(OfPlayer<PlayerBattle>(playerId).Equal("battleResult", int64_t{battleResult}));
}

}  // namespace qelvar::service::local
