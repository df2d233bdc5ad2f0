/*
 * Supplies the table of back ends that the rule cases run on. Each factory returns a Backend whose
 * `make` lambda runs later, so a store is opened only when a case passes in its BackendEnv. The
 * makers written here hand the environment's database, clock, random source and caches to a local
 * service together with CheapRules, and AllBackends lets one environment variable choose which of
 * them take part.
 */
#include "support/backends.h"

#include <cstdlib>
#include <string_view>

#include "service/local/docstore/document_store_game_service.h"
#include "service/local/postgres/postgres_storage.h"
#include "service/local/sqlite/sqlite_game_service.h"
#include "support/postgres_cluster.h"

namespace qelvar::support {

namespace {

// The local rules over a PostgreSQL store that it owns.
struct PostgresStorageHolder {
  explicit PostgresStorageHolder(std::string url) : storage({.url = std::move(url)}) {}
  service::local::postgres::PostgresStorage storage;
};

// Bases are built in the order listed, so `storage` exists before LocalGameService's constructor
// receives it and is destroyed after that base. As a plain member it would be built too late.
class PostgresGameService : private PostgresStorageHolder, public service::local::LocalGameService {
 public:
  PostgresGameService(std::string url, const BackendEnv& env)
      : PostgresStorageHolder(std::move(url)),
        LocalGameService(storage, env.database, env.preferences, env.clock, env.random, env.caches, CheapRules()) {}
};

bool OnPostgresOnly() {
  const char* backend = std::getenv("QELVAR_TEST_BACKEND");
  // getenv gives null for an unset variable, and a string_view must not be made from null, so the
  // pointer is tested first.
  return backend && std::string_view(backend) == "postgresql";
}

}  // namespace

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

Backend PostgresBackend() {
  return Backend{"Postgres", false, [](const BackendEnv& env) -> std::unique_ptr<service::BaseGameService> {
                   // Isolation comes from a new schema for each call, not from env.folder. The
                   // first call also starts the shared cluster.
                   return std::make_unique<PostgresGameService>(PostgresCluster::Shared().FreshSchemaUrl("rules"),
                                                                env);
                 }};
}

std::vector<Backend> AllBackends() {
  if (OnPostgresOnly()) return {PostgresBackend()};
  return {SqliteBackend(), DocumentStoreBackend(), RemoteBackend()};
}

}  // namespace qelvar::support
