#include "server_fixture.h"

#include <stdlib.h>

#include <atomic>

#include "data/content_loader.h"
#include "data/game_database.h"
#include "server/server_content.h"
#include "server/sqlite_server_store.h"
#include "test_receipts.h"
#include "service/local/sqlite/sqlite_connection.h"

namespace qelvar::server::testing {

int64_t TestClock::NowMilliseconds() const { return system_.NowMilliseconds() + offset_.load(); }

const data::GameDatabase& SampleGame() {
  static const std::unique_ptr<data::GameDatabase> game = [] {
    std::string error;
    auto loaded = LoadServerContent(QELVAR_CONTENT_DIR, error);
    if (!loaded) throw std::runtime_error("the sample game does not load: " + error);
    return loaded;
  }();
  return *game;
}

GameServerSettings TestSettings() {
  GameServerSettings settings;
  settings.http.threads = 2;
  settings.http.requestTimeoutMs = 1500;
  settings.http.idleTimeoutMs = 10'000;
  settings.passwordHash = service::local::PasswordHashSettings::TestSpeed();
  settings.hashThreads = 2;
  settings.requestLog = "";
  settings.receipts = SharedTestStore().Settings();
  return settings;
}

TestServer::TestServer(GameServerSettings settings, int busyTimeoutMs) {
  std::string pattern = (std::filesystem::temp_directory_path() / "qelvar-server-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  folder_ = pattern;
  dbPath_ = folder_ / "qelvarServer.sqlite3";
  auto store = std::make_unique<SqliteServerStore>(
      SqliteServerStoreSettings{.dbPath = dbPath_.string(), .readers = settings.http.threads, .busyTimeoutMs = busyTimeoutMs});
  server_ = std::make_unique<GameServer>(settings, SampleGame(), std::move(store), &clock_);
  std::string error;
  if (!server_->Start(error)) throw std::runtime_error("the test server does not start: " + error);
}

TestServer::~TestServer() {
  Stop();
  std::error_code ec;
  std::filesystem::remove_all(folder_, ec);
}

void TestServer::Stop() { server_->Stop(); }

TestServer& SharedServer() {
  static TestServer* server = new TestServer();  // lives to the end of the program
  return *server;
}

TestPlayer Register(HttpClient& client, const std::string& prefix) {
  static std::atomic<int> counter{0};
  TestPlayer player;
  player.userName = prefix + "-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
  Answer answer = client.Post("/v1/auth/register",
                              {{"displayName", " "}, {"userName", player.userName}, {"password", "secret"}});
  EXPECT_EQ(answer.status, 200) << answer.body;
  const nlohmann::json body = answer.Json();
  if (body.is_object()) {
    player.userId = body.value("userId", "");
    player.token = body.value("authToken", "");
  }
  return player;
}

Answer Event(HttpClient& client, const std::string& token, const std::string& target, const nlohmann::json& data,
             const std::vector<std::pair<std::string, std::string>>& headers) {
  return client.Post("/v1/event", {{"eventKey", "SERVICE_EVENT"}, {"TARGET", target}, {"DATA", data}}, token,
                     headers);
}

nlohmann::json ScriptData(const Answer& answer) {
  EXPECT_EQ(answer.status, 200) << answer.body;
  const nlohmann::json body = answer.Json();
  if (!body.is_object() || !body.contains("scriptData")) {
    ADD_FAILURE() << "no script data: " << answer.body;
    return nullptr;
  }
  return body["scriptData"];
}

int64_t QueryNumber(const std::filesystem::path& db, const std::string& sql) {
  service::local::sqlite::SqliteConnection connection({.dbPath = db.string()});
  return connection.ExecuteScalar(sql).value_or(-1);
}

void Execute(const std::filesystem::path& db, const std::string& sql) {
  service::local::sqlite::SqliteConnection connection({.dbPath = db.string()});
  connection.ExecuteNonQuery(sql);
}

}  // namespace qelvar::server::testing
