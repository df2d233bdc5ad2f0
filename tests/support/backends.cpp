#include "support/backends.h"

#include "service/local/docstore/document_store_game_service.h"
#include "service/local/sqlite/sqlite_game_service.h"

namespace qelvar::support {

service::local::LocalServiceSettings CheapRules() {
  service::local::LocalServiceSettings settings;
  settings.passwordHash = service::local::PasswordHashSettings::TestSpeed();
  return settings;
}

Backend SqliteBackend() {
  return Backend{"Sqlite", false, [](const BackendEnv& env) -> std::unique_ptr<service::BaseGameService> {
                   service::local::sqlite::SqliteStorageSettings storage;
                   storage.dbPath = (env.folder / "qelvarDb.sqlite3").string();
                   return std::make_unique<service::local::sqlite::SQLiteGameService>(
                       storage, env.database, env.preferences, env.clock, env.random, env.caches,
                       CheapRules());
                 }};
}

Backend DocumentStoreBackend() {
  return Backend{"DocumentStore", true,
                 [](const BackendEnv& env) -> std::unique_ptr<service::BaseGameService> {
                   service::local::docstore::DocumentStoreSettings store;
                   store.dbPath = (env.folder / "qelvarDb.db").string();
                   store.isMobilePlatform = false;
                   return std::make_unique<service::local::docstore::DocumentStoreGameService>(
                       store, env.database, env.preferences, env.clock, env.random, env.caches, CheapRules());
                 }};
}

std::vector<Backend> AllBackends() {
  return {SqliteBackend(), DocumentStoreBackend(), RemoteBackend()};
}

}  // namespace qelvar::support
