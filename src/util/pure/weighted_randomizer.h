#pragma once
// Draws one entry of a table with integer weights, each entry with a chance
// proportional to its weight.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "platform/core/random.h"

namespace qelvar::util {

// The source used when a caller gives none: one per thread, seeded from the
// system's entropy, so server threads never share a generator.
inline platform::core::RandomSource& DefaultRandomSource() {
  thread_local platform::core::RandomSource source;
  return source;
}

template <class T>
class WeightedRandomizer {
 public:
  using Entry = std::pair<T, int32_t>;

  // The table is copied: a caller may change or drop its own list after the call.
  // Entries keep the caller's order so that a fixed seed always draws the same entry.
  static WeightedRandomizer From(std::vector<Entry> weights,
                                 platform::core::RandomSource* random = nullptr) {
    return WeightedRandomizer(std::move(weights), random);
  }

  // Extra weight of drawing nothing; the game leaves it at 0.
  int32_t noResultWeight = 0;

  // One entry, or none for an empty table or a draw of the no-result weight.
  std::optional<T> TakeOne() const {
    if (weights_.empty()) return std::nullopt;
    std::vector<Entry> sorted = weights_;
    // Stable: entries of equal weight keep the table's order, so draws are reproducible.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Entry& a, const Entry& b) { return Weight(a) < Weight(b); });
    int64_t total = 0;
    for (const Entry& e : sorted) total += Weight(e);
    const int64_t noResult = std::max<int64_t>(0, noResultWeight);
    const int64_t span = total + noResult;
    int64_t r = span > 0 ? Source().RangeInclusive64(0, span - 1) : 0;
    if (r >= total && noResult > 0) return std::nullopt;
    for (const Entry& e : sorted) {
      if (r < Weight(e)) return e.first;
      r -= Weight(e);
    }
    return sorted.back().first;  // all weights 0
  }

 private:
  WeightedRandomizer(std::vector<Entry> weights, platform::core::RandomSource* random)
      : weights_(std::move(weights)), random_(random) {}

  // Negative weights count as 0.
  static int64_t Weight(const Entry& e) { return e.second > 0 ? e.second : 0; }

  platform::core::RandomSource& Source() const { return random_ ? *random_ : DefaultRandomSource(); }

  std::vector<Entry> weights_;
  platform::core::RandomSource* random_;
};

}  // namespace qelvar::util
