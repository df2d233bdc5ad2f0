// Game events over HTTP: every target runs the shared rules for the token's
// player; broken, oversized, truncated and slow requests; unknown paths.

#include <gtest/gtest.h>

#include <thread>

#include "server_fixture.h"

namespace qelvar::server::testing {
namespace {

using nlohmann::json;


// The first match wins, and a missing dataId gives an empty string, so tests can use empty() to
// ask whether the player holds the item.
std::string ItemOf(const json& items, const std::string& dataId) {
  for (const json& item : items) {
    if (item["dataId"] == dataId) return item["id"];
  }
  return {};
}

// Absence is -1 and not 0, so a currency missing from the list fails the comparisons below instead
// of passing for an empty balance.
int64_t AmountOf(const json& currencies, const std::string& dataId) {
  for (const json& currency : currencies) {
    if (currency["dataId"] == dataId) return currency["amount"];
  }
  return -1;
}

TEST(Events, EveryListTargetAnswersTheTokensPlayerRecords) {
  HttpClient client(SharedServer().Port());
  const TestPlayer player = Register(client);
  // The sizes hold for a player who has done nothing since registering, so no event that changes
  // state may come before these reads.
  const std::pair<const char*, size_t> lists[] = {
      {"GetItemList", 5},      {"GetCurrencyList", 2},         {"GetStaminaList", 1},
      {"GetFormationList", 3}, {"GetUnlockItemList", 5},       {"GetClearStageList", 0},
      {"GetFriendList", 0},    {"GetFriendRequestList", 0},    {"GetAvailableLootBoxList", 2},
      {"GetAvailableIapPackageList", 2},
  };
  for (const auto& [target, size] : lists) {
    const json data = ScriptData(Event(client, player.token, target));
    // This has to be an ASSERT: data is const, and operator[] on a const json without the key is
    // undefined behaviour.
    ASSERT_TRUE(data.contains("list")) << target;
    EXPECT_EQ(data["list"].size(), size) << target;
    for (const json& record : data["list"]) {
      // Entries that are not objects or have no playerId only count towards the size. Where the
      // field is present it must name the token's player, since the request itself names none.
      if (record.is_object() && record.contains("playerId")) {
        EXPECT_EQ(record["playerId"], player.userId) << target;
      }
    }
  }
  EXPECT_GT(ScriptData(Event(client, player.token, "ServiceTime"))["serviceTime"].get<int64_t>(), 63'000'000'000'000);
}

// Follows one session: StartStage hands out the id, FinishStage uses it up, and a second
// FinishStage with the same id is refused.
TEST(Events, AStageIsPaidStartedAndFinishedOnce) {
  HttpClient client(SharedServer().Port());
  const TestPlayer player = Register(client);
  const json started = ScriptData(Event(client, player.token, "StartStage", {{"stageDataId", "STAGE_1_1"}}));
  ASSERT_TRUE(started.contains("session")) << started;
  // The cost is taken at the start, not at the finish: 30 less 3 leaves 27 in this first answer.
  EXPECT_EQ(started["stamina"]["amount"], 30 - 3);

  const json finish = {{"session", started["session"]}, {"battleResult", 2}, {"deadCharacters", 0}};
  const json won = ScriptData(Event(client, player.token, "FinishStage", finish));
  EXPECT_EQ(won["rating"], 3);
  EXPECT_EQ(won["rewardPlayerExp"], 12);
  EXPECT_EQ(won["player"]["exp"], 12);
  EXPECT_EQ(won["clearStage"]["dataId"], "STAGE_1_1");
  // Passes when loginToken is absent or empty; only a filled one fails. contains has to come
  // first, because the const lookup needs the key to exist.
  EXPECT_FALSE(won["player"].contains("loginToken") && !won["player"]["loginToken"].get<std::string>().empty());

  // The very same body again must not pay the reward twice. Errors of the rules come inside the
  // script data, unlike the 400 answers to malformed events further down.
  EXPECT_EQ(ScriptData(Event(client, player.token, "FinishStage", finish))["error"], "ERROR_INVALID_BATTLE_SESSION");
  EXPECT_EQ(ScriptData(Event(client, player.token, "StartStage", {{"stageDataId", "NO_SUCH_STAGE"}}))["error"],
            "ERROR_INVALID_STAGE_DATA");
}

TEST(Events, AnotherPlayersSessionAndItemsAreNotTheCallers) {
  HttpClient client(SharedServer().Port());
  const TestPlayer owner = Register(client);
  const TestPlayer thief = Register(client);
  const json started = ScriptData(Event(client, owner.token, "StartStage", {{"stageDataId", "STAGE_1_1"}}));
  const json finish = {{"session", started["session"]}, {"battleResult", 2}, {"deadCharacters", 0}};
  // The thief has to try before the owner finishes. Afterwards the session is used up and would be
  // refused for its owner too, which would prove nothing about ownership.
  EXPECT_EQ(ScriptData(Event(client, thief.token, "FinishStage", finish))["error"], "ERROR_INVALID_BATTLE_SESSION");
  // Still the owner's to finish.
  EXPECT_EQ(ScriptData(Event(client, owner.token, "FinishStage", finish))["rating"], 3);

  const std::string sword = ItemOf(ScriptData(Event(client, owner.token, "GetItemList"))["list"], "IRON_SWORD");
  // The inner braces become an object from item id to amount, here the owner's sword to 1. The
  // answer is only printed on failure; the checks are on what both players hold afterwards.
  const json sold = ScriptData(Event(client, thief.token, "SellItems", {{"items", {{sword, 1}}}}));
  EXPECT_EQ(AmountOf(ScriptData(Event(client, thief.token, "GetCurrencyList"))["list"], "GOLD"), 1500) << sold;
  EXPECT_FALSE(ItemOf(ScriptData(Event(client, owner.token, "GetItemList"))["list"], "IRON_SWORD").empty());
}

// The steps share one player and build on each other's balances, so their order matters: GEM goes
// to 20 with the chest and to 15 with the revival.
TEST(Events, ItemFormationAndShopTargetsChangeTheStoredState) {
  HttpClient client(SharedServer().Port());
  const TestPlayer player = Register(client);
  // Read once and used for ids throughout. The KNIGHT id stays good after the sale, which deletes
  // the sword's record alone.
  const json items = ScriptData(Event(client, player.token, "GetItemList"))["list"];

  const json sold = ScriptData(Event(client, player.token, "SellItems", {{"items", {{ItemOf(items, "IRON_SWORD"), 1}}}}));
  EXPECT_EQ(sold["deleteItemIds"], json::array({ItemOf(items, "IRON_SWORD")}));
  EXPECT_GT(AmountOf(sold["updateCurrencies"], "GOLD"), 1500);

  // Leaves 20 GEM, too little for the same chest again, so the second opening is refused.
  const json opened = ScriptData(Event(client, player.token, "OpenLootBox", {{"lootBoxDataId", "GEM_CHEST"}, {"packIndex", 0}}));
  EXPECT_EQ(AmountOf(opened["updateCurrencies"], "GEM"), 20) << opened;
  EXPECT_EQ(ScriptData(Event(client, player.token, "OpenLootBox", {{"lootBoxDataId", "GEM_CHEST"}, {"packIndex", 0}}))["error"],
            "ERROR_NOT_ENOUGH_HARD_CURRENCY");

  const json selected = ScriptData(Event(client, player.token, "SelectFormation", {{"formationName", "STAGE_FORMATION_B"}}));
  EXPECT_EQ(selected["player"]["selectedFormation"], "STAGE_FORMATION_B");
  const json placed = ScriptData(Event(client, player.token, "SetFormation",
                                       {{"characterId", ItemOf(items, "KNIGHT")}, {"formationName", "STAGE_FORMATION_B"}, {"position", 0}}));
  EXPECT_FALSE(placed["list"].empty()) << placed;

  // Going from 20 to 15 also shows that the refused opening took nothing.
  const json revived = ScriptData(Event(client, player.token, "ReviveCharacters"));
  EXPECT_EQ(AmountOf(revived["updateCurrencies"], "GEM"), 15);
  // Asks again in a separate event, so the balance comes from the stored state and not just from
  // the answer to the revival.
  EXPECT_EQ(AmountOf(ScriptData(Event(client, player.token, "GetCurrencyList"))["list"], "GEM"), 15);
}

// The body is raw text, not json, so that a case can hold something no parser accepts.
struct BadEventCase {
  const char* what;
  std::string body;
  json error;
};

TEST(Events, MalformedEventsAndUnknownTargetsAreRefusedBeforeAnyRule) {
  HttpClient client(SharedServer().Port());
  const TestPlayer player = Register(client);
  const json malformed = {{"REQUEST", "MALFORMED"}};
  const json unknown = {{"TARGET", "UNKNOWN"}};
  // Both kinds of refusal have status 400 and differ only in the error object. The last row has a
  // good TARGET and DATA, so its eventKey alone makes it unknown.
  const BadEventCase cases[] = {
      {"not JSON", "{\"eventKey\":", malformed},
      {"an array", "[1,2]", malformed},
      {"no DATA", R"({"eventKey":"SERVICE_EVENT","TARGET":"GetItemList"})", malformed},
      {"DATA not an object", R"({"eventKey":"SERVICE_EVENT","TARGET":"GetItemList","DATA":[]})", malformed},
      {"a number TARGET", R"({"eventKey":"SERVICE_EVENT","TARGET":7,"DATA":{}})", malformed},
      {"a member of the wrong type", R"({"eventKey":"SERVICE_EVENT","TARGET":"StartStage","DATA":{"stageDataId":5}})",
       malformed},
      {"a missing member", R"({"eventKey":"SERVICE_EVENT","TARGET":"SellItems","DATA":{}})", malformed},
      {"an amount that is not whole", R"({"eventKey":"SERVICE_EVENT","TARGET":"SellItems","DATA":{"items":{"a":1.5}}})",
       malformed},
      {"an unknown target", R"({"eventKey":"SERVICE_EVENT","TARGET":"DropTables","DATA":{}})", unknown},
      {"a target that is no event", R"({"eventKey":"SERVICE_EVENT","TARGET":"Login","DATA":{}})", unknown},
      {"another event key", R"({"eventKey":"OTHER","TARGET":"GetItemList","DATA":{}})", unknown},
  };
  for (const BadEventCase& c : cases) {
    // Sent with a valid token, so that a refusal is about the body and not the login.
    Answer answer = client.Request("POST", "/v1/event", c.body, {{"Authorization", "Bearer " + player.token}});
    EXPECT_EQ(answer.status, 400) << c.what << ": " << answer.body;
    EXPECT_EQ(ErrorOf(answer), c.error) << c.what;
    EXPECT_FALSE(answer.Header("x-request-id").empty()) << c.what;
  }
}

TEST(Http, UnknownPathsAndMethodsAreNotFound) {
  HttpClient client(SharedServer().Port());
  // A known path with the wrong method, such as GET on /v1/event, also gives 404 and not 405.
  const std::pair<const char*, const char*> cases[] = {
      {"POST", "/v1/nothing"}, {"GET", "/v1/event"}, {"POST", "/v1/health"}, {"DELETE", "/v1/auth/login"}, {"GET", "/"}};
  for (const auto& [method, path] : cases) {
    Answer answer = client.Request(method, path, "");
    EXPECT_EQ(answer.status, 404) << method << " " << path;
    // The outer parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(ErrorOf(answer), (json{{"REQUEST", "NOT_FOUND"}}));
  }
}

TEST(Http, OversizedTruncatedSlowAndGarbageRequestsLeaveTheServerServing) {
  const uint16_t port = SharedServer().Port();
  {
    HttpClient client(port);
    // 65537 spaces, one byte over the limit. They are no JSON either, so 413 instead of 400 shows
    // that size decides first.
    Answer big = client.Request("POST", "/v1/auth/login", std::string(64 * 1024 + 1, ' '));
    EXPECT_EQ(big.status, 413);
    EXPECT_EQ(ErrorOf(big), (json{{"REQUEST", "TOO_LARGE"}}));
    EXPECT_FALSE(big.Header("x-request-id").empty());
    // Exactly the limit is read (and refused for what it says).
    EXPECT_EQ(client.Request("POST", "/v1/auth/login", std::string(64 * 1024, ' ')).status, 400);
  }
  {
    HttpClient truncated(port);
    ASSERT_TRUE(truncated.Connect());
    truncated.Send("POST /v1/auth/login HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{\"userName\":");
    // Closes only the sending half after 12 of the 100 promised bytes: the server sees the end of
    // the input, and the answer can still be read.
    truncated.ShutdownWrite();
    Answer answer = truncated.Read();
    EXPECT_EQ(answer.status, 400) << answer.body;
  }
  {
    HttpClient slow(port);
    ASSERT_TRUE(slow.Connect());
    // Sends one byte of 100 and keeps the sending half open, so unlike the truncated case no end
    // of input tells the server to give up.
    slow.Send("POST /v1/auth/login HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{");
    // The request time limit (1.5 s in tests) ends the connection.
    EXPECT_TRUE(slow.ClosedByServer(5000));
  }
  {
    HttpClient garbage(port);
    ASSERT_TRUE(garbage.Connect());
    garbage.Send("\x01\x02 nonsense \x7f\r\n\r\n");
    Answer answer = garbage.Read();
    // Either outcome passes here, but the connection must be closed in both.
    EXPECT_TRUE(answer.status == 400 || answer.status == 0) << answer.status;
    EXPECT_TRUE(garbage.ClosedByServer(5000));
  }
  HttpClient after(port);
  EXPECT_EQ(after.Get("/v1/health").status, 200);
}

TEST(Http, OneConnectionCarriesManyRequests) {
  HttpClient client(SharedServer().Port());
  const TestPlayer player = Register(client);
  // ASSERT stops at the first failure and prints its index, which tells how many requests went
  // well before it.
  for (int i = 0; i < 20; ++i) ASSERT_EQ(Event(client, player.token, "GetCurrencyList").status, 200) << i;
}

}  // namespace
}  // namespace qelvar::server::testing
