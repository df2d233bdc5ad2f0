#pragma once
// The server's store on one SQLite file in WAL mode: one writer thread that
// takes every queued write, runs each in its own savepoint (so a failing one
// rolls back alone) and commits them together with synchronous=FULL (group
// commit); readers on connections of their own.

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/server_store.h"

namespace qelvar::service::local::sqlite {
class SqliteConnection;
}

namespace qelvar::server {

struct SqliteServerStoreSettings {
  std::string dbPath = "qelvarServer.sqlite3";
  int readers = 1;
  size_t maxBatch = 512;  // writes in one commit at most
  int busyTimeoutMs = 5000;
};

class SqliteServerStore final : public ServerStore {
 public:
  // Opens the file and brings its tables to the newest schema version; throws
  // StorageError when it cannot.
  explicit SqliteServerStore(SqliteServerStoreSettings settings);
  ~SqliteServerStore() override;

  using ServerStore::Write;
  // The players are not needed: the one writer runs every write in turn.
  void Write(std::vector<std::string> players, WriteBody body, WriteDone done) override;
  bool Read(int reader, const ReadBody& body) override;
  void Stop() override;
  void SetCommitObserver(CommitObserver observer) override;
  int Writers() const override { return 1; }

 private:
  struct Job {
    WriteBody body;
    WriteDone done;
  };
  void WriterLoop();
  void RunBatch(std::vector<Job>& batch);

  SqliteServerStoreSettings settings_;
  std::unique_ptr<service::local::sqlite::SqliteConnection> writer_;
  std::vector<std::unique_ptr<service::local::sqlite::SqliteConnection>> readers_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> queue_;
  bool stopping_ = false;
  CommitObserver observer_;
  std::thread thread_;
};

}  // namespace qelvar::server
