#pragma once
// What the stage screen previews of a stage: the items that can drop and the foes
// met in its waves, as item records that read the given game data.

#include <vector>

#include "player/player_item.h"
#include "data/fwd.h"

namespace qelvar::player {

// One record per distinct drop item, in order of first appearance, amount 1.
std::vector<PlayerItemPtr> GetRewardItems(const data::GameDatabase* database, const data::BaseStage& stage);

// One record per distinct foe character and level, random-foe sets first and then
// the fixed waves; its id is the character id, "_" and the level. Empty for a
// stage without waves.
std::vector<PlayerItemPtr> GetCharacters(const data::GameDatabase* database, const data::BaseStage& stage);

}  // namespace qelvar::player
