// What a caller's text may be, on every back end alike: names that are blank in
// any script are empty, text beyond its limit or outside UTF-8 is refused with
// the operation's own error, and ids are matched as the store keeps them.

#include <algorithm>
#include <string>

#include "game_rules_fixture.h"

namespace qelvar::rules_testing {
namespace {

class CallerText : public GameRulesTest {};
INSTANTIATE_TEST_SUITE_P(Backends, CallerText, ::testing::ValuesIn(AllBackends()), BackendName);

const std::string kNoBreakSpace = "\u00A0";
const std::string kIdeographicSpace = "\u3000";

struct NameCase {
  const char* what;
  std::string text;
  const char* error;  // none: accepted
};

TEST_P(CallerText, ProfileNames) {
  SignedIn();
  const NameCase cases[] = {
      {.what = "spaces", .text = "  \t", .error = Code::EMPTY_PROFILE_NAME},
      {.what = "a no-break space", .text = kNoBreakSpace, .error = Code::EMPTY_PROFILE_NAME},
      {.what = "ideographic spaces", .text = kIdeographicSpace + kIdeographicSpace, .error = Code::EMPTY_PROFILE_NAME},
      {.what = "24 characters", .text = std::string(24, 'n'), .error = nullptr},
      {.what = "25 characters", .text = std::string(25, 'm'), .error = Code::INVALID_PROFILE_NAME},
      {.what = "24 characters of two bytes each", .text = [] {
         std::string s;
         for (int i = 0; i < 24; ++i) s += "\u00E9";
         return s;
       }(), .error = nullptr},
      {.what = "a line break", .text = "two\nlines", .error = Code::INVALID_PROFILE_NAME},
      {.what = "bytes that are not UTF-8", .text = "caf\xE9", .error = Code::INVALID_PROFILE_NAME},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = StoredPlayer()->profileName;
    EXPECT_EQ(SetProfileName(c.text).error, c.error ? c.error : "");
    EXPECT_EQ(StoredPlayer()->profileName, c.error ? before : c.text);
  }
}

TEST_P(CallerText, UserNamesAndPasswords) {
  const NameCase cases[] = {
      {.what = "a user name of spaces", .text = "   ", .error = Code::EMPTY_USERNAME_OR_PASSWORD},
      {.what = "a user name of ideographic spaces", .text = kIdeographicSpace, .error = Code::EMPTY_USERNAME_OR_PASSWORD},
      {.what = "64 characters", .text = std::string(64, 'u'), .error = nullptr},
      {.what = "65 characters", .text = std::string(65, 'v'), .error = Code::INVALID_USERNAME_OR_PASSWORD},
      {.what = "a control character", .text = "bell\a", .error = Code::INVALID_USERNAME_OR_PASSWORD},
      {.what = "bytes that are not UTF-8", .text = "\xFF\xFE", .error = Code::INVALID_USERNAME_OR_PASSWORD},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Register(c.text, "secret").error, c.error ? c.error : "");
    // Remotely a taken name is the register's answer: no login is tried.
    EXPECT_EQ(RegisterOrLogin(c.text, "secret").error, c.error ? c.error : Remote() ? Code::EXISTED_USERNAME : "");
  }
  EXPECT_EQ(Register("   ", "secret").error, Code::EMPTY_USERNAME_OR_PASSWORD)
      << "two blank names never become one account";
  EXPECT_EQ(Register("walter", std::string(257, 'p')).error, Code::INVALID_USERNAME_OR_PASSWORD);
  EXPECT_TRUE(Register("walter", std::string(256, 'p')).Success());
  EXPECT_EQ(Login(std::string(65, 'v'), "secret").error, Code::INVALID_USERNAME_OR_PASSWORD);
  if (Remote()) return;  // the remote client sends the device's own id, never the argument
  EXPECT_EQ(GuestLogin(std::string(129, 'd')).error, Code::INVALID_USERNAME_OR_PASSWORD);
  EXPECT_TRUE(GuestLogin(std::string(128, 'd')).Success());
}

TEST_P(CallerText, AFormationTheGameDoesNotKnowMakesNoRecord) {
  SignedIn();
  const std::string hero = Give(kHero)->id;
  const size_t before = FormationList().list.size();
  EXPECT_EQ(SetFormation(hero, "NO_SUCH_FORMATION", 0).error, Code::INVALID_FORMATION_DATA);
  EXPECT_EQ(SetFormation("", std::string(600, 'f'), 0).error, Code::INVALID_FORMATION_DATA);
  EXPECT_EQ(FormationList().list.size(), before);
}

TEST_P(CallerText, IdsAreMatchedAsTheStoreKeepsThem) {
  SignedIn();
  PlayerItemPtr hero = Give(kHero);
  std::string shouted = hero->id;
  std::transform(shouted.begin(), shouted.end(), shouted.begin(), [](unsigned char ch) { return std::toupper(ch); });
  // Another case of the id names no item: it can neither stand in a formation
  // (where the in-use checks would never meet it) nor be sold.
  EXPECT_EQ(SetFormation(shouted, kFormation2, 0).error, Code::INVALID_PLAYER_ITEM_DATA);
  EXPECT_TRUE(Positions(kFormation2).empty());
  ASSERT_TRUE(SetFormation(hero->id, kFormation2, 0).Success());
  EXPECT_EQ(Positions(kFormation2).at(0), hero->id);
  EXPECT_TRUE(Sell({{hero->id, 1}}).updateItems.empty());
  EXPECT_TRUE(Stored(hero->id)) << "a character in a formation stays";

  PlayerItemPtr blade = Give(kBlade);
  for (const std::string& id : {std::string(600, 'x'), std::string("\xC3\x28")}) {
    EXPECT_EQ(Equip(id, blade->id, "HAND").error, Code::INVALID_PLAYER_ITEM_DATA);
    EXPECT_EQ(UnEquip(id).error, Code::INVALID_PLAYER_ITEM_DATA);
    EXPECT_EQ(FinishStage(id, kWin, 0).error, Code::INVALID_BATTLE_SESSION);
  }
}

}  // namespace
}  // namespace qelvar::rules_testing
