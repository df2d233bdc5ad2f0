// Helpers and friends. The local back ends keep no friends: the helpers are the
// computer-made players of the game data, and every friend operation succeeds
// without doing anything.

#include "data/game_database.h"
#include "service/local/local_game_service.h"

namespace qelvar::service::local {

using namespace qelvar::player;

void LocalGameService::DoGetHelperList(const std::string&, const std::string&,
                                       FinishAction<FriendListResult> onFinish) {
  FriendListResult result;
  for (const data::FakePlayer& fake : database_.fakePlayers) {
    if (fake.level <= 0 || !fake.mainCharacter || fake.mainCharacterLevel <= 0) continue;
    auto helper = std::make_shared<Player>();
    helper->id = "fake_" + fake.profileName;
    helper->profileName = fake.profileName;
    helper->exp = fake.GetExp(database_);
    helper->mainCharacter = fake.mainCharacter->Id();
    helper->mainCharacterExp = fake.GetMainCharacterExp();
    result.list.push_back(helper);
  }
  if (onFinish) onFinish(result);
}

void LocalGameService::DoGetFriendList(const std::string&, const std::string&,
                                       FinishAction<FriendListResult> onFinish) {
  if (onFinish) onFinish(FriendListResult{});
}

void LocalGameService::DoGetFriendRequestList(const std::string&, const std::string&,
                                              FinishAction<FriendListResult> onFinish) {
  if (onFinish) onFinish(FriendListResult{});
}

void LocalGameService::DoFriendRequest(const std::string&, const std::string&, const std::string&,
                                       FinishAction<GameServiceResult> onFinish) {
  if (onFinish) onFinish(GameServiceResult{});
}

void LocalGameService::DoFriendAccept(const std::string&, const std::string&, const std::string&,
                                      FinishAction<GameServiceResult> onFinish) {
  if (onFinish) onFinish(GameServiceResult{});
}

void LocalGameService::DoFriendDecline(const std::string&, const std::string&, const std::string&,
                                       FinishAction<GameServiceResult> onFinish) {
  if (onFinish) onFinish(GameServiceResult{});
}

void LocalGameService::DoFriendDelete(const std::string&, const std::string&, const std::string&,
                                      FinishAction<GameServiceResult> onFinish) {
  if (onFinish) onFinish(GameServiceResult{});
}

}  // namespace qelvar::service::local
