#include "player/player_stamina.h"

#include "data/game_database.h"

namespace qelvar::player {

const data::Stamina* PlayerStamina::StaminaData() const {
  const data::GameDatabase* database = GameDatabase();
  if (!database || dataId.empty()) return nullptr;
  return database->Staminas.Find(dataId);
}

PlayerStamina& PlayerStamina::SetAmount(int32_t newAmount, int64_t newRecoveredTime) {
  amount = newAmount;
  recoveredTime = newRecoveredTime;
  return *this;
}

PlayerStaminaPtr PlayerStamina::StageStamina() {
  const data::GameDatabase* database = GameDatabase();
  return database ? TryGetData(database->stageStamina.id) : nullptr;
}

bool PlayerStamina::HaveEnoughStageStamina(int32_t wanted) {
  const PlayerStaminaPtr record = StageStamina();
  return record && record->amount >= wanted;
}

PlayerStaminaPtr PlayerStamina::Clone() const {
  auto copy = std::make_shared<PlayerStamina>();
  CloneTo(*this, *copy);
  return copy;
}

void PlayerStamina::CloneTo(const IPlayerStamina& from, IPlayerStamina& to) {
  to.SetId(from.Id());
  to.SetPlayerId(from.PlayerId());
  to.SetDataId(from.DataId());
  to.SetAmount(from.Amount());
  to.SetRecoveredTime(from.RecoveredTime());
}

}  // namespace qelvar::player
