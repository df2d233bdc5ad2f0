/*
 * Checks the per-level tables built for tiers and items, and their text, JSON and SVG forms. One
 * fixture loads the sample game and compares the table columns with the curves they come from,
 * which shows that the two agree for real content. The other builds a tiny database in code, with
 * numbers small enough to work out by hand, and covers rounding, lookup by id and output. Both go
 * through BuildCurveTable, whose result the three output functions then take.
 */
#include "data/curve_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "support/temp_folder.h"
#include "data/content_loader.h"
#include "data/game_database.h"
#include "data/level.h"
#include "support/files.h"

namespace qelvar::data {
namespace {

using Subject = CurveTable::Subject;

// The sample game is loaded once for the whole suite and shared, so tests reach it through a const
// reference and must not change it.
class SampleCurves : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { loaded_ = new ContentLoadResult(LoadContent(QELVAR_CONTENT_DIR)); }
  static void TearDownTestSuite() { delete loaded_; }
  const GameDatabase& db() const { return *loaded_->database; }
  static ContentLoadResult* loaded_;
};
ContentLoadResult* SampleCurves::loaded_ = nullptr;

// Finds the column by name, so the order of columns does not matter here. Index 0 holds level 1,
// hence the level - 1. A failed ASSERT leaves this function only; the calling test goes on.
void ExpectColumn(const CurveTable& t, const char* name, const Int32Attribute& curve, int32_t maxLevel) {
  const auto it = std::find(t.names.begin(), t.names.end(), name);
  ASSERT_NE(it, t.names.end()) << t.id << " " << name;
  const auto& column = t.values[static_cast<size_t>(it - t.names.begin())];
  ASSERT_EQ(column.size(), static_cast<size_t>(maxLevel)) << t.id;
  for (int32_t level = 1; level <= maxLevel; ++level) {
    EXPECT_EQ(column[static_cast<size_t>(level - 1)], curve.Calculate(level, maxLevel))
        << t.id << " " << name << " at level " << level;
  }
}

TEST_F(SampleCurves, EveryTierGivesItsTablesAndTheExpTotalThatReachesEachLevel) {
  ASSERT_FALSE(db().itemTiers.empty());
  for (const ItemTier* tier : db().itemTiers) {
    std::string error;
    const auto t = BuildCurveTable(db(), tier->Id(), std::nullopt, &error);
    ASSERT_TRUE(t) << error;
    EXPECT_EQ(t->subject, Subject::Tier);
    EXPECT_EQ(t->maxLevel, tier->maxLevel);
    ExpectColumn(*t, "expTable", tier->expTable, tier->maxLevel);
    ExpectColumn(*t, "sellPriceTable", tier->sellPriceTable, tier->maxLevel);
    ExpectColumn(*t, "levelUpPriceTable", tier->levelUpPriceTable, tier->maxLevel);
    ExpectColumn(*t, "rewardExpTable", tier->rewardExpTable, tier->maxLevel);
    ASSERT_EQ(t->names.back(), "totalExp");
    for (int32_t level = 1; level <= tier->maxLevel; ++level) {
      const int64_t total = t->values.back()[static_cast<size_t>(level - 1)];
      // Feeds the total back through the level calculation. Landing on the level with collectExp 0
      // proves that it is the smallest total that reaches it: one point less would still be the
      // level before.
      const LevelProgress p = CalculateLevel(static_cast<int32_t>(total), &tier->expTable, tier->maxLevel);
      EXPECT_EQ(p.level, level) << tier->Id() << " total " << total;
      EXPECT_EQ(p.collectExp, 0) << tier->Id();
    }
  }
}

TEST_F(SampleCurves, EveryItemAndFoeGivesItsEightAttributeCurves) {
  std::vector<const BaseActorItem*> actors;
  for (const auto& [id, item] : db().Items) actors.push_back(dynamic_cast<const BaseActorItem*>(item));
  // Foes are kept in a list of their own and are not found in Items, so they are added separately.
  for (const CharacterItem* foe : db().foes) actors.push_back(foe);
  ASSERT_GT(actors.size(), 20u);
  for (const BaseActorItem* item : actors) {
    // Also catches an item that is not a BaseActorItem, for which the cast above gave null.
    ASSERT_NE(item, nullptr);
    const auto t = BuildCurveTable(db(), item->Id(), Subject::Item, nullptr);
    ASSERT_TRUE(t) << item->Id();
    const int32_t max = item->itemTier->maxLevel;
    EXPECT_EQ(t->names, (std::vector<std::string>{"hp", "pAtk", "pDef", "mAtk", "mDef", "spd", "eva", "acc"}));
    const Attributes& a = item->attributes;
    ExpectColumn(*t, "hp", a.hp, max);
    ExpectColumn(*t, "pAtk", a.pAtk, max);
    ExpectColumn(*t, "pDef", a.pDef, max);
    ExpectColumn(*t, "mAtk", a.mAtk, max);
    ExpectColumn(*t, "mDef", a.mDef, max);
    ExpectColumn(*t, "spd", a.spd, max);
    ExpectColumn(*t, "eva", a.eva, max);
    ExpectColumn(*t, "acc", a.acc, max);
  }
}

// A database with hand-checked curves: single-precision steps, halves to even.
class SmallCurves : public ::testing::Test {
 protected:
  // The lists are filled before Setup runs. The tier and item pointers are kept so that a test can
  // alter a value and build a new table.
  SmallCurves() {
    tier = &db.Make<ItemTier>();
    tier->id = "T";
    tier->title = "Tiny";
    tier->maxLevel = 11;
    tier->expTable = Curve(0, 5, 1);  // 2 at level 5 (2.0) and at 6 (2.5 to even)
    tier->sellPriceTable = Curve(100, 1000, 2);
    db.itemTiers.push_back(tier);
    item = &db.Make<CharacterItem>();
    item->id = "HERO";
    item->itemTier = tier;
    item->attributes.hp = Curve(100, 1000, 2);
    db.items.push_back(item);
    db.Setup();
  }
  static Int32Attribute Curve(int32_t lo, int32_t hi, float growth) {
    Int32Attribute c;
    c.minValue = lo;
    c.maxValue = hi;
    c.growth = growth;
    return c;
  }
  GameDatabase db;
  ItemTier* tier;
  CharacterItem* item;
};

TEST_F(SmallCurves, ValuesFollowTheCurveRule) {
  const auto t = BuildCurveTable(db, "T", std::nullopt, nullptr);
  ASSERT_TRUE(t);
  // Level n gives 5 x (n - 1) / 10. Level 2 is 0.5 and rounds to 0, level 4 is 1.5 and rounds to
  // 2, level 6 is 2.5 and rounds to 2 again: a half goes to the even neighbour.
  EXPECT_EQ(t->values[0], (std::vector<int64_t>{0, 0, 1, 2, 2, 2, 3, 4, 4, 4, 5}));
  // A level's total adds up the levels below it: level 5 has 0 + 0 + 1 + 2 = 3, and level 11 has
  // 22. The last value, 5, is never added, as there is no level after it.
  EXPECT_EQ(t->values[4], (std::vector<int64_t>{0, 0, 0, 1, 3, 5, 7, 10, 14, 18, 22})) << "exp total";
  tier->maxLevel = 10;
  const auto ten = BuildCurveTable(db, "T", std::nullopt, nullptr);
  // Index 3 is level 4, a third of the way from 1 to 10. Growth 2 squares that third, so the value
  // is 100 + 900 / 9 = 200.
  EXPECT_EQ(ten->values[1][3], 200) << "100..1000 with growth 2 over 10 levels is 200 at level 4";
}

TEST_F(SmallCurves, IdsAreFoundByKindAndAmbiguityIsNamed) {
  std::string error;
  EXPECT_FALSE(BuildCurveTable(db, "NOPE", std::nullopt, &error));
  EXPECT_EQ(error, "no tier or item 'NOPE'");
  EXPECT_FALSE(BuildCurveTable(db, "HERO", Subject::Tier, &error));
  EXPECT_EQ(error, "no tier 'HERO'");

  auto& twin = db.Make<ItemTier>();  // a tier with an item's id
  twin.id = "HERO";
  twin.maxLevel = 3;
  // Added after Setup and still found below, so the tier lookup has to read this list as it
  // stands.
  db.itemTiers.push_back(&twin);
  EXPECT_FALSE(BuildCurveTable(db, "HERO", std::nullopt, &error));
  EXPECT_NE(error.find("names both a tier and an item"), std::string::npos) << error;
  // Naming the kind settles the ambiguity. The two limits differ, 3 for the new tier and 11 for
  // the item by way of its own tier, so each shows which one was picked.
  EXPECT_EQ(BuildCurveTable(db, "HERO", Subject::Tier, nullptr)->maxLevel, 3);
  EXPECT_EQ(BuildCurveTable(db, "HERO", Subject::Item, nullptr)->maxLevel, 11);
}

TEST_F(SmallCurves, TextJsonAndSvgForms) {
  const auto t = BuildCurveTable(db, "HERO", std::nullopt, nullptr);
  ASSERT_TRUE(t);

  const std::string text = CurveTableText(*t);
  EXPECT_EQ(text.substr(0, text.find('\n')), "item HERO, levels 1 to 11");
  EXPECT_NE(text.find("level    hp  pAtk"), std::string::npos) << text;
  // The level is right-aligned in five places and each value in six. The hp curve ends at its
  // maximum of 1000, and pAtk, which was never set, stays 0.
  EXPECT_NE(text.find("\n   11  1000     0"), std::string::npos) << text;

  const auto json = nlohmann::json::parse(CurveTableJson(*t));
  EXPECT_EQ(json["id"], "HERO");
  EXPECT_EQ(json["kind"], "item");
  EXPECT_EQ(json["level"], nlohmann::json({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  EXPECT_EQ(json["hp"].size(), 11u);
  EXPECT_EQ(json["hp"][10], 1000);
  for (const char* name : {"pAtk", "pDef", "mAtk", "mDef", "spd", "eva", "acc"}) EXPECT_TRUE(json.contains(name));

  const std::string svg = CurveTableSvg(*t);
  // Searching backwards from position 0 can match at the very start only, which makes this a test
  // for a prefix.
  EXPECT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\"", 0), 0u);
  size_t polylines = 0;
  // The step at the end of each round moves past the match just found; without it the same one
  // would be found forever.
  for (size_t at = 0; (at = svg.find("<polyline", at)) != std::string::npos; ++at) ++polylines;
  // Seven of the eight curves are flat at zero here and must still be drawn.
  EXPECT_EQ(polylines, 8u) << "one line per curve";
  EXPECT_NE(svg.find(">level</text>"), std::string::npos);
  EXPECT_NE(svg.find(">pAtk</tspan>"), std::string::npos) << "legend";

  // A browser needs well-formed XML; a standard parser says whether it is.
  if (std::system("/usr/bin/python3 -c 'import xml.etree.ElementTree' 2>/dev/null") != 0) {
    GTEST_SKIP() << "no /usr/bin/python3 to parse the SVG";
  }
  const support::TempFolder folder("curves");
  const auto file = folder / "curves.svg";
  support::WriteFile(file, svg);
  // ElementTree writes a tag as {namespace}name. The comparison is false when the root is right,
  // and sys.exit(False) gives 0; a text that does not parse raises and gives a code other than 0.
  const std::string command = "/usr/bin/python3 -c 'import sys, xml.etree.ElementTree as E; "
                              "r = E.parse(sys.argv[1]).getroot(); "
                              "sys.exit(r.tag != \"{http://www.w3.org/2000/svg}svg\")' '" +
                              file.string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << svg;
}

TEST_F(SmallCurves, ATitleCannotBreakTheSvg) {
  // Holds the four characters that must be written as entities: <, &, the double quote and >.
  item->title = "<Hero & \"Co\">";
  const std::string svg = CurveTableSvg(*BuildCurveTable(db, "HERO", std::nullopt, nullptr));
  EXPECT_NE(svg.find("&lt;Hero &amp; &quot;Co&quot;&gt;"), std::string::npos);
  EXPECT_EQ(svg.find("<Hero"), std::string::npos);
}

}  // namespace
}  // namespace qelvar::data
