/*
 * Starts real game servers on fresh stores and gives the tests a second way into those stores. A
 * TestServer makes its TestDatabase first, opens the server's store on it and passes its own clock
 * in; requests then go through the HTTP client, while the queries, holds and triggers reach the
 * same database over separate connections. SQLite helpers open a connection for each call, and
 * PostgreSQL ones share one kept connection under a mutex. The sample game and the shared server
 * are made on first use and last for the whole program.
 */
#include "server_fixture.h"

#include <stdlib.h>

#include <atomic>

#include <cstdlib>

#include "data/content_loader.h"
#include "data/game_database.h"
#include "server/postgres_server_store.h"
#include "server/server_content.h"
#include "server/sqlite_server_store.h"
#include "service/local/postgres/postgres_connection.h"
#include "service/local/sqlite/sqlite_connection.h"
#include "support/postgres_cluster.h"
#include "test_receipts.h"

namespace qelvar::server::testing {

// The offset is atomic because a test may advance the clock while server threads read it.
int64_t TestClock::NowMilliseconds() const { return system_.NowMilliseconds() + offset_.load(); }

const data::GameDatabase& SampleGame() {
  // A local static is initialised once even when several threads arrive together. If the load
  // throws, the static stays unset and the next call tries again.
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
  // The server takes its receipt settings from the same test store that signs the purchases in the
  // tests.
  settings.receipts = SharedTestStore().Settings();
  return settings;
}

StoreKind TestStoreKind() {
  const char* store = std::getenv("QELVAR_TEST_STORE");
  // The null check comes first, as a string_view must not be made from a null pointer. An unset
  // variable or any other word means SQLite.
  return store && std::string_view(store) == "postgresql" ? StoreKind::Postgres : StoreKind::Sqlite;
}

const char* StoreName(StoreKind kind) { return kind == StoreKind::Postgres ? "postgresql" : "sqlite"; }

TestDatabase::TestDatabase(StoreKind kind) : kind_(kind) {
  // On PostgreSQL folder_ stays empty, which tells the destructor that there is no folder to
  // remove.
  if (kind_ == StoreKind::Postgres) {
    database_ = support::PostgresCluster::Shared().FreshSchemaUrl("server");
    return;
  }
  std::string pattern = (std::filesystem::temp_directory_path() / "qelvar-server-XXXXXX").string();
  // mkdtemp writes the real name over the six X in place, so it needs a writable string, and
  // folder_ is taken from it only afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  folder_ = pattern;
  database_ = (folder_ / "qelvarServer.sqlite3").string();
}

TestDatabase::~TestDatabase() {
  // The connection is closed before the rest goes. The removal below reports through an error
  // code, since a destructor must not throw.
  connection_.reset();
  std::error_code ec;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
}

void TestDatabase::WithConnection(
    const std::function<void(service::local::postgres::PostgresConnection&)>& fn) const {
  // The lock is held while fn runs, because the connection serves one caller at a time. fn must
  // not call WithConnection on the same database again: the mutex is not recursive.
  std::lock_guard lock(connectionMutex_);
  // Opened on the first use, and replaced when the last use left it broken.
  if (!connection_ || connection_->IsBroken()) {
    connection_ = std::make_unique<service::local::postgres::PostgresConnection>(
        service::local::postgres::PostgresConnectionSettings{.url = database_});
  }
  fn(*connection_);
}

std::unique_ptr<ServerStore> TestDatabase::Open(int threads, int lockWaitMs, int writers) const {
  if (kind_ == StoreKind::Postgres) {
    return std::make_unique<PostgresServerStore>(PostgresServerStoreSettings{
        .url = database_, .readers = threads, .writers = writers, .lockTimeoutMs = lockWaitMs});
  }
  // The number of writers has no counterpart here and is ignored for SQLite.
  return std::make_unique<SqliteServerStore>(
      SqliteServerStoreSettings{.dbPath = database_, .readers = threads, .busyTimeoutMs = lockWaitMs});
}

TestServer::TestServer(GameServerSettings settings, int lockWaitMs, StoreKind kind) : store_(kind) {
  // The store gets as many readers as the server has HTTP threads. The server keeps a pointer to
  // clock_, so the member order in the class matters: server_ is declared last and is destroyed
  // first, before the clock and the database.
  server_ = std::make_unique<GameServer>(settings, SampleGame(), store_.Open(settings.http.threads, lockWaitMs),
                                         &clock_);
  std::string error;
  if (!server_->Start(error)) throw std::runtime_error("the test server does not start: " + error);
}

// A test may have stopped the server already, so GameServer::Stop has to bear a second call.
TestServer::~TestServer() { Stop(); }

void TestServer::Stop() { server_->Stop(); }

TestServer& SharedServer() {
  // Held by a pointer that is never deleted, so the server is not torn down among the other
  // statics at exit. The first call may come from several threads; only one of them starts it.
  static TestServer* server = new TestServer();  // lives to the end of the program
  return *server;
}

TestPlayer Register(HttpClient& client, const std::string& prefix) {
  static std::atomic<int> counter{0};
  TestPlayer player;
  // The process id separates test programs that run at once and the counter separates calls within
  // one, giving names such as player-4711-1 and player-4711-2.
  player.userName = prefix + "-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
  Answer answer = client.Post("/v1/auth/register",
                              {{"displayName", " "}, {"userName", player.userName}, {"password", "secret"}});
  EXPECT_EQ(answer.status, 200) << answer.body;
  const nlohmann::json body = answer.Json();
  // After a failed registration the id and token may stay empty; the failure is already recorded
  // above, and the caller goes on with them.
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
  // A wrong status is recorded but does not end the function: the script data is still returned if
  // the body has any.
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
  // No value gives -1, which no row count can be, so a query that finds nothing cannot pass for a
  // zero. The connection closes on return and leaves no lock behind.
  return connection.ExecuteScalar(sql).value_or(-1);
}

void Execute(const std::filesystem::path& db, const std::string& sql) {
  service::local::sqlite::SqliteConnection connection({.dbPath = db.string()});
  connection.ExecuteNonQuery(sql);
}

int64_t QueryNumber(const TestDatabase& store, const std::string& sql) {
  // The path is made explicitly to choose the overload for files, which takes no TestDatabase.
  if (store.Kind() == StoreKind::Sqlite) return QueryNumber(std::filesystem::path(store.Database()), sql);
  int64_t number = -1;
  store.WithConnection([&](auto& connection) { number = connection.Number(sql).value_or(-1); });
  return number;
}

void Execute(const TestDatabase& store, const std::string& sql) {
  if (store.Kind() == StoreKind::Sqlite) return Execute(std::filesystem::path(store.Database()), sql);
  store.WithConnection([&](auto& connection) { connection.Execute(sql); });
}

std::vector<std::vector<std::string>> QueryRows(const TestDatabase& store, const std::string& sql) {
  std::vector<std::vector<std::string>> rows;
  if (store.Kind() == StoreKind::Sqlite) {
    service::local::sqlite::SqliteConnection connection({.dbPath = store.Database()});
    auto reader = connection.ExecuteReader(sql);
    while (reader.Read()) {
      auto& row = rows.emplace_back();
      for (int i = 0; i < reader.FieldCount(); ++i) row.push_back(reader.GetString(i));
    }
    return rows;
  }
  store.WithConnection([&](auto& connection) {
    service::local::postgres::PostgresRows result = connection.Run(sql);
    for (int r = 0; r < result.Count(); ++r) {
      auto& row = rows.emplace_back();
      for (int i = 0; i < result.Columns(); ++i) row.push_back(result.Text(r, i));
    }
  });
  return rows;
}

// Just one of the two is set, by the kind of store. Keeping them here spares the header both
// connection types.
struct WriteHold::Impl {
  std::unique_ptr<service::local::sqlite::SqliteConnection> sqlite;
  std::unique_ptr<service::local::postgres::PostgresConnection> postgres;
};

WriteHold::WriteHold(const TestDatabase& store, const std::string& playerId) : impl_(std::make_unique<Impl>()) {
  if (store.Kind() == StoreKind::Sqlite) {
    impl_->sqlite = std::make_unique<service::local::sqlite::SqliteConnection>(
        service::local::sqlite::SqliteConnectionSettings{.dbPath = store.Database()});
    // IMMEDIATE takes the write lock at once; a plain BEGIN would take it only at the first write
    // and hold nobody back. The lock covers the whole file, so the player id is not used.
    impl_->sqlite->ExecuteNonQuery("BEGIN IMMEDIATE");
    return;
  }
  impl_->postgres = std::make_unique<service::local::postgres::PostgresConnection>(
      service::local::postgres::PostgresConnectionSettings{.url = store.Database()});
  // The row lock lasts as long as its transaction. Without BEGIN it would end with the SELECT and
  // hold nothing.
  impl_->postgres->Execute("BEGIN");
  impl_->postgres->Run("SELECT 1 FROM player WHERE id = $1 FOR UPDATE", {playerId});
}

WriteHold::~WriteHold() { Release(); }

// The pointers are cleared at the end, so a second call does nothing: a test may release early and
// the destructor calls this again.
void WriteHold::Release() {
  if (impl_->sqlite) impl_->sqlite->ExecuteNonQuery("ROLLBACK");
  if (impl_->postgres) impl_->postgres->Execute("ROLLBACK");
  impl_->sqlite.reset();
  impl_->postgres.reset();
}

void RefuseSessions(const TestDatabase& store) {
  if (store.Kind() == StoreKind::Sqlite) {
    // ABORT undoes the insert and hands the error to the statement that made it. SQLite keeps the
    // action in the trigger, while PostgreSQL below needs a function for it, made first.
    Execute(store, "CREATE TRIGGER refuse BEFORE INSERT ON serverSession BEGIN SELECT RAISE(ABORT, 'refused'); END");
    return;
  }
  Execute(store,
          "CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION 'refused'; END $$; "
          "CREATE TRIGGER refuse BEFORE INSERT ON serverSession FOR EACH ROW EXECUTE FUNCTION refuse()");
}

void AllowSessions(const TestDatabase& store) {
  if (store.Kind() == StoreKind::Sqlite) return Execute(store, "DROP TRIGGER refuse");
  // The trigger goes first: PostgreSQL does not drop a function that a trigger still depends on.
  Execute(store, "DROP TRIGGER refuse ON serverSession; DROP FUNCTION refuse()");
}

}  // namespace qelvar::server::testing
