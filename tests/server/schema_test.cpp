// Schema versions: a file of the first server is migrated and plays on, a
// second start changes nothing, stores that start together migrate once, and a
// store newer than the program, or with columns the record kinds lack, is
// refused by the server and by `qelvar-server migrate`.

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/wait.h>

#include <atomic>
#include <thread>

#include "server/server_schema.h"
#include "server/sqlite_server_store.h"
#include "server_fixture.h"
#include "service/local/game_storage.h"
#include "support/files.h"
#include "support/temp_folder.h"

namespace qelvar::server::testing {
namespace {

using nlohmann::json;

// The program's exit status and what it wrote (both streams). The arguments are the test's own.
std::pair<int, std::string> RunProgram(const std::string& arguments) {
  // A server that wrongly starts is stopped by the time limit instead of holding the test up.
  std::FILE* out = ::popen((std::string("timeout 30 ") + QELVAR_SERVER_PROGRAM + " " + arguments + " 2>&1").c_str(), "r");
  std::string text;
  char buffer[512];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, out)) text.append(buffer, n);
  const int status = ::pclose(out);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

std::string RefusalOf(const TestDatabase& db) {
  try {
    db.Open(1);
  } catch (const service::local::StorageError& e) {
    return e.what();
  }
  return "(opened)";
}

TEST(Schema, AFileOfTheFirstServerIsMigratedAndPlaysOn) {
  if (TestStoreKind() != StoreKind::Sqlite) GTEST_SKIP() << "the first server kept an SQLite file only";
  support::TempFolder folder("schema");
  const std::filesystem::path file = folder / "qelvarServer.sqlite3";
  std::filesystem::copy_file(support::FixturePath("server/qelvarServer-v1.sqlite3"), file);

  auto [status, out] = RunProgram("migrate --database " + Quoted(file.string()));
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("schema version 1 -> 3"), std::string::npos) << out;
  std::tie(status, out) = RunProgram("migrate --database " + Quoted(file.string()));
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("schema version 3, the newest: nothing to do"), std::string::npos) << out;

  // The veteran of the first server signs in with the old password and plays on.
  const GameServerSettings settings = TestSettings();
  GameServer server(settings, SampleGame(),
                    std::make_unique<SqliteServerStore>(
                        SqliteServerStoreSettings{.dbPath = file.string(), .readers = settings.http.threads}));
  std::string error;
  ASSERT_TRUE(server.Start(error)) << error;
  HttpClient client(server.Port());
  Answer login = client.Post("/v1/auth/login", {{"userName", "veteran"}, {"password", "old-secret"}});
  ASSERT_EQ(login.status, 200) << login.body;
  const std::string token = login.Json()["authToken"];
  const json currencies = ScriptData(Event(client, token, "GetCurrencyList"))["list"];
  EXPECT_EQ(currencies[0]["amount"], 1565);
  EXPECT_EQ(ScriptData(Event(client, token, "ReviveCharacters"))["updateCurrencies"][0]["amount"], 45);
  server.Stop();
  EXPECT_EQ(QueryNumber(file, "SELECT COUNT(*) FROM playerCurrencyChange WHERE reason='ReviveCharacters' AND change=-5"),
            1);
  EXPECT_EQ(QueryNumber(file, "SELECT MAX(version) FROM serverSchema"), kServerSchemaVersion);
}

TEST(Schema, StoresThatStartTogetherMigrateOnce) {
  const TestDatabase db;
  // An SQLite file changes into WAL mode once, alone: the migrations are what meet here.
  if (db.Kind() == StoreKind::Sqlite) Execute(db, "SELECT 1");
  std::vector<std::thread> starts;
  std::atomic<int> failures{0};
  for (int i = 0; i < 4; ++i) {
    starts.emplace_back([&] {
      try {
        db.Open(1, 10'000)->Stop();
      } catch (const std::exception& e) {
        ++failures;
        ADD_FAILURE() << e.what();
      }
    });
  }
  for (auto& start : starts) start.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(QueryNumber(db, "SELECT COUNT(*) FROM serverSchema"), 1);
}

TEST(Schema, AStoreNewerThanTheProgramOrWithColumnsTheKindsLackIsRefused) {
  const TestDatabase db;
  db.Open(1)->Stop();
  Execute(db, "INSERT INTO serverSchema (id, version, description, appliedAt) VALUES ('9', 9, 'from later', 0)");
  EXPECT_NE(RefusalOf(db).find("schema version 9, newer than this qelvar-server knows (3)"), std::string::npos)
      << RefusalOf(db);
  for (const char* command : {"migrate --database ", "--listen 127.0.0.1:0 --database "}) {
    auto [status, out] = RunProgram(command + Quoted(db.Database()));
    EXPECT_EQ(status, 1) << command << out;
    EXPECT_NE(out.find("newer than this qelvar-server knows"), std::string::npos) << out;
  }
  Execute(db, "DELETE FROM serverSchema WHERE version = 9");
  Execute(db, "ALTER TABLE playerItem ADD COLUMN colour TEXT");
  EXPECT_NE(RefusalOf(db).find("the table playerItem has the columns"), std::string::npos) << RefusalOf(db);
}

}  // namespace
}  // namespace qelvar::server::testing
