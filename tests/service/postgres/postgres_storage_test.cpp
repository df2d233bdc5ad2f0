// The PostgreSQL storage on a throwaway cluster: rows in storage order whatever
// order the table keeps them in, text a PostgreSQL text cannot hold, a lost
// connection replaced, and a transaction run again after a key was taken
// meanwhile.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "data/game_database.h"
#include "player/player_item.h"
#include "service/game_service_error_code.h"
#include "service/local/postgres/postgres_storage.h"
#include "service/local/storage_transaction.h"
#include "support/postgres_cluster.h"
#include "support/small_game.h"

namespace qelvar::service::local::postgres {
namespace {

using player::PlayerItem;
using support::PostgresCluster;

class PostgresStorageTest : public ::testing::Test {
 protected:
  PostgresStorageTest() : url_(PostgresCluster::Shared().FreshSchemaUrl("storage")), storage_({.url = url_}) {}

  // One transaction that keeps what body did; the error code, empty on success.
  std::string Write(const std::function<void(StorageTransaction&)>& body) {
    return storage_.Transact(TransactionKind::Write, [&](RecordTransaction& records) {
      StorageTransaction txn(records, *game_);
      body(txn);
      return true;
    });
  }
  void Give(const std::string& id, const std::string& playerId = "p1") {
    PlayerItem item(game_.get());
    item.id = id;
    item.playerId = playerId;
    item.dataId = support::small_game::kOre;
    item.amount = 1;
    ASSERT_EQ(Write([&](StorageTransaction& txn) { txn.InsertItem(item); }), "");
  }
  std::vector<std::string> ItemIds(const std::string& playerId = "p1") {
    std::vector<std::string> ids;
    EXPECT_EQ(Write([&](StorageTransaction& txn) {
                for (const auto& item : txn.ListItems(playerId)) ids.push_back(item->id);
              }),
              "");
    return ids;
  }

  std::unique_ptr<data::GameDatabase> game_ = support::MakeSmallGame();
  std::string url_;
  PostgresStorage storage_;
};

TEST_F(PostgresStorageTest, RowsComeInTheOrderTheyWereInsertedWhateverOrderTheTableKeeps) {
  ASSERT_TRUE(storage_.IsAvailable()) << storage_.OpenFailure();
  for (const char* id : {"c", "a", "d", "b"}) Give(id);
  Give("x", "p2");
  // Rewrites the table in key order: without an order of its own a store would
  // now read a, b, c, d.
  PostgresConnection admin({.url = url_});
  admin.Execute("CLUSTER playerItem USING playerItem_pkey");
  EXPECT_EQ(ItemIds(), (std::vector<std::string>{"c", "a", "d", "b"}));
  std::vector<std::string> stacks;
  ASSERT_EQ(Write([&](StorageTransaction& txn) {
              for (const auto& item : txn.ListNotFullStacks("p1", support::small_game::kOre, 10))
                stacks.push_back(item->id);
            }),
            "");
  EXPECT_EQ(stacks, (std::vector<std::string>{"c", "a", "d", "b"}));
}

TEST_F(PostgresStorageTest, TextWithANulMatchesNothingAndCannotBeStored) {
  Give("a");
  const std::string withNul("a\0b", 3);
  bool found = true;
  ASSERT_EQ(Write([&](StorageTransaction& txn) { found = txn.FindItem(withNul) != nullptr; }), "");
  EXPECT_FALSE(found) << "the text was cut at its NUL and found 'a'";
  EXPECT_EQ(Write([&](StorageTransaction& txn) {
              PlayerItem item(game_.get());
              item.id = withNul;
              item.playerId = "p1";
              txn.InsertItem(item);
            }),
            GameServiceErrorCode::UNKNOW);
  EXPECT_EQ(ItemIds(), std::vector<std::string>{"a"});
}

TEST_F(PostgresStorageTest, ATransactionThatMeetsALostConnectionRunsAgainOnANewOne) {
  Give("a");
  PostgresConnection admin({.url = url_});
  // Ends every other session of this database, as a restart of the server would.
  admin.Execute(
      "SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
      "WHERE datname = current_database() AND pid <> pg_backend_pid()");
  // The transaction meets the closed connection before its commit: it runs again on a new one.
  EXPECT_EQ(ItemIds(), std::vector<std::string>{"a"});
}

TEST_F(PostgresStorageTest, AKeyTakenMeanwhileRunsTheTransactionAgainAndItSeesTheKey) {
  // Another connection inserts the same key while the first run waits: the
  // first run meets the taken key, the second finds the record and keeps out.
  PostgresConnection other({.url = url_});
  other.Execute("BEGIN");
  other.Execute(
      "INSERT INTO playerItem (id, playerId, dataId, amount, exp, equipItemId, equipPosition) "
      "VALUES ('k', 'p1', 'ORE', 1, 0, '', '')");
  std::atomic<int> runs{0};
  std::thread committer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    other.Commit();
  });
  const std::string error = Write([&](StorageTransaction& txn) {
    ++runs;
    if (txn.FindItem("k")) return;
    PlayerItem item(game_.get());
    item.id = "k";
    item.playerId = "p1";
    item.dataId = support::small_game::kOre;
    item.amount = 2;
    txn.InsertItem(item);  // waits for the other transaction, then finds the key taken
  });
  committer.join();
  EXPECT_EQ(error, "");
  EXPECT_EQ(runs.load(), 2);
  EXPECT_EQ(ItemIds(), std::vector<std::string>{"k"});
}

}  // namespace
}  // namespace qelvar::service::local::postgres
