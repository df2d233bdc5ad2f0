// Accounts, new players and the seven lists, on every back end.

#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <map>

#include "platform/core/guid.h"
#include "rules_fixture.h"

namespace qelvar::rules_testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// Runs every test below once per back end. Remote() and NormalizedText() pick the expected result
// where back ends differ, and As() sets the player id and token that the following list and
// profile calls are made with, so it has to come before them.
class AccountRules : public RulesTest {};
INSTANTIATE_TEST_SUITE_P(Backends, AccountRules, ::testing::ValuesIn(AllBackends()), BackendName);

// --- new players ------------------------------------------------------------

TEST_P(AccountRules, RegisteredPlayerGetsTheStartData) {
  PlayerResult registered = Register("alice", "secret");
  ASSERT_TRUE(registered.Success()) << registered.error;
  const player::PlayerPtr& p = registered.player;
  ASSERT_TRUE(p);
  EXPECT_TRUE(platform::core::IsGuid(p->id));
  EXPECT_EQ(p->profileName, "");
  EXPECT_EQ(p->exp, 0);
  // The token format depends on the back end: 64 characters from the server, a GUID elsewhere. The
  // selected formation is checked only off the server.
  if (Remote()) {
    EXPECT_EQ(p->loginToken.size(), 64u) << "the server's session token";
  } else {
    EXPECT_TRUE(platform::core::IsGuid(p->loginToken));
    EXPECT_EQ(p->selectedFormation, kFormation1);
  }
  EXPECT_EQ(p->mainCharacter, "");
  EXPECT_EQ(p->mainCharacterExp, 0);
  As(p);

  // Comparing whole maps also catches a currency that should not be there, not just a wrong start
  // amount.
  std::map<std::string, int> currencies;
  for (const auto& c : CurrencyList().list) currencies[c->dataId] = c->amount;
  EXPECT_EQ(currencies, (std::map<std::string, int>{{kSoft, kSoftStart}, {kHard, kHardStart}}));

  // Shards stack to 10; characters and equipment never stack.
  std::multimap<std::string, int> amounts;
  // Filled for every kind, but only the two character entries are read later. Each character has
  // one record, so its id is unambiguous, while the shard entry just holds whichever stack came
  // last.
  std::map<std::string, std::string> characterIdByKind;
  for (const auto& item : ItemList().list) {
    EXPECT_EQ(item->playerId, p->id);
    EXPECT_TRUE(platform::core::IsGuid(item->id));
    EXPECT_EQ(item->exp, 0);
    EXPECT_EQ(item->equipItemId, "");
    amounts.emplace(item->dataId, item->amount);
    characterIdByKind[item->dataId] = item->id;
  }
  // 25 shards split into stacks of 10, 10 and 5, which makes six item records in all. A multimap
  // keeps equal keys in insertion order and compares them in sequence, so the list must also
  // return the full stacks before the rest.
  EXPECT_EQ(amounts, (std::multimap<std::string, int>{
                         {kCharA, 1}, {kCharB, 1}, {kShard, 10}, {kShard, 10}, {kShard, 5}, {kSword, 1}}));

  std::vector<std::string> unlocked;
  for (const auto& u : UnlockItemList().list) unlocked.push_back(u->dataId);
  // ElementsAre compares position by position, so sorting makes the check independent of the order
  // in which the list returns the records. The three shard stacks share a single unlock record.
  std::sort(unlocked.begin(), unlocked.end());
  EXPECT_THAT(unlocked, ElementsAre(kCharA, kCharB, kShard, kSword)) << "one unlock record per granted kind";

  // The absent first start character still counts: position 0 stays without a record.
  std::map<int, std::string> positions;
  for (const auto& f : FormationList().list) {
    EXPECT_EQ(f->dataId, kFormation1);
    positions[f->position] = f->itemId;
  }
  // A formation slot refers to the id of the player's own item record, not to the kind of
  // character, hence the lookup through the ids collected above.
  EXPECT_EQ(positions, (std::map<int, std::string>{{1, characterIdByKind[kCharA]}, {2, characterIdByKind[kCharB]}}));

  auto staminas = StaminaList().list;
  // The assertion stops the test when the list is empty, because reading element 0 of an empty
  // vector is undefined behaviour.
  ASSERT_THAT(staminas, SizeIs(1));
  EXPECT_EQ(staminas[0]->dataId, kStamina);
  EXPECT_EQ(staminas[0]->amount, kStaminaMaxAtLevel1) << "a new player starts with full stamina";
  // Exact equality needs a clock that stands still between the registration and this line.
  EXPECT_EQ(staminas[0]->recoveredTime, clock_.NowMilliseconds());

  EXPECT_THAT(ClearStageList().list, IsEmpty());

  if (Remote()) return;
  auto auths = AuthList().list;
  ASSERT_THAT(auths, SizeIs(1));
  EXPECT_EQ(auths[0]->type, "NORMAL");
  EXPECT_EQ(auths[0]->username, "alice");
  EXPECT_EQ(auths[0]->playerId, p->id);
  EXPECT_EQ(auths[0]->password, "") << "the stored hash never leaves the service";
}

TEST_P(AccountRules, PlayersDoNotSeeEachOthersRecords) {
  player::PlayerPtr alice = NewPlayer("alice");
  player::PlayerPtr bob = NewPlayer("bob");
  ASSERT_NE(alice->id, bob->id);
  As(bob);
  for (const auto& item : ItemList().list) EXPECT_EQ(item->playerId, bob->id);
  // The remote back end returns an empty auth list even for a signed-in player; elsewhere Bob gets
  // just his own record, not Alice's as well.
  EXPECT_THAT(AuthList().list, SizeIs(Remote() ? 0 : 1));
  // Two is one record per start currency. Alice's records would raise the count to four.
  EXPECT_THAT(CurrencyList().list, SizeIs(2));
}

// --- registration -----------------------------------------------------------

struct RegisterCase {
  // One row of the registration and log-in tables. The text in what is printed when a row fails,
  // since all rows share the same expectations.
  const char* what;
  const char* username;
  const char* password;
  const char* error;
};

TEST_P(AccountRules, RegistrationErrorsInTheirOrder) {
  // Takes the name before the table runs, so the rows with this username have an account to
  // collide with.
  NewPlayer("taken", "first");
  const RegisterCase cases[] = {
      {.what = "empty username",
       .username = "",
       .password = "secret",
       .error = Code::EMPTY_USERNAME_OR_PASSWORD},
      {.what = "empty password is refused before the name is looked up",
       .username = "taken",
       .password = "",
       .error = Code::EMPTY_USERNAME_OR_PASSWORD},
      {.what = "both empty", .username = "", .password = "", .error = Code::EMPTY_USERNAME_OR_PASSWORD},
      {.what = "taken username", .username = "taken", .password = "second", .error = Code::EXISTED_USERNAME},
  };
  for (const RegisterCase& c : cases) {
    PlayerResult result = Register(c.username, c.password);
    EXPECT_EQ(result.error, c.error) << c.what;
    // A refused call returns no player at all, so callers must check for success before they use
    // the pointer.
    EXPECT_FALSE(result.player) << c.what;
  }
  // The failed registration changed nothing: the first password still signs in, the second does not.
  EXPECT_TRUE(Login("taken", "first").Success());
  EXPECT_EQ(Login("taken", "second").error, Code::INVALID_USERNAME_OR_PASSWORD);
}

TEST_P(AccountRules, GuestDeviceIdDoesNotBlockThatUsername) {
  // A guest's device id and a username are separate kinds of login, so the same text "A" can
  // belong to two players. On the remote back end the argument is not what gets sent, yet both
  // guest calls still have to reach the same player.
  PlayerResult guest = GuestLogin("A");
  ASSERT_TRUE(guest.Success()) << guest.error;
  PlayerResult normal = Register("A", "secret");
  ASSERT_TRUE(normal.Success()) << normal.error;
  EXPECT_NE(normal.player->id, guest.player->id);
  // And the other way round: a username does not make a guest of that device.
  PlayerResult again = GuestLogin("A");
  ASSERT_TRUE(again.Success());
  EXPECT_EQ(again.player->id, guest.player->id);
}

TEST_P(AccountRules, UsernameThatDiffersInCase) {
  NewPlayer("Alice");
  PlayerResult variant = Register("alice", "secret");
  // With normalized text "Alice" and "alice" are the same username and the second registration
  // collides. With exact comparison they are two accounts.
  if (NormalizedText()) {
    EXPECT_EQ(variant.error, Code::EXISTED_USERNAME);
  } else {
    EXPECT_TRUE(variant.Success()) << "exact comparison: another name";
  }
}

// --- log-in -----------------------------------------------------------------

TEST_P(AccountRules, LoginErrorsInTheirOrder) {
  NewPlayer("alice", "secret");
  // An unknown name and a wrong password give the same code, so the caller cannot tell which one
  // was wrong. The last row differs from the real password only in case: passwords are compared
  // exactly even on back ends that normalize usernames.
  const RegisterCase cases[] = {
      {.what = "empty username",
       .username = "",
       .password = "secret",
       .error = Code::EMPTY_USERNAME_OR_PASSWORD},
      {.what = "empty password",
       .username = "alice",
       .password = "",
       .error = Code::EMPTY_USERNAME_OR_PASSWORD},
      {.what = "unknown username",
       .username = "nobody",
       .password = "secret",
       .error = Code::INVALID_USERNAME_OR_PASSWORD},
      {.what = "wrong password",
       .username = "alice",
       .password = "Secret",
       .error = Code::INVALID_USERNAME_OR_PASSWORD},
  };
  for (const RegisterCase& c : cases) {
    PlayerResult result = Login(c.username, c.password);
    EXPECT_EQ(result.error, c.error) << c.what;
    EXPECT_FALSE(result.player) << c.what;
  }
}

TEST_P(AccountRules, LoginRenewsTheTokenAndRetiresTheOldOne) {
  QELVAR_NOT_REMOTE("a sign-in opens a server session beside the others, which stay valid until they expire");
  player::PlayerPtr registered = NewPlayer("alice", "secret");
  PlayerResult login = Login("alice", "secret");
  ASSERT_TRUE(login.Success()) << login.error;
  EXPECT_EQ(login.player->id, registered->id);
  EXPECT_TRUE(platform::core::IsGuid(login.player->loginToken));
  EXPECT_NE(login.player->loginToken, registered->loginToken);
  EXPECT_EQ(login.player->selectedFormation, kFormation1);

  // The player object from the registration still carries the token issued then, which lets it
  // stand in for a client that has not heard of the newer login.
  As(registered);
  EXPECT_EQ(ItemList().error, Code::INVALID_LOGIN_TOKEN) << "the token before the login";
  As(login.player);
  EXPECT_TRUE(ItemList().Success());
}

TEST_P(AccountRules, RegisterOrLoginHandsOverToOneOrTheOther) {
  QELVAR_NOT_REMOTE("a taken user name gives ERROR_EXISTED_USERNAME and no login is tried");
  PlayerResult created = RegisterOrLogin("carol", "secret");
  ASSERT_TRUE(created.Success()) << created.error;

  PlayerResult again = RegisterOrLogin("carol", "secret");
  ASSERT_TRUE(again.Success()) << again.error;
  EXPECT_EQ(again.player->id, created.player->id) << "an existing name logs in";
  EXPECT_NE(again.player->loginToken, created.player->loginToken);

  // The name exists, so the call falls through to the login and reports the login's error rather
  // than ERROR_EXISTED_USERNAME.
  EXPECT_EQ(RegisterOrLogin("carol", "wrong").error, Code::INVALID_USERNAME_OR_PASSWORD);
  EXPECT_EQ(RegisterOrLogin("", "secret").error, Code::EMPTY_USERNAME_OR_PASSWORD);
  EXPECT_EQ(RegisterOrLogin("dave", "").error, Code::EMPTY_USERNAME_OR_PASSWORD);
}

// --- guests -----------------------------------------------------------------

TEST_P(AccountRules, GuestWithoutDeviceIdIsRefused) {
  QELVAR_NOT_REMOTE("the client sends the device's own stored id, never the argument");
  PlayerResult result = GuestLogin("");
  EXPECT_EQ(result.error, Code::EMPTY_USERNAME_OR_PASSWORD);
}

TEST_P(AccountRules, SameDeviceAgainIsTheSamePlayerWithANewToken) {
  QELVAR_NOT_REMOTE("the client sends the device's own stored id, and earlier sessions stay valid");
  PlayerResult first = GuestLogin("device-1");
  ASSERT_TRUE(first.Success()) << first.error;
  EXPECT_EQ(first.player->selectedFormation, kFormation1);
  PlayerResult second = GuestLogin("device-1");
  ASSERT_TRUE(second.Success()) << second.error;
  EXPECT_EQ(second.player->id, first.player->id);
  EXPECT_NE(second.player->loginToken, first.player->loginToken);

  // The second sign-in replaced the token, so the first one must be refused before the test
  // switches to the new one to read the lists.
  As(first.player);
  EXPECT_EQ(ItemList().error, Code::INVALID_LOGIN_TOKEN);
  As(second.player);
  auto auths = AuthList().list;
  ASSERT_THAT(auths, SizeIs(1));
  EXPECT_EQ(auths[0]->type, "GUEST");
  EXPECT_EQ(auths[0]->username, "device-1");
  // Six records are two characters, one sword and three shard stacks. Granting the start data
  // again at the second sign-in would show up as a larger count.
  EXPECT_THAT(ItemList().list, SizeIs(6)) << "the start data is given once";

  EXPECT_NE(GuestLogin("device-2").player->id, first.player->id);
}

// --- token validation -------------------------------------------------------

TEST_P(AccountRules, ValidationKeepsOrRenewsTheToken) {
  QELVAR_NOT_REMOTE("a stored login is never resumed: validation is always ERROR_INVALID_PLAYER_DATA");
  player::PlayerPtr p = NewPlayer("alice");
  // The last argument decides whether the token is renewed: false hands back the same token, true
  // issues a new one and makes the old one invalid.
  PlayerResult kept = ValidateLoginToken(p->id, p->loginToken, false);
  ASSERT_TRUE(kept.Success()) << kept.error;
  EXPECT_EQ(kept.player->id, p->id);
  EXPECT_EQ(kept.player->loginToken, p->loginToken);

  PlayerResult renewed = ValidateLoginToken(p->id, p->loginToken, true);
  ASSERT_TRUE(renewed.Success()) << renewed.error;
  EXPECT_NE(renewed.player->loginToken, p->loginToken);
  EXPECT_TRUE(platform::core::IsGuid(renewed.player->loginToken));

  EXPECT_EQ(ValidateLoginToken(p->id, p->loginToken, false).error, Code::INVALID_LOGIN_TOKEN)
      << "the renewed token replaced the old one";
  // Checks without renewing, so the token handed out above has to be the one now stored.
  EXPECT_TRUE(ValidateLoginToken(p->id, renewed.player->loginToken, false).Success());
}

TEST_P(AccountRules, ValidationRefusesWhatDoesNotMatch) {
  QELVAR_NOT_REMOTE("a stored login is never resumed: validation is always ERROR_INVALID_PLAYER_DATA");
  player::PlayerPtr alice = NewPlayer("alice");
  player::PlayerPtr bob = NewPlayer("bob");
  // The id and the token must both be present and belong together. Bob's token is valid, but not
  // with Alice's id, and the last row pairs a real token with an id that no player has.
  struct Case {
    const char* what;
    std::string playerId;
    std::string token;
  } cases[] = {
      {"fresh installation: nothing stored", "", ""},
      {"no token", alice->id, ""},
      {"no player id", "", alice->loginToken},
      {"another player's token", alice->id, bob->loginToken},
      {"unknown player", platform::core::NewGuid(), alice->loginToken},
  };
  for (const Case& c : cases) {
    // Asks for renewal on purpose: if a refused call still renewed the token, Alice's original one
    // would fail in the check after the loop.
    PlayerResult result = ValidateLoginToken(c.playerId, c.token, true);
    EXPECT_EQ(result.error, Code::INVALID_LOGIN_TOKEN) << c.what;
  }
  EXPECT_TRUE(ValidateLoginToken(alice->id, alice->loginToken, false).Success()) << "refusals renewed nothing";
}

// --- profile name -----------------------------------------------------------

TEST_P(AccountRules, ProfileNameErrorsInTheirOrder) {
  player::PlayerPtr alice = NewPlayer("alice");
  player::PlayerPtr bob = NewPlayer("bob");
  As(bob);
  ASSERT_TRUE(SetProfileName("Bobby").Success());

  if (!Remote()) {  // there the token alone names the player: bob's is bob
    // Both the login and the name are wrong here, so the returned code shows which check runs
    // first.
    As(alice->id, bob->loginToken);
    EXPECT_EQ(SetProfileName("").error, Code::INVALID_LOGIN_TOKEN) << "the token is checked first";
  }
  As(alice);
  EXPECT_EQ(SetProfileName("").error, Code::EMPTY_PROFILE_NAME);
  EXPECT_EQ(SetProfileName(" \t ").error, Code::EMPTY_PROFILE_NAME) << "only white space is no name";
  EXPECT_EQ(SetProfileName("Bobby").error, Code::EXISTED_PROFILE_NAME) << "another player's name";
  As(bob);
  // The uniqueness check makes no exception for the caller, so saving an unchanged name is an
  // error and not a silent success.
  EXPECT_EQ(SetProfileName("Bobby").error, Code::EXISTED_PROFILE_NAME) << "the player's own name";
}

TEST_P(AccountRules, ProfileNameIsSavedAndCanChangeAgain) {
  player::PlayerPtr alice = NewPlayer("alice");
  As(alice);
  PlayerResult named = SetProfileName("Ally");
  ASSERT_TRUE(named.Success()) << named.error;
  EXPECT_EQ(named.player->profileName, "Ally");
  // Renaming does not renew the token, so the login set by As() stays usable for the next rename.
  EXPECT_EQ(named.player->loginToken, alice->loginToken);

  ASSERT_TRUE(SetProfileName("Allie").Success());
  // Reads the name back through a second call, to show that it was stored and not merely echoed.
  // The remote back end does not resume a stored login, so it signs in again with "secret", the
  // password NewPlayer uses when none is given.
  PlayerResult again = Remote() ? Login("alice", "secret") : ValidateLoginToken(alice->id, alice->loginToken, false);
  ASSERT_TRUE(again.Success()) << again.error;
  EXPECT_EQ(again.player->profileName, "Allie");

  // The released name is free again for someone else.
  player::PlayerPtr bob = NewPlayer("bob");
  As(bob);
  EXPECT_TRUE(SetProfileName("Ally").Success());
}

TEST_P(AccountRules, ProfileNameThatDiffersInCase) {
  player::PlayerPtr alice = NewPlayer("alice");
  As(alice);
  ASSERT_TRUE(SetProfileName("Ally").Success());
  player::PlayerPtr bob = NewPlayer("bob");
  As(bob);
  PlayerResult variant = SetProfileName("ALLY");
  // Profile names have a switch of their own: a back end can normalize usernames and still compare
  // profile names exactly, so both conditions are needed here, unlike in the username test.
  if (NormalizedText() && !GetParam().exactProfileNames) {
    EXPECT_EQ(variant.error, Code::EXISTED_PROFILE_NAME);
  } else {
    EXPECT_TRUE(variant.Success()) << "exact comparison: another name";
  }
}

// --- lists ------------------------------------------------------------------

TEST_P(AccountRules, EveryListRefusesAStaleOrMissingLogin) {
  player::PlayerPtr p = NewPlayer("alice");
  // Copied before the login below, which replaces the stored token on every back end but the
  // remote one and so makes this copy stale.
  const std::string staleToken = p->loginToken;
  ASSERT_TRUE(Login("alice", "secret").Success());
  // The lambdas only run inside the loop, after As() has set the login, so each call sees the bad
  // login of its own step.
  const std::pair<const char*, std::function<std::string()>> lists[] = {
      {"auth", [&] { return AuthList().error; }},
      {"item", [&] { return ItemList().error; }},
      {"currency", [&] { return CurrencyList().error; }},
      {"stamina", [&] { return StaminaList().error; }},
      {"formation", [&] { return FormationList().error; }},
      {"unlock item", [&] { return UnlockItemList().error; }},
      {"clear stage", [&] { return ClearStageList().error; }},
  };
  for (const auto& [name, call] : lists) {
    As(p->id, Remote() ? "0000" : staleToken);  // the server keeps earlier sessions: a forged token there
    // The remote auth list reports no error for a forged token, but does report one when nobody is
    // signed in. The name is turned into a std::string because == on two char pointers would
    // compare addresses, not text.
    EXPECT_EQ(call(), Remote() && std::string(name) == "auth" ? "" : Code::INVALID_LOGIN_TOKEN)
        << name << " list with a stale token";
    As("", "");
    EXPECT_EQ(call(), Code::INVALID_LOGIN_TOKEN) << name << " list without a signed-in player";
  }
}

TEST_P(AccountRules, StaminaListHandsOutTheStoredValue) {
  player::PlayerPtr p = NewPlayer("alice");
  // Taken before the clock moves on by 3,600,000 ms, one hour. The list must still report this
  // earlier time, so whoever shows stamina has to work out the recovery since then separately.
  const int64_t created = clock_.NowMilliseconds();
  clock_.Advance(3'600'000);
  As(p);
  auto staminas = StaminaList().list;
  ASSERT_THAT(staminas, SizeIs(1));
  EXPECT_EQ(staminas[0]->recoveredTime, created) << "a list does not refresh stamina";
}

}  // namespace
}  // namespace qelvar::rules_testing
