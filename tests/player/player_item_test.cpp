/*
 * Checks what an owned item derives from its few stored fields: level, prices, attributes,
 * evolving, and whether it is in use. The item finds its definition through the database by its
 * data id, then reads the tier's curves at the level its exp total gives. Questions about
 * formations and wearers need other records, so they are asked either through the caches or by
 * passing lists to the item. Many tests change a definition or a record in the middle, which shows
 * what is read afresh and what is kept until its inputs change.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/core/log.h"
#include "player_fixture.h"
#include "util/numeric.h"

namespace qelvar::player {
namespace {

using testing::Curve;
using testing::PlayerFixture;

// The fixture's tier needs 100, 175, 250 and 325 exp to pass levels 1 to 4, and
// 400 at the highest level 5: thresholds at 100, 275, 525 and 850 exp in total.
struct PlayerItemLevelCase {
  const char* what;
  int32_t exp;
  int32_t level;
  int32_t collected;
  int32_t next;
};

class PlayerItemLevel : public PlayerFixture, public ::testing::WithParamInterface<PlayerItemLevelCase> {};

// Subtracts the requirement of each level passed from the total; what remains is the collected
// exp. With 5000 exp the four thresholds use up 850, leaving 4150 at level 5.
TEST_P(PlayerItemLevel, FromExpTotal) {
  const PlayerItemLevelCase& c = GetParam();
  PlayerItemPtr item = Own(hero, "c1", c.exp);
  EXPECT_EQ(item->Level(), c.level) << c.what;
  EXPECT_EQ(item->CollectExp(), c.collected) << c.what;
  EXPECT_EQ(item->NextExp(), c.next) << c.what;
  EXPECT_EQ(item->IsReachMaxLevel(), c.level == 5) << c.what;
  // The highest level is the only thing that stops levelling here, so this is the exact opposite
  // of the check above.
  EXPECT_EQ(item->CanLevelUp(), c.level < 5) << c.what;
}

// A threshold belongs to the higher level: 99 exp is still level 1, 100 is level 2 with nothing
// collected. At the top, next still reports the curve's last value, 400, and surplus exp stays in
// collected, up to the largest 32-bit total.
INSTANTIATE_TEST_SUITE_P(
    TableEdges, PlayerItemLevel,
    ::testing::Values(
        PlayerItemLevelCase{.what = "zero exp", .exp = 0, .level = 1, .collected = 0, .next = 100},
        PlayerItemLevelCase{.what = "one short", .exp = 99, .level = 1, .collected = 99, .next = 100},
        PlayerItemLevelCase{
            .what = "exactly at the first threshold", .exp = 100, .level = 2, .collected = 0, .next = 175},
        PlayerItemLevelCase{
            .what = "exactly at the second threshold", .exp = 275, .level = 3, .collected = 0, .next = 250},
        PlayerItemLevelCase{
            .what = "exactly at the highest level", .exp = 850, .level = 5, .collected = 0, .next = 400},
        PlayerItemLevelCase{.what = "beyond the last level keeps the rest",
                            .exp = 5000,
                            .level = 5,
                            .collected = 4150,
                            .next = 400},
        PlayerItemLevelCase{.what = "the largest total",
                            .exp = util::kInt32Max,
                            .level = 5,
                            .collected = util::kInt32Max - 850,
                            .next = 400}),
    testing::CaseName<PlayerItemLevelCase>);

// Level and collected exp come from one computation that is kept with the exp and data id it was
// made for. The counter shows how often it has really run, so a stale or needless computation
// would be noticed.
TEST_F(PlayerFixture, LevelIsKeptUntilExpOrDefinitionChanges) {
  data::ItemTier& shortTier = db.Make<data::ItemTier>();
  shortTier.maxLevel = 2;
  shortTier.expTable = Curve(10, 10);
  data::CharacterItem& squire = db.Make<data::CharacterItem>();
  squire.id = "SQUIRE";
  squire.itemTier = &shortTier;
  db.items.push_back(&squire);
  // The squire was added after the fixture's own Setup, so the database needs another one to find
  // it by id.
  db.Setup();

  PlayerItemPtr item = Own(hero, "c1", 150);
  EXPECT_EQ(item->Level(), 2);
  EXPECT_EQ(item->CollectExp(), 50);
  // Level and CollectExp were both read, yet the walk through the table ran once.
  EXPECT_EQ(item->LevelComputations(), 1);
  item->dataId = "SQUIRE";
  EXPECT_EQ(item->MaxLevel(), 2);
  EXPECT_EQ(item->Level(), 2);
  // The same 150 exp against the squire's table: level 2 takes 10, which leaves 140. The hero's
  // result would have been 50.
  EXPECT_EQ(item->CollectExp(), 140);
  EXPECT_EQ(item->LevelComputations(), 2);
}

// A record can outlive its definition when content is removed. It must then read as level 1 with
// no value instead of failing, and nothing may hold it back from being sold.
TEST_F(PlayerFixture, ItemWithoutDefinitionIsInertButCanBeSold) {
  // The failed lookups may write to the log; capturing it keeps the test output quiet.
  platform::core::LogCapture log({.silenceStderr = true});
  PlayerItemPtr item = Own(hero, "c1", 5000);
  item->dataId = "REMOVED_FROM_CONTENT";
  EXPECT_EQ(item->ItemData(), nullptr);
  EXPECT_EQ(item->Level(), 1);
  EXPECT_EQ(item->MaxLevel(), 1);
  EXPECT_EQ(item->SellPrice(), 0);
  EXPECT_EQ(item->RewardExp(), 0);
  EXPECT_EQ(item->EvolvePrice(), 0);
  EXPECT_FALSE(item->Attributes().has_value());
  EXPECT_FALSE(item->CanLevelUp());
  EXPECT_FALSE(item->CanEvolve());
  EXPECT_FALSE(item->CanBeEquipped());
  // Selling depends only on formations and wearers, not on the definition, so the leftover record
  // can still be cleared away, here for a price of 0.
  EXPECT_TRUE(caches.CanSell(*item));
  EXPECT_TRUE(caches.CanBeMaterial(*item));
}

// Exp means nothing without a tier to measure it: 5000 exp still gives level 1, and prices that
// come from tier curves are 0.
TEST_F(PlayerFixture, ActorWithoutTierIsLevelOneWithNoPrices) {
  platform::core::LogCapture log({.silenceStderr = true});
  hero.itemTier = nullptr;
  PlayerItemPtr item = Own(hero, "c1", 5000);
  EXPECT_EQ(item->Level(), 1);
  EXPECT_EQ(item->MaxLevel(), 1);
  EXPECT_EQ(item->NextExp(), 0);
  EXPECT_EQ(item->SellPrice(), 0);
  EXPECT_EQ(item->LevelUpPrice(), 0);
  EXPECT_FALSE(item->CanLevelUp());
  // The definition is read at every call, so the change shows at once on an existing item and
  // without another Setup.
  hero.useFixSellPrice = true;
  hero.fixSellPrice = 12;
  EXPECT_EQ(item->SellPrice(), 12) << "a fixed price needs no tier";
}

TEST_F(PlayerFixture, TierWithoutLevelsStaysAtLevelOne) {
  tier.maxLevel = 0;  // content error: the curves would divide by zero past level 1
  PlayerItemPtr item = Own(hero, "c1", 1000);
  EXPECT_EQ(item->MaxLevel(), 1);
  EXPECT_EQ(item->Level(), 1);
  EXPECT_TRUE(item->IsReachMaxLevel());
  EXPECT_FALSE(item->CanLevelUp());
  // The curve is read at level 1, where it gives its first value, 10. The hp below is likewise the
  // first value, 100, plus the base of 7.
  EXPECT_EQ(item->SellPrice(), 10);
  EXPECT_FLOAT_EQ(item->Attributes()->hp, 100 + 7);
}

// --- Attributes ------------------------------------------------------------------

TEST_F(PlayerFixture, CharacterAttributesAreItsCurvesPlusTheBaseWithoutEquipment) {
  // Halfway along the curves: hp is 100 + 400 * 2 / 4 = 300 and spd is 10 + 20 * 2 / 4 = 20. The
  // base adds only hp.
  PlayerItemPtr character = Own(hero, "c1", 275);  // level 3 of 5
  auto attributes = character->Attributes();
  ASSERT_TRUE(attributes.has_value());
  EXPECT_FLOAT_EQ(attributes->hp, 300 + 7);
  EXPECT_FLOAT_EQ(attributes->spd, 20);
  EXPECT_FLOAT_EQ(attributes->pAtk, 0);

  Wear(sword, "e1", *character, "HAND");
  EXPECT_FLOAT_EQ(character->Attributes()->hp, 300 + 7) << "the equipment bonus stays apart";
  // The probe is an unworn level 1 sword, so it supplies the expected values without adding to the
  // bonus itself.
  EXPECT_EQ(caches.EquipmentBonus(*character), *Own(sword, "probe")->Attributes());
}

TEST_F(PlayerFixture, EquipmentAttributesIncludeTheirExtraAttributes) {
  PlayerItemPtr equipment = Own(sword, "e1", 850);  // level 5
  auto attributes = equipment->Attributes();
  ASSERT_TRUE(attributes.has_value());
  // No character base is added to equipment, so hp is the curve's 60 and not 67. The extra
  // critChance is a flat value that does not grow with level.
  EXPECT_FLOAT_EQ(attributes->hp, 60);
  EXPECT_FLOAT_EQ(attributes->pAtk, 25);
  EXPECT_FLOAT_EQ(attributes->critChance, 0.1f);
}

// Worn items are found by searching for records that name this character. The ones below each
// break a single condition, and only the sword and the first shield may count.
TEST_F(PlayerFixture, EquipmentBonusSumsWhatTheCharacterWears) {
  PlayerItemPtr character = Own(hero, "c1");
  EXPECT_EQ(caches.EquipmentBonus(*character), data::CalculationAttributes{}) << "nothing worn";

  PlayerItemPtr worn = Wear(sword, "e1", *character, "HAND");
  Wear(shield, "e2", *character, "OFF_HAND")->exp = 850;
  // Without a position there is no key to file the item under, so it is not worn.
  Wear(shield, "no position", *character, "");
  // An amount of 0 means nothing is left of the stack, even though the record still names its
  // wearer.
  Wear(shield, "empty stack", *character, "HEAD")->amount = 0;
  PlayerItemPtr otherOwner = Wear(shield, "other owner", *character, "FEET");
  // Wearer and item must belong to the same player; the wearer id alone is not enough.
  otherOwner->playerId = "p2";
  // A character item can carry the same link fields, but only equipment definitions count as worn.
  Wear(hero, "not equipment", *character, "BACK");

  const EquippedItemMap equipped = caches.EquippedItems(*character);
  ASSERT_EQ(equipped.size(), 2u);
  EXPECT_EQ(equipped.at("HAND"), worn);
  EXPECT_EQ(equipped.at("OFF_HAND")->id, "e2");

  const data::CalculationAttributes bonus = caches.EquipmentBonus(*character);
  // The level 1 sword gives hp 20 and pAtk 5, the level 5 shield gives pDef 40. A wrongly counted
  // shield would raise pDef, and the hero would raise hp.
  EXPECT_FLOAT_EQ(bonus.hp, 20);
  EXPECT_FLOAT_EQ(bonus.pAtk, 5);
  EXPECT_FLOAT_EQ(bonus.pDef, 40);
  EXPECT_FLOAT_EQ(bonus.critChance, 0.1f);

  EXPECT_TRUE(caches.EquippedItems(*worn).empty()) << "equipment wears nothing";
}

// --- Prices and reward exp ---------------------------------------------------------

struct PriceCase {
  const char* what;
  int32_t exp;
  bool fixed;
  int32_t sell;
  int32_t levelUp;
  int32_t reward;
};

class PlayerItemPrices : public PlayerFixture, public ::testing::WithParamInterface<PriceCase> {};

// Each of the three values has its own switch between a fixed number and the tier's curve. The
// evolve price has none here and stays at the tier's 500 in every case.
TEST_P(PlayerItemPrices, FixedValueOrTierCurveAtTheLevel) {
  const PriceCase& c = GetParam();
  sword.useFixSellPrice = sword.useFixLevelUpPrice = sword.useFixRewardExp = c.fixed;
  // Three different numbers, so a getter that read its neighbour's field would be caught.
  sword.fixSellPrice = 7;
  sword.fixLevelUpPrice = 8;
  sword.fixRewardExp = 9;
  PlayerItemPtr item = Own(sword, "e1", c.exp);
  EXPECT_EQ(item->SellPrice(), c.sell) << c.what;
  EXPECT_EQ(item->LevelUpPrice(), c.levelUp) << c.what;
  EXPECT_EQ(item->RewardExp(), c.reward) << c.what;
  EXPECT_EQ(item->EvolvePrice(), 500) << c.what;
}

// Level 3 lies halfway along each curve: 10 to 50 gives 30, 20 to 100 gives 60 and 30 to 150 gives
// 90. With 9999 exp the level stops at 5, so the curves are read at their end and not beyond it.
INSTANTIATE_TEST_SUITE_P(
    FixedAndCurve, PlayerItemPrices,
    ::testing::Values(
        PriceCase{
            .what = "curve at level 1", .exp = 0, .fixed = false, .sell = 10, .levelUp = 20, .reward = 30},
        PriceCase{
            .what = "curve at level 3", .exp = 275, .fixed = false, .sell = 30, .levelUp = 60, .reward = 90},
        PriceCase{.what = "curve at the highest level",
                  .exp = 9999,
                  .fixed = false,
                  .sell = 50,
                  .levelUp = 100,
                  .reward = 150},
        PriceCase{.what = "fixed at level 1", .exp = 0, .fixed = true, .sell = 7, .levelUp = 8, .reward = 9},
        PriceCase{.what = "fixed whatever the level",
                  .exp = 9999,
                  .fixed = true,
                  .sell = 7,
                  .levelUp = 8,
                  .reward = 9}),
    testing::CaseName<PriceCase>);

// Prices and reward exp are held at 0 or above whichever way they are set. At 300 exp the sword is
// level 3, where the sell curve gives -30; the reward is a fixed value and the evolve price a
// plain tier field.
TEST_F(PlayerFixture, AuthoredNegativeValuesGiveZero) {
  tier.sellPriceTable = Curve(-10, -50);
  tier.evolvePrice = -1;
  sword.useFixRewardExp = true;
  sword.fixRewardExp = -9;
  PlayerItemPtr item = Own(sword, "e1", 300);
  EXPECT_EQ(item->SellPrice(), 0);
  EXPECT_EQ(item->RewardExp(), 0);
  EXPECT_EQ(item->EvolvePrice(), 0);
}

// --- Evolving ------------------------------------------------------------------------

struct EvolveCase {
  const char* what;
  int32_t exp;
  bool hasTarget;
  bool targetKnown;
  bool canEvolve;
};

class PlayerItemEvolve : public PlayerFixture, public ::testing::WithParamInterface<EvolveCase> {};

// Evolving needs both the highest level and a target that the database can find. The cases take
// away one condition at a time.
TEST_P(PlayerItemEvolve, EligibleAtTheHighestLevelWithAKnownTarget) {
  const EvolveCase& c = GetParam();
  platform::core::LogCapture log({.silenceStderr = true});
  // Made by the database but never added to its item list, so a lookup by id does not find it
  // although the pointer is valid.
  data::CharacterItem& stranger = db.Make<data::CharacterItem>();
  stranger.id = "NOT_IN_ITEMS";
  // targetKnown matters only when hasTarget is true; otherwise the hero has no target at all.
  hero.evolveInfo.evolveItem = c.hasTarget ? (c.targetKnown ? &heroPlus : &stranger) : nullptr;
  PlayerItemPtr item = Own(hero, "c1", c.exp);
  EXPECT_EQ(item->CanEvolve(), c.canEvolve) << c.what;
}

// The highest level starts at 850 exp, so 849 is still level 4 and fails although the target is
// fine.
INSTANTIATE_TEST_SUITE_P(Eligibility, PlayerItemEvolve,
                         ::testing::Values(EvolveCase{.what = "highest level with a target",
                                                      .exp = 850,
                                                      .hasTarget = true,
                                                      .targetKnown = true,
                                                      .canEvolve = true},
                                           EvolveCase{.what = "beyond the highest level",
                                                      .exp = 99999,
                                                      .hasTarget = true,
                                                      .targetKnown = true,
                                                      .canEvolve = true},
                                           EvolveCase{.what = "one exp short of the highest level",
                                                      .exp = 849,
                                                      .hasTarget = true,
                                                      .targetKnown = true,
                                                      .canEvolve = false},
                                           EvolveCase{.what = "no target",
                                                      .exp = 850,
                                                      .hasTarget = false,
                                                      .targetKnown = false,
                                                      .canEvolve = false},
                                           EvolveCase{.what = "target missing from the database",
                                                      .exp = 850,
                                                      .hasTarget = true,
                                                      .targetKnown = false,
                                                      .canEvolve = false}),
                         testing::CaseName<EvolveCase>);

TEST_F(PlayerFixture, EquipmentAtTheTopWithATargetEvolvesInsteadOfLevellingUp) {
  // The sword is its own target, which is enough here: it is present in the item list, and only
  // the presence of a known target is tested.
  sword.evolveInfo.evolveItem = &sword;
  PlayerItemPtr item = Own(sword, "e1", 850);
  EXPECT_TRUE(item->CanEvolve());
  EXPECT_FALSE(item->CanLevelUp());
}

TEST_F(PlayerFixture, EvolveMaterialsSumRepeatsAndSkipAbsentOrEmptyEntries) {
  platform::core::LogCapture log({.silenceStderr = true});
  // Amounts of 0 or below are skipped, not summed. Adding the -3 of the next line to the fixture's
  // 1 would bring ore down to -2.
  hero.evolveInfo.requiredMaterials.push_back({&ore, 0});
  hero.evolveInfo.requiredMaterials.push_back({&ore, -3});
  PlayerItemPtr item = Own(hero, "c1");
  const EvolveMaterialMap expected{{"GEM_MATERIAL", 5}, {"ORE", 1}};
  EXPECT_EQ(item->EvolveMaterials(), expected);
  // Compares addresses: the map is built once, held by the item and returned by reference.
  EXPECT_EQ(&item->EvolveMaterials(), &item->EvolveMaterials()) << "kept, not built again";
}

TEST_F(PlayerFixture, EvolveMaterialsFollowTheDefinition) {
  // The first call below builds and keeps the hero's map. Each change of data id after that has to
  // discard it, also when the id changes back.
  PlayerItemPtr item = Own(hero, "c1");
  ASSERT_EQ(item->EvolveMaterials().size(), 2u);
  item->dataId = "HERO_PLUS";  // has no evolve item, so needs nothing
  EXPECT_TRUE(item->EvolveMaterials().empty());
  item->dataId = "HERO";
  EXPECT_EQ(item->EvolveMaterials().size(), 2u);
}

TEST_F(PlayerFixture, EvolvedItemKeepsItsPlaceAndOptionallyItsExp) {
  PlayerItemPtr item = Own(hero, "c1", 900);
  item->equipItemId = "x";
  item->amount = 1;

  // Evolving returns a changed copy under the same id and leaves the source alone, so the caller
  // decides when the new record replaces the old one.
  PlayerItemPtr kept = item->CreateEvolveItem();
  EXPECT_NE(kept, item);
  EXPECT_EQ(kept->id, "c1");
  EXPECT_EQ(kept->dataId, "HERO_PLUS");
  EXPECT_EQ(kept->exp, 900);
  EXPECT_EQ(kept->equipItemId, "x");
  EXPECT_EQ(item->dataId, "HERO") << "the original is not changed";

  // Read when the evolved item is created, so the same source item now gives a copy that starts
  // again from level 1.
  db.resetItemLevelAfterEvolve = true;
  PlayerItemPtr reset = item->CreateEvolveItem();
  EXPECT_EQ(reset->exp, 0);
  EXPECT_EQ(reset->Level(), 1);

  // The reset setting is still on here. HERO_PLUS has no target, so no evolving takes place and
  // the 900 exp must survive.
  PlayerItemPtr top = Own(heroPlus, "c2", 900);
  EXPECT_EQ(top->CreateEvolveItem()->exp, 900) << "nothing to become: nothing is reset";
}

// --- Levelling up and foes ---------------------------------------------------------------

TEST_F(PlayerFixture, LevelUpItemGainsExpWithoutWrappingOrLosing) {
  // 50 + 50 reaches the first threshold of 100 exactly, hence level 2. Both calls start from 50
  // because the item itself is not changed.
  PlayerItemPtr item = Own(hero, "c1", 50);
  EXPECT_EQ(item->CreateLevelUpItem(50)->exp, 100);
  EXPECT_EQ(item->CreateLevelUpItem(50)->Level(), 2);
  EXPECT_EQ(item->exp, 50);
  // A negative gain counts as none, so exp stays at 50 instead of falling below zero.
  EXPECT_EQ(item->CreateLevelUpItem(-80)->exp, 50);
  item->exp = util::kInt32Max - 1;
  // One below the limit plus 10 would overflow a signed 32-bit sum, so the result stops at the
  // largest value.
  EXPECT_EQ(item->CreateLevelUpItem(10)->exp, util::kInt32Max);
}

struct FoeCase {
  const char* what;
  int32_t level;
  int32_t exp;
  int32_t reachedLevel;
  int32_t collected;
};

class PlayerFoeAtLevel : public PlayerFixture, public ::testing::WithParamInterface<FoeCase> {};

// A foe is made from a level, so its exp total is worked out backwards from the table and must
// lead back to that level.
TEST_P(PlayerFoeAtLevel, HasTheExpOfTheLevel) {
  const FoeCase& c = GetParam();
  // A flat table makes the sum plain: level n needs (n - 1) * 100 exp, so level 5 starts at 400.
  data::ItemTier& flat = db.Make<data::ItemTier>();
  flat.maxLevel = 5;
  flat.expTable = Curve(100, 100);
  hero.itemTier = &flat;
  PlayerItemPtr foe = PlayerItem::CreateActorItemWithLevel(&db, hero, c.level);
  // The foe belongs to no stored record, and its empty id shows that.
  EXPECT_EQ(foe->id, "");
  EXPECT_EQ(foe->amount, 1);
  EXPECT_EQ(foe->exp, c.exp) << c.what;
  EXPECT_EQ(foe->Level(), c.reachedLevel) << c.what;
  EXPECT_EQ(foe->CollectExp(), c.collected) << c.what;
}

// Level 0 is treated like level 1. A level above the highest is not cut off in exp: level 7 gives
// 600, of which 400 lead to level 5 and 200 remain collected.
INSTANTIATE_TEST_SUITE_P(
    FlatTable, PlayerFoeAtLevel,
    ::testing::Values(
        FoeCase{.what = "level 1", .level = 1, .exp = 0, .reachedLevel = 1, .collected = 0},
        FoeCase{.what = "level 0", .level = 0, .exp = 0, .reachedLevel = 1, .collected = 0},
        FoeCase{.what = "level 5", .level = 5, .exp = 400, .reachedLevel = 5, .collected = 0},
        FoeCase{
            .what = "above the highest level", .level = 7, .exp = 600, .reachedLevel = 5, .collected = 200}),
    testing::CaseName<FoeCase>);

TEST_F(PlayerFixture, FoeOnARisingTableGathersTheDifferenceOfItsLevels) {
  PlayerItemPtr foe = PlayerItem::CreateActorItemWithLevel(&db, hero, 3);
  // Summed from the requirements of levels 2 and 3, giving 425. Level 3 runs from 275 up to 525,
  // so the level is right and 425 - 275 = 150 exp counts as collected.
  EXPECT_EQ(foe->exp, 175 + 250);
  EXPECT_EQ(foe->Level(), 3);
  EXPECT_EQ(foe->CollectExp(), 250 - 100);
}

// A foe keeps a pointer to the definition it was made from, because that definition need not be in
// the item list. Its clone has to keep the pointer too.
TEST_F(PlayerFixture, FoeMissingFromTheDatabaseUsesItsOwnDefinition) {
  data::CharacterItem& goblin = db.Make<data::CharacterItem>();
  goblin.id = "GOBLIN";
  goblin.itemTier = &tier;
  goblin.attributes.hp = Curve(50, 90);
  PlayerItemPtr foe = PlayerItem::CreateActorItemWithLevel(&db, goblin, 5);
  EXPECT_EQ(foe->CharacterData(), &goblin);
  EXPECT_EQ(foe->Level(), 5);
  EXPECT_FLOAT_EQ(foe->Attributes()->hp, 90 + 7);
  EXPECT_EQ(foe->Clone()->CharacterData(), &goblin);

  // The same data id without that pointer: the lookup goes to the database, which does not list
  // the goblin.
  PlayerItem stored(&db);
  stored.dataId = "GOBLIN";
  platform::core::LogCapture log({.silenceStderr = true});
  EXPECT_EQ(stored.ItemData(), nullptr) << "an owned record still needs the database";
}

// --- In use: formations and wearers ---------------------------------------------------

TEST_F(PlayerFixture, ItemInAnyFormationOrWornCannotBeSoldOrFed) {
  PlayerItemPtr standing = Own(hero, "c1");
  PlayerItemPtr elsewhere = Own(hero, "c2");
  PlayerItemPtr idle = Own(hero, "c3");
  Place("p1", "STAGE_FORMATION_A", 0, "c1");
  Place("p2", "STAGE_FORMATION_C", 4, "c2");  // another player's slot, another formation
  // The link runs from the sword to its wearer. It makes the sword count as in use but leaves the
  // wearer free.
  PlayerItemPtr worn = Wear(sword, "e1", *idle, "HAND");
  PlayerItemPtr orphan = Own(sword, "e2");
  orphan->equipItemId = "not cached";
  orphan->equipPosition = "HAND";

  EXPECT_FALSE(caches.CanSell(*standing));
  EXPECT_FALSE(caches.CanBeMaterial(*standing));
  EXPECT_FALSE(caches.CanSell(*elsewhere));
  EXPECT_FALSE(caches.CanSell(*worn));
  EXPECT_EQ(caches.EquippedByItem(*worn), idle);
  EXPECT_TRUE(caches.CanSell(*idle)) << "wearing equipment does not hold a character back";
  EXPECT_TRUE(caches.CanSell(*orphan)) << "a wearer missing from the cache counts as none";
  EXPECT_EQ(caches.EquippedByItem(*orphan), nullptr);
}

// The same rules as through the caches, but with the records passed in. A caller must pass
// complete lists, since an item can only find slots and wearers that are in them.
TEST_F(PlayerFixture, InUseChecksCanLookInGivenLists) {
  PlayerItemPtr character = Own(hero, "c1");
  PlayerItemPtr worn = Own(sword, "e1");
  worn->equipItemId = "c1";
  worn->equipPosition = "HAND";
  // Empties the item cache that Own filled, so any answer below that still depended on it would
  // come out wrong.
  caches.items.Clear();  // what a server has: no client caches at all

  std::vector<PlayerItemPtr> items{character, worn};
  auto slot = std::make_shared<PlayerFormation>(&db);
  slot->playerId = "p1";
  slot->dataId = "STAGE_FORMATION_A";
  slot->itemId = "c1";
  std::vector<PlayerFormationPtr> slots{slot};

  EXPECT_FALSE(character->CanSell(slots, items));
  // Without slots nothing ties up the character, although it wears the sword.
  EXPECT_TRUE(character->CanSell({}, items));
  EXPECT_FALSE(worn->CanBeMaterial({}, items));
  EXPECT_EQ(worn->EquippedByItem(items), character);
  EXPECT_EQ(character->EquippedItems(items).size(), 1u);
  EXPECT_FLOAT_EQ(character->EquipmentBonus(items).hp, 20);
  EXPECT_EQ(character->InTeamFormations(slots).size(), 1u);
  EXPECT_TRUE(character->IsInTeamFormation("STAGE_FORMATION_A", slots));
  EXPECT_TRUE(caches.CanSell(*character)) << "the cache forms see empty caches";
}

TEST_F(PlayerFixture, InTeamFormationsListsTheOwnersSlotsOfACharacter) {
  PlayerItemPtr character = Own(hero, "c1");
  PlayerFormationPtr a = Place("p1", "STAGE_FORMATION_A", 0, "c1");
  // Same owner and formation, but a different item stands here, so the slot must be left out.
  Place("p1", "STAGE_FORMATION_A", 1, "c9");
  PlayerFormationPtr b = Place("p1", "STAGE_FORMATION_B", 2, "c1");
  // This slot names the same item id but belongs to p2. It is not listed for p1's character,
  // whereas the selling check counts any player's slot.
  Place("p2", "STAGE_FORMATION_C", 0, "c1");

  EXPECT_EQ(caches.InTeamFormations(*character), (std::vector<PlayerFormationPtr>{a, b}));
  EXPECT_TRUE(caches.IsInTeamFormation(*character, "STAGE_FORMATION_B"));
  EXPECT_FALSE(caches.IsInTeamFormation(*character, "STAGE_FORMATION_C"));
  EXPECT_TRUE(caches.InTeamFormations(*Own(sword, "e1")).empty());

  PlayerItem unsaved(&db);  // no id: stands nowhere, even in a slot whose item id is empty
  unsaved.playerId = "p1";
  unsaved.dataId = "HERO";
  // An empty slot is stored with an empty item id. Comparing ids alone would match it with the
  // unsaved item, which has an empty id as well.
  Place("p1", "STAGE_FORMATION_B", 3, "");
  EXPECT_TRUE(caches.InTeamFormations(unsaved).empty());
  EXPECT_FALSE(caches.ContainsFormationWithItemId(""));
}

}  // namespace
}  // namespace qelvar::player
