#include "service/local/sqlite/sqlite_storage.h"

#include <sqlite3.h>

#include <array>
#include <utility>

#include "platform/core/log.h"
#include "service/game_service_error_code.h"

namespace qelvar::service::local::sqlite {

using namespace qelvar::player;
using platform::core::LogError;

namespace {

struct TableDefinition {
  const char* name;
  std::vector<const char*> columns;
};

// Stored files rely on these exactly: tables are created when missing and never altered.
const std::array<TableDefinition, 9>& Tables() {
  static const std::array<TableDefinition, 9> tables = {{
      {"player",
       {"id TEXT NOT NULL PRIMARY KEY", "profileName TEXT NOT NULL", "loginToken TEXT NOT NULL",
        "exp INTEGER NOT NULL", "selectedFormation TEXT NOT NULL"}},
      {"playerItem",
       {"id TEXT NOT NULL PRIMARY KEY", "playerId TEXT NOT NULL", "dataId TEXT NOT NULL", "amount INTEGER NOT NULL",
        "exp INTEGER NOT NULL", "equipItemId TEXT NOT NULL", "equipPosition TEXT NOT NULL"}},
      {"playerAuth",
       {"id TEXT NOT NULL PRIMARY KEY", "playerId TEXT NOT NULL", "type TEXT NOT NULL", "username TEXT NOT NULL",
        "password TEXT NOT NULL"}},
      {"playerCurrency",
       {"id TEXT NOT NULL PRIMARY KEY", "playerId TEXT NOT NULL", "dataId TEXT NOT NULL", "amount INTEGER NOT NULL",
        "purchasedAmount INTEGER NOT NULL"}},
      {"playerStamina",
       {"id TEXT NOT NULL PRIMARY KEY", "playerId TEXT NOT NULL", "dataId TEXT NOT NULL", "amount INTEGER NOT NULL",
        "recoveredTime INTEGER NOT NULL"}},
      {"playerFormation",
       {"id TEXT NOT NULL PRIMARY KEY", "playerId TEXT NOT NULL", "dataId TEXT NOT NULL",
        "position INTEGER NOT NULL", "itemId TEXT NOT NULL"}},
      {"playerUnlockItem",
       {"id TEXT NOT NULL PRIMARY KEY", "playerId TEXT NOT NULL", "dataId TEXT NOT NULL",
        "amount INTEGER NOT NULL"}},
      {"playerClearStage",
       {"id TEXT NOT NULL PRIMARY KEY", "playerId TEXT NOT NULL", "dataId TEXT NOT NULL",
        "bestRating INTEGER NOT NULL"}},
      {"playerBattle",
       {"id TEXT NOT NULL PRIMARY KEY", "playerId TEXT NOT NULL", "dataId TEXT NOT NULL", "session TEXT NOT NULL",
        "battleResult INTEGER NOT NULL", "rating INTEGER NOT NULL"}},
  }};
  return tables;
}

std::string CreateTableSql(const TableDefinition& table) {
  std::string sql = std::string("CREATE TABLE IF NOT EXISTS ") + table.name + " (";
  for (size_t i = 0; i < table.columns.size(); ++i) {
    if (i > 0) sql += ",";
    sql += "\r\n            ";
    sql += table.columns[i];
  }
  sql += ")";
  return sql;
}

// Look-up indexes; they change no row. A single playerId key keeps a player's rows
// in their storage order.
constexpr const char* kIndexes[] = {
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

PlayerPtr ReadPlayer(DbRowsReader& r) {
  auto p = std::make_shared<Player>();
  p->id = r.TakeString(0);
  p->profileName = r.TakeString(1);
  p->loginToken = r.TakeString(2);
  p->exp = r.GetInt32(3);
  p->selectedFormation = r.TakeString(4);
  return p;
}

PlayerItemPtr ReadItem(DbRowsReader& r) {
  auto p = std::make_shared<PlayerItem>();
  p->id = r.TakeString(0);
  p->playerId = r.TakeString(1);
  p->dataId = r.TakeString(2);
  p->amount = r.GetInt32(3);
  p->exp = r.GetInt32(4);
  p->equipItemId = r.TakeString(5);
  p->equipPosition = r.TakeString(6);
  return p;
}

// Records whose id is made of their other fields ignore column 0.
PlayerAuthPtr ReadAuth(DbRowsReader& r) {
  auto p = std::make_shared<PlayerAuth>();
  p->playerId = r.TakeString(1);
  p->type = r.TakeString(2);
  p->username = r.TakeString(3);
  p->password = r.TakeString(4);
  return p;
}

PlayerCurrencyPtr ReadCurrency(DbRowsReader& r) {
  auto p = std::make_shared<PlayerCurrency>();
  p->playerId = r.TakeString(1);
  p->dataId = r.TakeString(2);
  p->amount = r.GetInt32(3);
  p->purchasedAmount = r.GetInt32(4);
  return p;
}

PlayerStaminaPtr ReadStamina(DbRowsReader& r) {
  auto p = std::make_shared<PlayerStamina>();
  p->playerId = r.TakeString(1);
  p->dataId = r.TakeString(2);
  p->amount = r.GetInt32(3);
  p->recoveredTime = r.GetInt64(4);
  return p;
}

PlayerFormationPtr ReadFormation(DbRowsReader& r) {
  auto p = std::make_shared<PlayerFormation>();
  p->playerId = r.TakeString(1);
  p->dataId = r.TakeString(2);
  p->position = r.GetInt32(3);
  p->itemId = r.TakeString(4);
  return p;
}

PlayerUnlockItemPtr ReadUnlockItem(DbRowsReader& r) {
  auto p = std::make_shared<PlayerUnlockItem>();
  p->playerId = r.TakeString(1);
  p->dataId = r.TakeString(2);
  p->amount = r.GetInt32(3);
  return p;
}

PlayerClearStagePtr ReadClearStage(DbRowsReader& r) {
  auto p = std::make_shared<PlayerClearStage>();
  p->playerId = r.TakeString(1);
  p->dataId = r.TakeString(2);
  p->bestRating = r.GetInt32(3);
  return p;
}

PlayerBattlePtr ReadBattle(DbRowsReader& r) {
  auto p = std::make_shared<PlayerBattle>();
  p->id = r.TakeString(0);
  p->playerId = r.TakeString(1);
  p->dataId = r.TakeString(2);
  p->session = r.TakeString(3);
  p->battleResult = static_cast<uint32_t>(r.GetInt64(4));
  p->rating = r.GetInt32(5);
  return p;
}

template <class Ptr, class ReadFn>
Ptr First(DbRowsReader reader, ReadFn read) {
  if (!reader.Read()) return nullptr;
  return read(reader);
}

template <class Ptr, class ReadFn>
std::vector<Ptr> All(DbRowsReader reader, ReadFn read) {
  std::vector<Ptr> list;
  list.reserve(static_cast<size_t>(reader.RowCount()));
  while (reader.Read()) list.push_back(read(reader));
  return list;
}

bool Positive(const std::optional<int64_t>& count) { return count && *count > 0; }

}  // namespace

void SqliteStorage::StatementDeleter::operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }

SqliteStorage::SqliteStorage(SqliteStorageSettings settings) : settings_(std::move(settings)) {
  try {
    Open();
  } catch (const std::exception& e) {
    openFailure_ = e.what();
    LogError("Game storage cannot open its file: " + openFailure_);
    byAddress_.clear();
    statements_.clear();
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
  }
}

SqliteStorage::~SqliteStorage() {
  byAddress_.clear();
  statements_.clear();
  if (db_) sqlite3_close_v2(db_);
}

void SqliteStorage::Open() {
  int rc = sqlite3_open_v2(settings_.dbPath.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) Fail("open", rc);
  sqlite3_extended_result_codes(db_, 1);
  // Before any other setting: the others may already wait for a lock.
  sqlite3_busy_timeout(db_, settings_.busyTimeoutMs);
  DbRowsReader mode = ExecuteReader("PRAGMA journal_mode=WAL");
  if (!mode.Read() || mode.GetString(0) != "wal") {
    throw StorageError("the file cannot be put in WAL mode (journal mode '" + mode.GetString(0) + "')");
  }
  ExecuteNonQuery(settings_.synchronous == Synchronous::Full ? "PRAGMA synchronous=FULL"
                                                             : "PRAGMA synchronous=NORMAL");
  CreateTables();
  // Set-up statements run once: keep only the game's statements prepared.
  byAddress_.clear();
  statements_.clear();
}

void SqliteStorage::CreateTables() {
  ExecuteNonQuery("BEGIN IMMEDIATE");
  try {
    for (const TableDefinition& table : Tables()) ExecuteNonQuery(CreateTableSql(table));
    for (const char* index : kIndexes) ExecuteNonQuery(index);
    ExecuteNonQuery("COMMIT");
  } catch (...) {
    RollBack();
    throw;
  }
}

void SqliteStorage::Fail(std::string_view what, int rc) {
  std::string message(what);
  message += ": ";
  message += sqlite3_errstr(rc);
  if (db_) {
    const char* detail = sqlite3_errmsg(db_);
    if (detail && message.find(detail) == std::string::npos) {
      message += " (";
      message += detail;
      message += ")";
    }
  }
  throw StorageError(message);
}

sqlite3_stmt* SqliteStorage::Prepare(std::string_view sql, std::initializer_list<SqlArg> args) {
  if (!db_) throw StorageError("the database file is not open");
  sqlite3_stmt* statement = nullptr;
  if (auto at = byAddress_.find(sql.data()); at != byAddress_.end() && at->second.text == sql) {
    statement = at->second.statement;
  } else if (auto it = statements_.find(sql); it != statements_.end()) {
    statement = it->second.get();
    byAddress_[sql.data()] = {it->first, statement};
  } else {
    int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                &statement, nullptr);
    if (rc != SQLITE_OK) Fail(sql, rc);
    auto [inserted, _] = statements_.emplace(std::string(sql), Statement(statement));
    byAddress_[sql.data()] = {inserted->first, statement};
  }
  for (const SqlArg& arg : args) {
    int index = sqlite3_bind_parameter_index(statement, arg.name);
    if (index == 0) {
      Reset(statement);
      throw StorageError(std::string(sql) + ": no parameter " + arg.name);
    }
    int rc = SQLITE_OK;
    if (const auto* text = std::get_if<std::string_view>(&arg.value)) {
      // The caller's text outlives the step; Reset clears the binding right after.
      rc = sqlite3_bind_text(statement, index, text->data(), static_cast<int>(text->size()), SQLITE_STATIC);
    } else {
      rc = sqlite3_bind_int64(statement, index, std::get<int64_t>(arg.value));
    }
    if (rc != SQLITE_OK) {
      Reset(statement);
      Fail(sql, rc);
    }
  }
  return statement;
}

void SqliteStorage::Reset(sqlite3_stmt* statement) {
  sqlite3_reset(statement);
  // The bound texts belong to the caller; none may outlive the call.
  sqlite3_clear_bindings(statement);
}

void SqliteStorage::ExecuteNonQuery(std::string_view sql, std::initializer_list<SqlArg> args) {
  sqlite3_stmt* statement = Prepare(sql, args);
  int rc;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
  }
  Reset(statement);
  if (rc != SQLITE_DONE) Fail(sql, rc);
}

std::optional<int64_t> SqliteStorage::ExecuteScalar(std::string_view sql, std::initializer_list<SqlArg> args) {
  sqlite3_stmt* statement = Prepare(sql, args);
  int rc = sqlite3_step(statement);
  std::optional<int64_t> value;
  if (rc == SQLITE_ROW && sqlite3_column_type(statement, 0) != SQLITE_NULL) value = sqlite3_column_int64(statement, 0);
  Reset(statement);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) Fail(sql, rc);
  return value;
}

DbRowsReader SqliteStorage::ExecuteReader(std::string_view sql, std::initializer_list<SqlArg> args) {
  sqlite3_stmt* statement = Prepare(sql, args);
  DbRowsReader reader;
  try {
    reader.Init(statement);
  } catch (const StorageError& e) {
    Reset(statement);
    throw StorageError(std::string(sql) + ": " + e.what());
  }
  Reset(statement);
  return reader;
}

void SqliteStorage::RollBack() {
  if (db_ && !sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

std::string SqliteStorage::Transact(TransactionKind kind, const Body& body) {
  if (!db_) {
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
    ExecuteNonQuery(kind == TransactionKind::Write ? "BEGIN IMMEDIATE" : "BEGIN");
    if (body(*this)) {
      ExecuteNonQuery("COMMIT");
    } else {
      ExecuteNonQuery("ROLLBACK");
    }
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "unknown exception";
  }
  if (!failure.empty()) {
    RollBack();
    LogError("Game storage failure, nothing was saved: " + failure);
  }
  inTransaction_ = false;
  return failure.empty() ? std::string() : std::string(GameServiceErrorCode::UNKNOW);
}

// --- player -----------------------------------------------------------------

PlayerPtr SqliteStorage::FindPlayer(const std::string& id) {
  return First<PlayerPtr>(ExecuteReader("SELECT * FROM player WHERE id=@id", {{"@id", id}}), ReadPlayer);
}

PlayerPtr SqliteStorage::FindPlayerByLoginToken(const std::string& playerId, const std::string& loginToken) {
  return First<PlayerPtr>(ExecuteReader("SELECT * FROM player WHERE id=@playerId AND loginToken=@loginToken",
                                        {{"@playerId", playerId}, {"@loginToken", loginToken}}),
                          ReadPlayer);
}

bool SqliteStorage::HasPlayerWithLoginToken(const std::string& playerId, const std::string& loginToken) {
  return Positive(ExecuteScalar("SELECT COUNT(*) FROM player WHERE id=@playerId AND loginToken=@loginToken",
                                {{"@playerId", playerId}, {"@loginToken", loginToken}}));
}

bool SqliteStorage::IsProfileNameTaken(const std::string& profileName) {
  return Positive(
      ExecuteScalar("SELECT COUNT(*) FROM player WHERE profileName=@profileName", {{"@profileName", profileName}}));
}

void SqliteStorage::InsertPlayer(const Player& p) {
  ExecuteNonQuery(
      "INSERT INTO player (id, profileName, loginToken, exp, selectedFormation) VALUES (@id, @profileName, "
      "@loginToken, @exp, @selectedFormation)",
      {{"@id", p.id},
       {"@profileName", p.profileName},
       {"@loginToken", p.loginToken},
       {"@exp", p.exp},
       {"@selectedFormation", p.selectedFormation}});
}

void SqliteStorage::UpdatePlayer(const Player& p) {
  ExecuteNonQuery(
      "UPDATE player SET profileName=@profileName, loginToken=@loginToken, exp=@exp, "
      "selectedFormation=@selectedFormation WHERE id=@id",
      {{"@profileName", p.profileName},
       {"@loginToken", p.loginToken},
       {"@exp", p.exp},
       {"@selectedFormation", p.selectedFormation},
       {"@id", p.id}});
}

void SqliteStorage::UpdatePlayerLoginToken(const Player& p) {
  ExecuteNonQuery("UPDATE player SET loginToken=@loginToken WHERE id=@id",
                  {{"@loginToken", p.loginToken}, {"@id", p.id}});
}

void SqliteStorage::UpdatePlayerProfileName(const Player& p) {
  ExecuteNonQuery("UPDATE player SET profileName=@profileName WHERE id=@id",
                  {{"@profileName", p.profileName}, {"@id", p.id}});
}

void SqliteStorage::UpdatePlayerSelectedFormation(const Player& p) {
  ExecuteNonQuery("UPDATE player SET selectedFormation=@selectedFormation WHERE id=@id",
                  {{"@selectedFormation", p.selectedFormation}, {"@id", p.id}});
}

void SqliteStorage::UpdatePlayerExp(const Player& p) {
  ExecuteNonQuery("UPDATE player SET exp=@exp WHERE id=@playerId", {{"@exp", p.exp}, {"@playerId", p.id}});
}

// --- playerAuth -------------------------------------------------------------

bool SqliteStorage::HasAuth(const std::string& type, const std::string& username) {
  return Positive(ExecuteScalar("SELECT COUNT(*) FROM playerAuth WHERE type=@type AND username=@username",
                                {{"@type", type}, {"@username", username}}));
}

PlayerAuthPtr SqliteStorage::FindAuth(const std::string& type, const std::string& username) {
  return First<PlayerAuthPtr>(ExecuteReader("SELECT * FROM playerAuth WHERE type=@type AND username=@username",
                                            {{"@type", type}, {"@username", username}}),
                              ReadAuth);
}

std::vector<PlayerAuthPtr> SqliteStorage::ListAuths(const std::string& playerId) {
  return All<PlayerAuthPtr>(
      ExecuteReader("SELECT * FROM playerAuth WHERE playerId=@playerId", {{"@playerId", playerId}}), ReadAuth);
}

void SqliteStorage::InsertAuth(const PlayerAuth& a) {
  const std::string id = a.Id();
  ExecuteNonQuery(
      "INSERT INTO playerAuth (id, playerId, type, username, password) VALUES (@id, @playerId, @type, @username, "
      "@password)",
      {{"@id", id}, {"@playerId", a.playerId}, {"@type", a.type}, {"@username", a.username}, {"@password", a.password}});
}

// --- playerItem -------------------------------------------------------------

std::vector<PlayerItemPtr> SqliteStorage::ListItems(const std::string& playerId) {
  return All<PlayerItemPtr>(
      ExecuteReader("SELECT * FROM playerItem WHERE playerId=@playerId", {{"@playerId", playerId}}), ReadItem);
}

PlayerItemPtr SqliteStorage::FindItem(const std::string& id) {
  return First<PlayerItemPtr>(ExecuteReader("SELECT * FROM playerItem WHERE id=@id", {{"@id", id}}), ReadItem);
}

std::vector<PlayerItemPtr> SqliteStorage::ListNotFullStacks(const std::string& playerId, const std::string& dataId,
                                                            int32_t maxStack) {
  return All<PlayerItemPtr>(
      ExecuteReader("SELECT * FROM playerItem WHERE playerId=@playerId AND dataId=@dataId AND amount<@amount",
                    {{"@playerId", playerId}, {"@dataId", dataId}, {"@amount", maxStack}}),
      ReadItem);
}

PlayerItemPtr SqliteStorage::FindItemByEquipper(const std::string& playerId, const std::string& equipItemId,
                                                const std::string& equipPosition) {
  return First<PlayerItemPtr>(
      ExecuteReader("SELECT * FROM playerItem WHERE playerId=@playerId AND equipItemId=@equipItemId AND "
                    "equipPosition=@equipPosition",
                    {{"@playerId", playerId}, {"@equipItemId", equipItemId}, {"@equipPosition", equipPosition}}),
      ReadItem);
}

void SqliteStorage::InsertItem(const PlayerItem& i) {
  ExecuteNonQuery(
      "INSERT INTO playerItem (id, playerId, dataId, amount, exp, equipItemId, equipPosition) VALUES (@id, "
      "@playerId, @dataId, @amount, @exp, @equipItemId, @equipPosition)",
      {{"@id", i.id},
       {"@playerId", i.playerId},
       {"@dataId", i.dataId},
       {"@amount", i.amount},
       {"@exp", i.exp},
       {"@equipItemId", i.equipItemId},
       {"@equipPosition", i.equipPosition}});
}

void SqliteStorage::UpdateItem(const PlayerItem& i) {
  ExecuteNonQuery(
      "UPDATE playerItem SET playerId=@playerId, dataId=@dataId, amount=@amount, exp=@exp, "
      "equipItemId=@equipItemId, equipPosition=@equipPosition WHERE id=@id",
      {{"@playerId", i.playerId},
       {"@dataId", i.dataId},
       {"@amount", i.amount},
       {"@exp", i.exp},
       {"@equipItemId", i.equipItemId},
       {"@equipPosition", i.equipPosition},
       {"@id", i.id}});
}

void SqliteStorage::UpdateItemExp(const PlayerItem& i) {
  ExecuteNonQuery("UPDATE playerItem SET exp=@exp WHERE id=@id", {{"@exp", i.exp}, {"@id", i.id}});
}

void SqliteStorage::UpdateItemEquipment(const PlayerItem& i) {
  ExecuteNonQuery("UPDATE playerItem SET equipItemId=@equipItemId, equipPosition=@equipPosition WHERE id=@id",
                  {{"@equipItemId", i.equipItemId}, {"@equipPosition", i.equipPosition}, {"@id", i.id}});
}

void SqliteStorage::DeleteItem(const std::string& id) {
  ExecuteNonQuery("DELETE FROM playerItem WHERE id=@id", {{"@id", id}});
}

void SqliteStorage::DeleteItemsOfPlayer(const std::string& playerId) {
  ExecuteNonQuery("DELETE FROM playerItem WHERE playerId=@playerId", {{"@playerId", playerId}});
}

// --- playerCurrency ---------------------------------------------------------

std::vector<PlayerCurrencyPtr> SqliteStorage::ListCurrencies(const std::string& playerId) {
  return All<PlayerCurrencyPtr>(
      ExecuteReader("SELECT * FROM playerCurrency WHERE playerId=@playerId", {{"@playerId", playerId}}),
      ReadCurrency);
}

PlayerCurrencyPtr SqliteStorage::FindCurrency(const std::string& playerId, const std::string& dataId) {
  return First<PlayerCurrencyPtr>(
      ExecuteReader("SELECT * FROM playerCurrency WHERE playerId=@playerId AND dataId=@dataId LIMIT 1",
                    {{"@playerId", playerId}, {"@dataId", dataId}}),
      ReadCurrency);
}

void SqliteStorage::InsertCurrency(const PlayerCurrency& c) {
  const std::string id = c.Id();
  ExecuteNonQuery(
      "INSERT INTO playerCurrency (id, playerId, dataId, amount, purchasedAmount) VALUES (@id, @playerId, @dataId, "
      "@amount, @purchasedAmount)",
      {{"@id", id},
       {"@playerId", c.playerId},
       {"@dataId", c.dataId},
       {"@amount", c.amount},
       {"@purchasedAmount", c.purchasedAmount}});
}

void SqliteStorage::UpdateCurrencyAmount(const PlayerCurrency& c) {
  const std::string id = c.Id();
  ExecuteNonQuery("UPDATE playerCurrency SET amount=@amount WHERE id=@id", {{"@amount", c.amount}, {"@id", id}});
}

// --- playerStamina ----------------------------------------------------------

std::vector<PlayerStaminaPtr> SqliteStorage::ListStaminas(const std::string& playerId) {
  return All<PlayerStaminaPtr>(
      ExecuteReader("SELECT * FROM playerStamina WHERE playerId=@playerId", {{"@playerId", playerId}}), ReadStamina);
}

PlayerStaminaPtr SqliteStorage::FindStamina(const std::string& playerId, const std::string& dataId) {
  return First<PlayerStaminaPtr>(
      ExecuteReader("SELECT * FROM playerStamina WHERE playerId=@playerId AND dataId=@dataId LIMIT 1",
                    {{"@playerId", playerId}, {"@dataId", dataId}}),
      ReadStamina);
}

void SqliteStorage::InsertStamina(const PlayerStamina& s) {
  const std::string id = s.Id();
  ExecuteNonQuery(
      "INSERT INTO playerStamina (id, playerId, dataId, amount, recoveredTime) VALUES (@id, @playerId, @dataId, "
      "@amount, @recoveredTime)",
      {{"@id", id},
       {"@playerId", s.playerId},
       {"@dataId", s.dataId},
       {"@amount", s.amount},
       {"@recoveredTime", s.recoveredTime}});
}

void SqliteStorage::UpdateStamina(const PlayerStamina& s) {
  const std::string id = s.Id();
  ExecuteNonQuery("UPDATE playerStamina SET amount=@amount, recoveredTime=@recoveredTime WHERE id=@id",
                  {{"@amount", s.amount}, {"@recoveredTime", s.recoveredTime}, {"@id", id}});
}

void SqliteStorage::DeleteStaminasOfPlayer(const std::string& playerId) {
  ExecuteNonQuery("DELETE FROM playerStamina WHERE playerId=@playerId", {{"@playerId", playerId}});
}

// --- playerFormation --------------------------------------------------------

std::vector<PlayerFormationPtr> SqliteStorage::ListFormations(const std::string& playerId) {
  return All<PlayerFormationPtr>(
      ExecuteReader("SELECT * FROM playerFormation WHERE playerId=@playerId", {{"@playerId", playerId}}),
      ReadFormation);
}

std::vector<std::string> SqliteStorage::ListFormationItemIds(const std::string& playerId,
                                                             const std::string& dataId) {
  return All<std::string>(ExecuteReader("SELECT itemId FROM playerFormation WHERE playerId=@playerId AND dataId=@dataId",
                                        {{"@playerId", playerId}, {"@dataId", dataId}}),
                          [](DbRowsReader& r) { return r.TakeString(0); });
}

PlayerFormationPtr SqliteStorage::FindFormationByItem(const std::string& playerId, const std::string& dataId,
                                                      const std::string& itemId) {
  return First<PlayerFormationPtr>(
      ExecuteReader("SELECT * FROM playerFormation WHERE playerId=@playerId AND dataId=@dataId AND itemId=@itemId",
                    {{"@playerId", playerId}, {"@dataId", dataId}, {"@itemId", itemId}}),
      ReadFormation);
}

PlayerFormationPtr SqliteStorage::FindFormationAtPosition(const std::string& playerId, const std::string& dataId,
                                                          int32_t position) {
  return First<PlayerFormationPtr>(
      ExecuteReader(
          "SELECT * FROM playerFormation WHERE playerId=@playerId AND dataId=@dataId AND position=@position LIMIT 1",
          {{"@playerId", playerId}, {"@dataId", dataId}, {"@position", position}}),
      ReadFormation);
}

void SqliteStorage::InsertFormation(const PlayerFormation& f) {
  const std::string id = f.Id();
  ExecuteNonQuery(
      "INSERT INTO playerFormation (id, playerId, dataId, position, itemId)\r\n"
      "                VALUES (@id, @playerId, @dataId, @position, @itemId)",
      {{"@id", id}, {"@playerId", f.playerId}, {"@dataId", f.dataId}, {"@position", f.position}, {"@itemId", f.itemId}});
}

void SqliteStorage::UpdateFormationItem(const PlayerFormation& f) {
  const std::string id = f.Id();
  ExecuteNonQuery("UPDATE playerFormation SET itemId=@itemId WHERE id=@id", {{"@itemId", f.itemId}, {"@id", id}});
}

void SqliteStorage::DeleteFormationsOfPlayer(const std::string& playerId) {
  ExecuteNonQuery("DELETE FROM playerFormation WHERE playerId=@playerId", {{"@playerId", playerId}});
}

// --- playerUnlockItem -------------------------------------------------------

std::vector<PlayerUnlockItemPtr> SqliteStorage::ListUnlockItems(const std::string& playerId) {
  return All<PlayerUnlockItemPtr>(
      ExecuteReader("SELECT * FROM playerUnlockItem WHERE playerId=@playerId", {{"@playerId", playerId}}),
      ReadUnlockItem);
}

PlayerUnlockItemPtr SqliteStorage::FindUnlockItem(const std::string& playerId, const std::string& dataId) {
  return First<PlayerUnlockItemPtr>(
      ExecuteReader("SELECT * FROM playerUnlockItem WHERE playerId=@playerId AND dataId=@dataId LIMIT 1",
                    {{"@playerId", playerId}, {"@dataId", dataId}}),
      ReadUnlockItem);
}

void SqliteStorage::InsertUnlockItem(const PlayerUnlockItem& u) {
  const std::string id = u.Id();
  ExecuteNonQuery(
      "INSERT INTO playerUnlockItem (id, playerId, dataId, amount)\r\n"
      "                VALUES (@id, @playerId, @dataId, @amount)",
      {{"@id", id}, {"@playerId", u.playerId}, {"@dataId", u.dataId}, {"@amount", u.amount}});
}

void SqliteStorage::DeleteUnlockItemsOfPlayer(const std::string& playerId) {
  ExecuteNonQuery("DELETE FROM playerUnlockItem WHERE playerId=@playerId", {{"@playerId", playerId}});
}

// --- playerClearStage -------------------------------------------------------

std::vector<PlayerClearStagePtr> SqliteStorage::ListClearStages(const std::string& playerId) {
  return All<PlayerClearStagePtr>(
      ExecuteReader("SELECT * FROM playerClearStage WHERE playerId=@playerId", {{"@playerId", playerId}}),
      ReadClearStage);
}

PlayerClearStagePtr SqliteStorage::FindClearStage(const std::string& playerId, const std::string& dataId) {
  return First<PlayerClearStagePtr>(
      ExecuteReader("SELECT * FROM playerClearStage WHERE playerId=@playerId AND dataId=@dataId LIMIT 1",
                    {{"@playerId", playerId}, {"@dataId", dataId}}),
      ReadClearStage);
}

void SqliteStorage::InsertClearStage(const PlayerClearStage& c) {
  const std::string id = c.Id();
  ExecuteNonQuery(
      "INSERT INTO playerClearStage (id, playerId, dataId, bestRating)\r\n"
      "                VALUES (@id, @playerId, @dataId, @bestRating)",
      {{"@id", id}, {"@playerId", c.playerId}, {"@dataId", c.dataId}, {"@bestRating", c.bestRating}});
}

void SqliteStorage::UpdateClearStageRating(const PlayerClearStage& c) {
  const std::string id = c.Id();
  ExecuteNonQuery("UPDATE playerClearStage SET bestRating=@bestRating WHERE id=@id",
                  {{"@bestRating", c.bestRating}, {"@id", id}});
}

void SqliteStorage::DeleteClearStagesOfPlayer(const std::string& playerId) {
  ExecuteNonQuery("DELETE FROM playerClearStage WHERE playerId=@playerId", {{"@playerId", playerId}});
}

// --- playerBattle -----------------------------------------------------------

PlayerBattlePtr SqliteStorage::FindBattleBySession(const std::string& playerId, const std::string& session) {
  return First<PlayerBattlePtr>(
      ExecuteReader("SELECT * FROM playerBattle WHERE playerId=@playerId AND session=@session",
                    {{"@playerId", playerId}, {"@session", session}}),
      ReadBattle);
}

void SqliteStorage::InsertBattle(const PlayerBattle& b) {
  ExecuteNonQuery(
      "INSERT INTO playerBattle (id, playerId, dataId, session, battleResult, rating) VALUES (@id, @playerId, "
      "@dataId, @session, @battleResult, @rating)",
      {{"@id", b.id},
       {"@playerId", b.playerId},
       {"@dataId", b.dataId},
       {"@session", b.session},
       {"@battleResult", int64_t{b.battleResult}},
       {"@rating", b.rating}});
}

void SqliteStorage::UpdateBattleResult(const PlayerBattle& b) {
  ExecuteNonQuery("UPDATE playerBattle SET battleResult=@battleResult, rating=@rating WHERE id=@id",
                  {{"@battleResult", int64_t{b.battleResult}}, {"@rating", b.rating}, {"@id", b.id}});
}

void SqliteStorage::DeleteBattlesWithResult(const std::string& playerId, uint32_t battleResult) {
  ExecuteNonQuery("DELETE FROM playerBattle WHERE playerId=@playerId AND battleResult=@battleResult",
                  {{"@playerId", playerId}, {"@battleResult", int64_t{battleResult}}});
}

}  // namespace qelvar::service::local::sqlite
