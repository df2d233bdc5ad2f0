#pragma once
// Handlers that carry one record, for wiring screens together.

#include <functional>

#include "player/player.h"
#include "player/player_auth.h"
#include "player/player_currency.h"
#include "player/player_formation.h"
#include "player/player_item.h"
#include "player/player_stamina.h"

namespace qelvar::player {

using PlayerEvent = std::function<void(const PlayerPtr&)>;
using PlayerAuthEvent = std::function<void(const PlayerAuthPtr&)>;
using PlayerCurrencyEvent = std::function<void(const PlayerCurrencyPtr&)>;
using PlayerFormationEvent = std::function<void(const PlayerFormationPtr&)>;
using PlayerItemEvent = std::function<void(const PlayerItemPtr&)>;
using PlayerStaminaEvent = std::function<void(const PlayerStaminaPtr&)>;

}  // namespace qelvar::player
