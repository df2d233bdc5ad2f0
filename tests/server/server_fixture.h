#pragma once
// A real game server for the server tests: the sample game's content, a fresh
// store (an SQLite file in a temporary folder, or with QELVAR_TEST_STORE=postgresql
// a fresh schema of the program's throwaway PostgreSQL cluster), port 0, a
// cheap password hash and a clock the tests may move forward. One shared server
// serves a test program; tests of settings (rate limits, short tokens) start
// their own.

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <gtest/gtest.h>

#include "http_client.h"
#include "platform/core/clock.h"
#include "server/game_server.h"
#include "server/server_store.h"

namespace qelvar::data {
class GameDatabase;
}
namespace qelvar::service::local::postgres {
class PostgresConnection;
}

namespace qelvar::server::testing {

// The system clock plus an offset the tests set.
class TestClock final : public platform::core::Clock {
 public:
  int64_t NowMilliseconds() const override;
  void Advance(int64_t milliseconds) { offset_ += milliseconds; }

 private:
  platform::core::SystemClock system_;
  std::atomic<int64_t> offset_{0};
};

// The sample game, loaded once for the program.
const data::GameDatabase& SampleGame();

GameServerSettings TestSettings();

enum class StoreKind { Sqlite, Postgres };
// The store of this run: QELVAR_TEST_STORE=postgresql (the CTest entries that end
// in _postgresql) chooses PostgreSQL.
StoreKind TestStoreKind();
const char* StoreName(StoreKind kind);

// A fresh store of a kind: an SQLite file in a temporary folder, or a fresh
// schema of the cluster. Removed (the folder) when it goes.
class TestDatabase {
 public:
  explicit TestDatabase(StoreKind kind = TestStoreKind());
  ~TestDatabase();
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  StoreKind Kind() const { return kind_; }
  // What --database takes: the file, or the URL.
  const std::string& Database() const { return database_; }
  // The server's store on it. lockWaitMs: how long a write waits for a lock a test holds.
  std::unique_ptr<ServerStore> Open(int threads, int lockWaitMs = 5000, int writers = 4) const;
  // Runs fn on a connection of the tests' own to a PostgreSQL store, kept for the next checks.
  void WithConnection(const std::function<void(service::local::postgres::PostgresConnection&)>& fn) const;

 private:
  StoreKind kind_;
  mutable std::mutex connectionMutex_;
  mutable std::unique_ptr<service::local::postgres::PostgresConnection> connection_;
  std::filesystem::path folder_;
  std::string database_;
};

class TestServer {
 public:
  // lockWaitMs: how long the store waits for a lock a test holds.
  explicit TestServer(GameServerSettings settings = TestSettings(), int lockWaitMs = 5000,
                      StoreKind kind = TestStoreKind());
  ~TestServer();

  uint16_t Port() const { return server_->Port(); }
  const TestDatabase& Store() const { return store_; }
  TestClock& Clock() { return clock_; }
  GameServer& Server() { return *server_; }
  // Stops the server now (graceful); the destructor does too.
  void Stop();

 private:
  TestDatabase store_;
  TestClock clock_;
  std::unique_ptr<GameServer> server_;
};

// The server of this test program, started on first use.
TestServer& SharedServer();

// A signed-in player of a server.
struct TestPlayer {
  std::string userName;
  std::string userId;
  std::string token;
};

// Registers a fresh user (a unique name) and checks that it worked.
TestPlayer Register(HttpClient& client, const std::string& prefix = "player");

// An event's answer: {"eventKey":"SERVICE_EVENT","TARGET":target,"DATA":data}.
Answer Event(HttpClient& client, const std::string& token, const std::string& target,
             const nlohmann::json& data = nlohmann::json::object(),
             const std::vector<std::pair<std::string, std::string>>& headers = {});
// The script data of a 200 event answer (null otherwise, with a test failure).
nlohmann::json ScriptData(const Answer& answer);

// Runs a statement on a store from another connection (test set-up and checks);
// the SQL is the tests' own, in the words both stores understand.
int64_t QueryNumber(const TestDatabase& store, const std::string& sql);
void Execute(const TestDatabase& store, const std::string& sql);
// Every row, each column as text.
std::vector<std::vector<std::string>> QueryRows(const TestDatabase& store, const std::string& sql);
// The same on an SQLite file.
int64_t QueryNumber(const std::filesystem::path& db, const std::string& sql);
void Execute(const std::filesystem::path& db, const std::string& sql);

// Holds back the writes for a player from another connection until released:
// on SQLite every write (the file's write lock), on PostgreSQL that player's
// (its row).
class WriteHold {
 public:
  WriteHold(const TestDatabase& store, const std::string& playerId);
  ~WriteHold();
  void Release();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Makes every insert into serverSession fail (a store fault) until allowed again.
void RefuseSessions(const TestDatabase& store);
void AllowSessions(const TestDatabase& store);

}  // namespace qelvar::server::testing
