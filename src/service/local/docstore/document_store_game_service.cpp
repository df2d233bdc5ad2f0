/*
 * Builds a local game service whose records live in a document-store file. The configured path is
 * resolved into a copy of the storage settings, the first base constructs the storage from that
 * copy, and the second base receives the finished storage. Storage and rules draw on the same
 * random source.
 */
#include "service/local/docstore/document_store_game_service.h"

#include "service/local/db_path.h"

namespace qelvar::service::local::docstore {

namespace {

// Works on a copy, so the caller's settings keep the configured path; a dbPath set inside
// settings.storage is overwritten.
DocStoreStorageSettings Resolved(const DocumentStoreSettings& settings) {
  DocStoreStorageSettings storage = settings.storage;
  storage.dbPath = ResolveDbPath(settings.dbPath, settings.isMobilePlatform, settings.persistentDataFolder);
  return storage;
}

}  // namespace

detail::DocStoreStorageHolder::DocStoreStorageHolder(const DocumentStoreSettings& settings,
                                                     platform::core::RandomSource& random)
    : storage(Resolved(settings), &random) {}

DocumentStoreGameService::DocumentStoreGameService(const DocumentStoreSettings& storeSettings,
                                                   const data::GameDatabase& database,
                                                   platform::core::Preferences& preferences,
                                                   const platform::core::Clock& clock,
                                                   platform::core::RandomSource& random,
                                                   player::PlayerCaches& caches, LocalServiceSettings settings)
    : DocStoreStorageHolder(storeSettings, random),
      LocalGameService(storage, database, preferences, clock, random, caches, settings) {}

}  // namespace qelvar::service::local::docstore
