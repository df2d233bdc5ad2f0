#pragma once

// Inside the module only: the LMDB environment shared by every handle on one file.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include <lmdb.h>

#include "platform/docdb/database.h"
#include "platform/docdb/status.h"
#include "platform/docdb/transaction.h"

namespace qelvar::platform::docdb::detail {

// Sub-databases of one collection, named "d:<name>", "k:<name>" and "i:<name>:<field>".
struct CollectionDbs {
  MDB_dbi docs = 0;  // 8-byte big-endian insertion number -> document JSON
  MDB_dbi keys = 0;  // Id -> insertion number
  std::map<std::string, MDB_dbi, std::less<>> textIndexes;  // field -> normalized text -> insertion numbers
};

// Handles are published only after the transaction that opened them commits, and a
// reader takes its snapshot of this before it begins, so it never sees a handle its
// LMDB transaction does not know.
struct Catalog {
  std::map<std::string, CollectionDbs, std::less<>> collections;
};

struct TxnState {
  class Environment* env = nullptr;
  MDB_txn* txn = nullptr;
  bool writable = false;
  std::shared_ptr<const Catalog> base;
  std::unique_ptr<Catalog> pending;  // copy-on-write, for handles opened by this write
  Status failure;                    // a store fault: the transaction cannot commit
  bool mapFull = false;              // the fault is a full map: grow and run again

  const Catalog& catalog() const { return pending ? *pending : *base; }
  Catalog& MutableCatalog() {
    if (!pending) pending = std::make_unique<Catalog>(*base);
    return *pending;
  }
};

std::string LmdbError(int rc);

class Environment {
 public:
  static Result<std::shared_ptr<Environment>> OpenShared(const std::filesystem::path& path,
                                                         const DatabaseSettings& settings);
  ~Environment();
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;

  const std::filesystem::path& path() const noexcept { return path_; }
  std::size_t MapSize() const;

  Status Read(const std::function<Status(ReadTransaction&)>& body);
  Status Write(const std::function<Status(WriteTransaction&)>& body);

 private:
  Environment(MDB_env* env, std::filesystem::path path, const DatabaseSettings& settings);

  Status LoadCatalog();
  std::shared_ptr<const Catalog> CatalogSnapshot() const;
  void Publish(std::unique_ptr<Catalog> catalog);
  Status GrowIfNearlyFull();
  Status Grow(std::size_t atLeast);
  Status AdoptResizedMap();
  bool HeldByThisThread() const;
  int BeginRead(MDB_txn** txn);
  void EndRead(MDB_txn* txn);

  friend class ReadHold;

  MDB_env* env_;
  std::filesystem::path path_;
  DatabaseSettings settings_;
  std::size_t pageSize_ = 4096;

  std::mutex writer_;                // one write transaction at a time
  std::shared_mutex resize_;         // shared by every open transaction, exclusive to resize the map
  std::mutex turnstile_;             // held while resizing waits, so new readers queue instead of starving it
  mutable std::mutex catalogMutex_;  // guards the catalog pointer only
  std::shared_ptr<const Catalog> catalog_;
  // Ended read transactions kept for the next reads: beginning one anew allocates it
  // and takes the reader table's lock. Each keeps its reader slot, but no snapshot.
  std::mutex idleMutex_;
  std::vector<MDB_txn*> idleReaders_;
};

}  // namespace qelvar::platform::docdb::detail
