#include "server/sqlite_server_store.h"

#include <pthread.h>

#include <exception>

#include "platform/core/log.h"
#include "server/server_records.h"
#include "server/server_schema.h"
#include "service/local/sqlite/sqlite_connection.h"

namespace qelvar::server {

using platform::core::LogError;
using service::local::Query;
using service::local::RecordSink;
using service::local::StorageError;
using service::local::sqlite::SqliteConnection;
using service::local::sqlite::SqliteConnectionSettings;
using service::local::sqlite::Synchronous;

namespace {

// The writer's connection as the bodies see it, with savepoints.
class SqliteWriterTransaction final : public ServerTransaction {
 public:
  explicit SqliteWriterTransaction(SqliteConnection& connection) : c_(connection) {}

  void Select(const Query& query, RecordSink& into) override { c_.Select(query, into); }
  bool Exists(const Query& query) override { return c_.Exists(query); }
  void Insert(const player::RecordKind& kind, const void* record) override { c_.Insert(kind, record); }
  void Update(const player::RecordKind& kind, const void* record, player::FieldMask fields) override {
    c_.Update(kind, record, fields);
  }
  void Delete(const Query& query) override { c_.Delete(query); }

  int Slot() const override { return 0; }

  void Nested(const std::function<bool()>& body) override {
    c_.ExecuteNonQuery("SAVEPOINT nested");
    bool keep = false;
    try {
      keep = body();
    } catch (...) {
      c_.ExecuteNonQuery("ROLLBACK TO nested");
      c_.ExecuteNonQuery("RELEASE nested");
      throw;
    }
    if (!keep) c_.ExecuteNonQuery("ROLLBACK TO nested");
    c_.ExecuteNonQuery("RELEASE nested");
  }

 private:
  SqliteConnection& c_;
};

}  // namespace

SqliteServerStore::SqliteServerStore(SqliteServerStoreSettings settings) : settings_(std::move(settings)) {
  const SqliteConnectionSettings writer{
      .dbPath = settings_.dbPath,
      .synchronous = Synchronous::Full,
      .busyTimeoutMs = settings_.busyTimeoutMs,
      .fileRole = "the server's database file",
      // Every connection would read the whole file before the server starts;
      // `qelvar-server migrate` checks it.
      .checkOnOpen = false};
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
  done(WriteOutcome::Unavailable);
}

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
    writer_->ExecuteNonQuery("BEGIN IMMEDIATE");
    SqliteWriterTransaction txn(*writer_);
    for (size_t i = 0; i < batch.size(); ++i) {
      writer_->ExecuteNonQuery("SAVEPOINT job");
      try {
        batch[i].body(txn);
      } catch (const std::exception& e) {
        LogError(std::string("Server store: a write failed and was undone alone: ") + e.what());
        outcomes[i] = WriteOutcome::Failed;
        writer_->ExecuteNonQuery("ROLLBACK TO job");
      }
      writer_->ExecuteNonQuery("RELEASE job");
    }
    writer_->ExecuteNonQuery("COMMIT");
  } catch (const std::exception& e) {
    LogError(std::string("Server store: a commit failed, nothing of its batch was saved: ") + e.what());
    writer_->RollBack();
    whole = false;
  }
  if (!whole) outcomes.assign(batch.size(), WriteOutcome::Unavailable);
  CommitObserver observer;
  {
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
