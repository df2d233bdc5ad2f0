// Formation rules: choosing the formation used in battle and placing characters
// in its positions.

#include "data/game_database.h"
#include "service/game_service_error_code.h"
#include "service/local/local_game_service.h"

namespace qelvar::service::local {

using namespace qelvar::player;
namespace Code = GameServiceErrorCode;

void LocalGameService::DoSelectFormation(const std::string& playerId, const std::string& loginToken,
                                         const std::string& formationName,
                                         FinishAction<PlayerResult> onFinish) {
  PlayerResult result = Run<PlayerResult>(TransactionKind::Write, [&](StorageTransaction& txn) {
    PlayerPtr player = GetPlayerByLoginToken(txn, playerId, loginToken);
    if (!player) return Fail<PlayerResult>(Code::INVALID_LOGIN_TOKEN);
    if (!database_.Formations.Find(formationName)) return Fail<PlayerResult>(Code::INVALID_FORMATION_DATA);
    player->selectedFormation = formationName;
    txn.UpdatePlayerSelectedFormation(*player);
    PlayerResult selected;
    selected.player = player;
    return selected;
  });
  if (onFinish) onFinish(result);
}

void LocalGameService::DoSetFormation(const std::string& playerId, const std::string& loginToken,
                                      const std::string& characterId, const std::string& formationName,
                                      int32_t position, FinishAction<FormationListResult> onFinish) {
  FormationListResult result = Run<FormationListResult>(TransactionKind::Write, [&](StorageTransaction& txn) {
    PlayerPtr player = GetPlayerByLoginToken(txn, playerId, loginToken);
    if (!player) return Fail<FormationListResult>(Code::INVALID_LOGIN_TOKEN);
    if (!characterId.empty()) {
      // Only the player's own characters stand in the player's formations.
      PlayerItemPtr character = txn.FindItem(characterId);
      if (!character || character->playerId != player->id)
        return Fail<FormationListResult>(Code::INVALID_PLAYER_ITEM_DATA);
      if (!character->CharacterData()) return Fail<FormationListResult>(Code::INVALID_ITEM_DATA);
    }
    HelperSetFormation(txn, player->id, characterId, formationName, position);
    FormationListResult placed;
    placed.list = txn.ListFormations(player->id);
    return placed;
  });
  if (onFinish) onFinish(result);
}

}  // namespace qelvar::service::local
