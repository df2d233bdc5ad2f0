// Formations, loot boxes, packages, the offer lists, helpers and friends, on
// every back end.

#include <gmock/gmock.h>

#include <limits>

#include "game_rules_fixture.h"

namespace qelvar::rules_testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// Checks the rules for placing characters, opening loot boxes and packages, and reading the offer,
// helper and friend lists, once for each back end. A typical test signs a player in, sets up items
// or balances with Give and SetCurrency, sends an operation, and then compares the answer as well
// as the stored state, since either could be wrong alone. Refusals are checked by their error code
// and often by balances or positions that must not have moved. As switches the id and token used
// by the calls that follow, so wrong-token checks come last or are followed by a new sign-in.
class FormationLootRules : public GameRulesTest {
 protected:
  // Sums over all stacks, so stacks of 10 and 9 count as 19 and a kind the player does not hold as
  // 0. Use Stacks where the split itself matters.
  int CountOf(const std::string& dataId) {
    int total = 0;
    for (int amount : Stacks(dataId)) total += amount;
    return total;
  }
};
// Every TEST_P of this suite runs once per entry of AllBackends, so an expectation has to hold for
// all of them or branch on Remote().
INSTANTIATE_TEST_SUITE_P(Backends, FormationLootRules, ::testing::ValuesIn(AllBackends()), BackendName);

// --- formations -------------------------------------------------------------

TEST_P(FormationLootRules, SelectFormationNeedsAKnownFormation) {
  SignedIn();
  PlayerResult selected = SelectFormation(kFormation2);
  ASSERT_TRUE(selected.Success()) << selected.error;
  EXPECT_EQ(selected.player->selectedFormation, kFormation2);
  EXPECT_EQ(StoredPlayer()->selectedFormation, kFormation2);

  EXPECT_EQ(SelectFormation("NO_SUCH_FORMATION").error, Code::INVALID_FORMATION_DATA);
  EXPECT_EQ(StoredPlayer()->selectedFormation, kFormation2) << "the old selection stays";
  As(Me(), "wrong-token");
  // Uses a formation that exists, so the token is the one thing that can cause the refusal.
  EXPECT_EQ(SelectFormation(kFormation1).error, Code::INVALID_LOGIN_TOKEN);
}

TEST_P(FormationLootRules, PlacingSwapsMovesAndEmptiesPositions) {
  SignedIn();
  const std::string a = Give(kHero)->id, b = Give(kHero)->id, c = Give(kHero)->id, d = Give(kHero)->id;
  // Starts formation 2 as a at 0, b at 1 and c at 2; d stays outside until the second step.
  for (const auto& [id, position] : {std::pair{a, 0}, std::pair{b, 1}, std::pair{c, 2}})
    ASSERT_TRUE(SetFormation(id, kFormation2, position).Success());
  // Taken after the setup, so the check at the end covers the steps alone.
  const auto startTeam = Positions(kFormation1);

  struct Step {
    const char* what;
    std::string id;
    int position;
    // The complete formation after the step. An empty id is a position whose record exists but
    // holds nobody; a position missing from the map has no record at all.
    std::map<int32_t, std::string> after;
  };
  // Each step starts from the result of the one before, so they cannot be reordered. First a goes
  // from 0 to 2 and c takes 0; then d replaces b at 1, and b is left out. Moving a on to 4 leaves
  // an empty record at 2, while 3 never gets one. Last, the empty id removes c from 0.
  const Step steps[] = {
      {"onto a held position: the two swap", a, 2, {{0, c}, {1, b}, {2, a}}},
      {"a character from outside takes the place", d, 1, {{0, c}, {1, d}, {2, a}}},
      {"where it already stands nothing changes", d, 1, {{0, c}, {1, d}, {2, a}}},
      {"onto a new position: the old one is emptied", a, 4, {{0, c}, {1, d}, {2, ""}, {4, a}}},
      {"nobody empties a position and keeps its record", "", 0, {{0, ""}, {1, d}, {2, ""}, {4, a}}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    FormationListResult placed = SetFormation(step.id, kFormation2, step.position);
    ASSERT_TRUE(placed.Success()) << placed.error;
    EXPECT_EQ(Positions(kFormation2), step.after);
    // The answer covers more than the formation that was changed: after the fourth step it holds
    // formation 1's positions plus the four of formation 2.
    EXPECT_EQ(placed.list.size(), startTeam.size() + step.after.size())
        << "every position of every formation";
  }
  EXPECT_EQ(Positions(kFormation1), startTeam) << "other formations are never touched";
  bool found = false;
  for (const auto& slot : FormationList().list) found |= slot->Id() == Me() + "_" + kFormation2 + "_4";
  EXPECT_TRUE(found) << "a position's id is player, formation and position";
}

TEST_P(FormationLootRules, OnlyThePlayersOwnCharactersArePlaced) {
  player::PlayerPtr other = NewPlayer("bob");
  SignedIn();
  const auto before = Positions(kFormation1);
  // The hero is stored for bob while the calls are made as the signed-in player, so the item
  // exists but has another owner.
  PlayerItemPtr theirs = Give(kHero, 1, 0, other->id);
  PlayerItemPtr blade = Give(kBlade);
  struct Case {
    const char* what;
    std::string id;
    const char* error;
  };
  // Another player's item gives the same error as one that does not exist. The blade is the
  // player's own, so it passes that check and fails because it is no character.
  const Case cases[] = {
      {"an unknown item", "no-such-item", Code::INVALID_PLAYER_ITEM_DATA},
      {"another player's character", theirs->id, Code::INVALID_PLAYER_ITEM_DATA},
      {"equipment", blade->id, Code::INVALID_ITEM_DATA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SetFormation(c.id, kFormation1, 1).error, c.error);
    EXPECT_EQ(Positions(kFormation1), before);
  }
  As(Me(), "wrong-token");
  // An empty id is a valid request that empties a position, so the wrong token alone explains this
  // error.
  EXPECT_EQ(SetFormation("", kFormation1, 1).error, Code::INVALID_LOGIN_TOKEN);
}

// --- loot boxes -------------------------------------------------------------

TEST_P(FormationLootRules, LootBoxChargesItsPackAndGrantsTheDraws) {
  SignedIn();
  ItemResult opened = OpenLootBox(kBoxSoft, 0);
  ASSERT_TRUE(opened.Success()) << opened.error;
  ASSERT_EQ(opened.updateCurrencies.size(), 1u);
  EXPECT_EQ(opened.updateCurrencies[0]->dataId, kSoft);
  // Pack 0 of this box costs 30 soft currency; hard currency must stay as it was.
  EXPECT_EQ(opened.updateCurrencies[0]->amount, kSoftStart - 30);
  EXPECT_EQ(Balance(kSoft), kSoftStart - 30);
  EXPECT_EQ(Balance(kHard), kHardStart);
  ASSERT_EQ(opened.createItems.size(), 1u) << "one draw, a kind the player does not hold";
  EXPECT_TRUE(platform::core::IsGuid(opened.createItems[0]->id));
  EXPECT_EQ(Stored(opened.createItems[0]->id)->dataId, opened.createItems[0]->dataId);
}

TEST_P(FormationLootRules, LootBoxDrawsFollowTheWeights) {
  SignedIn();
  // Enough for all 40 openings: at 200 each they cost 8,000 and leave 92,000.
  SetCurrency(kSoft, 100'000);
  int draws = 0;
  for (int i = 0; i < 40; ++i) {
    ItemResult opened = OpenLootBox(kBoxSoft, 1);
    ASSERT_TRUE(opened.Success()) << opened.error;
    // Pack 1 makes ten draws, so the loop ends with 400.
    draws += 10;
  }
  EXPECT_EQ(Balance(kSoft), 100'000 - 40 * 200);
  const int heroes = CountOf(kHero);
  // One dust draw grants two pieces, so the count is halved to get back to draws. The sum below
  // works because the player starts with neither heroes nor dust.
  const int dustDraws = CountOf(kDust) / 2;
  EXPECT_EQ(heroes + dustDraws, draws) << "every draw granted its reward; several draws add up";
  // Weight 1 of 4: about 100 of 400 draws.
  EXPECT_GT(heroes, 70) << "seed " << kSeed;
  // For 400 draws at a chance of 1 in 4 the standard deviation is about 8.7, so each bound lies
  // roughly three and a half deviations from the expected 100. A change in the order or number of
  // random draws may give another count, but it should still fall inside.
  EXPECT_LT(heroes, 130) << "seed " << kSeed;
  // However many draws add up, a grant has to open a new stack instead of filling one past the
  // limit.
  for (int amount : Stacks(kDust)) EXPECT_LE(amount, kOreMaxStack);
}

TEST_P(FormationLootRules, LootBoxPacksAndTheirPrices) {
  SignedIn();
  struct Case {
    const char* what;
    const char* box;
    int packIndex;
    int hard;  // before
    const char* error;
    int hardAfter;
    int softAfter;
  };
  // Pack 0 of the hard box costs 2 and pack 1 costs 100. The two fallback cases hold exactly 2, so
  // they succeed just when pack 0 is the one opened, and they end at 0.
  const Case cases[] = {
      {.what = "pack 1 costs 100",
       .box = kBoxHard,
       .packIndex = 1,
       .hard = 99,
       .error = Code::NOT_ENOUGH_HARD_CURRENCY,
       .hardAfter = 99,
       .softAfter = kSoftStart},
      {.what = "an index past the last pack opens pack 0",
       .box = kBoxHard,
       .packIndex = 7,
       .hard = 2,
       .error = "",
       .hardAfter = 0,
       .softAfter = kSoftStart},
      {.what = "a negative index opens pack 0",
       .box = kBoxHard,
       .packIndex = -1,
       .hard = 2,
       .error = "",
       .hardAfter = 0,
       .softAfter = kSoftStart},
      {.what = "a box without packs",
       .box = kBoxNoPacks,
       .packIndex = 0,
       .hard = 5,
       .error = Code::INVALID_LOOT_BOX_DATA,
       .hardAfter = 5,
       .softAfter = kSoftStart},
      {.what = "a box without rewards",
       .box = kBoxNoRewards,
       .packIndex = 0,
       .hard = 5,
       .error = Code::INVALID_LOOT_BOX_DATA,
       .hardAfter = 5,
       .softAfter = kSoftStart},
      {.what = "no draws: only the price",
       .box = kBoxZero,
       .packIndex = 0,
       .hard = 5,
       .error = "",
       .hardAfter = 5,
       .softAfter = kSoftStart - 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both balances are set again for each case, so the prices do not add up. Items do stay from
    // case to case, which is why the counts below are taken before each opening.
    SetCurrency(kSoft, kSoftStart);
    SetCurrency(kHard, c.hard);
    const int ores = CountOf(kOre);
    const int dust = CountOf(kDust);
    ItemResult opened = OpenLootBox(c.box, c.packIndex);
    EXPECT_EQ(opened.error, c.error);
    EXPECT_EQ(Balance(kHard), c.hardAfter);
    EXPECT_EQ(Balance(kSoft), c.softAfter);
    // A successful opening of the hard box grants one ore, which happens in the two fallback
    // cases. The box without draws also succeeds but must add nothing.
    EXPECT_EQ(CountOf(kOre), ores + (opened.Success() && std::string(c.box) == kBoxHard ? 1 : 0));
    EXPECT_EQ(CountOf(kDust), dust);
  }
}

TEST_P(FormationLootRules, LootBoxErrorsInOrder) {
  SignedIn();
  // One less than the price of 30, the closest balance that must still be refused.
  SetCurrency(kSoft, 29);
  EXPECT_EQ(OpenLootBox(kBoxSoft, 0).error, Code::NOT_ENOUGH_SOFT_CURRENCY);
  EXPECT_EQ(Balance(kSoft), 29);
  EXPECT_EQ(OpenLootBox("NO_SUCH_BOX", 0).error, Code::INVALID_LOOT_BOX_DATA);
  As(Me(), "wrong-token");
  // Both the box and the token are wrong here, and the token error has to win: the login is
  // checked before the box is looked up.
  EXPECT_EQ(OpenLootBox("NO_SUCH_BOX", 0).error, Code::INVALID_LOGIN_TOKEN);
}

// --- packages ---------------------------------------------------------------

TEST_P(FormationLootRules, PackageGivesBothCurrenciesAndStacksItsItems) {
  struct Case {
    const char* what;
    std::vector<int> before;  // DUST stacks
    std::vector<int> after;
    size_t created;  // the new DUST stacks and two separate heroes
    size_t updated;
  };
  // The package holds 12 dust and two heroes, and a dust stack ends at 10. With no stack, 12
  // becomes 10 and 2. With a stack of 7, three pieces fill it, which is the one update, and the
  // other nine form one new stack. The two heroes are created in every case.
  const Case cases[] = {
      {.what = "no stack yet", .before = {}, .after = {10, 2}, .created = 2 + 2, .updated = 0},
      {.what = "a full stack stays and a new one follows",
       .before = {10},
       .after = {10, 10, 2},
       .created = 2 + 2,
       .updated = 0},
      {.what = "a stack of 7 fills up first",
       .before = {7},
       .after = {10, 9},
       .created = 1 + 2,
       .updated = 1},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new player per case, so that dust and balances of one case do not reach the next.
    SignedIn("player" + std::to_string(n++));
    for (int amount : c.before) Give(kDust, amount);
    // The counter was already raised above, so the first and third case go through the iOS call
    // and the second through the Android call.
    ItemResult opened = n % 2 ? OpenPackageIos(kPackGems) : OpenPackageAndroid(kPackGems);
    ASSERT_TRUE(opened.Success()) << opened.error;
    ASSERT_EQ(opened.updateCurrencies.size(), 2u);
    // Soft currency comes first and hard second, and both are listed whatever the package gives;
    // the checks below rely on these positions.
    EXPECT_EQ(opened.updateCurrencies[0]->dataId, kSoft);
    EXPECT_EQ(opened.updateCurrencies[0]->amount, kSoftStart) << "listed even with a reward of 0";
    EXPECT_EQ(opened.updateCurrencies[1]->dataId, kHard);
    EXPECT_EQ(opened.updateCurrencies[1]->amount, kHardStart + 50);
    EXPECT_EQ(Balance(kHard), kHardStart + 50);
    EXPECT_EQ(Stacks(kDust), c.after);
    EXPECT_EQ(opened.createItems.size(), c.created);
    EXPECT_EQ(opened.updateItems.size(), c.updated);
    // Heroes do not stack: two of them are two records with amount 1.
    EXPECT_THAT(Stacks(kHero), ElementsAre(1, 1));
    std::vector<std::string> unlocked;
    for (const auto& u : UnlockItemList().list) unlocked.push_back(u->dataId);
    // A superset is enough, because the player may have unlocked other kinds before the package.
    EXPECT_THAT(unlocked, ::testing::IsSupersetOf({kDust, kHero}));
  }
}

TEST_P(FormationLootRules, PackageErrors) {
  SignedIn();
  EXPECT_EQ(OpenPackageIos("NO_SUCH_PACKAGE").error, Code::INVALID_IAP_PACKAGE_DATA);
  EXPECT_EQ(OpenPackageAndroid("NO_SUCH_PACKAGE").error, Code::INVALID_IAP_PACKAGE_DATA);
  As(Me(), "wrong-token");
  EXPECT_EQ(OpenPackageIos(kPackGold).error, Code::INVALID_LOGIN_TOKEN);
  EXPECT_EQ(OpenPackageAndroid(kPackGold).error, Code::INVALID_LOGIN_TOKEN);
  // Goes back to the valid login. The balance check then shows that none of the four refused calls
  // granted anything, before the same package is opened for real.
  As(player_);
  EXPECT_EQ(Balance(kSoft), kSoftStart);
  ASSERT_TRUE(OpenPackageAndroid(kPackGold).Success());
  EXPECT_EQ(Balance(kSoft), kSoftStart + 500);
}

TEST_P(FormationLootRules, EachReceiptGrantsItsPackageOnce) {
  SignedIn();
  const std::string receipt = support::AppleReceipt(kPackGems);
  const auto [data, signature] = support::GooglePurchase(kPackGems);
  // Kept as whole operations so that exactly the same receipt can be sent again further down.
  const op::OpenIapPackage_iOS apple{.iapPackageDataId = kPackGems, .receipt = receipt};
  const op::OpenIapPackage_Android google{.iapPackageDataId = kPackGems, .data = data, .signature = signature};
  ASSERT_TRUE(Send(apple).Success());
  ASSERT_TRUE(Send(google).Success());
  // The two purchases are for the same package but have separate receipts, so both count: 50 each.
  ASSERT_EQ(Balance(kHard), kHardStart + 2 * 50);
  const size_t items = StoredItems().size();

  // A repeat (a purchase the game could not confirm, a store that delivers
  // twice) is a success with nothing in it, so that the game can close it.
  for (const ItemResult& again : {Send(apple), Send(google)}) {
    EXPECT_TRUE(again.Success()) << again.error;
    EXPECT_THAT(again.updateCurrencies, IsEmpty());
    EXPECT_THAT(again.createItems, IsEmpty());
    EXPECT_THAT(again.updateItems, IsEmpty());
  }
  EXPECT_EQ(Balance(kHard), kHardStart + 2 * 50);
  EXPECT_EQ(StoredItems().size(), items);

  // Another player is granted nothing for it: the server refuses it, a local
  // store answers it as done (it was granted on this device).
  SignedIn("bob");
  const ItemResult foreign = Send(apple);
  if (Remote()) {
    EXPECT_EQ(foreign.error, Code::INVALID_IAP_PACKAGE_DATA);
  } else {
    EXPECT_TRUE(foreign.Success() && foreign.updateCurrencies.empty()) << foreign.error;
  }
  // This is bob's balance, since the calls now run as him: the repeated receipt must not have paid
  // him anything.
  EXPECT_EQ(Balance(kHard), kHardStart);

  // No receipt is no purchase.
  EXPECT_EQ(Send(op::OpenIapPackage_iOS{.iapPackageDataId = kPackGems, .receipt = ""}).error, Code::INVALID_IAP_PACKAGE_DATA);
  EXPECT_EQ(Send(op::OpenIapPackage_Android{.iapPackageDataId = kPackGems, .data = "", .signature = ""}).error, Code::INVALID_IAP_PACKAGE_DATA);
  EXPECT_EQ(Balance(kHard), kHardStart);
}

TEST_P(FormationLootRules, PackageCurrencyStopsAtTheTopOfTheRange) {
  SignedIn();
  // The package adds 500 where there is room for 100, so a plain 32-bit sum would be 400 past the
  // maximum. The whole purchase still succeeds and the balance stops at the maximum.
  SetCurrency(kSoft, std::numeric_limits<int32_t>::max() - 100);
  ItemResult opened = OpenPackageIos(kPackGold);
  ASSERT_TRUE(opened.Success()) << opened.error;
  EXPECT_EQ(opened.updateCurrencies[0]->amount, std::numeric_limits<int32_t>::max());
  EXPECT_EQ(Balance(kSoft), std::numeric_limits<int32_t>::max()) << "never wrapped to a negative balance";
}

// --- lists, helpers and friends ---------------------------------------------

TEST_P(FormationLootRules, OfferListsNeedNoLogin) {
  // The server answers signed-in players only.
  if (Remote()) SignedIn(); else As("", "");
  auto boxes = Send(op::GetAvailableLootBoxList{});
  ASSERT_TRUE(boxes.Success()) << boxes.error;
  // The order is part of the check. The boxes without packs or rewards are listed too, although
  // opening them is refused with INVALID_LOOT_BOX_DATA.
  EXPECT_THAT(boxes.list, ElementsAre(kBoxSoft, kBoxHard, kBoxNoPacks, kBoxNoRewards, kBoxZero, kBoxGear));
  auto packages = Send(op::GetAvailableIapPackageList{});
  ASSERT_TRUE(packages.Success()) << packages.error;
  EXPECT_THAT(packages.list, ElementsAre(kPackGems, kPackGold));
}

TEST_P(FormationLootRules, HelpersAreTheComputerPlayersWithALevelAndACharacter) {
  // Flat has a character but a 0 as its last value, and the list must still hold just Ann and Bo.
  content_->fakePlayers.push_back(data::FakePlayer{"Flat", 2, content_->Items.Find(kHero)->AsCharacter(), 0});
  if (Remote()) SignedIn(); else As("", "");
  FriendListResult helpers = Send(op::GetHelperList{});
  ASSERT_TRUE(helpers.Success()) << helpers.error;
  ASSERT_EQ(helpers.list.size(), 2u);
  const player::PlayerPtr& ann = helpers.list[0];
  // A helper's id is the prefix fake_ followed by the profile name.
  EXPECT_EQ(ann->id, "fake_Ann");
  EXPECT_EQ(ann->profileName, "Ann");
  // Helpers are defined by level but returned with exp, so the expected value is worked out from
  // level 3 through the same content.
  EXPECT_EQ(ann->exp, content_->PlayerExpForLevel(3));
  EXPECT_EQ(ann->mainCharacter, kHero);
  EXPECT_EQ(ann->mainCharacterExp, kTierExpPerLevel) << "the exp that reaches level 2";
  EXPECT_EQ(helpers.list[1]->id, "fake_Bo");
  EXPECT_EQ(helpers.list[1]->mainCharacter, kHeroPlus);
  EXPECT_EQ(helpers.list[1]->mainCharacterExp, 0);
}

TEST_P(FormationLootRules, FriendOperationsSucceedWithNothingWhateverTheToken) {
  QELVAR_NOT_REMOTE("friends are real on the server (its own tests cover them)");
  for (const char* token : {"wrong-token", ""}) {
    SCOPED_TRACE(token);
    // No account is created for this id, and neither token is valid, so the calls succeed without
    // any login.
    As("someone", token);
    const std::function<FriendListResult()> lists[] = {[&] { return Send(op::GetFriendList{}); },
                                                       [&] { return Send(op::GetFriendRequestList{}); }};
    for (const auto& list : lists) {
      FriendListResult friends = list();
      EXPECT_TRUE(friends.Success()) << friends.error;
      EXPECT_THAT(friends.list, IsEmpty());
    }
    // The four operations are held as functions that return the common base result, so one loop
    // can check their success; whatever else they answer is not looked at.
    const std::function<GameServiceResult()> calls[] = {
        [&] { return Send(op::FriendRequest{.targetPlayerId = "target"}); },
        [&] { return Send(op::FriendAccept{.targetPlayerId = "target"}); },
        [&] { return Send(op::FriendDecline{.targetPlayerId = "target"}); },
        [&] { return Send(op::FriendDelete{.targetPlayerId = "target"}); }};
    for (const auto& call : calls) {
      GameServiceResult done = call();
      EXPECT_TRUE(done.Success()) << done.error;
    }
  }
}

}  // namespace
}  // namespace qelvar::rules_testing
