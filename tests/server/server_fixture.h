#pragma once
// A real game server for the server tests: the sample game's content, a fresh
// SQLite file in a temporary folder, port 0, a cheap password hash and a clock
// the tests may move forward. One shared server serves a test program; tests of
// settings (rate limits, short tokens) start their own.

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "http_client.h"
#include "platform/core/clock.h"
#include "server/game_server.h"

namespace qelvar::data {
class GameDatabase;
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

class TestServer {
 public:
  // busyTimeoutMs: how long the store waits for a lock a test holds.
  explicit TestServer(GameServerSettings settings = TestSettings(), int busyTimeoutMs = 5000);
  ~TestServer();

  uint16_t Port() const { return server_->Port(); }
  const std::filesystem::path& DbPath() const { return dbPath_; }
  TestClock& Clock() { return clock_; }
  GameServer& Server() { return *server_; }
  // Stops the server now (graceful); the destructor does too.
  void Stop();

 private:
  std::filesystem::path folder_;
  std::filesystem::path dbPath_;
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

// Runs a statement on the server's file from another connection (test set-up and checks).
int64_t QueryNumber(const std::filesystem::path& db, const std::string& sql);
void Execute(const std::filesystem::path& db, const std::string& sql);

}  // namespace qelvar::server::testing
