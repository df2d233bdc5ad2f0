/*
 * Builds the list that the parameterised rule cases run on: one SQLite entry written here and one
 * taken from DocumentStoreBackend(). An entry opens nothing by itself, since its make function
 * builds the service when called.
 */
#include "backends.h"

#include "docstore_backend.h"
#include "service/local/sqlite/sqlite_game_service.h"

namespace qelvar::rules_testing {

namespace {

// Replaces just the password hashing settings; the other local service settings keep their
// defaults.
service::local::LocalServiceSettings TestSpeed() {
  service::local::LocalServiceSettings settings;
  settings.passwordHash = service::local::PasswordHashSettings::TestSpeed();
  return settings;
}

}  // namespace

std::vector<Backend> AllBackends() {
  std::vector<Backend> backends;
  backends.push_back(Backend{"Sqlite", false, [](const BackendEnv& env) -> std::unique_ptr<service::BaseGameService> {
                               service::local::sqlite::SqliteStorageSettings storage;
                               storage.dbPath = (env.folder / "qelvarDb.sqlite3").string();
                               return std::make_unique<service::local::sqlite::SQLiteGameService>(
                                   storage, env.database, env.preferences, env.clock, env.random, env.caches,
                                   TestSpeed());
                             }});
  backends.push_back(DocumentStoreBackend());
  return backends;
}

}  // namespace qelvar::rules_testing
