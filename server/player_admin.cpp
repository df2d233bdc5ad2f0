/*
 * Reads and changes one player's records on the server store for an operator, and answers in JSON
 * or with an error text. Reads run inside the store's Read and report a failed store separately
 * from a player that isn't there. The changes to balances, items and the player itself pass their
 * work to Change, which runs it as a write for that player id and blocks until the store reports
 * the result. Records become JSON through their field descriptors, with secret fields left out.
 */
#include "server/player_admin.h"

#include <future>
#include <nlohmann/json.hpp>
#include <string_view>

#include "platform/docdb/text_normalize.h"
#include "player/player.h"
#include "player/player_activity.h"
#include "player/player_auth.h"
#include "player/player_battle.h"
#include "player/player_clear_stage.h"
#include "player/player_currency.h"
#include "player/player_currency_change.h"
#include "player/player_formation.h"
#include "player/player_friend_request.h"
#include "player/player_item.h"
#include "player/player_pair.h"
#include "player/player_stamina.h"
#include "player/player_unlock_item.h"
#include "server/server_records.h"
#include "service/game_service_error_code.h"
#include "service/local/storage_transaction.h"

namespace qelvar::server {

using nlohmann::json;
using player::FieldDescriptor;
using player::RecordKind;
using service::local::Query;
using service::local::RecordTransaction;
using service::local::StorageTransaction;

namespace {

// Compares the names by content. Deletion uses this to decide from a table's fields whether its
// rows can name a player.
bool HasField(const RecordKind& kind, std::string_view name) {
  for (const FieldDescriptor& field : kind.fields) {
    if (name == field.name) return true;
  }
  return false;
}

// Credentials and their digests stay out of what an operator sees.
bool IsSecret(const RecordKind& kind, std::string_view field) {
  // StoredJson shows every stored field not listed here, so a new secret field must be added to
  // this test. "id" is withheld for serverSession alone; elsewhere it is shown, and an operator
  // needs an item's id to call TakeItem.
  return field == "passwordHash" || field == "password" || field == "loginToken" ||
         (std::string_view(kind.table) == "serverSession" && field == "id");
}

template <class R>
json StoredJson(const R& record) {
  const RecordKind& kind = R::Kind();
  json out = json::object();
  for (const FieldDescriptor& field : kind.fields) {
    if (!field.Stored() || IsSecret(kind, field.name)) continue;
    player::FieldValue value = field.get(&record);
    if (const auto* text = std::get_if<std::string>(&value)) {
      out[field.name] = *text;
    } else {
      // A value that isn't text must be an int64_t: std::get throws std::bad_variant_access for
      // anything else.
      out[field.name] = std::get<int64_t>(value);
    }
  }
  return out;
}

// The records of one kind that name the player in `field`, under the kind's table name.
template <class R>
void AddRecords(StorageTransaction& txn, const std::string& playerId, const char* field, const char* key,
                json& into) {
  json list = json::array();
  for (const auto& record : txn.List<R>(std::move(Query::Of<R>().Equal(field, playerId)))) {
    list.push_back(StoredJson(*record));
  }
  // Without a match the key still appears, with an empty array. The assignment replaces what stood
  // under the key, so two calls for the same kind need different keys.
  into[key] = std::move(list);
}

// An empty type that only carries a list of types, so that a templated lambda can deduce them from
// a value of it.
template <class... R>
struct KindList {};

// The kinds a player's records are of, each by its playerId.
using PlayerKinds =
    KindList<player::PlayerAuth, player::PlayerItem, player::PlayerCurrency, player::PlayerStamina,
               player::PlayerFormation, player::PlayerUnlockItem, player::PlayerClearStage, player::PlayerBattle,
               player::PlayerCurrencyChange, player::PlayerPair, player::PlayerFriendRequest, player::PlayerActivity,
               ServerAccount, ServerSession, ServerIdempotentAnswer, ServerPurchase>;

std::string ErrorOf(const service::GameServiceResult& result) { return result.error; }

}  // namespace

PlayerAdmin::PlayerAdmin(ServerStore& store, const data::GameDatabase& database)
    : store_(store),
      database_(database),
      rules_(database, clock_, random_, service::local::GameRulesSettings{.social = true}) {}

// A non-empty playerId wins and userName is then ignored. An empty result means "no such player"
// only while storeFailed is false, so the caller has to look at that flag first.
std::string PlayerAdmin::Find(const std::string& playerId, const std::string& userName, bool& storeFailed) {
  std::string found;
  storeFailed = !store_.Read(0, [&](RecordTransaction& records) {
    StorageTransaction txn(records, database_);
    if (!playerId.empty()) {
      if (txn.FindPlayer(playerId)) found = playerId;
      return;
    }
    // The name goes through the same normalization each time, so spellings that normalize alike
    // lead to one account id.
    const std::string accountId = "user:" + platform::docdb::NormalizeText(userName);
    if (auto account = txn.Find<ServerAccount>(std::move(Query::Of<ServerAccount>().Equal("id", accountId)))) {
      found = account->playerId;
    }
  });
  return found;
}

PlayerAdmin::Outcome PlayerAdmin::Describe(const std::string& playerId) {
  Outcome outcome;
  json described = json::object();
  const bool read = store_.Read(0, [&](RecordTransaction& records) {
    StorageTransaction txn(records, database_);
    player::PlayerPtr player = txn.FindPlayer(playerId);
    if (!player) return;
    described["player"] = StoredJson(*player);
    // The PlayerKinds value serves only to deduce R; the fold then calls AddRecords once for each
    // kind. A kind missing from that list is missing from the description, though DeletePlayer,
    // which goes by ServerTables, may still remove its rows.
    [&]<class... R>(KindList<R...>) {
      (AddRecords<R>(txn, playerId, "playerId", R::Kind().table, described), ...);
    }(PlayerKinds{});
    // These two kinds name two players. The rows where this player is the other side need a second
    // query, and a key of their own so as not to overwrite the first list.
    AddRecords<player::PlayerPair>(txn, playerId, "pairPlayerId", "playerPair (as the other side)", described);
    AddRecords<player::PlayerFriendRequest>(txn, playerId, "pairPlayerId", "playerFriendRequest (to them)",
                                            described);
  });
  // Tested before emptiness, since a failed read can also leave the object empty and would pass
  // for an unknown player.
  if (!read) return {"the store failed (see the log)", "", true};
  if (described.empty()) return {service::GameServiceErrorCode::INVALID_PLAYER_DATA, "", false};
  outcome.answer = described.dump(2);
  return outcome;
}

// The lambdas capture locals by reference, which holds because this call doesn't return before the
// completion callback has set the promise. A refused change still ends as Committed: only the
// nested part is undone, and the body's error reaches the caller through outcome.
PlayerAdmin::Outcome PlayerAdmin::Change(const std::string& playerId,
                                         const std::function<Outcome(ServerTransaction&)>& body) {
  std::promise<WriteOutcome> done;
  Outcome outcome;
  store_.Write({playerId},
               [&](ServerTransaction& records) {
                 // Starts from a blank outcome, so nothing of an earlier run remains should the
                 // store run this function again.
                 outcome = Outcome{};
                 // A refused change keeps nothing of what it did.
                 records.Nested([&] {
                   outcome = body(records);
                   return outcome.error.empty();
                 });
               },
               [&](WriteOutcome result) { done.set_value(result); });
  const WriteOutcome result = done.get_future().get();
  // A write that didn't commit overrides the body's outcome, which may already say success.
  if (result != WriteOutcome::Committed) return {"the store failed (see the log)", "", true};
  return outcome;
}

PlayerAdmin::Outcome PlayerAdmin::ChangeBalance(const std::string& playerId, const std::string& currencyId,
                                                int64_t change, const std::string& note) {
  // An empty note gives "admin"; the note "refund" gives "admin: refund".
  const std::string reason = note.empty() ? "admin" : "admin: " + note;
  return Change(playerId, [&](ServerTransaction& records) {
    StorageTransaction txn(records, database_);
    // The answer below takes the first updated currency, so it relies on a successful result
    // holding at least one.
    const service::CurrencyResult result = rules_.ChangeBalance(txn, playerId, currencyId, change, reason);
    if (!result.Success()) return Outcome{ErrorOf(result), "", false};
    return Outcome{"", StoredJson(*result.updateCurrencies.front()).dump(), false};
  });
}

PlayerAdmin::Outcome PlayerAdmin::GrantItem(const std::string& playerId, const std::string& dataId, int32_t amount) {
  return Change(playerId, [&](ServerTransaction& records) {
    StorageTransaction txn(records, database_);
    const service::ItemResult result = rules_.GrantItem(txn, playerId, dataId, amount);
    if (!result.Success()) return Outcome{ErrorOf(result), "", false};
    // Both arrays are set up front, so the answer has both keys even when one kind of change
    // didn't occur.
    json changed = {{"createItems", json::array()}, {"updateItems", json::array()}};
    for (const auto& item : result.createItems) changed["createItems"].push_back(StoredJson(*item));
    for (const auto& item : result.updateItems) changed["updateItems"].push_back(StoredJson(*item));
    return Outcome{"", changed.dump(), false};
  });
}

PlayerAdmin::Outcome PlayerAdmin::TakeItem(const std::string& playerId, const std::string& itemId, int32_t amount) {
  return Change(playerId, [&](ServerTransaction& records) {
    StorageTransaction txn(records, database_);
    const service::ItemResult result = rules_.TakeItem(txn, playerId, itemId, amount);
    if (!result.Success()) return Outcome{ErrorOf(result), "", false};
    // Items used up are reported by id alone, the others as full records.
    json changed = {{"updateItems", json::array()}, {"deleteItemIds", result.deleteItemIds}};
    for (const auto& item : result.updateItems) changed["updateItems"].push_back(StoredJson(*item));
    return Outcome{"", changed.dump(), false};
  });
}

PlayerAdmin::Outcome PlayerAdmin::DeletePlayer(const std::string& playerId) {
  return Change(playerId, [&](ServerTransaction& records) {
    StorageTransaction txn(records, database_);
    // Without this test an unknown id would be answered as deleted, as the deletes below would
    // simply match nothing.
    if (!txn.FindPlayer(playerId)) return Outcome{service::GameServiceErrorCode::INVALID_PLAYER_DATA, "", false};
    json removed = json::object();
    // Login failures are found by account id, not by player id, so they go while the accounts that
    // give those ids still exist.
    for (const auto& account : txn.List<ServerAccount>(std::move(Query::Of<ServerAccount>().Equal("playerId", playerId)))) {
      txn.Delete(std::move(Query::Of<ServerLoginFailure>().Equal("accountId", account->id)));
    }
    // Purchases outlive the player: with playerId cleared, the loop below, which deletes by that
    // field, no longer matches them. This has to come before the loop.
    for (const auto& purchase : txn.List<ServerPurchase>(std::move(Query::Of<ServerPurchase>().Equal("playerId", playerId)))) {
      purchase->playerId.clear();
      txn.Update(*purchase, service::local::FieldsOf(ServerPurchase::Kind(), {"playerId"}));
    }
    for (const RecordKind* kind : ServerTables()) {
      // The player's own row is found by "id" and is removed after the loop.
      if (kind == &player::Player::Kind()) continue;
      if (HasField(*kind, "playerId")) txn.Delete(std::move(Query(*kind).Equal("playerId", playerId)));
      // Rows that belong to another player but name this one go too: deleting B also removes a
      // friend request from A to B.
      if (HasField(*kind, "pairPlayerId")) txn.Delete(std::move(Query(*kind).Equal("pairPlayerId", playerId)));
    }
    txn.Delete(std::move(Query::Of<player::Player>().Equal("id", playerId)));
    return Outcome{"", json{{"deleted", playerId}}.dump(), false};
  });
}

}  // namespace qelvar::server
