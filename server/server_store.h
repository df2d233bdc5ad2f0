#pragma once
// What the game server asks of its store: queued writes, each reported only
// after its commit, and reads on a reader of the calling thread. The SQLite
// store has one writer that commits many writes together; the PostgreSQL store
// runs writes on a pool of connections at once, each write in a transaction of
// its own that first locks the rows of the players it is for.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "service/local/game_storage.h"

namespace qelvar::server {

// The record operations of a queued write, with savepoints inside it.
class ServerTransaction : public service::local::RecordTransaction {
 public:
  // Runs body in a nested savepoint, undone when body returns false; a throw
  // undoes it and goes on up.
  virtual void Nested(const std::function<bool()>& body) = 0;
  // Which of the store's writers runs the body (0 to Writers() - 1): writers run
  // at once, so a body takes the rules object of its own.
  virtual int Slot() const = 0;
};

enum class WriteOutcome {
  Committed,    // durable
  Failed,       // the body threw: it alone was undone, nothing of it is stored
  Unavailable,  // the store could not begin or commit: nothing of the batch is stored
};

struct StoreStatistics {
  uint64_t commits = 0;
  uint64_t operations = 0;
};

class ServerStore {
 public:
  using WriteBody = std::function<void(ServerTransaction&)>;
  using WriteDone = std::function<void(WriteOutcome)>;
  using ReadBody = std::function<void(service::local::RecordTransaction&)>;
  // Called after each commit with the number of writes it held.
  using CommitObserver = std::function<void(size_t batch)>;

  virtual ~ServerStore() = default;

  // Queues a write for some players (none for a write that belongs to no player
  // yet: a sign-in, upkeep). The body runs in a savepoint or a transaction of
  // its own; writes for one player never run at once, on any instance of the
  // server. A store may run a body again (after a deadlock, or when a key it
  // inserts was taken meanwhile), so it keeps its effects inside the
  // transaction and overwrites what it hands out. done runs on a writer thread
  // after the commit (or the failure) and must return quickly.
  virtual void Write(std::vector<std::string> players, WriteBody body, WriteDone done) = 0;
  void Write(WriteBody body, WriteDone done) { Write({}, std::move(body), std::move(done)); }
  // Runs body in one read transaction on reader `reader` (one per serving
  // thread, never shared). False, with an error line, when the store failed.
  virtual bool Read(int reader, const ReadBody& body) = 0;
  // Commits what is queued and ends the writer; later writes are Unavailable.
  virtual void Stop() = 0;
  virtual void SetCommitObserver(CommitObserver observer) = 0;
  // How many writes may run at once.
  virtual int Writers() const = 0;
};

}  // namespace qelvar::server
