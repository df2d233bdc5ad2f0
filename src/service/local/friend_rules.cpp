// Helpers and friends. Without the social rules (the local back ends) there are
// no friends: the helpers are the computer-made players of the game data, and
// every friend operation succeeds without doing anything. With them (the game
// server) friendships are two pair records, one each way; a request is one
// record from the asker to the asked.

#include <algorithm>
#include <unordered_set>

#include "data/game_database.h"
#include "player/player_activity.h"
#include "player/player_friend_request.h"
#include "player/player_pair.h"
#include "service/game_service_error_code.h"
#include "service/local/game_rules.h"

namespace qelvar::service::local {

using namespace qelvar::player;
namespace Code = GameServiceErrorCode;

namespace {

// Finds one direction of a friendship: the record id is made from both ids in this order. Equal
// returns a reference to the temporary query, so std::move lets the result be moved out instead of
// copied.
Query PairQuery(const std::string& playerId, const std::string& pairPlayerId) {
  return std::move(Query::Of<PlayerPair>().Equal("id", PlayerPair::GetId(playerId, pairPlayerId)));
}

// Direction matters here: from is the asker and to is the asked, so swapping them looks for the
// opposite request.
Query RequestQuery(const std::string& from, const std::string& to) {
  return std::move(Query::Of<PlayerFriendRequest>().Equal("id", PlayerFriendRequest::GetId(from, to)));
}

// Both directions go in within the caller's transaction. FriendsOf reads a player's own side only,
// so a single record would show the friendship to one of the two.
void InsertFriendship(StorageTransaction& txn, const std::string& a, const std::string& b) {
  txn.Insert(PlayerPair{a, b});
  txn.Insert(PlayerPair{b, a});
}

}  // namespace

// What another player may see of a player: never the login token.
PlayerPtr GameRules::PublicPlayer(StorageTransaction& txn, const std::string& playerId, bool isFriend) {
  PlayerPtr stored = txn.FindPlayer(playerId);
  if (!stored) return nullptr;
  // Fills a fresh record field by field rather than blanking parts of the stored one, so a field
  // added to Player later stays private until it is copied here.
  PlayerPtr shown = txn.Make<Player>();
  shown->id = stored->id;
  shown->profileName = stored->profileName;
  shown->exp = stored->exp;
  shown->selectedFormation = stored->selectedFormation;
  shown->isFriend = isFriend;
  // The character a player brings as a helper leads its selected formation.
  for (const std::string& itemId : txn.ListFormationItemIds(playerId, stored->selectedFormation)) {
    // Empty positions are passed over, and the first filled one decides. With positions "", "c7",
    // "c9" only c7 is looked up; if it is missing or belongs to someone else, the main character
    // stays unset and c9 is not tried.
    if (itemId.empty()) continue;
    if (PlayerItemPtr leader = txn.FindItem(itemId); leader && leader->playerId == playerId) {
      shown->mainCharacter = leader->dataId;
      shown->mainCharacterExp = leader->exp;
    }
    break;
  }
  return shown;
}

// Lists the other side of each pair that starts at this player. A pair whose player record no
// longer exists is skipped, so the list can be shorter than the number of pairs.
std::vector<PlayerPtr> GameRules::FriendsOf(StorageTransaction& txn, const std::string& playerId) {
  std::vector<PlayerPtr> friends;
  for (const auto& pair : txn.List<PlayerPair>(Query::Of<PlayerPair>().Equal("playerId", playerId))) {
    if (PlayerPtr shown = PublicPlayer(txn, pair->pairPlayerId, true)) friends.push_back(shown);
  }
  return friends;
}

// Keeps one activity record per player, keyed by the player id: the first call inserts it and
// later calls overwrite only the time. GetHelperList reads these records newest first.
void GameRules::RecordActivity(StorageTransaction& txn, const std::string& playerId) {
  if (!settings_.social) return;
  PlayerActivity activity{playerId, NowMilliseconds()};
  if (txn.Exists(Query::Of<PlayerActivity>().Equal("id", playerId))) {
    txn.Update(activity, FieldsOf(PlayerActivity::Kind(), {"lastActive"}));
  } else {
    txn.Insert(activity);
  }
}

// With social rules the list runs friends, then recently active players, then the game data's own
// helpers. Without them the login is not checked, since only game data is returned.
FriendListResult GameRules::Handle(StorageTransaction& txn, const Caller& caller, const op::GetHelperList&) {
  FriendListResult result;
  if (settings_.social) {
    if (!IsLoginValid(txn, caller)) return Fail<FriendListResult>(Code::INVALID_LOGIN_TOKEN);
    result.list = FriendsOf(txn, caller.playerId);
    // Seeded with the caller and the friends, so neither is offered again as a recent player.
    std::unordered_set<std::string> listed{caller.playerId};
    for (const PlayerPtr& friendPlayer : result.list) listed.insert(friendPlayer->id);
    // One more than wanted: the caller may be among the most recent.
    const uint32_t wanted = settings_.recentHelpers;
    // The friends may be among the most recent too, so the limit also grows by their number. With
    // 10 wanted and 3 friends, 14 rows are read; even if the caller and all friends are among
    // them, 10 others remain.
    Query recent = std::move(Query::Of<PlayerActivity>().NewestFirst("lastActive", wanted + 1 + static_cast<uint32_t>(result.list.size())));
    uint32_t added = 0;
    for (const auto& activity : txn.List<PlayerActivity>(recent)) {
      if (added == wanted) break;
      // insert reports false for an id already listed, which skips the row without using up one of
      // the wanted places.
      if (!listed.insert(activity->playerId).second) continue;
      if (PlayerPtr shown = PublicPlayer(txn, activity->playerId, false)) {
        result.list.push_back(shown);
        ++added;
      }
    }
  }
  for (const data::FakePlayer& fake : database_.fakePlayers) {
    // Entries without a positive level, a main character or a positive character level are left
    // out.
    if (fake.level <= 0 || !fake.mainCharacter || fake.mainCharacterLevel <= 0) continue;
    PlayerPtr helper = txn.Make<Player>();
    helper->id = Player::GameHelperId(fake.profileName);
    helper->profileName = fake.profileName;
    helper->exp = fake.GetExp(database_);
    helper->mainCharacter = fake.mainCharacter->Id();
    helper->mainCharacterExp = fake.GetMainCharacterExp();
    result.list.push_back(helper);
  }
  return result;
}

FriendListResult GameRules::Handle(StorageTransaction& txn, const Caller& caller, const op::GetFriendList&) {
  if (!settings_.social) return {};
  if (!IsLoginValid(txn, caller)) return Fail<FriendListResult>(Code::INVALID_LOGIN_TOKEN);
  FriendListResult result;
  result.list = FriendsOf(txn, caller.playerId);
  return result;
}

FriendListResult GameRules::Handle(StorageTransaction& txn, const Caller& caller, const op::GetFriendRequestList&) {
  if (!settings_.social) return {};
  if (!IsLoginValid(txn, caller)) return Fail<FriendListResult>(Code::INVALID_LOGIN_TOKEN);
  FriendListResult result;
  // Looks up requests by the asked side, so the list shows who is waiting for the caller's answer,
  // not whom the caller has asked.
  Query asking = std::move(Query::Of<PlayerFriendRequest>().Equal("pairPlayerId", caller.playerId));
  for (const auto& request : txn.List<PlayerFriendRequest>(asking)) {
    if (PlayerPtr shown = PublicPlayer(txn, request->playerId, false)) result.list.push_back(shown);
  }
  return result;
}

GameServiceResult GameRules::Handle(StorageTransaction& txn, const Caller& caller, const op::FriendRequest& op) {
  if (!settings_.social) return {};
  PlayerPtr player = GetPlayerByLoginToken(txn, caller);
  if (!player) return Fail<GameServiceResult>(Code::INVALID_LOGIN_TOKEN);
  const std::string& target = op.targetPlayerId;
  // Refuses asking oneself, an unknown player, an existing friend or someone already asked.
  // Testing one direction of the pair is enough because both are inserted and deleted together.
  if (target == player->id || !txn.FindPlayer(target) || txn.Exists(PairQuery(player->id, target)) ||
      txn.Exists(RequestQuery(player->id, target))) {
    return Fail<GameServiceResult>(Code::INVALID_PLAYER_DATA);
  }
  // Asking someone who already asked you is saying yes to them.
  if (txn.Exists(RequestQuery(target, player->id))) {
    // The opposite request is used up here and none of the caller's own exists, as checked above,
    // so no request between the two outlives the new friendship.
    txn.Delete(RequestQuery(target, player->id));
    InsertFriendship(txn, player->id, target);
    return {};
  }
  txn.Insert(PlayerFriendRequest{player->id, target});
  return {};
}

GameServiceResult GameRules::Handle(StorageTransaction& txn, const Caller& caller, const op::FriendAccept& op) {
  if (!settings_.social) return {};
  PlayerPtr player = GetPlayerByLoginToken(txn, caller);
  if (!player) return Fail<GameServiceResult>(Code::INVALID_LOGIN_TOKEN);
  // The request must run from the target to the caller, so an asker cannot accept their own
  // request.
  if (!txn.Exists(RequestQuery(op.targetPlayerId, player->id))) return Fail<GameServiceResult>(Code::INVALID_PLAYER_DATA);
  txn.Delete(RequestQuery(op.targetPlayerId, player->id));
  InsertFriendship(txn, player->id, op.targetPlayerId);
  return {};
}

GameServiceResult GameRules::Handle(StorageTransaction& txn, const Caller& caller, const op::FriendDecline& op) {
  if (!settings_.social) return {};
  PlayerPtr player = GetPlayerByLoginToken(txn, caller);
  if (!player) return Fail<GameServiceResult>(Code::INVALID_LOGIN_TOKEN);
  if (!txn.Exists(RequestQuery(op.targetPlayerId, player->id))) return Fail<GameServiceResult>(Code::INVALID_PLAYER_DATA);
  // Only the request goes; nothing records the refusal, so the same player may ask again.
  txn.Delete(RequestQuery(op.targetPlayerId, player->id));
  return {};
}

GameServiceResult GameRules::Handle(StorageTransaction& txn, const Caller& caller, const op::FriendDelete& op) {
  if (!settings_.social) return {};
  PlayerPtr player = GetPlayerByLoginToken(txn, caller);
  if (!player) return Fail<GameServiceResult>(Code::INVALID_LOGIN_TOKEN);
  if (!txn.Exists(PairQuery(player->id, op.targetPlayerId))) return Fail<GameServiceResult>(Code::INVALID_PLAYER_DATA);
  // Both directions are removed, or the other player would still list the caller as a friend.
  txn.Delete(PairQuery(player->id, op.targetPlayerId));
  txn.Delete(PairQuery(op.targetPlayerId, player->id));
  return {};
}

}  // namespace qelvar::service::local
