// Helpers and friends. The local back ends keep no friends: the helpers are the
// computer-made players of the game data, and every friend operation succeeds
// without doing anything.

#include "data/game_database.h"
#include "service/local/game_rules.h"

namespace qelvar::service::local {

using namespace qelvar::player;

FriendListResult GameRules::Handle(StorageTransaction& txn, const Caller&, const op::GetHelperList&) {
  FriendListResult result;
  for (const data::FakePlayer& fake : database_.fakePlayers) {
    if (fake.level <= 0 || !fake.mainCharacter || fake.mainCharacterLevel <= 0) continue;
    PlayerPtr helper = txn.Make<Player>();
    helper->id = "fake_" + fake.profileName;
    helper->profileName = fake.profileName;
    helper->exp = fake.GetExp(database_);
    helper->mainCharacter = fake.mainCharacter->Id();
    helper->mainCharacterExp = fake.GetMainCharacterExp();
    result.list.push_back(helper);
  }
  return result;
}

FriendListResult GameRules::Handle(StorageTransaction&, const Caller&, const op::GetFriendList&) { return {}; }

FriendListResult GameRules::Handle(StorageTransaction&, const Caller&, const op::GetFriendRequestList&) {
  return {};
}

GameServiceResult GameRules::Handle(StorageTransaction&, const Caller&, const op::FriendRequest&) { return {}; }

GameServiceResult GameRules::Handle(StorageTransaction&, const Caller&, const op::FriendAccept&) { return {}; }

GameServiceResult GameRules::Handle(StorageTransaction&, const Caller&, const op::FriendDecline&) { return {}; }

GameServiceResult GameRules::Handle(StorageTransaction&, const Caller&, const op::FriendDelete&) { return {}; }

}  // namespace qelvar::service::local
