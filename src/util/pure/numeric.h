#pragma once
// Saturating arithmetic for game amounts: exp, prices, currencies and counters are
// summed in 64 bits and kept in the 32-bit range instead of wrapping.

#include <cmath>
#include <cstdint>
#include <limits>

namespace qelvar::util {

constexpr int32_t kInt32Max = std::numeric_limits<int32_t>::max();
constexpr int32_t kInt32Min = std::numeric_limits<int32_t>::min();

constexpr int32_t SaturateToInt32(int64_t value) {
  if (value > kInt32Max) return kInt32Max;
  if (value < kInt32Min) return kInt32Min;
  return static_cast<int32_t>(value);
}

constexpr int32_t SaturatingAdd(int32_t a, int32_t b) {
  return SaturateToInt32(static_cast<int64_t>(a) + b);
}

constexpr int32_t SaturatingMul(int32_t a, int32_t b) {
  return SaturateToInt32(static_cast<int64_t>(a) * b);
}

// A float turned into an integer is clamped first: an out-of-range conversion is
// undefined in C++. NaN becomes 0.
inline int32_t ClampToInt32(double value) {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(kInt32Max)) return kInt32Max;
  if (value <= static_cast<double>(kInt32Min)) return kInt32Min;
  return static_cast<int32_t>(value);
}

// Truncation toward zero, clamped.
inline int32_t TruncateToInt32(double value) { return ClampToInt32(std::trunc(value)); }

// Nearest integer with halves to the even neighbour (2.5 -> 2, 3.5 -> 4, -2.5 -> -2).
inline int32_t RoundHalfToEvenInt32(double value) {
  if (std::isnan(value)) return 0;
  double rounded = std::nearbyint(value);  // default rounding mode is to nearest, ties to even
  return ClampToInt32(rounded);
}

}  // namespace qelvar::util
