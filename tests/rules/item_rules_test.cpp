// Levelling up, evolving, selling and equipping, on every back end.

#include <gmock/gmock.h>

#include <limits>

#include "game_rules_fixture.h"

namespace qelvar::rules_testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Adds nothing to the fixture; its own name makes these cases a suite that can be instantiated
// separately.
class ItemRules : public GameRulesTest {};
// Runs each case below once per back end, so an expectation here has to hold for all of them
// alike.
INSTANTIATE_TEST_SUITE_P(Backends, ItemRules, ::testing::ValuesIn(AllBackends()), BackendName);

// --- level-up ---------------------------------------------------------------

TEST_P(ItemRules, LevelUpChargesPerUnitAndGainsEachMaterialsExp) {
  SignedIn();
  PlayerItemPtr hero = Give(kHero);
  PlayerItemPtr ore = Give(kOre, 2);
  PlayerItemPtr dust = Give(kDust, 3);

  // Three units are fed, 2 ORE and 1 of 3 DUST: the price is 3 * 5 = 15 and the gain 2 * 10 + 4 =
  // 24 exp. The ORE stack is used up and moves to deleteItemIds, which leaves one material in
  // updateItems, so the random order of the ids cannot upset the check.
  ItemResult result = LevelUp(hero->id, {{ore->id, 2}, {dust->id, 1}});
  ASSERT_TRUE(result.Success()) << result.error;
  const int price = 3 * kTierLevelUpPrice;
  const int exp = 2 * kOreRewardExp + kDustRewardExp;
  ASSERT_EQ(result.updateCurrencies.size(), 1u);
  EXPECT_EQ(result.updateCurrencies[0]->dataId, kSoft);
  EXPECT_EQ(result.updateCurrencies[0]->amount, kSoftStart - price);
  EXPECT_THAT(Ids(result.updateItems), ElementsAre(dust->id, hero->id)) << "materials first, the item last";
  EXPECT_EQ(result.updateItems[0]->amount, 2);
  EXPECT_EQ(result.updateItems[1]->exp, exp);
  EXPECT_THAT(result.deleteItemIds, ElementsAre(ore->id));
  EXPECT_THAT(result.createItems, IsEmpty());

  EXPECT_EQ(Balance(kSoft), kSoftStart - price);
  EXPECT_EQ(Stored(hero->id)->exp, exp);
  EXPECT_EQ(Stored(dust->id)->amount, 2);
  EXPECT_EQ(Stored(ore->id), nullptr);
}

TEST_P(ItemRules, TheLevelUpPriceIsTheTargetsTiersNotTheMaterials) {
  // A second tier priced at 13 against T1's 5. With equal prices the case would pass whichever
  // side's tier the rule used.
  auto& dear = content_->Make<data::ItemTier>();
  dear.id = "T_DEAR";
  dear.maxLevel = kTierMaxLevel;
  dear.expTable = support::Flat(kTierExpPerLevel);
  dear.levelUpPriceTable = support::Flat(13);
  dear.rewardExpTable = support::Flat(kTierRewardExp);
  auto& grunt = content_->Make<data::CharacterItem>();
  grunt.id = "GRUNT";
  // The tier and the two lists below hold pointers to the made objects, so these must live as long
  // as the content does.
  grunt.itemTier = &dear;
  content_->items.push_back(&grunt);
  content_->itemTiers.push_back(&dear);
  // Runs after both lists have their new entries, so whatever it prepares from them includes GRUNT
  // and its tier.
  content_->Setup();
  SignedIn();
  SetCurrency(kSoft, 1000);
  PlayerItemPtr hero = Give(kHero);
  // First direction: a T1 hero eats a GRUNT and pays 5, which leaves 995.
  ASSERT_TRUE(LevelUp(hero->id, {{Give("GRUNT")->id, 1}}).Success());
  EXPECT_EQ(Balance(kSoft), 1000 - kTierLevelUpPrice) << "the hero's tier sets the price";
  // Second direction: a GRUNT eats a T1 hero and pays 13, which leaves 982. Both directions are
  // needed to rule out a fixed price or the material's.
  PlayerItemPtr dearTarget = Give("GRUNT");
  ASSERT_TRUE(LevelUp(dearTarget->id, {{Give(kHero)->id, 1}}).Success());
  EXPECT_EQ(Balance(kSoft), 1000 - kTierLevelUpPrice - 13);
}

TEST_P(ItemRules, LevelUpUsesAtMostTheStackAndGoesOverSeveralLevelsToTheMaximum) {
  SignedIn();
  // The balance is not refilled between rows. Together they feed 3 + 10 + 30 + 60 = 103 units at 5
  // each, 515 in all, so price never decides the outcome.
  SetCurrency(kSoft, 10'000);
  struct Case {
    const char* what;
    std::vector<int> stacks;  // ORE stacks fed whole
    int asked;                // per stack
    int level;
    int exp;
  };
  // One ORE gives 10 exp and a level takes 100, starting from level 1 at 0 exp. Thirty units make
  // 300 exp and level 4; sixty make 600, well past the 400 where level 5 begins, yet the level
  // stays at 5.
  const Case cases[] = {
      {.what = "asking 5 of a stack of 3 uses 3",
       .stacks = {3},
       .asked = 5,
       .level = 1,
       .exp = 3 * kOreRewardExp},
      {.what = "exactly one level", .stacks = {10}, .asked = 10, .level = 2, .exp = 100},
      {.what = "three levels at once", .stacks = {10, 10, 10}, .asked = 10, .level = 4, .exp = 300},
      {.what = "past the maximum the exp is kept and the level stops",
       .stacks = {10, 10, 10, 10, 10, 10},
       .asked = 10,
       .level = kTierMaxLevel,
       .exp = 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new hero for each row, as exp left from the row before would shift the expected level.
    PlayerItemPtr hero = Give(kHero);
    ItemAmounts materials;
    std::vector<std::string> ids;
    for (int amount : c.stacks) {
      ids.push_back(Give(kOre, amount)->id);
      materials[ids.back()] = c.asked;
    }
    ItemResult result = LevelUp(hero->id, materials);
    ASSERT_TRUE(result.Success()) << result.error;
    // Only the count is compared: ids is in order of creation, while the materials are walked in
    // key order.
    EXPECT_EQ(result.deleteItemIds.size(), ids.size()) << "every stack is used up";
    PlayerItemPtr stored = Stored(hero->id);
    EXPECT_EQ(stored->exp, c.exp);
    // Exp and level are checked apart because at the maximum they part ways: exp goes on growing
    // while the level does not.
    EXPECT_EQ(stored->Level(), c.level);
    for (const std::string& id : ids) EXPECT_EQ(Stored(id), nullptr);
  }
}

TEST_P(ItemRules, LevelUpSkipsMaterialsThatAreInUseForeignOrNotPositive) {
  // Bob is created before alice signs in, so that Me and the login belong to alice for the rest of
  // the case.
  player::PlayerPtr other = NewPlayer("bob");
  SignedIn();
  PlayerItemPtr hero = Give(kHero);
  const std::string inFormation = IdOf(kCharA);  // placed by the start data
  // The wearer is not offered itself; it is there so that the blade's link points at a real
  // character.
  PlayerItemPtr wearer = Give(kHero);
  PlayerItemPtr worn = Give(kBlade);
  Wear(worn, wearer->id, "HAND");
  PlayerItemPtr foreign = Give(kOre, 5, 0, other->id);
  PlayerItemPtr zero = Give(kOre, 5);
  PlayerItemPtr negative = Give(kOre, 5);
  PlayerItemPtr good = Give(kOre, 5);

  // Seven of the eight entries are unusable, each for a different reason, and the call still
  // succeeds: a bad entry is dropped by itself and does not fail the request. Only the single unit
  // of good counts, for 5 currency and 10 exp.
  ItemResult result = LevelUp(hero->id, {{inFormation, 1},
                                         {worn->id, 1},
                                         {foreign->id, 1},
                                         {"no-such-item", 1},
                                         {zero->id, 0},
                                         {negative->id, -3},
                                         {hero->id, 1},
                                         {good->id, 1}});
  ASSERT_TRUE(result.Success()) << result.error;
  EXPECT_THAT(Ids(result.updateItems), ElementsAre(good->id, hero->id));
  EXPECT_THAT(result.deleteItemIds, IsEmpty());
  EXPECT_EQ(Balance(kSoft), kSoftStart - kTierLevelUpPrice) << "one unit was fed";
  EXPECT_EQ(Stored(hero->id)->exp, kOreRewardExp) << "the item is not fed to itself";
  EXPECT_EQ(Stored(hero->id)->amount, 1);
  EXPECT_NE(Stored(inFormation), nullptr);
  EXPECT_NE(Stored(worn->id), nullptr);
  EXPECT_EQ(Stored(foreign->id)->amount, 5);
  EXPECT_EQ(Stored(zero->id)->amount, 5) << "an amount of 0 uses nothing";
  // Taking -3 from a stack of 5 would leave 8, and charging for it would pay the player 15.
  EXPECT_EQ(Stored(negative->id)->amount, 5) << "a negative amount must not mint units";
}

TEST_P(ItemRules, LevelUpWithTooLittleCurrencyChangesNothing) {
  SignedIn();
  PlayerItemPtr hero = Give(kHero);
  PlayerItemPtr ore = Give(kOre, 3);
  // Three units cost 15 and the balance is 14, so the refusal is tested right at its edge.
  SetCurrency(kSoft, 3 * kTierLevelUpPrice - 1);

  ItemResult result = LevelUp(hero->id, {{ore->id, 3}});
  EXPECT_EQ(result.error, Code::NOT_ENOUGH_SOFT_CURRENCY);
  // Currency, material and target are all read back, since a refusal that came after one of the
  // writes would show in only one of them.
  EXPECT_EQ(Balance(kSoft), 3 * kTierLevelUpPrice - 1);
  EXPECT_EQ(Stored(ore->id)->amount, 3);
  EXPECT_EQ(Stored(hero->id)->exp, 0);
}

TEST_P(ItemRules, FeedingACharacterTakesItsEquipmentOff) {
  SignedIn();
  PlayerItemPtr hero = Give(kHero);
  PlayerItemPtr fodder = Give(kHero);
  PlayerItemPtr blade = Give(kBlade);
  Wear(blade, fodder->id, "HAND");

  ItemResult result = LevelUp(hero->id, {{fodder->id, 1}});
  ASSERT_TRUE(result.Success()) << result.error;
  EXPECT_THAT(result.deleteItemIds, ElementsAre(fodder->id));
  // The blade was not part of the request. It is listed because its link was cleared along with
  // the fodder, and it comes before the levelled item.
  EXPECT_THAT(Ids(result.updateItems), ElementsAre(blade->id, hero->id));
  EXPECT_EQ(result.updateItems[0]->equipItemId, "");
  EXPECT_EQ(Stored(blade->id)->equipItemId, "") << "nothing may point at a deleted character";
  EXPECT_EQ(Stored(blade->id)->equipPosition, "");
}

TEST_P(ItemRules, LevelledExpStopsAtTheTopOfTheRange) {
  SignedIn();
  // Starts 5 below the int32_t maximum and gains 10, so a plain addition would overflow by 5. It
  // also shows that an item long past its top level still accepts materials.
  PlayerItemPtr hero = Give(kHero, 1, std::numeric_limits<int32_t>::max() - 5);
  PlayerItemPtr ore = Give(kOre, 1);
  ASSERT_TRUE(LevelUp(hero->id, {{ore->id, 1}}).Success());
  EXPECT_EQ(Stored(hero->id)->exp, std::numeric_limits<int32_t>::max());
}

TEST_P(ItemRules, ItemOperationsReportTheirErrorsInOrder) {
  player::PlayerPtr other = NewPlayer("bob");
  SignedIn();
  PlayerItemPtr mine = Give(kHero);
  PlayerItemPtr theirs = Give(kHero, 1, 0, other->id);
  PlayerItemPtr blade = Give(kBlade);
  PlayerItemPtr ore = Give(kOre, 1);
  PlayerItemPtr theirBlade = Give(kBlade, 1, 0, other->id);
  // Copied so that the right login can be restored after rows that use a wrong one.
  const std::string token = player_->loginToken;

  struct Case {
    const char* what;
    bool signedIn;
    // Held as a function so the request is sent inside the loop, after As has chosen the token for
    // that row; a stored result would have been sent while the table was being built.
    std::function<ItemResult()> call;
    const char* error;
  };
  // Several rows carry two faults at once to fix which one is reported. The token is checked
  // before the item, an unknown item before a wrong kind, and a wrong kind before a wrong
  // position. The lower-case "hand" shows that position names are compared with regard to case.
  const Case cases[] = {
      {.what = "level-up with a wrong token",
       .signedIn = false,
       .call = [&] { return LevelUp("no-such-item", {}); },
       .error = Code::INVALID_LOGIN_TOKEN},
      {.what = "level-up of an unknown item",
       .signedIn = true,
       .call = [&] { return LevelUp("no-such-item", {}); },
       .error = Code::INVALID_PLAYER_ITEM_DATA},
      {.what = "level-up of another player's item",
       .signedIn = true,
       .call = [&] { return LevelUp(theirs->id, {}); },
       .error = Code::INVALID_PLAYER_ITEM_DATA},
      {.what = "evolve with a wrong token",
       .signedIn = false,
       .call = [&] { return Evolve(mine->id, {}); },
       .error = Code::INVALID_LOGIN_TOKEN},
      {.what = "evolve of another player's item",
       .signedIn = true,
       .call = [&] { return Evolve(theirs->id, {}); },
       .error = Code::INVALID_PLAYER_ITEM_DATA},
      {.what = "evolve below the maximum level",
       .signedIn = true,
       .call = [&] { return Evolve(mine->id, {}); },
       .error = Code::CANNOT_EVOLVE},
      {.what = "evolve of a kind with no evolved form",
       .signedIn = true,
       .call = [&] { return Evolve(ore->id, {}); },
       .error = Code::CANNOT_EVOLVE},
      {.what = "sale with a wrong token",
       .signedIn = false,
       .call =
           [&] {
             // With the right login this sale would go through, so the token alone can be what
             // refuses it.
             return Sell({{ore->id, 1}});
           },
       .error = Code::INVALID_LOGIN_TOKEN},
      {.what = "equip with a wrong token",
       .signedIn = false,
       .call = [&] { return Equip(mine->id, blade->id, "HAND"); },
       .error = Code::INVALID_LOGIN_TOKEN},
      {.what = "equip on an unknown character",
       .signedIn = true,
       .call = [&] { return Equip("no-such-item", blade->id, "HAND"); },
       .error = Code::INVALID_PLAYER_ITEM_DATA},
      {.what = "equip of another player's equipment",
       .signedIn = true,
       .call = [&] { return Equip(mine->id, theirBlade->id, "HAND"); },
       .error = Code::INVALID_PLAYER_ITEM_DATA},
      {.what = "unknown beats a wrong kind",
       .signedIn = true,
       .call = [&] { return Equip(blade->id, "no-such-item", "FOOT"); },
       .error = Code::INVALID_PLAYER_ITEM_DATA},
      {.what = "equip on equipment",
       .signedIn = true,
       .call = [&] { return Equip(blade->id, blade->id, "HAND"); },
       .error = Code::INVALID_ITEM_DATA},
      {.what = "equip of a material",
       .signedIn = true,
       .call = [&] { return Equip(mine->id, ore->id, "HAND"); },
       .error = Code::INVALID_ITEM_DATA},
      {.what = "wrong kind beats a wrong position",
       .signedIn = true,
       .call = [&] { return Equip(mine->id, ore->id, "FOOT"); },
       .error = Code::INVALID_ITEM_DATA},
      {.what = "equip in a position the equipment lacks",
       .signedIn = true,
       .call = [&] { return Equip(mine->id, blade->id, "hand"); },
       .error = Code::INVALID_EQUIP_POSITION},
      {.what = "unequip with a wrong token",
       .signedIn = false,
       .call = [&] { return UnEquip(blade->id); },
       .error = Code::INVALID_LOGIN_TOKEN},
      {.what = "unequip of another player's equipment",
       .signedIn = true,
       .call = [&] { return UnEquip(theirBlade->id); },
       .error = Code::INVALID_PLAYER_ITEM_DATA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set anew for each row, because the row before may have left the wrong token in place.
    As(Me(), c.signedIn ? token : "wrong-token");
    EXPECT_EQ(c.call().error, c.error);
  }
  As(Me(), token);
  // The blade and the ORE are the items the refused calls tried to equip or sell, so a partial
  // save would show on them or in the balance.
  EXPECT_EQ(Stored(blade->id)->equipItemId, "") << "no failed call saved anything";
  EXPECT_EQ(Stored(ore->id)->amount, 1);
  EXPECT_EQ(Balance(kSoft), kSoftStart);
}

// --- evolve -----------------------------------------------------------------

TEST_P(ItemRules, EvolveUsesExactlyTheRequiredMaterialsAndKeepsTheItemsPlace) {
  SignedIn();
  // Level 5 starts at (5 - 1) * 100 = 400 exp; below it the evolve would be refused.
  PlayerItemPtr hero = Give(kHero, 1, ExpForLevel(kTierMaxLevel));
  Place(hero->id, kFormation1, 0);
  PlayerItemPtr first = Give(kOre, 2);
  PlayerItemPtr second = Give(kOre, 2);
  PlayerItemPtr unrelated = Give(kDust, 4);

  // Four ORE are offered where three are needed. The stack walked first gives 2 and is deleted,
  // the other gives 1 and keeps 1.
  ItemResult result = Evolve(hero->id, {{first->id, 2}, {second->id, 2}, {unrelated->id, 4}});
  ASSERT_TRUE(result.Success()) << result.error;
  // Map order is key order: walk the stacks the way the rule does.
  const bool firstWalked = first->id < second->id;
  const std::string usedUp = firstWalked ? first->id : second->id;
  const std::string leftOver = firstWalked ? second->id : first->id;
  EXPECT_THAT(result.deleteItemIds, ElementsAre(usedUp));
  EXPECT_THAT(Ids(result.updateItems), ElementsAre(leftOver, hero->id));
  EXPECT_EQ(Stored(leftOver)->amount, 2 + 2 - kHeroEvolveOre);
  EXPECT_EQ(Stored(unrelated->id)->amount, 4) << "kinds the requirement does not name are left alone";
  EXPECT_EQ(result.updateCurrencies[0]->amount, kSoftStart - kEvolvePrice);

  PlayerItemPtr evolved = Stored(hero->id);
  EXPECT_EQ(evolved->dataId, kHeroPlus);
  EXPECT_EQ(evolved->exp, ExpForLevel(kTierMaxLevel)) << "this content keeps the level";
  // Indexing the map gives an empty string for a position with no slot, so a lost placement fails
  // the comparison instead of crashing.
  EXPECT_EQ(Positions(kFormation1)[0], hero->id) << "the evolved item keeps its id and its place";
}

TEST_P(ItemRules, EvolveResetsTheLevelWhenTheContentSaysSo) {
  // Changed after the content was set up, so the rule has to read the setting when the evolve is
  // carried out.
  content_->resetItemLevelAfterEvolve = true;
  SignedIn();
  PlayerItemPtr hero = Give(kHero, 1, ExpForLevel(kTierMaxLevel));
  PlayerItemPtr ore = Give(kOre, kHeroEvolveOre);
  ASSERT_TRUE(Evolve(hero->id, {{ore->id, kHeroEvolveOre}}).Success());
  // Zero exp is level 1 again; without the setting the hero would keep its 400.
  EXPECT_EQ(Stored(hero->id)->exp, 0);
  EXPECT_EQ(Stored(hero->id)->dataId, kHeroPlus);
}

TEST_P(ItemRules, EvolveChecksCurrencyBeforeMaterialsAndSavesNothingOnEither) {
  SignedIn();
  PlayerItemPtr hero = Give(kHero, 1, ExpForLevel(kTierMaxLevel));
  // Two ORE can never meet the need for three, so every row is short of material and only the
  // first is short of currency as well, with 49 of the 50 needed. That row is the one that proves
  // the order.
  PlayerItemPtr ore = Give(kOre, 2);
  struct Case {
    const char* what;
    int soft;
    int offered;
    const char* error;
  };
  const Case cases[] = {
      {.what = "both short: the currency is named",
       .soft = kEvolvePrice - 1,
       .offered = 2,
       .error = Code::NOT_ENOUGH_SOFT_CURRENCY},
      {.what = "enough currency, short of ore",
       .soft = kEvolvePrice,
       .offered = 2,
       .error = Code::NOT_ENOUGH_ITEMS},
      {.what = "an offer of 0 counts as nothing",
       .soft = kEvolvePrice,
       .offered = 0,
       .error = Code::NOT_ENOUGH_ITEMS},
  };
  // The rows share one hero and one stack. This works because a refused evolve saves nothing,
  // which the end of each row checks before the next relies on it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetCurrency(kSoft, c.soft);
    EXPECT_EQ(Evolve(hero->id, {{ore->id, c.offered}}).error, c.error);
    EXPECT_EQ(Balance(kSoft), c.soft);
    EXPECT_EQ(Stored(ore->id)->amount, 2);
    EXPECT_EQ(Stored(hero->id)->dataId, kHero);
  }
}

// --- sale -------------------------------------------------------------------

TEST_P(ItemRules, SellPaysPerUnitAndKeepsTheRest) {
  SignedIn();
  PlayerItemPtr ore = Give(kOre, 5);
  PlayerItemPtr hero = Give(kHero);

  // Two ORE at 3 and a level-1 hero at 7 pay 13. The ORE stack keeps 3 units and is reported as
  // updated, while the hero is used up and reported as deleted.
  ItemResult result = Sell({{ore->id, 2}, {hero->id, 1}});
  ASSERT_TRUE(result.Success()) << result.error;
  const int paid = 2 * kOreSellPrice + kTierSellPrice;
  EXPECT_EQ(result.updateCurrencies[0]->amount, kSoftStart + paid);
  EXPECT_EQ(Balance(kSoft), kSoftStart + paid);
  EXPECT_THAT(Ids(result.updateItems), ElementsAre(ore->id));
  EXPECT_THAT(result.deleteItemIds, ElementsAre(hero->id));
  EXPECT_EQ(Stored(ore->id)->amount, 3);
  EXPECT_EQ(Stored(hero->id), nullptr);
}

TEST_P(ItemRules, SellSkipsWhatIsInUseAndFreesWhatASoldCharacterWore) {
  player::PlayerPtr other = NewPlayer("bob");
  SignedIn();
  const std::string inFormation = IdOf(kCharA);
  PlayerItemPtr wearer = Give(kHero);
  PlayerItemPtr worn = Give(kBlade);
  Wear(worn, wearer->id, "BACK");
  PlayerItemPtr foreign = Give(kOre, 5, 0, other->id);
  PlayerItemPtr ore = Give(kOre, 5);

  // None of the five entries can be sold: one is in a formation, one is worn, one is foreign, one
  // asks for 0 and one does not exist. As in a level-up, they are skipped without failing the
  // call.
  ItemResult result =
      Sell({{inFormation, 1}, {worn->id, 1}, {foreign->id, 5}, {ore->id, 0}, {"no-such-item", 1}});
  ASSERT_TRUE(result.Success()) << result.error;
  // The currency is listed even though it did not change, so a caller can read the balance from
  // any successful sale.
  EXPECT_EQ(result.updateCurrencies[0]->amount, kSoftStart) << "nothing sellable pays 0 and still answers";
  EXPECT_THAT(result.updateItems, IsEmpty());
  EXPECT_THAT(result.deleteItemIds, IsEmpty());

  // Wearing equipment does not count as being in use, though being worn does: the blade could not
  // be sold above, but its wearer can, and the blade is then freed and stays with the player.
  result = Sell({{wearer->id, 1}});
  ASSERT_TRUE(result.Success()) << result.error;
  EXPECT_THAT(result.deleteItemIds, ElementsAre(wearer->id));
  EXPECT_THAT(Ids(result.updateItems), ElementsAre(worn->id));
  EXPECT_EQ(Stored(worn->id)->equipItemId, "");
  EXPECT_EQ(Stored(foreign->id)->amount, 5);
}

TEST_P(ItemRules, SaleProceedsStopAtTheTopOfTheRange) {
  SignedIn();
  // One below the maximum, with a sale worth 5 * 3 = 15: only 1 of it fits, and the balance stops
  // at the limit instead of wrapping to a negative number.
  SetCurrency(kSoft, std::numeric_limits<int32_t>::max() - 1);
  PlayerItemPtr ore = Give(kOre, 5);
  ItemResult result = Sell({{ore->id, 5}});
  ASSERT_TRUE(result.Success()) << result.error;
  EXPECT_EQ(Balance(kSoft), std::numeric_limits<int32_t>::max());
}

// --- equipment --------------------------------------------------------------

TEST_P(ItemRules, EquipIntoAnOccupiedPositionReplacesTheWornItem) {
  SignedIn();
  PlayerItemPtr hero = Give(kHero);
  PlayerItemPtr old = Give(kBlade);
  PlayerItemPtr blade = Give(kBlade);
  Wear(old, hero->id, "HAND");

  ItemResult result = Equip(hero->id, blade->id, "HAND");
  ASSERT_TRUE(result.Success()) << result.error;
  // The displaced blade is reported first with its link cleared, then the new one with its link
  // set, so applying the list in order never shows two items in one position.
  EXPECT_THAT(Ids(result.updateItems), ElementsAre(old->id, blade->id));
  EXPECT_EQ(result.updateItems[0]->equipItemId, "");
  EXPECT_EQ(result.updateItems[1]->equipItemId, hero->id);
  EXPECT_EQ(result.updateItems[1]->equipPosition, "HAND");
  EXPECT_EQ(Stored(old->id)->equipItemId, "");
  EXPECT_EQ(Stored(old->id)->equipPosition, "");
  EXPECT_EQ(Stored(blade->id)->equipItemId, hero->id);
}

TEST_P(ItemRules, EquipReplacesOnlyWhatIsWornInThatPosition) {
  SignedIn();
  PlayerItemPtr hero = Give(kHero);
  // Worn on the back first, so a look-up that ignored the position would meet it.
  PlayerItemPtr onBack = Give(kBlade);
  PlayerItemPtr inHand = Give(kBlade);
  Wear(onBack, hero->id, "BACK");
  Wear(inHand, hero->id, "HAND");
  PlayerItemPtr blade = Give(kBlade);
  // Both worn blades point at the same hero and differ only in position, so the item to replace
  // has to be found by character and position together.
  ItemResult result = Equip(hero->id, blade->id, "HAND");
  ASSERT_TRUE(result.Success()) << result.error;
  // The blade on the back is missing from the list because its record was not changed.
  EXPECT_THAT(Ids(result.updateItems), ElementsAre(inHand->id, blade->id));
  EXPECT_EQ(Stored(onBack->id)->equipItemId, hero->id) << "the other position keeps its item";
  EXPECT_EQ(Stored(onBack->id)->equipPosition, "BACK");
  EXPECT_EQ(Stored(inHand->id)->equipItemId, "");
}

TEST_P(ItemRules, EquipMovesTheItemFromItsWearerAndBackToWhereItWas) {
  SignedIn();
  PlayerItemPtr first = Give(kHero);
  PlayerItemPtr second = Give(kHero);
  PlayerItemPtr blade = Give(kBlade);
  Wear(blade, first->id, "HAND");

  // One request moves the blade without an UnEquip first. It holds a single link, so pointing it
  // at the second hero also takes it from the first.
  ASSERT_TRUE(Equip(second->id, blade->id, "BACK").Success());
  EXPECT_EQ(Stored(blade->id)->equipItemId, second->id);
  EXPECT_EQ(Stored(blade->id)->equipPosition, "BACK");

  // Here the blade is itself what occupies the target position, so it is handled once as the item
  // to take off and once as the item to put on, and is listed twice.
  ItemResult again = Equip(second->id, blade->id, "BACK");
  ASSERT_TRUE(again.Success()) << again.error;
  EXPECT_THAT(Ids(again.updateItems), ElementsAre(blade->id, blade->id)) << "cleared, then set";
  // The set has to be saved after the clear; in the other order the blade would end up worn by
  // nobody.
  EXPECT_EQ(Stored(blade->id)->equipItemId, second->id);
}

TEST_P(ItemRules, UnEquipClearsTheLinkAndAcceptsAnItemThatIsNotWorn) {
  SignedIn();
  PlayerItemPtr hero = Give(kHero);
  PlayerItemPtr blade = Give(kBlade);
  Wear(blade, hero->id, "HAND");

  // The same request is sent twice. The first pass clears the link; the second finds it already
  // empty and must still succeed and report the blade, so repeating an unequip does no harm.
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i == 0 ? "worn" : "not worn");
    ItemResult result = UnEquip(blade->id);
    ASSERT_TRUE(result.Success()) << result.error;
    EXPECT_THAT(Ids(result.updateItems), ElementsAre(blade->id));
    EXPECT_EQ(Stored(blade->id)->equipItemId, "");
    EXPECT_EQ(Stored(blade->id)->equipPosition, "");
  }
}

}  // namespace
}  // namespace qelvar::rules_testing
