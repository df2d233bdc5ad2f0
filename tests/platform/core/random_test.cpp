/*
 * Checks a seeded random source from two sides: through its draws, and through the static mappings
 * Value01FromBits and RangeAt, which take raw bits or a fraction directly. The static ones let a
 * test hit an exact end that a random draw would hardly ever reach. Draws from a fixed seed
 * repeat, so the tests of bounds and evenness have the same outcome on each run. Only the last
 * test lets sources seed themselves.
 */
#include "platform/core/random.h"

#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cstdint>
#include <limits>
#include <vector>

namespace qelvar::platform::core {
namespace {

constexpr uint64_t kSeed = 20240601;
constexpr int kDraws = 100'000;

// A mix of every kind of draw, as a battle makes them.
std::vector<double> DrawMix(RandomSource& random) {
  std::vector<double> out;
  for (int i = 0; i < 50; ++i) {
    out.push_back(random.Value01());
    out.push_back(random.Range(-2.5f, 7.0f));
    out.push_back(random.Range(3, 11));
    out.push_back(static_cast<double>(random.RangeInclusive64(-5, 5)));
    // Dropping 11 bits leaves 53, which a double holds exactly, so no difference between two draws
    // is rounded away.
    out.push_back(static_cast<double>(random.NextU64() >> 11));
  }
  return out;
}

TEST(RandomSource, SameSeedSameSequence) {
  RandomSource a(kSeed);
  RandomSource b(kSeed);
  EXPECT_EQ(DrawMix(a), DrawMix(b)) << "seed " << kSeed;

  RandomSource c(kSeed + 1);
  RandomSource fresh(kSeed);
  EXPECT_NE(DrawMix(c), DrawMix(fresh)) << "another seed should give another sequence";

  // c has already been advanced by a whole mix, so this also shows that Seed discards the used
  // state.
  c.Seed(kSeed);
  RandomSource reseeded(kSeed);
  EXPECT_EQ(DrawMix(c), DrawMix(reseeded)) << "Seed restarts the sequence";
}

// Golden logs depend on these numbers: a change of the mapping from engine
// bits to values must be deliberate.
TEST(RandomSource, FixedSeedGivesFixedNumbers) {
  RandomSource random(42);
  EXPECT_EQ(random.NextU64(), 13930160852258120406ull);
  EXPECT_EQ(random.Value01(), 0.63903141f);
  EXPECT_EQ(random.Range(10.0f, 20.0f), 17.521452f);
  EXPECT_EQ(random.Range(0, 100), 62);
  EXPECT_EQ(random.RangeInclusive64(-1'000'000'000'000, 1'000'000'000'000), 453'420'108'196);
}

TEST(RandomSource, Value01EndsAreReachable) {
  EXPECT_EQ(RandomSource::Value01FromBits(0), 0.0f);
  EXPECT_EQ(RandomSource::Value01FromBits(std::numeric_limits<uint64_t>::max()), 1.0f);
  // Only the top 24 bits count, and each step of them gives a distinct, larger float.
  const uint64_t step = uint64_t{1} << 40;
  // step - 1 sets only the low 40 bits, which do not count, so the result is still 0.
  EXPECT_EQ(RandomSource::Value01FromBits(step - 1), 0.0f);
  EXPECT_GT(RandomSource::Value01FromBits(step), 0.0f);
  // One step below the maximum leaves 2^24 - 2 in the top 24 bits, the last value that must stay
  // under 1.
  EXPECT_LT(RandomSource::Value01FromBits(std::numeric_limits<uint64_t>::max() - step), 1.0f);

  RandomSource random(kSeed);
  for (int i = 0; i < kDraws; ++i) {
    const float v = random.Value01();
    ASSERT_GE(v, 0.0f);
    ASSERT_LE(v, 1.0f);
  }
}

TEST(RandomSource, FloatRangeIsClosed) {
  struct Case {
    float min, max;
  };
  // The reversed pair 5 to 2 must still start at its first argument, and the width of -FLT_MAX to
  // FLT_MAX overflows to infinity when computed as a float.
  for (const Case& c : {Case{0.1f, 0.7f}, Case{-3.0f, -1.0f}, Case{5.0f, 2.0f},
                        Case{-FLT_MAX, FLT_MAX}, Case{1.0f, 1.0f}}) {
    EXPECT_EQ(RandomSource::RangeAt(c.min, c.max, 0.0f), c.min);
    EXPECT_EQ(RandomSource::RangeAt(c.min, c.max, 1.0f), c.max);
    const float lo = std::min(c.min, c.max);
    const float hi = std::max(c.min, c.max);
    RandomSource random(kSeed);
    for (int i = 0; i < 10'000; ++i) {
      const float v = random.Range(c.min, c.max);
      ASSERT_GE(v, lo) << c.min << ".." << c.max;
      ASSERT_LE(v, hi) << c.min << ".." << c.max;
    }
  }
}

TEST(RandomSource, IntRangeIsHalfOpenAndEven) {
  RandomSource random(kSeed);
  std::array<int, 6> counts{};
  for (int i = 0; i < kDraws; ++i) {
    const int32_t v = random.Range(-2, 4);
    ASSERT_GE(v, -2);
    ASSERT_LT(v, 4);
    ++counts[static_cast<size_t>(v + 2)];
  }
  // Integer division makes the target 16,666 and the tolerance 833, so counts from 15,833 to
  // 17,499 pass.
  for (size_t i = 0; i < counts.size(); ++i) {
    // Each value is expected 16,667 times; 5 % off would mean a skewed mapping.
    EXPECT_NEAR(counts[i], kDraws / 6, kDraws / 6 / 20) << "value " << static_cast<int>(i) - 2;
  }
}

TEST(RandomSource, EmptyAndExtremeRanges) {
  RandomSource random(kSeed);
  EXPECT_EQ(random.Range(5, 5), 5);
  // With no value between the bounds, the first argument comes back, for equal and for reversed
  // bounds alike.
  EXPECT_EQ(random.Range(5, -3), 5);
  EXPECT_EQ(random.RangeInclusive64(9, 9), 9);
  EXPECT_EQ(random.RangeInclusive64(9, -9), 9);

  constexpr int32_t kMin32 = std::numeric_limits<int32_t>::min();
  constexpr int32_t kMax32 = std::numeric_limits<int32_t>::max();
  bool sawNegative = false;
  bool sawPositive = false;
  for (int i = 0; i < 1000; ++i) {
    // This range is 2^32 - 1 wide, which does not fit in int32_t, so the width cannot be computed
    // in 32-bit signed arithmetic.
    const int32_t v = random.Range(kMin32, kMax32);
    ASSERT_LT(v, kMax32);
    sawNegative |= v < 0;
    sawPositive |= v > 0;
    // The whole 64-bit range must not overflow (checked by the sanitizer build).
    (void)random.RangeInclusive64(std::numeric_limits<int64_t>::min(),
                                  std::numeric_limits<int64_t>::max());
  }
  EXPECT_TRUE(sawNegative && sawPositive);
}

TEST(RandomSource, InclusiveRangeHitsBothEnds) {
  RandomSource random(kSeed);
  bool sawLo = false;
  bool sawHi = false;
  for (int i = 0; i < 1000; ++i) {
    const int64_t v = random.RangeInclusive64(-1, 1);
    ASSERT_GE(v, -1);
    ASSERT_LE(v, 1);
    sawLo |= v == -1;
    sawHi |= v == 1;
  }
  EXPECT_TRUE(sawLo);
  EXPECT_TRUE(sawHi);
}

TEST(RandomSource, DefaultSourcesDiffer) {
  RandomSource a;
  RandomSource b;
  EXPECT_NE(a.NextU64(), b.NextU64()) << "both were seeded from the device, not a constant";
}

}  // namespace
}  // namespace qelvar::platform::core
