/*
 * Checks how GameDatabase::Setup() turns lists of definition pointers into lookup tables, and the
 * small calculations the definition types make from levels, chances and weights. The table tests
 * follow one path: make definitions through db, put their addresses in the lists, run Setup(),
 * then read the tables. The later tests need no database and call the calculations on local
 * objects.
 */
#include "data/game_database.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/core/random.h"

namespace qelvar::data {
namespace {

// Equal ends keep the curve at one value for each level, so an expected sum is just the number of
// level-ups times that value.
Int32Attribute Flat(int32_t value) {
  Int32Attribute c;
  c.minValue = value;
  c.maxValue = value;
  c.growth = 1;
  return c;
}

class DatabaseFixture : public ::testing::Test {
 protected:
  DatabaseFixture() {
    // The address is kept for the whole test and shared by each character, so it must stay valid
    // while more definitions are made.
    tier = &db.Make<ItemTier>();
    tier->id = "T";
    tier->maxLevel = 10;
    tier->expTable = Flat(100);
  }
  CharacterItem& Character(const char* id) {
    auto& c = db.Make<CharacterItem>();
    c.id = id;
    c.itemTier = tier;
    return c;
  }
  GameDatabase db;
  ItemTier* tier;
};

TEST_F(DatabaseFixture, FirstDefinitionOfAnIdWins) {
  auto& first = Character("A");
  auto& second = Character("A");
  // The null entry must be skipped and the repeated id ignored: three list entries give one table
  // entry.
  db.items = {nullptr, &first, &second};
  db.Setup();
  EXPECT_EQ(db.Items.Find("A"), &first);
  EXPECT_EQ(db.Items.size(), 1u);
}

TEST_F(DatabaseFixture, StartListsAddTheirItems) {
  auto& listed = Character("LISTED");
  auto& startOnly = Character("START_ONLY");
  auto& material = Character("MATERIAL");
  db.items = {&listed};
  db.startCharacters = {&startOnly};
  // An entry without an item adds nothing, so the total below is three: one listed item, one start
  // character and one material.
  db.startItems = {{&material, 3}, {nullptr, 1}};
  db.Setup();
  EXPECT_TRUE(db.Items.Contains("START_ONLY"));
  EXPECT_TRUE(db.Items.Contains("MATERIAL"));
  EXPECT_EQ(db.Items.size(), 3u);
}

TEST_F(DatabaseFixture, StageInBothListsIsStoredOnceAndSetupRunsAgain) {
  auto& stage = db.Make<Stage>();
  stage.id = "S";
  db.stages = {&stage};
  db.unlockStages = {&stage};
  db.Setup();
  // A second run must end in the same tables, neither adding entries twice nor tripping over those
  // from the first.
  db.Setup();
  EXPECT_EQ(db.Stages.size(), 1u);
  // The test sets no formations, currencies or staminas, so these come from what a new
  // GameDatabase already holds.
  EXPECT_EQ(db.Formations.size(), 3u);
  EXPECT_TRUE(db.Currencies.Contains("GOLD"));
  EXPECT_TRUE(db.Staminas.Contains("STAGE_STAMINA"));
}

TEST_F(DatabaseFixture, SameIdForBothCurrenciesKeepsTheHardOne) {
  // GOLD is already the soft currency's id. Items keep the first definition of an id, but here the
  // hard currency must be the one found.
  db.hardCurrency.id = "GOLD";
  db.Setup();
  EXPECT_EQ(db.Currencies.Find("GOLD"), &db.hardCurrency);
  EXPECT_EQ(db.Currencies.size(), 1u);
}

TEST_F(DatabaseFixture, PackagesAreKeyedByProductId) {
  // The id and productId differ so that the lookup shows which of them is the key.
  auto& package = db.Make<IapPackage>();
  package.id = "content-name";
  package.productId = "gems_small";
  db.iapPackages = {&package};
  db.Setup();
  EXPECT_EQ(db.IapPackages.Find("gems_small"), &package);
}

TEST_F(DatabaseFixture, FakePlayerExpSums) {
  db.playerMaxLevel = 10;
  db.playerExpTable = Flat(50);
  FakePlayer helper;
  helper.level = 1;
  EXPECT_EQ(helper.GetExp(db), 0);
  helper.level = 3;
  // Going from level 1 to 3 takes two level-ups: 2 * 50 = 100.
  EXPECT_EQ(helper.GetExp(db), 100);
  EXPECT_EQ(helper.GetMainCharacterExp(), 0) << "no main character";
  helper.mainCharacter = &Character("H");
  helper.mainCharacterLevel = 1;
  EXPECT_EQ(helper.GetMainCharacterExp(), 0);
  helper.mainCharacterLevel = 4;
  // Three level-ups at the tier's flat 100. The curve comes from the character's own tier, so no
  // database is passed.
  EXPECT_EQ(helper.GetMainCharacterExp(), 300);
}

TEST(SkillLevels, CoolDownAndTurnsTruncateAndNeverGoNegative) {
  Skill skill;
  skill.coolDownTurns = 4;
  skill.coolDownIncreaseEachLevel = -0.5f;
  EXPECT_EQ(skill.GetCoolDownTurns(3), 3);   // -1.5 truncates to -1
  EXPECT_EQ(skill.GetCoolDownTurns(20), 0);  // would be -6
  SkillBuff buff;
  buff.applyTurns = 2;
  buff.applyTurnsIncreaseEachLevel = 0.5f;
  // 0.5 * 3 = 1.5 truncates to 1, giving 2 + 1; the attributes below round up instead.
  EXPECT_EQ(buff.GetApplyTurns(3), 3);
  buff.applyChance = 0.5f;
  buff.applyChanceIncreaseEachLevel = 0.1f;
  EXPECT_FLOAT_EQ(buff.GetApplyChance(2), 0.7f);
  buff.attributes.hp = 10;
  buff.attributesIncreaseEachLevel.hp = 1.5f;
  EXPECT_EQ(buff.GetAttributes(3).hp, 15);  // 10 + ceil(4.5)
  SkillAttackDamage damage;
  damage.fixDamage = 10;
  damage.fixDamageIncreaseEachLevel = 2.5f;
  EXPECT_FLOAT_EQ(damage.GetFixDamage(2), 15);
}

TEST(SkillLevels, CertainAndImpossibleChancesIgnoreTheDrawsEnds) {
  SkillBuff buff;
  buff.applyChance = 1;
  // The second argument is the draw. A chance of 1 must accept even a draw of 1.0, which a plain
  // "draw < chance" would refuse.
  EXPECT_TRUE(buff.RandomToApply(0, 1.0f));
  buff.applyChance = 0;
  EXPECT_FALSE(buff.RandomToApply(0, 0.0f));
  buff.applyChance = 0.5f;
  EXPECT_TRUE(buff.RandomToApply(0, 0.49f));
  // Between the extremes the chance is an exclusive bound, so a draw equal to it fails.
  EXPECT_FALSE(buff.RandomToApply(0, 0.5f));
}

TEST(Animations, HitDurationRateIsCappedAtOne) {
  AttackAnimationData a;
  a.animationDuration = 1;
  a.hitDuration = 2;
  a.SetHitDurationRate();
  EXPECT_FLOAT_EQ(a.hitDurationRate, 1);
  a.hitDuration = 0.25f;
  // The rate is stored, so it has to be set again after hitDuration changes.
  a.SetHitDurationRate();
  EXPECT_FLOAT_EQ(a.hitDurationRate, 0.25f);
  EXPECT_FLOAT_EQ(HitDurationOf(&a), 0.25f);
  EXPECT_EQ(HitDurationOf(nullptr), 0);
  // In this mode the clip length counts, and only once a clip is named; the animationDuration of 1
  // set above is not used.
  a.type = AnimationDataType::ChangeAnimationByClip;
  a.animationClipLength = 3;
  EXPECT_EQ(a.AnimationDuration(), 0) << "no clip";
  a.animationClip = "swing";
  EXPECT_EQ(a.AnimationDuration(), 3);
}

TEST(Draws, RandomFoesAndRewardsFollowTheirWeights) {
  Stage stage;
  stage.randomFoes.resize(2);
  stage.randomFoes[0].randomWeight = 1;
  stage.randomFoes[1].randomWeight = 3;
  // The fixed seed makes the count repeatable. Weight 3 out of 4 should win about 3000 of the 4000
  // draws.
  platform::core::RandomSource random(7);
  int second = 0;
  for (int i = 0; i < 4000; ++i) second += stage.RandomFoes(&random) == &stage.randomFoes[1];
  EXPECT_NEAR(second / 4000.0, 0.75, 0.03);
  EXPECT_EQ(Stage().RandomFoes(&random), nullptr);
  EXPECT_EQ(LootBox().RandomReward(&random), nullptr);
}

TEST(PackageTexts, FallBackInOrder) {
  IapPackage package;
  ProductCatalogItem catalog{"p", "Default", "Default text"};
  // The blank title and description make the lookup fall through to the catalog until they are
  // filled in below.
  ProductMetadata metadata{"", "", "4.99", "EUR"};
  EXPECT_EQ(package.GetTitle(nullptr, nullptr), "Unknow");
  EXPECT_EQ(package.GetDescription(nullptr, &metadata), "");
  EXPECT_EQ(package.GetSellPrice(&catalog, nullptr), "N/A");
  EXPECT_EQ(package.GetTitle(&catalog, &metadata), "Default");
  metadata.localizedTitle = "Local";
  metadata.localizedDescription = "Local text";
  EXPECT_EQ(package.GetTitle(&catalog, &metadata), "Local");
  EXPECT_EQ(package.GetDescription(&catalog, &metadata), "Local text");
  EXPECT_EQ(package.GetSellPrice(&catalog, &metadata), "4.99 EUR");
}

}  // namespace
}  // namespace qelvar::data
