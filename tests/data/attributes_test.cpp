/*
 * Checks the arithmetic behind character growth: curves that turn a level into a value, sums and
 * multiples of attribute sets, and the level reached with an amount of experience. Curves come
 * first because the rest is built on them: an attribute set evaluates one curve per attribute, and
 * the level rule reads the cost of each level from a curve. Rounding differs by type, with
 * whole-number curves rounding halves to even, flat attributes rounding up and rates not rounding.
 * Tables of cases cover the edges, and each row carries its own description for the test name and
 * the failure message.
 */
#include "data/attributes.h"

#include <gtest/gtest.h>

#include "data/level.h"
#include "support/case_name.h"

namespace qelvar::data {
namespace {

Int32Attribute Curve(int32_t min, int32_t max, float growth) {
  Int32Attribute c;
  c.minValue = min;
  c.maxValue = max;
  c.growth = growth;
  return c;
}

// `level` may lie outside 1 to maxLevel, as several rows do on purpose.
struct CurveCase {
  const char* what;
  int32_t min, max;
  float growth;
  int32_t level, maxLevel;
  int32_t expected;
};

class Int32Curve : public ::testing::TestWithParam<CurveCase> {};

// The expected values follow min + (max - min) * ((level - 1) / (maxLevel - 1)) ^ growth. For 100
// to 1000 with growth 2 at level 4 of 10 that is 100 + 900 * (3/9)^2 = 200, and with growth 1 it
// is 100 + 900 * 3/9 = 400.
TEST_P(Int32Curve, Calculates) {
  const CurveCase& c = GetParam();
  EXPECT_EQ(Curve(c.min, c.max, c.growth).Calculate(c.level, c.maxLevel), c.expected) << c.what;
}

// The rows mark where the plain formula needs care. Level 12 of 10 runs on past the top: 90 * 11/9
// = 110. With one level the divisor maxLevel - 1 is 0, so the top value is given instead. The last
// row spans 4,000,000,000, more than an int32_t holds, so the difference must be taken in a wider
// type; half of it added to -2,000,000,000 gives 0.
INSTANTIATE_TEST_SUITE_P(
    Table, Int32Curve,
    ::testing::Values(CurveCase{.what = "level 1 is the minimum",
                                .min = 100,
                                .max = 1000,
                                .growth = 2,
                                .level = 1,
                                .maxLevel = 10,
                                .expected = 100},
                      CurveCase{.what = "level 0 is the minimum",
                                .min = 100,
                                .max = 1000,
                                .growth = 2,
                                .level = 0,
                                .maxLevel = 10,
                                .expected = 100},
                      CurveCase{.what = "highest level is the maximum whatever the growth",
                                .min = 100,
                                .max = 1000,
                                .growth = 7.3f,
                                .level = 10,
                                .maxLevel = 10,
                                .expected = 1000},
                      CurveCase{.what = "growth 2 at level 4 of 10 (single-precision step stays 100)",
                                .min = 100,
                                .max = 1000,
                                .growth = 2,
                                .level = 4,
                                .maxLevel = 10,
                                .expected = 200},
                      CurveCase{.what = "growth 1 at level 4 of 10",
                                .min = 100,
                                .max = 1000,
                                .growth = 1,
                                .level = 4,
                                .maxLevel = 10,
                                .expected = 400},
                      CurveCase{.what = "not clamped above the highest level",
                                .min = 0,
                                .max = 90,
                                .growth = 1,
                                .level = 12,
                                .maxLevel = 10,
                                .expected = 110},
                      CurveCase{.what = "0 to 9 over 10 levels at level 5",
                                .min = 0,
                                .max = 9,
                                .growth = 1,
                                .level = 5,
                                .maxLevel = 10,
                                .expected = 4},
                      CurveCase{.what = "0 to 5 over 11 levels: 2.0 at level 5",
                                .min = 0,
                                .max = 5,
                                .growth = 1,
                                .level = 5,
                                .maxLevel = 11,
                                .expected = 2},
                      CurveCase{.what = "0 to 5 over 11 levels: 2.5 rounds to even",
                                .min = 0,
                                .max = 5,
                                .growth = 1,
                                .level = 6,
                                .maxLevel = 11,
                                .expected = 2},
                      CurveCase{.what = "0 to 5 over 11 levels: 3.5 rounds to even",
                                .min = 0,
                                .max = 5,
                                .growth = 1,
                                .level = 8,
                                .maxLevel = 11,
                                .expected = 4},
                      CurveCase{.what = "falling curve: -2.5 rounds to -2",
                                .min = 0,
                                .max = -5,
                                .growth = 1,
                                .level = 6,
                                .maxLevel = 11,
                                .expected = -2},
                      CurveCase{.what = "one-level curve asked past level 1 gives its top value",
                                .min = 3,
                                .max = 8,
                                .growth = 1,
                                .level = 2,
                                .maxLevel = 1,
                                .expected = 8},
                      CurveCase{.what = "span beyond 32 bits does not overflow",
                                .min = -2000000000,
                                .max = 2000000000,
                                .growth = 1,
                                .level = 2,
                                .maxLevel = 3,
                                .expected = 0}), ::qelvar::support::CaseName<CurveCase>);

// Nine steps from 0 to 9 make exactly 1 per level, so an error in the division would show as a
// value that is one off.
TEST(Int32Curve, EveryLevelOfAStraightLine) {
  const Int32Attribute c = Curve(0, 9, 1);
  for (int level = 1; level <= 10; ++level) EXPECT_EQ(c.Calculate(level, 10), level - 1);
}

TEST(Int32Curve, MultiplyRoundsHalvesToEvenAndKeepsGrowth) {
  // Rounding halves up would give 3 for the minimum, so this value tells the two rules apart,
  // while 3.5 becomes 4 under both. Growth is an exponent and not an amount, so the factor leaves
  // it alone.
  const Int32Attribute c = Curve(5, 7, 1.5f) * 0.5f;  // 2.5 and 3.5
  EXPECT_EQ(c.minValue, 2);
  EXPECT_EQ(c.maxValue, 4);
  EXPECT_FLOAT_EQ(c.growth, 1.5f);
}

TEST(SingleCurve, CalculatesWithoutRounding) {
  SingleAttribute c;
  c.minValue = 0;
  c.maxValue = 5;
  c.growth = 1;
  // The same point of the same curve that Int32Curve rounds to 2 keeps its half here.
  EXPECT_FLOAT_EQ(c.Calculate(6, 11), 2.5f);
  EXPECT_FLOAT_EQ(c.Calculate(1, 11), 0.0f);
  EXPECT_FLOAT_EQ(c.Calculate(11, 11), 5.0f);
  EXPECT_FLOAT_EQ((c * 2).maxValue, 10.0f);
}

// Rounding up means towards positive infinity. 15 * 0.5 = 7.5 becomes 8, which ordinary rounding
// would give too; the values 10.2 to 11 and -10.8 to -10 are the ones that single out the ceiling,
// since the nearest whole numbers are 10 and -11.
TEST(CalculationAttributesMath, MultiplyRoundsFlatValuesUpAndScalesRates) {
  CalculationAttributes a;
  a.hp = 15;
  a.pAtk = 10.2f / 0.5f;  // 20.4 * 0.5 = 10.2 -> 11
  a.pDef = -21.6f;        // * 0.5 = -10.8 -> -10
  a.hpRate = 0.15f;
  a.critChance = 0.5f;
  const CalculationAttributes r = a * 0.5f;
  EXPECT_EQ(r.hp, 8);
  EXPECT_EQ(r.pAtk, 11);
  EXPECT_EQ(r.pDef, -10);
  EXPECT_FLOAT_EQ(r.hpRate, 0.075f);
  EXPECT_FLOAT_EQ(r.critChance, 0.25f);
}

// Fields set on only one side are added to a default of 0, so blockDamageRate stays 2 and spdRate
// stays 0.1. Taking b away again must restore every field of a exactly, because whole objects are
// compared.
TEST(CalculationAttributesMath, SumAndDifferenceLeaveOperandsAlone) {
  CalculationAttributes a;
  a.hp = 10;
  a.blockDamageRate = 2;
  CalculationAttributes b;
  b.hp = 5;
  b.spdRate = 0.1f;
  const CalculationAttributes sum = a + b;
  EXPECT_EQ(sum.hp, 15);
  EXPECT_FLOAT_EQ(sum.spdRate, 0.1f);
  EXPECT_EQ(sum.blockDamageRate, 2);
  EXPECT_EQ((sum - b), a);
  EXPECT_EQ(a.hp, 10);
}

TEST(AttributesSet, CalculationAndOverrideMaxLevel) {
  Attributes set;
  set.hp = Curve(100, 1000, 1);
  set.spd = Curve(10, 20, 1);
  const CalculationAttributes at10 = set.CreateCalculationAttributes(10, 10);
  EXPECT_EQ(at10.hp, 1000);
  EXPECT_EQ(at10.spd, 20);
  // A curve that was never set contributes 0.
  EXPECT_EQ(at10.hpRate, 0);
  // Re-aimed at level 4 of the old 10: the new top is the old curve's value there.
  const Attributes reaimed = set.CreateOverrideMaxLevelAttributes(10, 4);
  // 100 + 900 * 3/9 = 400. The minimum stays, so only the upper end of the curve moves.
  EXPECT_EQ(reaimed.hp.maxValue, 400);
  EXPECT_EQ(reaimed.hp.minValue, 100);
}

// `collected` is the experience left over inside the reached level, not the total.
struct LevelCase {
  const char* what;
  int32_t exp;
  int32_t level;
  int32_t collected;
};

class LevelFromExp : public ::testing::TestWithParam<LevelCase> {};

// A curve from 100 to 100 makes each level cost 100, with level 5 as the highest. An exp of 250
// pays for two levels and leaves 50, which is level 3 with 50 collected.
TEST_P(LevelFromExp, Matches) {
  const LevelCase& c = GetParam();
  const Int32Attribute table = Curve(100, 100, 1);
  const LevelProgress p = CalculateLevel(c.exp, &table, 5);
  EXPECT_EQ(p.level, c.level) << c.what;
  EXPECT_EQ(p.collectExp, c.collected) << c.what;
}

// Reaching level 5 takes four payments, 400 in all. From there nothing more is deducted, so 1000
// leaves 600 and 2147483647 leaves 2147483247. Meeting a threshold exactly already counts as the
// next level, with 0 collected.
INSTANTIATE_TEST_SUITE_P(
    Edges, LevelFromExp,
    ::testing::Values(
        LevelCase{.what = "zero exp is level 1", .exp = 0, .level = 1, .collected = 0},
        LevelCase{.what = "one short of the first threshold", .exp = 99, .level = 1, .collected = 99},
        LevelCase{.what = "exactly at the first threshold", .exp = 100, .level = 2, .collected = 0},
        LevelCase{.what = "between thresholds", .exp = 250, .level = 3, .collected = 50},
        LevelCase{.what = "exactly the sum of four levels", .exp = 400, .level = 5, .collected = 0},
        LevelCase{.what = "beyond the last level keeps the rest", .exp = 1000, .level = 5, .collected = 600},
        LevelCase{.what = "near the 32-bit limit", .exp = 2147483647, .level = 5, .collected = 2147483247}), ::qelvar::support::CaseName<LevelCase>);

TEST(LevelRule, WithoutTableIsLevelOne) {
  // With no table there are no costs to compare with, so the 5000 exp is ignored and the collected
  // part is 0 too.
  EXPECT_EQ(CalculateLevel(5000, nullptr, 10), (LevelProgress{1, 0}));
}

// Lets a test choose the collected and the needed experience freely, including pairs that
// CalculateLevel would not give below the highest level. The level numbers are fixed at 1.
class FakeLevel : public ILevel {
 public:
  FakeLevel(int32_t collect, int32_t next) : collect_(collect), next_(next) {}
  int32_t Level() const override { return 1; }
  int32_t MaxLevel() const override { return 1; }
  int32_t CollectExp() const override { return collect_; }
  int32_t NextExp() const override { return next_; }

 private:
  int32_t collect_, next_;
};

TEST(LevelRule, ExpRateAndRequireExp) {
  EXPECT_FLOAT_EQ(ExpRate(FakeLevel(25, 100)), 0.25f);
  EXPECT_EQ(ExpRate(FakeLevel(25, 0)), 0.0f);  // a level that needs nothing shows an empty bar
  // 100 - 600 would be negative. The result stops at 0, as needed for a highest level that goes on
  // collecting.
  EXPECT_EQ(RequireExp(FakeLevel(600, 100)), 0);
  EXPECT_EQ(RequireExp(FakeLevel(30, 100)), 70);
}

// Reading level and collectExp in two calls costs one calculation, because the second call finds
// the same exp. Only exp varies here; the table and the highest level stay the same throughout.
TEST(LevelRule, CacheComputesOnlyWhenExpChanges) {
  const Int32Attribute table = Curve(100, 100, 1);
  LevelCache cache;
  EXPECT_EQ(cache.Get(250, &table, 5).collectExp, 50);
  EXPECT_EQ(cache.Get(250, &table, 5).level, 3);
  EXPECT_EQ(cache.computations(), 1);
  EXPECT_EQ(cache.Get(260, &table, 5).collectExp, 60);
  EXPECT_EQ(cache.computations(), 2);
}

}  // namespace
}  // namespace qelvar::data
