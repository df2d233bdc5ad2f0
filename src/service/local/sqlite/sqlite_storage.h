#pragma once
// The game records in one SQLite file: nine tables, one connection kept open in
// WAL mode, every statement prepared once and reused, every caller value a bound
// parameter, and one transaction per game operation.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "service/local/game_storage.h"
#include "service/local/sqlite/db_rows_reader.h"

struct sqlite3;
struct sqlite3_stmt;

namespace qelvar::service::local::sqlite {

enum class Synchronous {
  Normal,  // in WAL mode a crash of the app loses nothing; a power cut may lose the last commits
  Full,    // every commit reaches the disk: for the server
};

struct SqliteStorageSettings {
  std::string dbPath = "./qelvarDb.sqlite3";
  Synchronous synchronous = Synchronous::Normal;
  int busyTimeoutMs = 5000;
};

// A named parameter ("@playerId") and its value.
struct SqlArg {
  const char* name;
  std::variant<std::string_view, int64_t> value;
};

class SqliteStorage final : public GameStorage, private StorageTransaction {
 public:
  // Opens (creating when missing) the file and its tables. Never throws: a file
  // that cannot be opened or set up leaves the storage unavailable, and every
  // transaction then reports a failure.
  explicit SqliteStorage(SqliteStorageSettings settings);
  ~SqliteStorage() override;
  SqliteStorage(const SqliteStorage&) = delete;
  SqliteStorage& operator=(const SqliteStorage&) = delete;

  bool IsAvailable() const { return db_ != nullptr; }
  // Why the storage is unavailable; empty when it is available.
  const std::string& OpenFailure() const { return openFailure_; }
  const std::string& DbPath() const { return settings_.dbPath; }

  std::string Transact(TransactionKind kind, const Body& body) override;

  // Statement operations; each throws StorageError when the statement fails.
  void ExecuteNonQuery(std::string_view sql, std::initializer_list<SqlArg> args = {});
  // The first column of the first row, or none.
  std::optional<int64_t> ExecuteScalar(std::string_view sql, std::initializer_list<SqlArg> args = {});
  DbRowsReader ExecuteReader(std::string_view sql, std::initializer_list<SqlArg> args = {});

 private:
  struct StatementDeleter {
    void operator()(sqlite3_stmt* statement) const;
  };
  using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };

  void Open();
  void CreateTables();
  // The prepared statement for sql, bound to args; reset when the scope ends.
  sqlite3_stmt* Prepare(std::string_view sql, std::initializer_list<SqlArg> args);
  void Reset(sqlite3_stmt* statement);
  [[noreturn]] void Fail(std::string_view what, int rc);
  void RollBack();

  // StorageTransaction
  player::PlayerPtr FindPlayer(const std::string& id) override;
  player::PlayerPtr FindPlayerByLoginToken(const std::string& playerId, const std::string& loginToken) override;
  bool HasPlayerWithLoginToken(const std::string& playerId, const std::string& loginToken) override;
  bool IsProfileNameTaken(const std::string& profileName) override;
  void InsertPlayer(const player::Player& player) override;
  void UpdatePlayer(const player::Player& player) override;
  void UpdatePlayerLoginToken(const player::Player& player) override;
  void UpdatePlayerProfileName(const player::Player& player) override;
  void UpdatePlayerSelectedFormation(const player::Player& player) override;
  void UpdatePlayerExp(const player::Player& player) override;
  bool HasAuth(const std::string& type, const std::string& username) override;
  player::PlayerAuthPtr FindAuth(const std::string& type, const std::string& username) override;
  std::vector<player::PlayerAuthPtr> ListAuths(const std::string& playerId) override;
  void InsertAuth(const player::PlayerAuth& auth) override;
  std::vector<player::PlayerItemPtr> ListItems(const std::string& playerId) override;
  player::PlayerItemPtr FindItem(const std::string& id) override;
  std::vector<player::PlayerItemPtr> ListNotFullStacks(const std::string& playerId, const std::string& dataId,
                                                       int32_t maxStack) override;
  player::PlayerItemPtr FindItemByEquipper(const std::string& playerId, const std::string& equipItemId,
                                           const std::string& equipPosition) override;
  void InsertItem(const player::PlayerItem& item) override;
  void UpdateItem(const player::PlayerItem& item) override;
  void UpdateItemExp(const player::PlayerItem& item) override;
  void UpdateItemEquipment(const player::PlayerItem& item) override;
  void DeleteItem(const std::string& id) override;
  void DeleteItemsOfPlayer(const std::string& playerId) override;
  std::vector<player::PlayerCurrencyPtr> ListCurrencies(const std::string& playerId) override;
  player::PlayerCurrencyPtr FindCurrency(const std::string& playerId, const std::string& dataId) override;
  void InsertCurrency(const player::PlayerCurrency& currency) override;
  void UpdateCurrencyAmount(const player::PlayerCurrency& currency) override;
  std::vector<player::PlayerStaminaPtr> ListStaminas(const std::string& playerId) override;
  player::PlayerStaminaPtr FindStamina(const std::string& playerId, const std::string& dataId) override;
  void InsertStamina(const player::PlayerStamina& stamina) override;
  void UpdateStamina(const player::PlayerStamina& stamina) override;
  void DeleteStaminasOfPlayer(const std::string& playerId) override;
  std::vector<player::PlayerFormationPtr> ListFormations(const std::string& playerId) override;
  std::vector<std::string> ListFormationItemIds(const std::string& playerId, const std::string& dataId) override;
  player::PlayerFormationPtr FindFormationByItem(const std::string& playerId, const std::string& dataId,
                                                 const std::string& itemId) override;
  player::PlayerFormationPtr FindFormationAtPosition(const std::string& playerId, const std::string& dataId,
                                                     int32_t position) override;
  void InsertFormation(const player::PlayerFormation& formation) override;
  void UpdateFormationItem(const player::PlayerFormation& formation) override;
  void DeleteFormationsOfPlayer(const std::string& playerId) override;
  std::vector<player::PlayerUnlockItemPtr> ListUnlockItems(const std::string& playerId) override;
  player::PlayerUnlockItemPtr FindUnlockItem(const std::string& playerId, const std::string& dataId) override;
  void InsertUnlockItem(const player::PlayerUnlockItem& unlockItem) override;
  void DeleteUnlockItemsOfPlayer(const std::string& playerId) override;
  std::vector<player::PlayerClearStagePtr> ListClearStages(const std::string& playerId) override;
  player::PlayerClearStagePtr FindClearStage(const std::string& playerId, const std::string& dataId) override;
  void InsertClearStage(const player::PlayerClearStage& clearStage) override;
  void UpdateClearStageRating(const player::PlayerClearStage& clearStage) override;
  void DeleteClearStagesOfPlayer(const std::string& playerId) override;
  player::PlayerBattlePtr FindBattleBySession(const std::string& playerId, const std::string& session) override;
  void InsertBattle(const player::PlayerBattle& battle) override;
  void UpdateBattleResult(const player::PlayerBattle& battle) override;
  void DeleteBattlesWithResult(const std::string& playerId, uint32_t battleResult) override;

  SqliteStorageSettings settings_;
  sqlite3* db_ = nullptr;
  std::string openFailure_;
  bool inTransaction_ = false;
  std::unordered_map<std::string, Statement, TextHash, std::equal_to<>> statements_;
  // The statement texts are literals: their address finds the statement without
  // hashing the text, and the text comparison guards a reused address.
  struct ByAddress {
    std::string_view text;
    sqlite3_stmt* statement;
  };
  std::unordered_map<const char*, ByAddress> byAddress_;
};

}  // namespace qelvar::service::local::sqlite
