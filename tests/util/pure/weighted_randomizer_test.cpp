/*
 * Checks weighted random drawing by counting results over many draws with fixed seeds, so that the
 * statistical tests repeat exactly. Most cases go through one helper that tallies the entries; the
 * sequence test compares two randomizers directly.
 */
#include "util/pure/weighted_randomizer.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace qelvar::util {
namespace {

std::map<std::string, int> Draw(const std::vector<std::pair<std::string, int32_t>>& table, int n, uint64_t seed,
                                int32_t noResult = 0) {
  platform::core::RandomSource random(seed);
  auto randomizer = WeightedRandomizer<std::string>::From(table, &random);
  randomizer.noResultWeight = noResult;
  std::map<std::string, int> counts;
  for (int i = 0; i < n; ++i) counts[randomizer.TakeOne().value_or("<none>")]++;
  return counts;
}

TEST(WeightedRandomizer, DrawsFollowTheWeights) {
  // A should get 1 / (1 + 3) = 0.25 of the draws. The standard deviation over 20000 draws is about
  // 0.003, so the tolerance is roughly five of them.
  const auto counts = Draw({{"A", 1}, {"B", 3}}, 20000, 1);
  EXPECT_NEAR(counts.at("A") / 20000.0, 0.25, 0.015);
  const auto even = Draw({{"X", 5}, {"Y", 5}, {"Z", 5}}, 30000, 2);
  for (const auto& [entry, count] : even) EXPECT_NEAR(count / 30000.0, 1.0 / 3, 0.015) << entry;
}

TEST(WeightedRandomizer, EdgeTables) {
  EXPECT_EQ(Draw({{"ONLY", 7}}, 100, 3).at("ONLY"), 100);
  // All weights 0: the last entry after sorting, every time.
  EXPECT_EQ(Draw({{"A", 0}, {"B", 0}, {"C", 0}}, 100, 4).at("C"), 100);
  // Negative weights count as 0.
  EXPECT_EQ(Draw({{"NEG", -5}, {"POS", 1}}, 100, 5).at("POS"), 100);
  EXPECT_EQ(Draw({}, 10, 6).at("<none>"), 10);
  // The no-result weight of 1 competes with A's weight of 1, so half the draws come back empty.
  const auto withNothing = Draw({{"A", 1}}, 10000, 7, 1);
  EXPECT_NEAR(withNothing.at("<none>") / 10000.0, 0.5, 0.03);
}

TEST(WeightedRandomizer, SameSeedSameSequenceAndTheTableIsCopied) {
  std::vector<std::pair<int, int32_t>> table = {{1, 2}, {2, 2}, {3, 5}};
  platform::core::RandomSource a(99);
  platform::core::RandomSource b(99);
  auto ra = WeightedRandomizer<int>::From(table, &a);
  auto rb = WeightedRandomizer<int>::From(table, &b);
  // Emptied before the first draw, so the randomizers must work from their own copies.
  table.clear();
  for (int i = 0; i < 200; ++i) ASSERT_EQ(ra.TakeOne(), rb.TakeOne());
}

TEST(WeightedRandomizer, HugeWeightsSumWithoutOverflow) {
  // The weights add up to 4294967294, which does not fit in 32 signed bits.
  const auto counts = Draw({{"A", 2147483647}, {"B", 2147483647}}, 2000, 8);
  EXPECT_NEAR(counts.at("A") / 2000.0, 0.5, 0.05);
}

}  // namespace
}  // namespace qelvar::util
