#include "server/postgres_server_store.h"

#include <libpq-fe.h>
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <exception>

#include "platform/core/log.h"
#include "server/server_schema.h"
#include "server/sql_write_transaction.h"
#include "service/local/postgres/postgres_connection.h"

namespace qelvar::server {

using platform::core::LogError;
using platform::core::LogWarning;
using service::local::postgres::PostgresConnection;
using service::local::postgres::PostgresConnectionSettings;
using service::local::postgres::PostgresError;

bool IsPostgresUrl(const std::string& database) {
  return database.rfind("postgresql://", 0) == 0 || database.rfind("postgres://", 0) == 0;
}

std::string DescribePostgresUrl(const std::string& url) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(url.c_str(), &error);
  if (!options) {
    if (error) PQfreemem(error);
    return "a PostgreSQL database (its URL does not parse)";
  }
  std::string user, host, port, db;
  for (PQconninfoOption* o = options; o->keyword; ++o) {
    if (!o->val) continue;
    const std::string_view key = o->keyword;
    if (key == "user") user = o->val;
    if (key == "host" || (key == "hostaddr" && host.empty())) host = o->val;
    if (key == "port") port = o->val;
    if (key == "dbname") db = o->val;
  }
  PQconninfoFree(options);
  std::string text = "postgresql " + (user.empty() ? "" : user + "@") + (host.empty() ? "localhost" : host);
  if (!port.empty()) text += ":" + port;
  return text + "/" + db;
}

PostgresServerStore::PostgresServerStore(PostgresServerStoreSettings settings) : settings_(std::move(settings)) {
  const PostgresConnectionSettings connection{.url = settings_.url};
  {
    PostgresConnection migrator(connection);
    MigratePostgresSchema(migrator);
  }
  for (int i = 0; i < std::max(1, settings_.readers); ++i) {
    readers_.push_back(std::make_unique<PostgresConnection>(connection));
  }
  PostgresConnectionSettings writer = connection;
  writer.lockTimeoutMs = settings_.lockTimeoutMs;
  for (int i = 0; i < std::max(1, settings_.writers); ++i) {
    writers_.push_back(std::make_unique<PostgresConnection>(writer));
  }
  for (int slot = 0; slot < static_cast<int>(writers_.size()); ++slot) {
    threads_.emplace_back([this, slot] {
      pthread_setname_np(pthread_self(), "qelvar-writer");
      WriterLoop(slot);
    });
  }
}

PostgresServerStore::~PostgresServerStore() { Stop(); }

void PostgresServerStore::SetCommitObserver(CommitObserver observer) {
  std::lock_guard lock(mutex_);
  observer_ = std::move(observer);
}

void PostgresServerStore::Write(std::vector<std::string> players, WriteBody body, WriteDone done) {
  {
    std::lock_guard lock(mutex_);
    if (!stopping_) {
      queue_.push_back({std::move(players), std::move(body), std::move(done)});
      wake_.notify_one();
      return;
    }
  }
  done(WriteOutcome::Unavailable);
}

void PostgresServerStore::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    wake_.notify_all();
  }
  for (auto& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
}

void PostgresServerStore::WriterLoop(int slot) {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, and everything queued is done
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    const WriteOutcome outcome = Run(slot, job);
    if (outcome == WriteOutcome::Committed) {
      CommitObserver observer;
      {
        std::lock_guard lock(mutex_);
        observer = observer_;
      }
      if (observer) observer(1);
    }
    job.done(outcome);
  }
}

WriteOutcome PostgresServerStore::Run(int slot, Job& job) {
  PostgresConnection& c = *writers_[static_cast<size_t>(slot)];
  std::sort(job.players.begin(), job.players.end());
  job.players.erase(std::unique(job.players.begin(), job.players.end()), job.players.end());
  std::string last;
  for (int attempt = 1; attempt <= settings_.attempts; ++attempt) {
    bool committing = false;
    try {
      if (c.IsBroken()) c.Reconnect();
      c.Execute("BEGIN");
      // In one order everywhere, so that two writes for the same two players wait instead of deadlocking.
      for (const std::string& player : job.players) c.Run("SELECT 1 FROM player WHERE id = $1 FOR UPDATE", {player});
      SqlWriteTransaction txn(c, [&c](std::string_view sql) { c.Execute(sql); }, slot);
      job.body(txn);
      committing = true;
      c.Commit();
      return WriteOutcome::Committed;
    } catch (const PostgresError& e) {
      c.RollBack();
      last = e.what();
      if (committing && e.ConnectionLost()) {
        LogError("Server store: the connection was lost during a commit, its outcome is unknown: " + last);
        return WriteOutcome::Unavailable;
      }
      // Lost before the commit: the transaction ended with the session and runs again on a new one.
      if (e.ConnectionLost()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20 * attempt));
        continue;
      }
      if (e.Retryable()) continue;
      if (e.SqlState() == "55P03") {
        LogError("Server store: a write waited too long for a lock and was undone: " + last);
        return WriteOutcome::Unavailable;
      }
      LogError("Server store: a write failed and was undone: " + last);
      return committing ? WriteOutcome::Unavailable : WriteOutcome::Failed;
    } catch (const std::exception& e) {
      c.RollBack();
      LogError(std::string("Server store: a write failed and was undone: ") + e.what());
      return WriteOutcome::Failed;
    }
  }
  LogWarning("Server store: a write gave up after " + std::to_string(settings_.attempts) + " runs: " + last);
  return WriteOutcome::Unavailable;
}

bool PostgresServerStore::Read(int reader, const ReadBody& body) {
  if (reader < 0 || static_cast<size_t>(reader) >= readers_.size()) {
    LogError("Server store: no reader " + std::to_string(reader));
    return false;
  }
  PostgresConnection& c = *readers_[static_cast<size_t>(reader)];
  for (int attempt = 1;; ++attempt) {
    try {
      if (c.IsBroken()) c.Reconnect();
      c.Execute("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
      body(c);
      c.Commit();
      return true;
    } catch (const PostgresError& e) {
      c.RollBack();
      // A connection the database closed meanwhile (a restart, a failover): once more on a new one.
      if (e.ConnectionLost() && attempt == 1) continue;
      LogError(std::string("Server store: a read failed: ") + e.what());
      return false;
    } catch (const std::exception& e) {
      c.RollBack();
      LogError(std::string("Server store: a read failed: ") + e.what());
      return false;
    }
  }
}

}  // namespace qelvar::server
