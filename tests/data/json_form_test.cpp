/*
 * Pins the exact text that definitions write as JSON, from the number, string and array helpers up
 * to whole items, stages, loot boxes and packages. The expected values are literal strings, so a
 * change in key order, number format or the handling of invalid entries fails here. ExportFixture
 * supplies a tier, a character and a piece of equipment that refer to each other; Setup() is never
 * called, because ToJson() works from the definitions' own pointers.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "data/game_database.h"
#include "data/json_text.h"
#include "support/case_name.h"

namespace qelvar::data {
namespace {

struct FloatCase {
  float value;
  const char* text;
};

class FloatText : public ::testing::TestWithParam<FloatCase> {};

TEST_P(FloatText, SevenSignificantDigits) {
  EXPECT_EQ(json_text::Float(GetParam().value), GetParam().text);
}

// The cases sit on both sides of the switch to exponent form: 1234567 fits in seven digits and
// stays plain, while 12345678 is rounded to 1.234568E+07. At the small end 0.0001 stays plain and
// 0.00001 does not. Negative zero loses its sign.
INSTANTIATE_TEST_SUITE_P(
    Table, FloatText,
    ::testing::Values(FloatCase{1.5f, "1.5"}, FloatCase{1.0f, "1"}, FloatCase{0.1f, "0.1"},
                      FloatCase{-0.25f, "-0.25"}, FloatCase{0.0001f, "0.0001"}, FloatCase{0.00001f, "1E-05"},
                      FloatCase{1234567.0f, "1234567"}, FloatCase{12345678.0f, "1.234568E+07"},
                      FloatCase{3.14159265f, "3.141593"}, FloatCase{-0.0f, "0"}),
    [](const auto& info) {
      // GoogleTest accepts only unique names of letters, digits and underscores, and texts such as
      // "-0.25" are not that, so the name is built from the text and the case index.
      return ::qelvar::support::WordsName(std::string("is ") + info.param.text, info.index);
    });

TEST(ExportText, ArraysSkipEmptyElements) {
  EXPECT_EQ(json_text::Array({}), "[]");
  // Commas go only between elements that are kept, so a list of nothing but empty texts is the
  // same as an empty list.
  EXPECT_EQ(json_text::Array({"", ""}), "[]");
  EXPECT_EQ(json_text::Array({"1", "", "2"}), "[1,2]");
}

TEST(ExportText, StringsEscapeAsASecondGuard) {
  EXPECT_EQ(json_text::String("GOLD"), "\"GOLD\"");
  EXPECT_EQ(json_text::String("a\"b\\c\n"), "\"a\\\"b\\\\c\\u000a\"");
}

// A small database with one of everything the export carries.
class ExportFixture : public ::testing::Test {
 protected:
  ExportFixture() {
    tier = &db.Make<ItemTier>();
    tier->id = "T1";
    tier->maxLevel = 10;
    // Each table gets its own numbers, so two tables written under each other's key would show up
    // in TierText.
    tier->expTable = Int(1, 10, 1.5f);
    tier->sellPriceTable = Int(2, 20, 1);
    tier->levelUpPriceTable = Int(3, 30, 1);
    tier->rewardExpTable = Int(4, 40, 1);
    tier->evolvePrice = 500;
    tier->sortWeight = 2;

    hero = &db.Make<CharacterItem>();
    hero->id = "HERO";
    hero->category = "warrior";
    hero->itemTier = tier;

    sword = &db.Make<EquipmentItem>();
    sword->id = "SWORD";
    sword->itemTier = tier;
    sword->useFixSellPrice = true;
    sword->fixSellPrice = 7;
    sword->equippablePositions = {"WEAPON", "OFFHAND"};
    // The sword evolves into itself. The reference is written as an id, so the text does not nest
    // without end.
    sword->evolveInfo.evolveItem = sword;
    // The middle entry has amount 0 and must disappear from the text together with its comma.
    sword->evolveInfo.requiredMaterials = {{hero, 1}, {hero, 0}, {sword, 2}};
  }

  static Int32Attribute Int(int32_t min, int32_t max, float growth) {
    Int32Attribute c;
    c.minValue = min;
    c.maxValue = max;
    c.growth = growth;
    return c;
  }

  GameDatabase db;
  ItemTier* tier;
  CharacterItem* hero;
  EquipmentItem* sword;
};

TEST_F(ExportFixture, CurrencyAndCurve) {
  db.softCurrency.startAmount = 100;
  EXPECT_EQ(db.softCurrency.ToJson(), R"({"id":"GOLD","startAmount":100})");
  EXPECT_EQ(Int(1, 10, 1.5f).ToJson(), R"({"minValue":1,"maxValue":10,"growth":1.5})");
  SingleAttribute s;
  s.minValue = 0.5f;
  s.maxValue = 2;
  s.growth = 1;
  EXPECT_EQ(s.ToJson(), R"({"minValue":0.5,"maxValue":2,"growth":1})");
}

TEST_F(ExportFixture, StaminaAndFormation) {
  db.stageStamina.maxAmountTable = Int(20, 60, 1);
  db.stageStamina.recoverUnit = StaminaUnit::Minutes;
  db.stageStamina.recoverDuration = 5;
  // The recovery unit is written as its number, here 1 for Minutes, not as a name.
  EXPECT_EQ(db.stageStamina.ToJson(),
            R"({"id":"STAGE_STAMINA","maxAmountTable":{"minValue":20,"maxValue":60,"growth":1},)"
            R"("recoverUnit":1,"recoverDuration":5})");
  EXPECT_EQ(db.stageFormations[0].ToJson(), R"({"id":"STAGE_FORMATION_A"})");
}

TEST_F(ExportFixture, TierText) {
  EXPECT_EQ(tier->ToJson(),
            R"({"id":"T1","maxLevel":10,"expTable":{"minValue":1,"maxValue":10,"growth":1.5},)"
            R"("sellPriceTable":{"minValue":2,"maxValue":20,"growth":1},)"
            R"("levelUpPriceTable":{"minValue":3,"maxValue":30,"growth":1},)"
            R"("rewardExpTable":{"minValue":4,"maxValue":40,"growth":1},"evolvePrice":500,"sortWeight":2})");
}

TEST_F(ExportFixture, CharacterWritesActorKeysWithTypeFromItsClass) {
  // The tier is written out in full inside the item, whereas the evolve target is only an id, and
  // an empty string when there is none. Flags are written as 0 or 1.
  const std::string expected =
      R"({"id":"HERO","category":"warrior","itemTier":)" + tier->ToJson() +
      R"(,"type":"CharacterItem","maxStack":1,"useFixSellPrice":0,"fixSellPrice":0,)"
      R"("useFixLevelUpPrice":0,"fixLevelUpPrice":0,"useFixRewardExp":0,"fixRewardExp":0,)"
      R"("evolveInfo":{"requiredMaterials":[],"evolveItem":""}})";
  EXPECT_EQ(hero->ToJson(), expected);
  EXPECT_TRUE(hero->type.empty()) << "the type name is computed, not written into the definition";
}

TEST_F(ExportFixture, EquipmentHeldAsBaseItemWritesEquipmentText) {
  // The call goes through a base pointer, so the equipment's own keys appear only if ToJson() is
  // dispatched on the real type.
  const BaseItem* asBase = sword;
  const std::string text = asBase->ToJson();
  EXPECT_NE(text.find(R"("type":"EquipmentItem","maxStack":1,"useFixSellPrice":1,"fixSellPrice":7)"),
            std::string::npos);
  // The amount-0 material and its comma are left out.
  EXPECT_NE(
      text.find(R"("evolveInfo":{"requiredMaterials":[{"id":"HERO","amount":1},{"id":"SWORD","amount":2}],)"
                R"("evolveItem":"SWORD"})"),
      std::string::npos);
  // The positions come last. Comparing exactly the final tail.size() characters shows that nothing
  // follows them.
  const std::string tail = R"(,"equippablePositions":["WEAPON","OFFHAND"]})";
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  // The searches above look at fragments only; this checks that the text as a whole is valid JSON.
  EXPECT_TRUE(nlohmann::json::accept(text));
}

TEST_F(ExportFixture, StageText) {
  Stage stage;
  stage.id = "S1";
  stage.requireStamina = 5;
  EXPECT_EQ(
      stage.ToJson(),
      R"({"id":"S1","requireStamina":5,"randomSoftCurrencyMinAmount":0,"randomSoftCurrencyMaxAmount":0,)"
      R"("rewardPlayerExp":0,"rewardCharacterExp":0,"rewardItems":[],"unlockStages":[]})");
  Stage next;
  next.id = "S2";
  ItemDrop drop;
  drop.item = sword;
  drop.amount = 1;
  drop.randomRate = 0.25f;
  ItemDrop invalid;  // no item: left out
  stage.rewardItems = {invalid, drop};
  // Unlocked stages are written as bare ids, and the null one is dropped without leaving a gap.
  stage.unlockStages = {&next, nullptr};
  const std::string text = stage.ToJson();
  EXPECT_NE(
      text.find(R"("rewardItems":[{"id":"SWORD","amount":1,"randomRate":0.25}],"unlockStages":["S2"]})"),
      std::string::npos);
}

TEST_F(ExportFixture, LootBoxAndPackage) {
  LootBox box;
  box.id = "BOX";
  box.requirementType = LootBoxRequirementType::RequireHardCurrency;
  box.lootboxPacks = {{1, 100}, {5, 450}};
  // Only this reward is complete. The next one has no item and the last has amount 0, so the
  // expected text holds a single reward.
  LootBoxReward good{{hero, 1}, 3};
  LootBoxReward noItem{{nullptr, 1}, 3};
  LootBoxReward zero{{sword, 0}, 3};
  box.lootboxRewards = {good, noItem, zero};
  EXPECT_EQ(box.ToJson(),
            R"({"id":"BOX","requirementType":1,"lootboxPacks":[{"openAmount":1,"price":100},)"
            R"({"openAmount":5,"price":450}],"lootboxRewards":[{"id":"HERO","amount":1,"randomWeight":3}]})");

  // The product id is what appears under "id", in line with the IapPackages table, which uses the
  // same key.
  IapPackage package;
  package.productId = "gems_100";
  package.rewardHardCurrency = 100;
  package.rewardItems = {{sword, 2}};
  EXPECT_EQ(package.ToJson(), R"({"id":"gems_100","rewardSoftCurrency":0,"rewardHardCurrency":100,)"
                              R"("rewardItems":[{"id":"SWORD","amount":2}]})");
}

}  // namespace
}  // namespace qelvar::data
