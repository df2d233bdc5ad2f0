// Accounts and sessions over HTTP: registration, login, device sign-in,
// details, display names, logout; the lockout and every kind of bad token.

#include <gtest/gtest.h>

#include <thread>

#include "server_fixture.h"

namespace qelvar::server::testing {
namespace {

using nlohmann::json;


// Runs on the shared server, whose store other tests also fill, so the names it claims carry a
// part unique to this player. The account gets two sessions, one from registering and one from
// login, and both stay in use to the end, where ending the first must leave the second working.
TEST(Accounts, RegisteredUserSignsInWithTheNormalizedNameAndManagesItsDetails) {
  HttpClient client(SharedServer().Port());
  const TestPlayer alice = Register(client, "Élodie");
  // The bad tokens in the Tokens test are built 64 characters long as well, so they fail for their
  // content and not for their length.
  EXPECT_EQ(alice.token.size(), 64u);

  // Case, accents and surrounding white space do not matter.
  std::string variant = "  elodie" + alice.userName.substr(std::string("Élodie").size()) + " ";
  // The variant drops the capitalised, accented start of the registered name by its length in
  // bytes, since É takes more than one byte in UTF-8, and keeps the rest, so it still points at
  // this one account.
  Answer login = client.Post("/v1/auth/login", {{"userName", variant}, {"password", "secret"}});
  ASSERT_EQ(login.status, 200) << login.body;
  EXPECT_EQ(login.Json()["userId"], alice.userId);
  EXPECT_NE(login.Json()["authToken"], alice.token);

  // json::object() sends {}; a default-constructed json would send null instead.
  Answer details = client.Post("/v1/account/details", json::object(), alice.token);
  ASSERT_EQ(details.status, 200);
  // The extra parentheses keep the commas inside the braces from being read as separate macro
  // arguments.
  EXPECT_EQ(details.Json(), (json{{"displayName", ""},
                                  {"scriptData", {{"exp", 0}, {"selectedFormation", "STAGE_FORMATION_A"}}}}));

  // Eight characters of the user id keep the name from clashing with other players in the shared
  // store. The result is 13 characters long and accepted, while the 34-character name below is
  // refused.
  const std::string name = "Hero " + alice.userId.substr(0, 8);
  EXPECT_EQ(client.Post("/v1/account/change", {{"displayName", name}}, alice.token).body, "{}");
  EXPECT_EQ(client.Post("/v1/account/details", json::object(), alice.token).Json()["displayName"], name);

  // A second player is needed because the clash is with a name somebody else holds. A well-formed
  // name in use answers 409, a name that breaks the rules answers 400.
  const TestPlayer bob = Register(client);
  Answer taken = client.Post("/v1/account/change", {{"displayName", name}}, bob.token);
  EXPECT_EQ(taken.status, 409);
  EXPECT_EQ(ErrorOf(taken), (json{{"DISPLAYNAME", "TAKEN"}}));
  for (const char* bad : {"   ", "a name longer than the rules allow"}) {
    Answer refused = client.Post("/v1/account/change", {{"displayName", bad}}, bob.token);
    EXPECT_EQ(refused.status, 400) << bad;
    EXPECT_EQ(ErrorOf(refused), (json{{"DISPLAYNAME", "INVALID"}})) << bad;
  }

  // Logout ends that session only.
  EXPECT_EQ(client.Post("/v1/auth/logout", json::object(), alice.token).body, "{}");
  EXPECT_EQ(client.Post("/v1/account/details", json::object(), alice.token).status, 401);
  EXPECT_EQ(client.Post("/v1/account/details", json::object(), login.Json()["authToken"]).status, 200);
}

// The body is sent exactly as written, so a case can leave a member out or give it the wrong type.
// The error is compared whole, both the member it blames and the reason.
struct RegisterCase {
  const char* what;
  json body;
  int status;
  json error;
};

// A value of the right type that breaks a rule is blamed on its own member, while a missing member
// or a wrong type is blamed on the request as a whole. The lengths 65 and 257 must both be
// refused.
TEST(Accounts, RegistrationRefusesTakenEmptyAndOverlongDetails) {
  HttpClient client(SharedServer().Port());
  const TestPlayer existing = Register(client);
  std::string upper = existing.userName;
  // toupper is undefined for negative values, which a plain char may hold for bytes above 127,
  // hence the cast to unsigned char first.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const RegisterCase cases[] = {
      {"a taken name, in other case", {{"displayName", " "}, {"userName", upper}, {"password", "x"}}, 409,
       {{"USERNAME", "TAKEN"}}},
      {"a name of white space", {{"displayName", " "}, {"userName", "  "}, {"password", "x"}}, 400,
       {{"USERNAME", "INVALID"}}},
      {"an over-long name", {{"displayName", " "}, {"userName", std::string(65, 'n')}, {"password", "x"}}, 400,
       {{"USERNAME", "INVALID"}}},
      {"an empty password", {{"displayName", " "}, {"userName", "fresh-empty-pw"}, {"password", ""}}, 400,
       {{"PASSWORD", "INVALID"}}},
      {"an over-long password", {{"displayName", " "}, {"userName", "fresh-long-pw"}, {"password", std::string(257, 'p')}},
       400, {{"PASSWORD", "INVALID"}}},
      {"a missing member", {{"userName", "fresh-no-display"}, {"password", "x"}}, 400, {{"REQUEST", "MALFORMED"}}},
      {"a number for a name", {{"displayName", " "}, {"userName", 5}, {"password", "x"}}, 400,
       {{"REQUEST", "MALFORMED"}}},
  };
  // The loop uses EXPECT, so one wrong answer does not hide the cases after it, and each message
  // names its case.
  for (const RegisterCase& c : cases) {
    Answer answer = client.Post("/v1/auth/register", c.body);
    EXPECT_EQ(answer.status, c.status) << c.what << ": " << answer.body;
    EXPECT_EQ(ErrorOf(answer), c.error) << c.what;
  }
}

TEST(Accounts, DeviceSignInMakesOnePlayerPerDeviceWithTheStartData) {
  HttpClient client(SharedServer().Port());
  // The process id keeps test processes that run side by side from sharing a device. Within one
  // process the id is fixed, so the first sign-in below counts on a store that has not seen it
  // yet.
  const std::string device = "device-" + std::to_string(::getpid());
  Answer first = client.Post("/v1/auth/device", {{"deviceId", device}});
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_EQ(first.Json()["newPlayer"], true);
  Answer again = client.Post("/v1/auth/device", {{"deviceId", device}});
  EXPECT_EQ(again.Json()["newPlayer"], false);
  EXPECT_EQ(again.Json()["userId"], first.Json()["userId"]);

  // Read with the token of the second sign-in, which must reach the same player and its start
  // data. The checks rely on the order of the list, with GOLD first.
  const json currencies = ScriptData(Event(client, again.Json()["authToken"], "GetCurrencyList"))["list"];
  ASSERT_EQ(currencies.size(), 2u);
  EXPECT_EQ(currencies[0]["dataId"], "GOLD");
  EXPECT_EQ(currencies[0]["amount"], 1500);

  EXPECT_EQ(client.Post("/v1/auth/device", {{"deviceId", ""}}).status, 400);
  EXPECT_EQ(client.Post("/v1/auth/device", {{"deviceId", 12}}).status, 400);
}

// Status and body must match to the byte, so an answer does not tell whether a user name exists.
TEST(Accounts, WrongPasswordAndUnknownUserAreTheSameRefusal) {
  HttpClient client(SharedServer().Port());
  const TestPlayer player = Register(client);
  Answer wrong = client.Post("/v1/auth/login", {{"userName", player.userName}, {"password", "nope"}});
  Answer unknown = client.Post("/v1/auth/login", {{"userName", "nobody-" + player.userName}, {"password", "secret"}});
  EXPECT_EQ(wrong.status, 401);
  EXPECT_EQ(unknown.status, 401);
  EXPECT_EQ(wrong.body, unknown.body);
  EXPECT_EQ(ErrorOf(wrong), (json{{"DETAILS", "UNRECOGNISED"}}));
}

// Uses its own server because it moves the clock, which would age the sessions and locks of other
// tests on the shared one.
TEST(Accounts, FiveFailuresLockTheAccountForTheWindowEvenForTheRightPassword) {
  TestServer server;
  HttpClient client(server.Port());
  const TestPlayer player = Register(client);
  const TestPlayer other = Register(client);
  // The fifth failure is still answered 401; the lock shows from the sixth request on, even though
  // that one carries the right password.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(client.Post("/v1/auth/login", {{"userName", player.userName}, {"password", "bad"}}).status, 401);
  }
  Answer locked = client.Post("/v1/auth/login", {{"userName", player.userName}, {"password", "secret"}});
  EXPECT_EQ(locked.status, 429);
  EXPECT_EQ(ErrorOf(locked), (json{{"DETAILS", "LOCKED"}}));
  // stoi throws when the header is absent or not a number, which fails the test as well.
  EXPECT_GE(std::stoi(locked.Header("retry-after")), 1);
  // Only that account.
  EXPECT_EQ(client.Post("/v1/auth/login", {{"userName", other.userName}, {"password", "secret"}}).status, 200);

  // 15 * 60 * 1000 is 900,000 ms, and the extra 1000 takes the clock a full second past the window
  // instead of landing on its edge.
  server.Clock().Advance(15 * 60 * 1000 + 1000);
  EXPECT_EQ(client.Post("/v1/auth/login", {{"userName", player.userName}, {"password", "secret"}}).status, 200);
}

// The lifetime is set before the server is built from the settings, and the server is its own
// because the clock is moved at the end.
TEST(Tokens, MissingForgedLoggedOutAndExpiredTokensAreRefused) {
  GameServerSettings settings = TestSettings();
  settings.tokenLifetimeMs = 60'000;
  TestServer server(settings);
  HttpClient client(server.Port());
  const TestPlayer player = Register(client);
  // This token was valid once and is then revoked, unlike the forged one below, which was not
  // issued by this test.
  const TestPlayer loggedOut = Register(client);
  ASSERT_EQ(client.Post("/v1/auth/logout", json::object(), loggedOut.token).status, 200);

  // Headers are lists so that a case can send none at all. The "Basic" case carries a valid token,
  // so the scheme alone must cause its refusal.
  const std::vector<std::pair<const char*, std::vector<std::pair<std::string, std::string>>>> cases = {
      {"no header", {}},
      {"not a bearer token", {{"Authorization", "Basic " + player.token}}},
      {"not hex", {{"Authorization", "Bearer " + std::string(64, 'z')}}},
      {"forged", {{"Authorization", "Bearer " + std::string(64, 'a')}}},
      {"logged out", {{"Authorization", "Bearer " + loggedOut.token}}},
  };
  for (const auto& [what, headers] : cases) {
    // The body is a well-formed event, so a 401 can be put down to the headers. Request takes them
    // as given, which lets a case send a wrong Authorization header.
    Answer answer = client.Request("POST", "/v1/event", R"({"eventKey":"SERVICE_EVENT","TARGET":"GetItemList","DATA":{}})",
                                   headers);
    EXPECT_EQ(answer.status, 401) << what;
    EXPECT_EQ(ErrorOf(answer), (json{{"AUTH", "INVALID"}})) << what;
  }
  // No token is given and the body is empty. The refusal must be about the missing token, not
  // about members the body lacks.
  for (const char* path : {"/v1/auth/logout", "/v1/account/details", "/v1/account/change", "/v1/purchase/apple",
                           "/v1/purchase/google"}) {
    EXPECT_EQ(client.Post(path, json::object()).status, 401) << path;
  }
  // The same token works right before the clock moves, so the later 401 comes from time alone:
  // 61,000 ms is past the lifetime of 60,000 ms.
  EXPECT_EQ(Event(client, player.token, "GetItemList").status, 200);
  server.Clock().Advance(61'000);
  EXPECT_EQ(Event(client, player.token, "GetItemList").status, 401);
}

}  // namespace
}  // namespace qelvar::server::testing
