/*
 * Constructs the local game service over an SQLite file by joining the storage holder to the
 * shared rules.
 */
#include "service/local/sqlite/sqlite_game_service.h"

#include <utility>

namespace qelvar::service::local::sqlite {

// The holder is the first base, so storage is fully constructed when LocalGameService's
// constructor is given it.
SQLiteGameService::SQLiteGameService(SqliteStorageSettings storageSettings, const data::GameDatabase& database,
                                     platform::core::Preferences& preferences, const platform::core::Clock& clock,
                                     platform::core::RandomSource& random, player::PlayerCaches& caches,
                                     LocalServiceSettings settings)
    : SqliteStorageHolder(std::move(storageSettings)),
      LocalGameService(storage, database, preferences, clock, random, caches, settings) {}

}  // namespace qelvar::service::local::sqlite
