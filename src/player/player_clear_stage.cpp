#include "player/player_clear_stage.h"

#include <algorithm>
#include <vector>

#include "data/game_database.h"

namespace qelvar::player {
namespace {

bool Lists(const std::vector<const data::BaseStage*>& stages, const std::string& stageId) {
  return std::any_of(stages.begin(), stages.end(),
                     [&](const data::BaseStage* entry) { return entry && entry->Id() == stageId; });
}

}  // namespace

bool PlayerClearStage::IsUnlock(const std::string& ownerId, const data::BaseStage* stage) {
  const data::GameDatabase* database = GameDatabase();
  if (!database || !stage) return false;
  const std::string& stageId = stage->Id();
  if (Lists(database->unlockStages, stageId)) return true;
  for (const auto& [clearedId, cleared] : database->Stages) {
    if (cleared && DataMap().Contains(GetId(ownerId, clearedId)) && Lists(cleared->unlockStages, stageId))
      return true;
  }
  return false;
}

bool PlayerClearStage::IsUnlock(const data::BaseStage* stage) {
  return IsUnlock(CurrentPlayerIdValue(), stage);
}

PlayerClearStagePtr PlayerClearStage::Clone() const {
  auto copy = std::make_shared<PlayerClearStage>();
  CloneTo(*this, *copy);
  return copy;
}

void PlayerClearStage::CloneTo(const IPlayerClearStage& from, IPlayerClearStage& to) {
  to.SetId(from.Id());
  to.SetPlayerId(from.PlayerId());
  to.SetDataId(from.DataId());
  to.SetBestRating(from.BestRating());
}

}  // namespace qelvar::player
