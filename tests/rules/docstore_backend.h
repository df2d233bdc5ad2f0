#pragma once
// The document-store back end of the rule suite: a fresh store file in the
// case's folder, with the cheap password cost of the tests.

#include <memory>

#include "backends.h"
#include "service/local/docstore/document_store_game_service.h"

namespace qelvar::rules_testing {

inline Backend DocumentStoreBackend() {
  return Backend{"DocumentStore", true,
                 [](const BackendEnv& env) -> std::unique_ptr<service::BaseGameService> {
                   service::local::docstore::DocumentStoreSettings store;
                   store.dbPath = (env.folder / "qelvarDb.db").string();
                   store.isMobilePlatform = false;
                   service::local::LocalServiceSettings rules;
                   rules.passwordHash = service::local::PasswordHashSettings::TestSpeed();
                   return std::make_unique<service::local::docstore::DocumentStoreGameService>(
                       store, env.database, env.preferences, env.clock, env.random, env.caches, rules);
                 }};
}

}  // namespace qelvar::rules_testing
