#pragma once
// The game records in one document-store file: ten collections of documents
// keyed by "Id", text equality with case, accents and surrounding spaces
// ignored, and one store transaction per game operation. Lists come in the
// store's order, insertion order (an updated document keeps its place), which
// is the SQL file's order too.

#include <cstddef>
#include <string>

#include "platform/docdb/collection.h"
#include "platform/docdb/database.h"
#include "service/local/game_storage.h"
#include "platform/core/fwd.h"

namespace qelvar::service::local::docstore {

struct DocStoreStorageSettings {
  std::string dbPath = "./qelvarDb.db";
  // NoMetaSync: a killed app loses nothing, a power cut never damages the file
  // (it may undo the last operations).
  platform::docdb::Durability durability = platform::docdb::Durability::NoMetaSync;
  std::size_t initialMapSize = std::size_t{64} << 20;
};

class DocStoreStorage final : public GameStorage {
 public:
  // Opens (creating when missing) the file and its collections. Never throws: a
  // file that cannot be opened leaves the storage unavailable, and every
  // transaction then reports a failure. When the store runs a write body again
  // (its map grew), `rewindOnRetry` is put back to its state at the first run,
  // so the rules draw the same numbers as they would have.
  explicit DocStoreStorage(DocStoreStorageSettings settings,
                           platform::core::RandomSource* rewindOnRetry = nullptr);
  ~DocStoreStorage() override;
  DocStoreStorage(const DocStoreStorage&) = delete;
  DocStoreStorage& operator=(const DocStoreStorage&) = delete;

  bool IsAvailable() const { return db_.IsOpen(); }
  // Why the storage is unavailable; empty when it is available.
  const std::string& OpenFailure() const { return openFailure_; }
  const std::string& DbPath() const { return settings_.dbPath; }
  const platform::docdb::Database& Db() const { return db_; }

  std::string Transact(TransactionKind kind, const Body& body) override;

  // Documents the last transaction read and wrote (inserted, replaced or
  // removed), counted over its last run: what a bare key-value loop would get and
  // put for the same operation.
  struct Touched {
    int reads = 0;
    int writes = 0;
  };
  Touched LastTouched() const { return lastTouched_; }

  // The ten collections, in the order they are got at start-up.
  struct Collections {
    platform::docdb::Collection player, playerItem, playerAuth, playerCurrency, playerStamina,
        playerFormation, playerUnlockItem, playerClearStage, playerBattle, playerCurrencyChange,
        grantedReceipt;
  };
  const Collections& Cols() const { return cols_; }

 private:
  void Open();

  DocStoreStorageSettings settings_;
  platform::core::RandomSource* rewindOnRetry_;
  platform::docdb::Database db_;
  Collections cols_;
  std::string openFailure_;
  bool inTransaction_ = false;
  Touched lastTouched_;
};

}  // namespace qelvar::service::local::docstore
