/*
 * Turns an exp total into a level by paying each level's need from the table in turn, and derives
 * sums, bar fill and missing exp. Sums and differences run in 64 bits and are saturated on return.
 */
#include "data/level.h"

#include "util/pure/numeric.h"

namespace qelvar::data {

LevelProgress CalculateLevel(int32_t exp, const Int32Attribute* table, int32_t maxLevel) {
  if (!table) return {};
  int32_t level = 1;
  int64_t remaining = exp;
  while (level < maxLevel) {
    const int64_t need = table->Calculate(level, maxLevel);
    // An exact match also pays, and a need of 0 passes the level free: with needs 100, 120 and
    // 150, exp 250 gives level 3 with 30 left.
    if (remaining - need < 0) break;
    remaining -= need;
    ++level;
  }
  return {level, util::SaturateToInt32(remaining)};
}

int32_t NeededExp(const Int32Attribute* table, int32_t level, int32_t maxLevel) {
  return table ? table->Calculate(level, maxLevel) : 0;
}

int32_t SumExp(const Int32Attribute& table, int32_t fromLevel, int32_t toLevel, int32_t maxLevel) {
  int64_t sum = 0;
  for (int32_t k = fromLevel; k <= toLevel; ++k) {
    sum += table.Calculate(k, maxLevel);
    if (sum > util::kInt32Max || sum < util::kInt32Min) break;
  }
  return util::SaturateToInt32(sum);
}

float ExpRate(const ILevel& level) {
  const int32_t next = level.NextExp();
  if (next <= 0) return 0.0f;
  return static_cast<float>(level.CollectExp()) / static_cast<float>(next);
}

int32_t RequireExp(const ILevel& level) {
  const int64_t missing = static_cast<int64_t>(level.NextExp()) - level.CollectExp();
  return missing < 0 ? 0 : util::SaturateToInt32(missing);
}

}  // namespace qelvar::data
