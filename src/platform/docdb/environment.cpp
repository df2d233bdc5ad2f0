/*
 * Opens LMDB files, runs read and write transactions on them and enlarges the memory map when it
 * fills. OpenShared hands out environments through a process-wide registry, after checking the
 * file and loading the catalog of collection handles. Read and Write run the caller's body in a
 * transaction while holding the shared side of resize_. Grow and AdoptResizedMap take the
 * exclusive side, so they must run after the calling thread has let go of its own hold. A write
 * that opened new handles publishes a new catalog only once it has committed.
 */
#include "platform/docdb/internal/environment.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/core/log.h"
#include "platform/docdb/file_check.h"

namespace qelvar::platform::docdb::detail {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMapGranule = std::size_t{64} << 10;
// More than the threads that read at once on a busy server; the rest are freed.
constexpr std::size_t kMaxIdleReaders = 8;

// Rounds up to whole granules and returns at least one: 100000 becomes 131072, and 0 becomes
// 65536. LMDB wants a map size that is a multiple of the system's page size.
std::size_t RoundUpToGranule(std::size_t size) {
  return std::max(kMapGranule, (size + kMapGranule - 1) / kMapGranule * kMapGranule);
}

// One environment per file per process: LMDB's locks break when a process opens the
// same file twice. An entry stays until its environment is closed, so a new open
// waits for a closing one instead of racing it.
struct Registry {
  struct Entry {
    std::weak_ptr<Environment> env;
    // Still identifies the environment once the weak pointer has expired, which is the state the
    // deleter finds it in.
    const Environment* raw = nullptr;
  };
  std::mutex mutex;
  std::condition_variable closed;
  std::map<std::string, Entry> entries;
};

Registry& TheRegistry() {
  static auto* registry = new Registry;  // never destroyed: handles may outlive static destructors
  return *registry;
}

// How many transactions of each environment this thread holds open. A map, so that
// the count a hold refers to stays put while holds on other stores come and go.
thread_local std::map<const Environment*, int> tHolds;

// Turns an exception into an Abort status. One that escaped would skip the EndRead, abort or
// commit after the call and leave the LMDB transaction open.
Status RunBody(const std::function<Status()>& body) {
  try {
    return body();
  } catch (const std::exception& e) {
    return Status::Abort(std::string("transaction body threw: ") + e.what());
  } catch (...) {
    return Status::Abort("transaction body threw");
  }
}

// Before LMDB follows a page of the file (it trusts every byte of it).
Status CheckStructure(MDB_env* env) {
  MDB_txn* txn = nullptr;
  if (int rc = mdb_txn_begin(env, nullptr, MDB_RDONLY, &txn); rc != 0) {
    return Status::Fail(ErrorCode::Storage, LmdbError(rc));
  }
  // The open snapshot keeps a writer in another process from reusing the pages its trees reach
  // while they are being walked.
  Status checked = CheckFileStructure(env, txn);
  mdb_txn_abort(txn);
  return checked;
}

Status OpenFailure(const fs::path& path, const std::string& why) {
  return Status::Fail(ErrorCode::OpenFailed, "cannot open document store '" + path.string() + "': " + why);
}

}  // namespace

std::string LmdbError(int rc) {
  return mdb_strerror(rc);
}

// Holds the shared side of the resize lock once per thread, however deep the nesting.
class ReadHold {
 public:
  explicit ReadHold(Environment& env) : env_(env), count_(tHolds[&env]) {
    // Only the outermost hold passes the turnstile. A nested one that queued there behind a
    // waiting Grow would block forever, since Grow waits for the shared lock this thread already
    // has.
    if (count_++ == 0) {
      std::lock_guard queue(env_.turnstile_);
      env_.resize_.lock_shared();
    }
  }
  ~ReadHold() {
    if (--count_ == 0) {
      env_.resize_.unlock_shared();
      // The entry must go at zero, because HeldByThisThread only looks for its presence. count_
      // refers into the erased entry and must not be used after this.
      tHolds.erase(&env_);
    }
  }
  ReadHold(const ReadHold&) = delete;
  ReadHold& operator=(const ReadHold&) = delete;

 private:
  Environment& env_;
  int& count_;
};

Result<std::shared_ptr<Environment>> Environment::OpenShared(const fs::path& path,
                                                             const DatabaseSettings& settings) {
  std::error_code ec;
  fs::path canonical = fs::weakly_canonical(fs::absolute(path, ec), ec);
  if (ec) return {nullptr, OpenFailure(path, ec.message())};
  auto status = fs::status(canonical, ec);
  if (fs::is_directory(status)) return {nullptr, OpenFailure(path, "it is a folder, not a database file")};
  // A path that does not exist passes both tests; mdb_env_open then creates the file.
  if (fs::exists(status) && !fs::is_regular_file(status)) {
    return {nullptr, OpenFailure(path, "it is not a regular file")};
  }

  Registry& registry = TheRegistry();
  std::unique_lock lock(registry.mutex);
  const std::string key = canonical.string();
  // An entry whose weak pointer has expired belongs to an environment still being closed. Its
  // deleter needs the registry mutex to erase the entry, and the wait releases that mutex
  // meanwhile.
  registry.closed.wait(lock, [&] {
    auto it = registry.entries.find(key);
    return it == registry.entries.end() || !it->second.env.expired();
  });
  if (auto it = registry.entries.find(key); it != registry.entries.end()) {
    return {it->second.env.lock(), Status::Ok()};
  }

  MDB_env* raw = nullptr;
  if (int rc = mdb_env_create(&raw); rc != 0) return {nullptr, OpenFailure(path, LmdbError(rc))};
  // MDB_NOSUBDIR makes the path the data file itself, not a folder. MDB_NOTLS ties a reader slot
  // to its transaction instead of its thread, so reads can nest on one thread and an idle reader
  // can be renewed on another.
  unsigned flags = MDB_NOSUBDIR | MDB_NOTLS;
  if (settings.durability == Durability::NoMetaSync) flags |= MDB_NOMETASYNC;
  // LMDB accepts the database and reader limits only before the environment is opened.
  int rc = mdb_env_set_maxdbs(raw, settings.maxSubDatabases);
  if (rc == 0) rc = mdb_env_set_maxreaders(raw, settings.maxReaders);
  if (rc == 0) rc = mdb_env_set_mapsize(raw, RoundUpToGranule(settings.initialMapSize));
  if (rc == 0) {
    // Checked before LMDB maps the file. An empty or missing file passes, and LMDB sets it up as a
    // new store.
    if (Status header = CheckFileHeader(canonical); !header) {
      mdb_env_close(raw);
      return {nullptr, OpenFailure(path, header.message)};
    }
    rc = mdb_env_open(raw, canonical.c_str(), flags, 0600);
  }
  if (rc != 0) {
    // LMDB requires this close even when the open itself failed.
    mdb_env_close(raw);
    if (rc == MDB_INVALID || rc == MDB_VERSION_MISMATCH) {
      return {nullptr, OpenFailure(path, "it is not a document store file (" + LmdbError(rc) + ")")};
    }
    return {nullptr, OpenFailure(path, LmdbError(rc))};
  }

  // Reader slots left by killed processes would pin old pages and grow the file.
  int staleReaders = 0;
  mdb_reader_check(raw, &staleReaders);
  if (Status sound = CheckStructure(raw); !sound) {
    mdb_env_close(raw);
    return {nullptr, OpenFailure(path, sound.message)};
  }
  // A plain unique_ptr owns the environment until the catalog is loaded: on failure its destructor
  // closes LMDB. The shared deleter below would lock the registry mutex, which this function still
  // holds.
  std::unique_ptr<Environment> made(new Environment(raw, canonical, settings));
  if (Status loaded = made->LoadCatalog(); !loaded) return {nullptr, OpenFailure(path, loaded.message)};
  std::shared_ptr<Environment> env(made.release(), [](Environment* doomed) {
    Registry& reg = TheRegistry();
    {
      std::lock_guard guard(reg.mutex);
      auto it = reg.entries.find(doomed->path_.string());
      if (it != reg.entries.end() && it->second.raw == doomed) reg.entries.erase(it);
      delete doomed;  // closes the LMDB environment while no other open can start
    }
    // Wakes every waiter, since opens of different paths wait on the same condition.
    reg.closed.notify_all();
  });
  registry.entries[key] = {env, env.get()};
  return {std::move(env), Status::Ok()};
}

Environment::Environment(MDB_env* env, fs::path path, const DatabaseSettings& settings)
    : env_(env), path_(std::move(path)), settings_(settings), catalog_(std::make_shared<const Catalog>()) {
  MDB_stat stat{};
  if (mdb_env_stat(env_, &stat) == 0 && stat.ms_psize > 0) pageSize_ = stat.ms_psize;
}

Environment::~Environment() {
  // Idle readers are reset but not freed, and LMDB wants all transactions ended before the
  // environment closes.
  for (MDB_txn* txn : idleReaders_) mdb_txn_abort(txn);
  mdb_env_close(env_);
}

std::size_t Environment::MapSize() const {
  MDB_envinfo info{};
  mdb_env_info(env_, &info);
  return info.me_mapsize;
}

// Opens the handles of every collection and index the file already holds. Runs before
// the environment is shared, so no other transaction can open handles meanwhile.
Status Environment::LoadCatalog() {
  MDB_txn* txn = nullptr;
  if (int rc = mdb_txn_begin(env_, nullptr, MDB_RDONLY, &txn); rc != 0)
    return Status::Fail(ErrorCode::Storage, LmdbError(rc));
  MDB_dbi main = 0;
  MDB_cursor* cursor = nullptr;
  int rc = mdb_dbi_open(txn, nullptr, 0, &main);
  if (rc == 0) rc = mdb_cursor_open(txn, main, &cursor);
  if (rc != 0) {
    mdb_txn_abort(txn);
    return Status::Fail(ErrorCode::Storage, LmdbError(rc));
  }
  std::vector<std::string> names;
  MDB_val key{}, data{};
  for (int op = MDB_FIRST; mdb_cursor_get(cursor, &key, &data, static_cast<MDB_cursor_op>(op)) == 0;
       op = MDB_NEXT) {
    names.emplace_back(static_cast<const char*>(key.mv_data), key.mv_size);
  }
  mdb_cursor_close(cursor);

  auto catalog = std::make_unique<Catalog>();
  auto open = [&](const std::string& name, unsigned flags, MDB_dbi* dbi) {
    return mdb_dbi_open(txn, name.c_str(), flags, dbi) == 0;
  };
  for (const auto& name : names) {
    // A name with a zero byte is skipped because mdb_dbi_open takes a C string and would look up
    // only the part before it.
    if (name.size() < 3 || name[1] != ':' || name.find('\0') != std::string::npos) continue;
    const std::string rest = name.substr(2);
    // LMDB reserves handle 0 for its free list, so a named database never gets it and 0 can mean
    // "not opened".
    MDB_dbi dbi = 0;
    if (name[0] == 'd' && open(name, 0, &dbi)) {
      catalog->collections[rest].docs = dbi;
    } else if (name[0] == 'k' && open(name, 0, &dbi)) {
      catalog->collections[rest].keys = dbi;
    } else if (name[0] == 'i') {
      // Splits at the first colon: "i:playerItem:PlayerId" leaves "playerItem:PlayerId", hence
      // collection "playerItem" and field "PlayerId". Further colons stay in the field; an empty
      // collection or field is skipped.
      auto colon = rest.find(':');
      if (colon == std::string::npos || colon == 0 || colon + 1 == rest.size()) continue;
      if (open(name, MDB_DUPSORT, &dbi))
        catalog->collections[rest.substr(0, colon)].textIndexes[rest.substr(colon + 1)] = dbi;
    }
  }
  // A half-made collection (never written by this module) is dropped from the catalog.
  std::erase_if(catalog->collections,
                [](const auto& entry) { return entry.second.docs == 0 || entry.second.keys == 0; });
  // Nothing was written, but the commit is what keeps the handles: LMDB closes those opened in a
  // transaction that aborts.
  if (rc = mdb_txn_commit(txn); rc != 0) return Status::Fail(ErrorCode::Storage, LmdbError(rc));
  Publish(std::move(catalog));
  return Status::Ok();
}

std::shared_ptr<const Catalog> Environment::CatalogSnapshot() const {
  std::lock_guard lock(catalogMutex_);
  return catalog_;
}

// Swaps the pointer and leaves the old catalog untouched, so transactions holding that snapshot go
// on reading it.
void Environment::Publish(std::unique_ptr<Catalog> catalog) {
  std::shared_ptr<const Catalog> next(std::move(catalog));
  std::lock_guard lock(catalogMutex_);
  catalog_ = std::move(next);
}

bool Environment::HeldByThisThread() const {
  return tHolds.contains(this);
}

Status Environment::Read(const std::function<Status(ReadTransaction&)>& body) {
  for (int attempt = 0;; ++attempt) {
    auto catalog = CatalogSnapshot();  // before the LMDB snapshot, see Catalog
    MDB_txn* txn = nullptr;
    Status outcome;
    {
      ReadHold hold(*this);
      int rc = BeginRead(&txn);
      // Only the first attempt of an outermost read may retry. A nested read would still hold the
      // shared lock through its outer one, and AdoptResizedMap would then wait for its own thread.
      if (rc == MDB_MAP_RESIZED && attempt == 0 && tHolds[this] == 1) {
        // Another process grew the file; adopt its size once we let go of the lock.
      } else if (rc != 0) {
        return Status::Fail(ErrorCode::Storage,
                            "cannot begin a transaction on '" + path_.string() + "': " + LmdbError(rc));
      } else {
        TxnState state;
        state.env = this;
        state.txn = txn;
        state.base = std::move(catalog);
        ReadTransaction view(&state);
        outcome = RunBody([&] { return body(view); });
        EndRead(txn);
        // A store fault outranks the body's status, so a body that returned Ok cannot hide it.
        return state.failure.ok() ? outcome : state.failure;
      }
    }
    if (Status adopted = AdoptResizedMap(); !adopted) return adopted;
  }
}

int Environment::BeginRead(MDB_txn** txn) {
  MDB_txn* idle = nullptr;
  {
    std::lock_guard lock(idleMutex_);
    if (!idleReaders_.empty()) {
      idle = idleReaders_.back();
      idleReaders_.pop_back();
    }
  }
  if (idle != nullptr) {
    // Renewing gives the old transaction object a new snapshot. It happens outside idleMutex_,
    // which guards only the list.
    if (mdb_txn_renew(idle) == 0) {
      *txn = idle;
      return 0;
    }
    mdb_txn_abort(idle);  // a fresh one reports why, if it fails too
  }
  return mdb_txn_begin(env_, nullptr, MDB_RDONLY, txn);
}

void Environment::EndRead(MDB_txn* txn) {
  // Drops the snapshot at once, so an idle reader does not pin old pages.
  mdb_txn_reset(txn);
  {
    std::lock_guard lock(idleMutex_);
    if (idleReaders_.size() < kMaxIdleReaders) {
      idleReaders_.push_back(txn);
      return;
    }
  }
  mdb_txn_abort(txn);
}

Status Environment::Write(const std::function<Status(WriteTransaction&)>& body) {
  // Must come before locking writer_: a nested write would lock that mutex twice, and a write
  // inside a read could never get the exclusive lock it needs to grow the map.
  if (HeldByThisThread()) {
    return Status::Fail(ErrorCode::NestedTransaction,
                        "a write cannot start inside another transaction of the same store on this thread");
  }
  std::lock_guard writer(writer_);
  for (;;) {
    if (Status grown = GrowIfNearlyFull(); !grown) return grown;
    enum class Retry { Grow, AdoptSize } retry = Retry::Grow;
    {
      ReadHold hold(*this);
      MDB_txn* txn = nullptr;
      int rc = mdb_txn_begin(env_, nullptr, 0, &txn);
      if (rc == MDB_MAP_RESIZED) {
        retry = Retry::AdoptSize;
      } else if (rc != 0) {
        return Status::Fail(ErrorCode::Storage,
                            "cannot begin a transaction on '" + path_.string() + "': " + LmdbError(rc));
      } else {
        TxnState state;
        state.env = this;
        state.txn = txn;
        state.writable = true;
        // Taken after the begin, unlike in Read. That is sound because writer_ is held and only
        // writers publish once the environment is shared, so the copy made from this base loses no
        // other write's handles.
        state.base = CatalogSnapshot();
        WriteTransaction scope(&state);
        Status outcome = RunBody([&] { return body(scope); });
        // Tested before the other faults, since a full map calls for another run and not for an
        // error to the caller.
        if (state.mapFull) {
          mdb_txn_abort(txn);
        } else if (!state.failure.ok() || !outcome.ok()) {
          mdb_txn_abort(txn);
          return state.failure.ok() ? outcome : state.failure;
        } else {
          rc = mdb_txn_commit(txn);  // frees the transaction whatever it returns
          if (rc == 0) {
            // Published only after the commit, because until then the new handles belong to this
            // transaction alone.
            if (state.pending) Publish(std::move(state.pending));
            return Status::Ok();
          }
          if (rc != MDB_MAP_FULL) {
            return Status::Fail(ErrorCode::Storage,
                                "cannot commit to '" + path_.string() + "': " + LmdbError(rc));
          }
        }
      }
    }
    // Resizing needs every transaction of the process closed, ours included.
    Status resized = retry == Retry::Grow ? Grow(MapSize() + 1) : AdoptResizedMap();
    // On success the loop starts again with a fresh TxnState, so the pending catalog and faults of
    // the rolled-back run are gone.
    if (!resized) return resized;
  }
}

// Growing ahead keeps most writes from running twice; a write that still fills the
// map is rolled back and run again after Grow.
Status Environment::GrowIfNearlyFull() {
  MDB_envinfo info{};
  mdb_env_info(env_, &info);
  // me_last_pgno is a page number counted from zero, hence the plus one.
  const std::size_t used = (info.me_last_pgno + 1) * pageSize_;
  // Grows once three quarters are in use. With a map of 64 MiB, 48 MiB used gives 48 / 3 * 4 = 64,
  // which is not below 64, so the map grows.
  if (used / 3 * 4 < info.me_mapsize) return Status::Ok();
  return Grow(info.me_mapsize + 1);
}

Status Environment::Grow(std::size_t atLeast) {
  // The turnstile comes first, in the same order as in ReadHold: new outermost holds queue on it
  // while the existing ones drain from resize_.
  std::unique_lock queue(turnstile_);
  std::unique_lock lock(resize_);
  const std::size_t current = MapSize();
  // The map may have grown since the caller measured it, for example when a read adopted another
  // process's size.
  if (current >= atLeast) return Status::Ok();
  const std::size_t limit = RoundUpToGranule(settings_.maxMapSize);
  // Doubles from the current size: 64 MiB asked for one byte more becomes 128 MiB. With a limit of
  // 100 MiB it becomes 100, because 64 is above half the limit; that test also keeps the doubling
  // from overflowing.
  std::size_t next = current;
  while (next < atLeast && next < limit) next = next > limit / 2 ? limit : next * 2;
  next = std::min(RoundUpToGranule(next), limit);
  // Also true when the map is already at or above the limit, so the limit never shrinks an
  // existing map.
  if (next < atLeast) {
    std::string message = "document store '" + path_.string() + "' reached its size limit of " +
                          std::to_string(limit) + " bytes";
    core::LogWarning(message);
    return Status::Fail(ErrorCode::Storage, std::move(message));
  }
  if (int rc = mdb_env_set_mapsize(env_, next); rc != 0) {
    return Status::Fail(ErrorCode::Storage,
                        "cannot grow document store '" + path_.string() + "': " + LmdbError(rc));
  }
  core::LogInfo("document store '" + path_.string() + "' grew its map to " + std::to_string(next >> 10) +
                " KiB");
  return Status::Ok();
}

Status Environment::AdoptResizedMap() {
  std::unique_lock queue(turnstile_);
  std::unique_lock lock(resize_);
  // Size 0 tells LMDB to take over the size recorded in the file. Like any resize, it needs this
  // process to have no active transaction, hence the exclusive lock.
  if (int rc = mdb_env_set_mapsize(env_, 0); rc != 0) {
    return Status::Fail(ErrorCode::Storage,
                        "cannot adopt the grown map of '" + path_.string() + "': " + LmdbError(rc));
  }
  return Status::Ok();
}

}  // namespace qelvar::platform::docdb::detail
