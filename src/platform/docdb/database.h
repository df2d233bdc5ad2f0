#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/docdb/collection.h"
#include "platform/docdb/fwd.h"
#include "platform/docdb/status.h"
#include "platform/docdb/transaction.h"

namespace qelvar::platform::docdb {

enum class Durability {
  // Every commit flushes the pages it wrote; the small header page is flushed by the
  // next commit or by the system. A killed process loses nothing committed; a power
  // cut leaves the file whole but may undo the last commits. One flush per commit.
  NoMetaSync,
  // Every commit also flushes the header page: nothing committed is lost even on a
  // power cut, at the cost of a second flush per commit.
  Full,
};

struct DatabaseSettings {
  Durability durability = Durability::NoMetaSync;
  // Address space reserved for the file; it doubles whenever it fills, up to the
  // maximum. The file on disk only takes what is stored.
  std::size_t initialMapSize = std::size_t{64} << 20;
  std::size_t maxMapSize = std::size_t{1} << 40;
  // Collections take two sub-databases each, and every text index one more.
  unsigned maxSubDatabases = 256;
  unsigned maxReaders = 126;
};

// One store file (the lock file beside it is the path with "-lock"). A process opens
// each file once: opening the same file again shares the first handle's environment
// and settings. Handles are cheap to copy and safe to use from several threads: reads
// run side by side, writes one at a time. A store open across fork() must not be used
// by the child; open it after the fork instead.
//
//   auto db = Database::Open("./game.db");
//   Collection items = db.value.GetCollection("playerItem");
//   items.EnsureTextIndex("PlayerId");
//   Status sold = db.value.Write([&](WriteTransaction& txn) {
//     auto stack = txn.FindOne(items, Condition::Where("PlayerId", id).Less("Amount", 99));
//     ...                                  // every write here commits together, or none
//   });
class Database {
 public:
  Database() = default;

  // Creates the file when it does not exist (its folder must).
  static Result<Database> Open(const std::filesystem::path& path, const DatabaseSettings& settings = {});

  bool IsOpen() const noexcept { return env_ != nullptr; }
  const std::filesystem::path& Path() const;
  bool SharesEnvironmentWith(const Database& other) const noexcept { return env_ && env_ == other.env_; }
  std::size_t MapSize() const;

  // Names may not be empty or contain ':'; a bad name fails on first use.
  Collection GetCollection(std::string name) const;

  // Read transactions are snapshots; keep them short, since growing the map waits
  // for them.
  Status Read(const std::function<Status(ReadTransaction&)>& body) const;
  // The body may run more than once: when the map fills, the transaction is rolled
  // back, the map grown and the body run again. Keep its effects inside the
  // transaction or make them safe to repeat. A write cannot start inside another
  // transaction of the same store on the same thread.
  Status Write(const std::function<Status(WriteTransaction&)>& body) const;

 private:
  explicit Database(std::shared_ptr<detail::Environment> env) : env_(std::move(env)) {}

  std::shared_ptr<detail::Environment> env_;
};

}  // namespace qelvar::platform::docdb
