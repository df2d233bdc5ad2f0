#include "service/local/sqlite/sqlite_storage.h"

#include <array>
#include <utility>

#include "platform/core/log.h"
#include "player/granted_receipt.h"
#include "player/player.h"
#include "player/player_auth.h"
#include "player/player_battle.h"
#include "player/player_clear_stage.h"
#include "player/player_currency.h"
#include "player/player_formation.h"
#include "player/player_item.h"
#include "player/player_stamina.h"
#include "player/player_unlock_item.h"
#include "service/game_service_error_code.h"

namespace qelvar::service::local::sqlite {

using namespace qelvar::player;
using platform::core::LogError;

std::span<const RecordKind* const> GameTables() {
  static const std::array<const RecordKind*, 10> tables = {
      &Player::Kind(),           &PlayerItem::Kind(),       &PlayerAuth::Kind(),
      &PlayerCurrency::Kind(),   &PlayerStamina::Kind(),    &PlayerFormation::Kind(),
      &PlayerUnlockItem::Kind(), &PlayerClearStage::Kind(), &PlayerBattle::Kind(),
      &GrantedReceipt::Kind(),
  };
  return tables;
}

// Look-up indexes; they change no row. A single playerId key keeps a player's rows
// in their storage order.
std::span<const char* const> GameIndexes() {
  static constexpr const char* kIndexes[] = {
      "CREATE INDEX IF NOT EXISTS player_profileName ON player (profileName)",
      "CREATE INDEX IF NOT EXISTS playerItem_playerId ON playerItem (playerId)",
      "CREATE INDEX IF NOT EXISTS playerAuth_type_username ON playerAuth (type, username)",
      "CREATE INDEX IF NOT EXISTS playerAuth_playerId ON playerAuth (playerId)",
      "CREATE INDEX IF NOT EXISTS playerCurrency_playerId ON playerCurrency (playerId)",
      "CREATE INDEX IF NOT EXISTS playerStamina_playerId ON playerStamina (playerId)",
      "CREATE INDEX IF NOT EXISTS playerFormation_playerId ON playerFormation (playerId)",
      "CREATE INDEX IF NOT EXISTS playerUnlockItem_playerId ON playerUnlockItem (playerId)",
      "CREATE INDEX IF NOT EXISTS playerClearStage_playerId ON playerClearStage (playerId)",
      "CREATE INDEX IF NOT EXISTS playerBattle_playerId ON playerBattle (playerId)",
  };
  return kIndexes;
}

SqliteStorage::SqliteStorage(SqliteStorageSettings settings) : settings_(std::move(settings)) {
  try {
    auto connection = std::make_unique<SqliteConnection>(SqliteConnectionSettings{
        .dbPath = settings_.dbPath, .synchronous = settings_.synchronous, .busyTimeoutMs = settings_.busyTimeoutMs});
    connection->CreateTables(GameTables(), GameIndexes());
    connection->ForgetStatements();
    connection_ = std::move(connection);
  } catch (const std::exception& e) {
    openFailure_ = e.what();
    LogError("Game storage cannot open its file: " + openFailure_);
  }
}

SqliteStorage::~SqliteStorage() = default;

SqliteConnection& SqliteStorage::Connection() {
  if (!connection_) throw StorageError("the database file is not open");
  return *connection_;
}

void SqliteStorage::ExecuteNonQuery(std::string_view sql, std::initializer_list<SqlArg> args) {
  Connection().ExecuteNonQuery(sql, args);
}

std::optional<int64_t> SqliteStorage::ExecuteScalar(std::string_view sql, std::initializer_list<SqlArg> args) {
  return Connection().ExecuteScalar(sql, args);
}

DbRowsReader SqliteStorage::ExecuteReader(std::string_view sql, std::initializer_list<SqlArg> args) {
  return Connection().ExecuteReader(sql, args);
}

std::string SqliteStorage::Transact(TransactionKind kind, const Body& body) {
  if (!connection_) {
    LogError("Game storage is not available: " + openFailure_);
    return GameServiceErrorCode::UNKNOW;
  }
  if (inTransaction_) {
    LogError("Game storage: a transaction was started inside another");
    return GameServiceErrorCode::UNKNOW;
  }
  inTransaction_ = true;
  std::string failure;
  try {
    connection_->ExecuteNonQuery(kind == TransactionKind::Write ? "BEGIN IMMEDIATE" : "BEGIN");
    if (body(*connection_)) {
      connection_->ExecuteNonQuery("COMMIT");
    } else {
      connection_->ExecuteNonQuery("ROLLBACK");
    }
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "unknown exception";
  }
  if (!failure.empty()) {
    connection_->RollBack();
    LogError("Game storage failure, nothing was saved: " + failure);
  }
  inTransaction_ = false;
  return failure.empty() ? std::string() : std::string(GameServiceErrorCode::UNKNOW);
}

}  // namespace qelvar::service::local::sqlite
