#include "player/player_pair.h"

namespace qelvar::player {

PlayerPairPtr PlayerPair::Clone() const {
  auto copy = std::make_shared<PlayerPair>();
  CloneTo(*this, *copy);
  return copy;
}

void PlayerPair::CloneTo(const IPlayerPair& from, IPlayerPair& to) {
  to.SetId(from.Id());
  to.SetPlayerId(from.PlayerId());
  to.SetPairPlayerId(from.PairPlayerId());
}

}  // namespace qelvar::player
