#pragma once
// What the game server asks of its store: writes queued to a writer that
// commits many of them together and reports each only after its commit, and
// reads on a reader of the calling thread. SQLite now; another store (a
// database server with a pool of connections) implements the same.

#include <cstddef>
#include <cstdint>
#include <functional>

#include "service/local/game_storage.h"

namespace qelvar::server {

// The record operations of a queued write, with savepoints inside it.
class ServerTransaction : public service::local::RecordTransaction {
 public:
  // Runs body in a nested savepoint, undone when body returns false; a throw
  // undoes it and goes on up.
  virtual void Nested(const std::function<bool()>& body) = 0;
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

  // Queues a write. The body runs on the writer in arrival order, in a savepoint
  // of its own; done runs on the writer after the commit (or the failure) and
  // must return quickly.
  virtual void Write(WriteBody body, WriteDone done) = 0;
  // Runs body in one read transaction on reader `reader` (one per serving
  // thread, never shared). False, with an error line, when the store failed.
  virtual bool Read(int reader, const ReadBody& body) = 0;
  // Commits what is queued and ends the writer; later writes are Unavailable.
  virtual void Stop() = 0;
  virtual void SetCommitObserver(CommitObserver observer) = 0;
};

}  // namespace qelvar::server
