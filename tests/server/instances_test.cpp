// Four qelvar-server processes over one PostgreSQL database, each on its own
// port, as behind a load balancer: one balance spent from all four at once is
// spent once, a retried operation with the same idempotency key is applied once
// whichever instances it lands on, and an instance killed under load loses no
// operation it acknowledged while the others go on serving.

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <latch>
#include <mutex>
#include <thread>

#include "server_fixture.h"
#include "server_process.h"
#include "support/temp_folder.h"

namespace qelvar::server::testing {
namespace {

using nlohmann::json;

constexpr int kInstances = 4;

class Instances : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < kInstances; ++i) {
      // They start together: the first migrates the fresh schema, the others wait for it.
      starting_.emplace_back([this, i] {
        servers_[i] = std::make_unique<ServerProcess>(folder_.path(), db_.Database(), "instance-" + std::to_string(i),
                                                      std::vector<std::string>{"--database-pool", "4", "--signin-rate", "100000",
                                                                               "--signin-burst", "100000"});
      });
    }
    for (auto& start : starting_) start.join();
    for (int i = 0; i < kInstances; ++i) ASSERT_NE(servers_[i]->Port(), 0) << "instance " << i << " did not start";
  }

  uint16_t Port(int instance) const { return servers_[instance % kInstances]->Port(); }

  // request(client, i) from n connections released together, connection i to instance i % 4.
  std::vector<Answer> SpreadOverInstances(int n, const std::function<Answer(HttpClient&, int)>& request) {
    std::vector<Answer> answers(static_cast<size_t>(n));
    std::latch ready(n);
    std::vector<std::thread> threads;
    for (int i = 0; i < n; ++i) {
      threads.emplace_back([&, i] {
        HttpClient client(Port(i));
        client.Connect();
        ready.arrive_and_wait();
        answers[static_cast<size_t>(i)] = request(client, i);
      });
    }
    for (auto& thread : threads) thread.join();
    return answers;
  }

  int64_t Balance(const TestPlayer& player, const char* currency) {
    return QueryNumber(db_, "SELECT amount FROM playerCurrency WHERE playerId='" + player.userId + "' AND dataId='" +
                                currency + "'");
  }

  TestDatabase db_{StoreKind::Postgres};
  support::TempFolder folder_{"instances"};
  std::vector<std::thread> starting_;
  std::unique_ptr<ServerProcess> servers_[kInstances];
};

TEST_F(Instances, ThirtyTwoSpendsOfOneBalanceOverFourInstancesSpendItOnce) {
  HttpClient client(Port(0));
  const TestPlayer player = Register(client);  // 50 gems; one gem chest costs 30
  const std::vector<Answer> answers = SpreadOverInstances(32, [&](HttpClient& c, int) {
    return Event(c, player.token, "OpenLootBox", {{"lootBoxDataId", "GEM_CHEST"}, {"packIndex", 0}});
  });
  int opened = 0;
  for (const Answer& answer : answers) {
    ASSERT_EQ(answer.status, 200) << answer.body;
    const json data = answer.Json()["scriptData"];
    if (!data.contains("error")) {
      ++opened;
    } else {
      EXPECT_EQ(data["error"], "ERROR_NOT_ENOUGH_HARD_CURRENCY");
    }
  }
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(Balance(player, "GEM"), 20);
  EXPECT_EQ(QueryNumber(db_, "SELECT COUNT(*) FROM playerCurrencyChange WHERE playerId='" + player.userId +
                                 "' AND reason='OpenLootBox'"),
            1);
}

TEST_F(Instances, ARetryWithTheSameKeyOnOtherInstancesIsAppliedOnce) {
  HttpClient client(Port(0));
  const TestPlayer player = Register(client);  // 1500 gold; a bronze chest costs 500
  const std::vector<std::pair<std::string, std::string>> key = {{"Idempotency-Key", "chest-1"}};
  Answer first = Event(client, player.token, "OpenLootBox", {{"lootBoxDataId", "BRONZE_CHEST"}, {"packIndex", 0}}, key);
  ASSERT_EQ(first.status, 200);
  // The same request again, from every instance at once, as a client that lost the answer.
  for (const Answer& again : SpreadOverInstances(8, [&](HttpClient& c, int) {
         return Event(c, player.token, "OpenLootBox", {{"lootBoxDataId", "BRONZE_CHEST"}, {"packIndex", 0}}, key);
       })) {
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(again.body, first.body);
  }
  EXPECT_EQ(Balance(player, "GOLD"), 1000);
  // A new key is a new operation, on any instance.
  HttpClient other(Port(3));
  Answer second = Event(other, player.token, "OpenLootBox", {{"lootBoxDataId", "BRONZE_CHEST"}, {"packIndex", 0}},
                        {{"Idempotency-Key", "chest-2"}});
  EXPECT_EQ(ScriptData(second)["updateCurrencies"][0]["amount"], 500);
}

struct Acknowledged {
  std::mutex mutex;
  std::vector<std::string> players;                       // registrations answered 200
  std::vector<std::pair<std::string, std::string>> wins;  // player, session: a win answered with a rating
  std::atomic<int> afterKill{0};                          // operations answered 200 after the kill
};

// Registers players and plays a stage with each until told to stop or its instance is gone.
void Play(uint16_t port, const std::string& tag, Acknowledged& acknowledged, const std::atomic<bool>& killed,
          const std::atomic<bool>& stop) {
  HttpClient http(port, 3000);
  for (int n = 0; !stop.load(); ++n) {
    Answer registered = http.Post("/v1/auth/register",
                                  {{"displayName", " "}, {"userName", tag + "-" + std::to_string(n)}, {"password", "pw"}});
    if (registered.status != 200) return;
    const std::string id = registered.Json()["userId"], token = registered.Json()["authToken"];
    {
      std::lock_guard lock(acknowledged.mutex);
      acknowledged.players.push_back(id);
    }
    Answer started = Event(http, token, "StartStage", {{"stageDataId", "STAGE_1_1"}});
    if (started.status != 200) return;
    const std::string session = started.Json()["scriptData"].value("session", "");
    Answer won = Event(http, token, "FinishStage", {{"session", session}, {"battleResult", 2}, {"deadCharacters", 0}});
    if (won.status != 200) return;
    if (won.Json()["scriptData"].contains("rating")) {
      std::lock_guard lock(acknowledged.mutex);
      acknowledged.wins.emplace_back(id, session);
    }
    if (killed.load()) ++acknowledged.afterKill;
  }
}

TEST_F(Instances, AnInstanceKilledUnderLoadLosesNothingItAcknowledgedAndTheOthersGoOn) {
  Acknowledged acknowledged;
  std::atomic<bool> killed{false}, stop{false};
  std::vector<std::thread> clients;
  for (int c = 0; c < 4 * kInstances; ++c) {
    clients.emplace_back([&, c] {
      Play(Port(c), "kill-" + std::to_string(::getpid()) + "-" + std::to_string(c), acknowledged, killed, stop);
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  EXPECT_EQ(servers_[0]->Stop(SIGKILL), 128 + SIGKILL);
  killed = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  stop = true;
  for (auto& client : clients) client.join();
  EXPECT_GT(acknowledged.afterKill.load(), 10) << "the other instances went on serving";
  for (int i = 1; i < kInstances; ++i) {
    HttpClient health(Port(i));
    EXPECT_EQ(health.Get("/v1/health").status, 200) << i;
  }

  ASSERT_GT(acknowledged.players.size(), 20u);
  for (const std::string& id : acknowledged.players) {
    EXPECT_EQ(QueryNumber(db_, "SELECT COUNT(*) FROM serverAccount WHERE playerId='" + id + "'"), 1) << id;
  }
  for (const auto& [id, session] : acknowledged.wins) {
    EXPECT_EQ(QueryNumber(db_, "SELECT battleResult FROM playerBattle WHERE session='" + session + "'"), 2) << id;
  }
  // Whole or absent: every stored player has the whole start data and exp for exactly its stored wins.
  for (const auto& row : QueryRows(db_, "SELECT id, exp FROM player")) {
    const std::string& id = row[0];
    EXPECT_EQ(QueryNumber(db_, "SELECT COUNT(*) FROM playerCurrency WHERE playerId='" + id + "'"), 2) << id;
    const int64_t wins =
        QueryNumber(db_, "SELECT COUNT(*) FROM playerBattle WHERE playerId='" + id + "' AND battleResult=2");
    EXPECT_EQ(std::stoll(row[1]), 12 * wins) << id;
  }
}

}  // namespace
}  // namespace qelvar::server::testing
