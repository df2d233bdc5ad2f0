// The SQLite server store: a failing write is undone alone, writes queued
// together share a commit, each is reported only after its commit, and a
// player's operations wait for the one before them.

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <thread>

#include "server/server_records.h"
#include "server/sqlite_server_store.h"
#include "server_fixture.h"
#include "service/local/sqlite/sqlite_connection.h"

namespace qelvar::server::testing {
namespace {

using service::local::Query;

// Gives each test a database file in a new folder of its own and removes the folder afterwards.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping in SetUp keeps the test body from running, while the constructor and destructor
    // still make and remove the folder.
    if (TestStoreKind() != StoreKind::Sqlite) GTEST_SKIP() << "the SQLite store's own writer";
  }
  StoreTest() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qelvar-store-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so it needs a writable string.
    folder_ = ::mkdtemp(pattern.data());
    db_ = folder_ / "store.sqlite3";
  }
  ~StoreTest() override {
    // With an error_code a failed removal does not throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  // The body captures copies, since it may run after the caller's string is gone. The throw comes
  // after the insert, so that there is something to undo.
  static ServerStore::WriteBody InsertSession(const std::string& id, bool thenThrow = false) {
    return [id, thenThrow](ServerTransaction& txn) {
      ServerSession session{id, "player", 1};
      txn.Insert(ServerSession::Kind(), &session);
      if (thenThrow) throw std::runtime_error("fails after its insert");
    };
  }
  std::filesystem::path folder_, db_;
};

TEST_F(StoreTest, AFailingWriteIsUndoneAloneAndTheBatchIsCommittedTogether) {
  SqliteServerStore store({.dbPath = db_.string(), .readers = 1});
  std::vector<size_t> batches;
  store.SetCommitObserver([&](size_t batch) { batches.push_back(batch); });
  // Holding the file's write lock lets the writes queue up behind the first.
  service::local::sqlite::SqliteConnection blocker({.dbPath = db_.string()});
  // IMMEDIATE takes the write lock now rather than at the first write statement.
  blocker.ExecuteNonQuery("BEGIN IMMEDIATE");
  std::vector<std::promise<WriteOutcome>> outcomes(9);
  std::vector<std::future<WriteOutcome>> reported;
  for (auto& outcome : outcomes) reported.push_back(outcome.get_future());
  // Write 4 fails in the middle, so undoing it must spare the writes on both sides.
  for (int i = 0; i < 9; ++i) {
    store.Write(InsertSession("s" + std::to_string(i), i == 4),
                [&outcomes, i](WriteOutcome outcome) { outcomes[static_cast<size_t>(i)].set_value(outcome); });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Nothing is reported before its commit.
  EXPECT_EQ(reported[8].wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  blocker.ExecuteNonQuery("COMMIT");
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(reported[static_cast<size_t>(i)].get(), i == 4 ? WriteOutcome::Failed : WriteOutcome::Committed) << i;
  }
  // The store is stopped before batches is read, as its observer fills that vector.
  store.Stop();
  EXPECT_EQ(QueryNumber(db_, "SELECT COUNT(*) FROM serverSession"), 8);
  EXPECT_EQ(QueryNumber(db_, "SELECT COUNT(*) FROM serverSession WHERE id='s4'"), 0);
  // One commit for each write would make nine; fewer means that some were shared.
  EXPECT_LT(batches.size(), 9u) << "no write shared a commit";
}

TEST_F(StoreTest, AReadSeesEveryCommittedWrite) {
  SqliteServerStore store({.dbPath = db_.string(), .readers = 2});
  std::promise<WriteOutcome> done;
  store.Write(InsertSession("visible"), [&](WriteOutcome outcome) { done.set_value(outcome); });
  ASSERT_EQ(done.get_future().get(), WriteOutcome::Committed);
  // Each of the two readers must see the write, whichever of them serves a request.
  for (int reader : {0, 1}) {
    bool found = false;
    ASSERT_TRUE(store.Read(reader, [&](service::local::RecordTransaction& txn) {
      found = txn.Exists(Query::Of<ServerSession>().Equal("id", std::string("visible")));
    }));
    EXPECT_TRUE(found) << reader;
  }
  // Readers 0 and 1 exist; an index outside them makes Read return false.
  EXPECT_FALSE(store.Read(7, [](service::local::RecordTransaction&) {}));
}

TEST(PlayerOrder, AReadWaitsForTheWriteOfTheSamePlayerBeforeIt) {
  TestServer server;
  HttpClient setup(server.Port());
  const TestPlayer player = Register(setup);
  const TestPlayer other = Register(setup);

  // Taken after both registrations, so that it holds up only the writes this test is about.
  WriteHold hold(server.Store(), player.userId);
  // Each held request blocks its caller until the release, so it gets a thread and a client of its
  // own.
  auto opened = std::async(std::launch::async, [&] {
    HttpClient client(server.Port());
    return Event(client, player.token, "OpenLootBox", {{"lootBoxDataId", "GEM_CHEST"}, {"packIndex", 0}});
  });
  // Lets the write reach the server first; the order under test depends on it.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  auto listed = std::async(std::launch::async, [&] {
    HttpClient client(server.Port());
    return Event(client, player.token, "GetCurrencyList");
  });
  // Another player is not held up by it.
  HttpClient free(server.Port());
  EXPECT_EQ(Event(free, other.token, "GetCurrencyList").status, 200);
  // Together with the 150 ms above, the write has had at least 450 ms to be answered too early
  // when it is checked next.
  EXPECT_EQ(listed.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
      << "the read overtook the write before it";
  EXPECT_EQ(opened.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout)
      << "the write was answered before its commit";
  hold.Release();
  EXPECT_EQ(opened.get().status, 200);
  const nlohmann::json currencies = ScriptData(listed.get())["list"];
  EXPECT_EQ(currencies[1]["dataId"], "GEM");
  // A new account's 50 gems less 30 for the chest: the read was sent during the hold and still
  // shows the write's result.
  EXPECT_EQ(currencies[1]["amount"], 20);
}

}  // namespace
}  // namespace qelvar::server::testing
