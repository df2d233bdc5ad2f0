/*
 * Runs writes from other threads on one writer thread, in batches, and runs reads on the caller's
 * own thread over a numbered connection. Write queues a job under the mutex and wakes WriterLoop,
 * which hands up to maxBatch jobs to RunBatch as one transaction. A job's done is called only once
 * the outcome of that commit is known. The mutex covers the queue, the stop flag and the observer,
 * and is released before bodies and callbacks run.
 */
#include "server/sqlite_server_store.h"

#include <pthread.h>

#include <exception>

#include "platform/core/log.h"
#include "server/server_records.h"
#include "server/server_schema.h"
#include "server/sql_write_transaction.h"
#include "service/local/sqlite/sqlite_connection.h"

namespace qelvar::server {

using platform::core::LogError;
using service::local::sqlite::SqliteConnection;
using service::local::sqlite::SqliteConnectionSettings;
using service::local::sqlite::Synchronous;

SqliteServerStore::SqliteServerStore(SqliteServerStoreSettings settings) : settings_(std::move(settings)) {
  const SqliteConnectionSettings writer{
      .dbPath = settings_.dbPath,
      .synchronous = Synchronous::Full,
      .busyTimeoutMs = settings_.busyTimeoutMs,
      .fileRole = "the server's database file",
      // Every connection would read the whole file before the server starts;
      // `qelvar-server migrate` checks it.
      .checkOnOpen = false};
  // The schema is migrated before the readers open. The thread starts last, so writer_ is used by
  // one thread at a time and a throw from a connection or the migration leaves no running thread
  // to join.
  writer_ = std::make_unique<SqliteConnection>(writer);
  MigrateSqliteSchema(*writer_);
  for (int i = 0; i < std::max(1, settings_.readers); ++i) readers_.push_back(std::make_unique<SqliteConnection>(writer));
  thread_ = std::thread([this] {
    pthread_setname_np(pthread_self(), "qelvar-writer");
    WriterLoop();
  });
}

SqliteServerStore::~SqliteServerStore() { Stop(); }

void SqliteServerStore::SetCommitObserver(CommitObserver observer) {
  std::lock_guard lock(mutex_);
  observer_ = std::move(observer);
}

void SqliteServerStore::Write(std::vector<std::string>, WriteBody body, WriteDone done) {
  {
    std::lock_guard lock(mutex_);
    if (!stopping_) {
      queue_.push_back({std::move(body), std::move(done)});
      wake_.notify_one();
      return;
    }
  }
  // After Stop the body is dropped unrun and done is called on the caller's thread, with the mutex
  // already released; a queued job's done runs on the writer thread.
  done(WriteOutcome::Unavailable);
}

// Waits for the jobs already queued. A second call finds the thread joined and does nothing more.
// Bodies and done callbacks on the writer thread must not call it, as that thread would join
// itself.
void SqliteServerStore::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    wake_.notify_one();
  }
  if (thread_.joinable()) thread_.join();
}

void SqliteServerStore::WriterLoop() {
  std::vector<Job> batch;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, and everything queued is committed
      // With 600 jobs queued and maxBatch 512, the first commit takes 512 and the next pass the
      // other 88.
      while (!queue_.empty() && batch.size() < settings_.maxBatch) {
        batch.push_back(std::move(queue_.front()));
        queue_.pop_front();
      }
    }
    RunBatch(batch);
    batch.clear();
  }
}

void SqliteServerStore::RunBatch(std::vector<Job>& batch) {
  std::vector<WriteOutcome> outcomes(batch.size(), WriteOutcome::Committed);
  bool whole = true;
  try {
    // IMMEDIATE takes the write lock now, so a busy database fails the batch before a body has
    // run.
    writer_->ExecuteNonQuery("BEGIN IMMEDIATE");
    SqlWriteTransaction txn(*writer_, [c = writer_.get()](std::string_view sql) { c->ExecuteNonQuery(sql); }, 0);
    for (size_t i = 0; i < batch.size(); ++i) {
      writer_->ExecuteNonQuery("SAVEPOINT job");
      try {
        batch[i].body(txn);
      } catch (const std::exception& e) {
        LogError(std::string("Server store: a write failed and was undone alone: ") + e.what());
        outcomes[i] = WriteOutcome::Failed;
        writer_->ExecuteNonQuery("ROLLBACK TO job");
      }
      // ROLLBACK TO undoes the job but keeps its savepoint open, so the release is needed after a
      // failure too.
      writer_->ExecuteNonQuery("RELEASE job");
    }
    writer_->ExecuteNonQuery("COMMIT");
  } catch (const std::exception& e) {
    LogError(std::string("Server store: a commit failed, nothing of its batch was saved: ") + e.what());
    writer_->RollBack();
    whole = false;
  }
  // A failed commit overrides the single results: Committed, Failed, Committed becomes Unavailable
  // three times.
  if (!whole) outcomes.assign(batch.size(), WriteOutcome::Unavailable);
  CommitObserver observer;
  {
    // Copied under the lock and called outside it, so an observer may itself call
    // SetCommitObserver. The count it gets includes jobs that failed alone.
    std::lock_guard lock(mutex_);
    observer = observer_;
  }
  if (whole && observer) observer(batch.size());
  for (size_t i = 0; i < batch.size(); ++i) batch[i].done(outcomes[i]);
}

bool SqliteServerStore::Read(int reader, const ReadBody& body) {
  if (reader < 0 || static_cast<size_t>(reader) >= readers_.size()) {
    LogError("Server store: no reader " + std::to_string(reader));
    return false;
  }
  SqliteConnection& connection = *readers_[static_cast<size_t>(reader)];
  try {
    // One transaction gives all the queries of body the same snapshot. No lock is taken here, so
    // two threads must not use the same reader number at once.
    connection.ExecuteNonQuery("BEGIN");
    body(connection);
    connection.ExecuteNonQuery("COMMIT");
    return true;
  } catch (const std::exception& e) {
    LogError(std::string("Server store: a read failed: ") + e.what());
    connection.RollBack();
    return false;
  }
}

}  // namespace qelvar::server
