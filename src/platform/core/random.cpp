#include "platform/core/random.h"

#include <algorithm>
#include <limits>

namespace qelvar::platform::core {

namespace {

constexpr int kFloatBits = 24;  // a float's significand: every k / (2^24 - 1) is distinct
constexpr uint64_t kFloatSteps = (uint64_t{1} << kFloatBits) - 1;

uint64_t SeedFromDevice() {
  std::random_device device;
  return (static_cast<uint64_t>(device()) << 32) ^ device();
}

}  // namespace

RandomSource::RandomSource() : engine_(SeedFromDevice()) {}

float RandomSource::Value01FromBits(uint64_t bits) {
  const uint64_t k = bits >> (64 - kFloatBits);
  return static_cast<float>(k) / static_cast<float>(kFloatSteps);
}

float RandomSource::Value01() { return Value01FromBits(engine_()); }

float RandomSource::Range(float min, float max) { return RangeAt(min, max, Value01()); }

float RandomSource::RangeAt(float min, float max, float t) {
  if (t >= 1.0f) return max;
  if (t <= 0.0f) return min;
  // In double so that a span wider than the float range cannot overflow.
  const double value = static_cast<double>(min) + (static_cast<double>(max) - min) * t;
  const float lo = std::min(min, max);
  const float hi = std::max(min, max);
  return std::clamp(static_cast<float>(value), lo, hi);
}

int32_t RandomSource::Range(int32_t min, int32_t maxExclusive) {
  if (maxExclusive <= min) return min;
  const auto span = static_cast<uint64_t>(static_cast<int64_t>(maxExclusive) - min);
  return static_cast<int32_t>(min + static_cast<int64_t>(Below(span)));
}

int64_t RandomSource::RangeInclusive64(int64_t lo, int64_t hi) {
  if (hi <= lo) return lo;
  const uint64_t span = static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo) + 1;
  const uint64_t offset = span == 0 ? engine_() : Below(span);  // span 0: the whole 64-bit range
  return static_cast<int64_t>(static_cast<uint64_t>(lo) + offset);
}

uint64_t RandomSource::Below(uint64_t span) {
  // Draws under 2^64 mod span would make the low results more likely; skip them.
  const uint64_t threshold = (0 - span) % span;
  uint64_t x = engine_();
  while (x < threshold) x = engine_();
  return x % span;
}

}  // namespace qelvar::platform::core
