#pragma once
// The server's store on PostgreSQL, for one instance of several over one
// database. Writes run on a pool of connections at once, each in a transaction
// of its own at read committed that first takes the rows of its players with
// SELECT ... FOR UPDATE, in id order: a player's operations run one at a time
// across every instance, and other players' in parallel. A write that meets a
// deadlock or a key taken meanwhile (two instances registering one name) runs
// again and then sees the other's commit. No group commit of our own: the
// database writes the commits of concurrent transactions to its log together.
// Reads run on a connection of the serving thread, in one snapshot.

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/server_store.h"

namespace qelvar::service::local::postgres {
class PostgresConnection;
}

namespace qelvar::server {

struct PostgresServerStoreSettings {
  std::string url;  // postgresql://USER:PASSWORD@HOST:PORT/DB
  int readers = 1;  // one per serving thread
  int writers = 16;  // the pool's connections that run writes
  int attempts = 10;  // runs of one write at most
  int lockTimeoutMs = 5000;  // a write that waits longer for a row is unavailable
};

class PostgresServerStore final : public ServerStore {
 public:
  // Connects, brings the tables to the newest schema version and opens the
  // pool; throws StorageError when it cannot.
  explicit PostgresServerStore(PostgresServerStoreSettings settings);
  ~PostgresServerStore() override;

  using ServerStore::Write;
  void Write(std::vector<std::string> players, WriteBody body, WriteDone done) override;
  bool Read(int reader, const ReadBody& body) override;
  void Stop() override;
  void SetCommitObserver(CommitObserver observer) override;
  int Writers() const override { return static_cast<int>(writers_.size()); }

 private:
  struct Job {
    std::vector<std::string> players;
    WriteBody body;
    WriteDone done;
  };
  void WriterLoop(int slot);
  WriteOutcome Run(int slot, Job& job);

  PostgresServerStoreSettings settings_;
  std::vector<std::unique_ptr<service::local::postgres::PostgresConnection>> readers_;
  std::vector<std::unique_ptr<service::local::postgres::PostgresConnection>> writers_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> queue_;
  bool stopping_ = false;
  CommitObserver observer_;
  std::vector<std::thread> threads_;
};

// Where a database URL points, without its password: "USER@HOST:PORT/DB".
std::string DescribePostgresUrl(const std::string& url);
// The URL names a PostgreSQL database rather than a file.
bool IsPostgresUrl(const std::string& database);

}  // namespace qelvar::server
