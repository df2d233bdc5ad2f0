#pragma once
// The local game service on an SQLite file: the shared local rules over the SQL
// storage.

#include "service/local/local_game_service.h"
#include "service/local/sqlite/sqlite_storage.h"

namespace qelvar::service::local::sqlite {

namespace detail {
// Holds the storage so that it is built before the rules that use it.
struct SqliteStorageHolder {
  explicit SqliteStorageHolder(SqliteStorageSettings settings) : storage(std::move(settings)) {}
  SqliteStorage storage;
};
}  // namespace detail

class SQLiteGameService : private detail::SqliteStorageHolder, public LocalGameService {
 public:
  // settings.dbPath is used as given; on a mobile platform pass it through
  // ResolveDbPath first. A file that cannot be opened makes every operation
  // answer "ERROR_UNKNOW" (with an error log line).
  SQLiteGameService(SqliteStorageSettings storageSettings, const data::GameDatabase& database,
                    platform::core::Preferences& preferences, const platform::core::Clock& clock,
                    platform::core::RandomSource& random, player::PlayerCaches& caches,
                    LocalServiceSettings settings = {});

  SqliteStorage& GetStorage() { return storage; }
  const std::string& DbPath() const { return storage.DbPath(); }
};

}  // namespace qelvar::service::local::sqlite
