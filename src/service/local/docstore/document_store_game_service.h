#pragma once
// The local game service on a document-store file: the shared local rules over
// the document storage.

#include <filesystem>
#include <string>

#include "platform/core/paths.h"
#include "service/local/docstore/doc_store_storage.h"
#include "service/local/local_game_service.h"

namespace qelvar::service::local::docstore {

struct DocumentStoreSettings {
  std::string dbPath = "./qelvarDb.db";
  // Whether dbPath goes inside persistentDataFolder by the mobile rule (see
  // ResolveDbPath); elsewhere it is used as configured, relative to the working
  // directory.
  bool isMobilePlatform = platform::core::IsMobilePlatform();
  std::filesystem::path persistentDataFolder;
  DocStoreStorageSettings storage;  // its dbPath is replaced by the resolved one
};

namespace detail {
// Holds the storage so that it is built before the rules that use it.
struct DocStoreStorageHolder {
  DocStoreStorageHolder(const DocumentStoreSettings& settings, platform::core::RandomSource& random);
  DocStoreStorage storage;
};
}  // namespace detail

class DocumentStoreGameService : private detail::DocStoreStorageHolder, public LocalGameService {
 public:
  // A file that cannot be opened makes every operation answer "ERROR_UNKNOW"
  // (with an error log line).
  DocumentStoreGameService(const DocumentStoreSettings& storeSettings, const data::GameDatabase& database,
                           platform::core::Preferences& preferences, const platform::core::Clock& clock,
                           platform::core::RandomSource& random, player::PlayerCaches& caches,
                           LocalServiceSettings settings = {});

  DocStoreStorage& GetStorage() { return storage; }
  // The path actually used.
  const std::string& DbPath() const { return storage.DbPath(); }
};

}  // namespace qelvar::service::local::docstore
