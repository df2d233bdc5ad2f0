/*
 * Builds the shared description of a stage-clear record: a computed id and three stored members,
 * listed under the kind name "playerClearStage".
 */
#include "player/player_clear_stage.h"

namespace qelvar::player {

const RecordKind& PlayerClearStage::Kind() {
  static const FieldDescriptor fields[] = {
      ComputedId<PlayerClearStage>(),
      Field<&PlayerClearStage::playerId>("playerId", "PlayerId"),
      Field<&PlayerClearStage::dataId>("dataId", "DataId"),
      Field<&PlayerClearStage::bestRating>("bestRating", "BestRating"),
  };
  static const RecordKind kind{"playerClearStage", fields};
  return kind;
}

}  // namespace qelvar::player
