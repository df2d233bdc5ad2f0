/*
 * Describes the stamina record to the generic store, wire and copy code, and looks up its game
 * data. The id is computed from playerId and dataId, so it is never set.
 */
#include "player/player_stamina.h"

#include "data/game_database.h"

namespace qelvar::player {

const RecordKind& PlayerStamina::Kind() {
  static const FieldDescriptor fields[] = {
      ComputedId<PlayerStamina>(),
      Field<&PlayerStamina::playerId>("playerId", "PlayerId"),
      Field<&PlayerStamina::dataId>("dataId", "DataId"),
      Field<&PlayerStamina::amount>("amount", "Amount"),
      Field<&PlayerStamina::recoveredTime>("recoveredTime", "RecoveredTime"),
  };
  // RecordKind keeps only a span over fields, so that array must be static too.
  static const RecordKind kind{"playerStamina", fields};
  return kind;
}

const data::Stamina* PlayerStamina::StaminaData() const {
  if (!database_ || dataId.empty()) return nullptr;
  return database_->Staminas.Find(dataId);
}

PlayerStamina& PlayerStamina::SetAmount(int32_t newAmount, int64_t newRecoveredTime) {
  amount = newAmount;
  recoveredTime = newRecoveredTime;
  return *this;
}

}  // namespace qelvar::player
