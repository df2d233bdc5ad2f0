#pragma once

#include <cstdint>
#include <random>

namespace qelvar::platform::core {

// Seedable uniform source. The mapping from the engine's bits to floats and
// integers is ours, so a seed gives the same numbers on every standard library.
// Not thread-safe: one source per user.
class RandomSource {
 public:
  RandomSource();  // seeded from std::random_device
  explicit RandomSource(uint64_t seed) : engine_(seed) {}

  void Seed(uint64_t seed) { engine_.seed(seed); }

  // Uniform in [0, 1]; both 0 and 1 can come out.
  float Value01();
  // Uniform in [min, max], both ends included; the bounds may come in either order.
  float Range(float min, float max);
  // Uniform in [min, maxExclusive); min when maxExclusive <= min.
  int32_t Range(int32_t min, int32_t maxExclusive);
  // Uniform in [lo, hi]; lo when hi <= lo.
  int64_t RangeInclusive64(int64_t lo, int64_t hi);
  uint64_t NextU64() { return engine_(); }

  // The fixed mappings behind Value01 and Range(float, float), public so that
  // their ends can be checked without hunting for a seed that reaches them.
  static float Value01FromBits(uint64_t bits);
  static float RangeAt(float min, float max, float t);

 private:
  // Uniform in [0, span) without modulo bias; span > 0.
  uint64_t Below(uint64_t span);

  std::mt19937_64 engine_;
};

}  // namespace qelvar::platform::core
