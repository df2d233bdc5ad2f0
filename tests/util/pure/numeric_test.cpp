/*
 * Checks that 32-bit integer helpers stop at the limits of the type where plain arithmetic would
 * overflow, and how doubles are converted.
 */
#include "util/pure/numeric.h"

#include <gtest/gtest.h>

#include <limits>

namespace qelvar::util {
namespace {

TEST(Numeric, SaturatesInsteadOfWrapping) {
  EXPECT_EQ(SaturatingAdd(kInt32Max, 1), kInt32Max);
  EXPECT_EQ(SaturatingAdd(kInt32Min, -1), kInt32Min);
  // The true product is 10000000000, beyond the maximum of 2147483647.
  EXPECT_EQ(SaturatingMul(100000, 100000), kInt32Max);
  EXPECT_EQ(SaturatingMul(-100000, 100000), kInt32Min);
}

TEST(Numeric, FloatConversionsClampAndRoundHalvesToEven) {
  EXPECT_EQ(ClampToInt32(1e20), kInt32Max);
  EXPECT_EQ(ClampToInt32(-1e20), kInt32Min);
  EXPECT_EQ(ClampToInt32(std::numeric_limits<double>::quiet_NaN()), 0);
  EXPECT_EQ(TruncateToInt32(-1.5), -1);
  // A tie goes to the even neighbour: 2.5 to 2, 3.5 to 4.
  EXPECT_EQ(RoundHalfToEvenInt32(2.5), 2);
  EXPECT_EQ(RoundHalfToEvenInt32(3.5), 4);
  EXPECT_EQ(RoundHalfToEvenInt32(-2.5), -2);
  EXPECT_EQ(RoundHalfToEvenInt32(2.6), 3);
}

}  // namespace
}  // namespace qelvar::util
