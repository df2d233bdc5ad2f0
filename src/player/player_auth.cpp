#include "player/player_auth.h"

namespace qelvar::player {

PlayerAuthPtr PlayerAuth::Clone() const {
  auto copy = std::make_shared<PlayerAuth>();
  CloneTo(*this, *copy);
  return copy;
}

void PlayerAuth::CloneTo(const IPlayerAuth& from, IPlayerAuth& to) {
  to.SetId(from.Id());
  to.SetPlayerId(from.PlayerId());
  to.SetType(from.Type());
  to.SetUsername(from.Username());
  to.SetPassword(from.Password());
}

}  // namespace qelvar::player
