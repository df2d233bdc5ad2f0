// Formation rules: choosing the formation used in battle and placing characters
// in its positions.

#include "data/game_database.h"
#include "service/game_service_error_code.h"
#include "service/local/game_rules.h"

namespace qelvar::service::local {

using namespace qelvar::player;
namespace Code = GameServiceErrorCode;

PlayerResult GameRules::Handle(StorageTransaction& txn, const Caller& caller, const op::SelectFormation& op) {
  const std::string& formationName = op.formationName;
  PlayerPtr player = GetPlayerByLoginToken(txn, caller);
  if (!player) return Fail<PlayerResult>(Code::INVALID_LOGIN_TOKEN);
  const data::Formation* formation = database_.Formations.Find(formationName);
  if (!formation) return Fail<PlayerResult>(Code::INVALID_FORMATION_DATA);
  player->selectedFormation = formation->id;
  txn.UpdatePlayerSelectedFormation(*player);
  PlayerResult selected;
  selected.player = player;
  return selected;
}

FormationListResult GameRules::Handle(StorageTransaction& txn, const Caller& caller, const op::SetFormation& op) {
  const std::string& characterId = op.characterId;
  PlayerPtr player = GetPlayerByLoginToken(txn, caller);
  if (!player) return Fail<FormationListResult>(Code::INVALID_LOGIN_TOKEN);
  // A formation the game does not know would make records without end.
  const data::Formation* formation = database_.Formations.Find(op.formationName);
  if (!formation) return Fail<FormationListResult>(Code::INVALID_FORMATION_DATA);
  std::string placedId;
  if (!characterId.empty()) {
    // Only the player's own characters stand in the player's formations.
    PlayerItemPtr character = txn.FindItem(characterId);
    if (!character || character->playerId != player->id)
      return Fail<FormationListResult>(Code::INVALID_PLAYER_ITEM_DATA);
    if (!character->CharacterData()) return Fail<FormationListResult>(Code::INVALID_ITEM_DATA);
    // The record's own id, not the caller's text: a store that compares text
    // without case would otherwise keep an id the in-use checks never meet.
    placedId = character->id;
  }
  HelperSetFormation(txn, player->id, placedId, formation->id, op.position);
  FormationListResult placed;
  placed.list = txn.ListFormations(player->id);
  return placed;
}

}  // namespace qelvar::service::local
