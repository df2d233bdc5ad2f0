/*
 * Supplies the stores with the record kinds they keep as tables and the look-up indexes over those
 * tables, and writes the SQL for an index. Both lists are function-local statics, built at the
 * first call, and the spans handed out stay valid for the rest of the run. An index names its
 * table and columns as plain text, so a renamed table or field has to be changed here by hand.
 */
#include "service/local/game_tables.h"

#include "player/granted_receipt.h"
#include "player/player.h"
#include "player/player_auth.h"
#include "player/player_battle.h"
#include "player/player_clear_stage.h"
#include "player/player_currency.h"
#include "player/player_currency_change.h"
#include "player/player_formation.h"
#include "player/player_item.h"
#include "player/player_stamina.h"
#include "player/player_unlock_item.h"

namespace qelvar::service::local {

using namespace qelvar::player;

std::span<const RecordKind* const> GameTables() {
  // The size is written out: a twelfth kind fails to compile until it is raised, but removing an
  // entry without lowering it would leave a null pointer at the end.
  static const std::array<const RecordKind*, 11> tables = {
      &Player::Kind(),           &PlayerItem::Kind(),
      &PlayerAuth::Kind(),       &PlayerCurrency::Kind(),
      &PlayerStamina::Kind(),    &PlayerFormation::Kind(),
      &PlayerUnlockItem::Kind(), &PlayerClearStage::Kind(),
      &PlayerBattle::Kind(),     &PlayerCurrencyChange::Kind(),
      &GrantedReceipt::Kind(),
  };
  return tables;
}

// A single playerId key keeps a player's rows in their storage order.
std::span<const TableIndex> GameIndexes() {
  static const TableIndex kIndexes[] = {
      {"player_profileName", "player", {"profileName"}},
      {"playerItem_playerId", "playerItem", {"playerId"}},
      {"playerAuth_type_username", "playerAuth", {"type", "username"}},
      {"playerAuth_playerId", "playerAuth", {"playerId"}},
      {"playerCurrency_playerId", "playerCurrency", {"playerId"}},
      {"playerStamina_playerId", "playerStamina", {"playerId"}},
      {"playerFormation_playerId", "playerFormation", {"playerId"}},
      {"playerUnlockItem_playerId", "playerUnlockItem", {"playerId"}},
      {"playerClearStage_playerId", "playerClearStage", {"playerId"}},
      {"playerBattle_playerId", "playerBattle", {"playerId"}},
      {"playerCurrencyChange_playerId", "playerCurrencyChange", {"playerId"}},
  };
  return kIndexes;
}

std::string CreateIndexSql(const TableIndex& index, const char* extraColumn) {
  // IF NOT EXISTS goes by the index name alone, so an index whose columns change needs a new name
  // to reach a store that already has the old one.
  std::string sql = index.unique ? "CREATE UNIQUE INDEX IF NOT EXISTS " : "CREATE INDEX IF NOT EXISTS ";
  sql += std::string(index.name) + " ON " + index.table + " (";
  bool first = true;
  auto column = [&](const char* name) {
    if (!first) sql += ", ";
    first = false;
    sql += name;
  };
  for (const char* name : index.columns) {
    // Null columns leave no stray comma: {"type", "username"} with extraColumn "x" gives "(type,
    // username, x)".
    if (name) column(name);
  }
  if (extraColumn) column(extraColumn);
  sql += ")";
  if (index.where) sql += std::string(" WHERE ") + index.where;
  return sql;
}

}  // namespace qelvar::service::local
