// Many requests of one player, or for one name, at the same moment: exactly one
// succeeds and the stored state adds up.

#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "server_fixture.h"
#include "test_receipts.h"

namespace qelvar::server::testing {
namespace {

using nlohmann::json;

// The tests below have this number in their names; keep the two in step.
constexpr int kParallel = 32;

// Sends request(client, i) from kParallel connections released together.
std::vector<Answer> InParallel(const std::function<Answer(HttpClient&, int)>& request) {
  // Sized in advance so that each thread fills its own element: no lock is needed and nothing
  // moves while they write.
  std::vector<Answer> answers(kParallel);
  // The latch opens when as many threads have arrived as it was made for. With fewer threads than
  // its count all of them would wait for good.
  std::latch ready(kParallel);
  std::vector<std::thread> threads;
  for (int i = 0; i < kParallel; ++i) {
    threads.emplace_back([&, i] {
      HttpClient client(SharedServer().Port());
      // Connecting before the latch keeps the set-up of connections out of the race, so the
      // requests leave as close together as possible.
      client.Connect();
      ready.arrive_and_wait();
      answers[static_cast<size_t>(i)] = request(client, i);
    });
  }
  // The threads hold references to the locals and to the request, so all must end before this
  // function returns.
  for (auto& thread : threads) thread.join();
  return answers;
}

// The answers whose script data has no error.
std::vector<json> Succeeded(const std::vector<Answer>& answers) {
  std::vector<json> ok;
  for (const Answer& answer : answers) {
    EXPECT_EQ(answer.status, 200) << answer.body;
    // An answer without script data gives null here and is left out. A refusal by the game rules
    // still has status 200 and carries its error inside the script data.
    const json data = answer.Json().value("scriptData", json());
    if (data.is_object() && !data.contains("error")) ok.push_back(data);
  }
  return ok;
}

int64_t Count(const std::string& sql) { return QueryNumber(SharedServer().Store(), sql); }

TEST(Races, ThirtyTwoSalesOfOneItemSellItOnce) {
  HttpClient client(SharedServer().Port());
  const TestPlayer player = Register(client);
  std::string sword;
  const json items = ScriptData(Event(client, player.token, "GetItemList"))["list"];
  for (const json& item : items) {
    if (item["dataId"] == "IRON_SWORD") sword = item["id"].get<std::string>();
  }
  // A sale of an item no longer there sells nothing (and says no error).
  std::vector<json> ok;
  for (const json& sale : Succeeded(InParallel([&](HttpClient& c, int) {
         return Event(c, player.token, "SellItems", {{"items", {{sword, 1}}}});
       }))) {
    // The whole list is compared: the winner deleted this sword and nothing else, while the others
    // give another list.
    if (sale["deleteItemIds"] == json::array({sword})) ok.push_back(sale);
  }
  ASSERT_EQ(ok.size(), 1u);
  const int64_t gold = ok[0]["updateCurrencies"][0]["amount"];
  // A new player has 1500 gold, so the sale must have paid something. The stored amount is then
  // compared with the winner's answer, and a second payment would make them differ.
  EXPECT_GT(gold, 1500);
  EXPECT_EQ(Count("SELECT amount FROM playerCurrency WHERE playerId='" + player.userId + "' AND dataId='GOLD'"), gold);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM playerItem WHERE id='" + sword + "'"), 0);
  // A new player has five items; one sale leaves four.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM playerItem WHERE playerId='" + player.userId + "'"), 4);
}

TEST(Races, ThirtyTwoOpeningsOnABalanceForOneOpenOne) {
  HttpClient client(SharedServer().Port());
  const TestPlayer player = Register(client);  // 50 gems; one gem chest costs 30
  // After one opening 50 - 30 = 20 gems are left, too few for a second. Two requests that both
  // read 50 before either wrote would show up as two successes.
  const auto ok = Succeeded(InParallel([&](HttpClient& c, int) {
    return Event(c, player.token, "OpenLootBox", {{"lootBoxDataId", "GEM_CHEST"}, {"packIndex", 0}});
  }));
  ASSERT_EQ(ok.size(), 1u);
  EXPECT_EQ(Count("SELECT amount FROM playerCurrency WHERE playerId='" + player.userId + "' AND dataId='GEM'"), 20);
  // The number of items in a chest is taken from the answer, not fixed here. The store must hold
  // the first five and just these.
  const int64_t granted = static_cast<int64_t>(ok[0]["createItems"].size());
  EXPECT_EQ(Count("SELECT COUNT(*) FROM playerItem WHERE playerId='" + player.userId + "'"), 5 + granted);
}

TEST(Races, ThirtyTwoFinishesOfOneSessionRewardOnce) {
  HttpClient client(SharedServer().Port());
  const TestPlayer player = Register(client);
  // The stage is started once, so all the finishes carry the same session and compete to use it
  // up.
  const json started = ScriptData(Event(client, player.token, "StartStage", {{"stageDataId", "STAGE_1_1"}}));
  const json finish = {{"session", started["session"]}, {"battleResult", 2}, {"deadCharacters", 1}};
  const auto answers = InParallel([&](HttpClient& c, int) { return Event(c, player.token, "FinishStage", finish); });
  const auto ok = Succeeded(answers);
  ASSERT_EQ(ok.size(), 1u);
  EXPECT_EQ(ok[0]["rating"], 2);
  // The losers must fail for the right reason, the used session, and not through some other error
  // that would also leave one winner.
  for (const Answer& answer : answers) {
    const json data = answer.Json()["scriptData"];
    if (data.contains("error")) {
      EXPECT_EQ(data["error"], "ERROR_INVALID_BATTLE_SESSION");
    }
  }
  // One finish gives 12 experience; a second reward would raise it, and the gold below as well.
  EXPECT_EQ(Count("SELECT exp FROM player WHERE id='" + player.userId + "'"), 12);
  EXPECT_EQ(Count("SELECT amount FROM playerCurrency WHERE playerId='" + player.userId + "' AND dataId='GOLD'"),
            1500 + ok[0]["rewardSoftCurrency"].get<int64_t>());
}

TEST(Races, ThirtyTwoRegistrationsOfOneNameMakeOneAccount) {
  // The shared server already holds players of other tests, so only the difference counts. The
  // process id in the name keeps it new to this server.
  const int64_t playersBefore = Count("SELECT COUNT(*) FROM player");
  const std::string name = "race-" + std::to_string(::getpid());
  const auto answers = InParallel([&](HttpClient& c, int i) {
    // The same name in other forms is the same name.
    const std::string form = i % 2 ? name : "  " + name + " ";
    return c.Post("/v1/auth/register", {{"displayName", " "}, {"userName", form}, {"password", "pw"}});
  });
  // The losers answer 409 and not 200, so Succeeded, which expects 200 throughout, does not fit
  // here. With 32 requests one creates the account and 31 find the name taken.
  int created = 0, taken = 0;
  for (const Answer& answer : answers) {
    if (answer.status == 200) ++created;
    if (answer.status == 409) ++taken;
  }
  EXPECT_EQ(created, 1);
  EXPECT_EQ(taken, kParallel - 1);
  // Both forms lead to one account id, made from the name without its blanks.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM serverAccount WHERE id='user:" + name + "'"), 1);
  // A loser must not leave a player behind without an account, which the account count alone would
  // not show.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM player"), playersBefore + 1);
}

TEST(Races, ThirtyTwoCopiesOfOneReceiptGrantOnceAndNoOtherPlayerGetsIt) {
  HttpClient client(SharedServer().Port());
  const TestPlayer buyer = Register(client);
  const TestPlayer other = Register(client);
  // The buyer's id in the purchase token makes the receipt a new one in each store.
  const json purchase = {{"packageName", TestStore::kPackage},
                         {"productId", "qelvar.gems_small"},
                         {"purchaseToken", "race-" + buyer.userId},
                         {"purchaseState", 0}};
  // The receipt is signed once, and all the requests send the same data and signature.
  const auto [data, signature] = SharedTestStore().GooglePurchase(purchase);
  const json body = {{"signedData", data}, {"signature", signature}};
  int granted = 0;
  for (const json& answer : Succeeded(InParallel([&](HttpClient& c, int) {
         return c.Post("/v1/purchase/google", body, buyer.token);
       }))) {
    if (!answer["updateCurrencies"].empty()) ++granted;  // the others are repeats: success, nothing in them
  }
  EXPECT_EQ(granted, 1);
  const std::string gems = "SELECT amount FROM playerCurrency WHERE dataId='GEM' AND playerId=";
  // The pack adds 100 gems to the first 50; a second grant would give 250.
  EXPECT_EQ(Count(gems + "'" + buyer.userId + "'"), 150);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM serverPurchase WHERE playerId='" + buyer.userId + "'"), 1);

  // The receipt is genuine but already stored for the buyer. Another player gets an error, where
  // the buyer's own repeats succeed with nothing in them.
  EXPECT_EQ(ScriptData(client.Post("/v1/purchase/google", body, other.token))["error"],
            "ERROR_INVALID_IAP_PACKAGE_DATA");
  EXPECT_EQ(Count(gems + "'" + other.userId + "'"), 50);
}

}  // namespace
}  // namespace qelvar::server::testing
