#include "player/player_battle.h"

namespace qelvar::player {

PlayerBattlePtr PlayerBattle::Clone() const {
  auto copy = std::make_shared<PlayerBattle>();
  CloneTo(*this, *copy);
  return copy;
}

void PlayerBattle::CloneTo(const IPlayerBattle& from, IPlayerBattle& to) {
  to.SetId(from.Id());
  to.SetPlayerId(from.PlayerId());
  to.SetDataId(from.DataId());
  to.SetSession(from.Session());
  to.SetBattleResult(from.BattleResult());
  to.SetRating(from.Rating());
}

}  // namespace qelvar::player
