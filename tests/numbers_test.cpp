/*
 * Checks that converting doubles to int32 gives a defined result even for huge, infinite and NaN
 * input.
 */
#include "lib/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace voded {
namespace {

TEST(NumbersTest, ConversionsSaturateAndMapNotANumberToZero) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max(), kMin = std::numeric_limits<int32_t>::min();
  // Halves round away from zero, so -2.5 gives -3. Rounding 2147483647.6 would give 2147483648,
  // one past the maximum, and saturates.
  struct Case {
    double v;
    int32_t truncated, rounded;
  } cases[] = {
      {2.5, 2, 3},         {-2.5, -2, -3},       {2.49, 2, 2},           {-0.4, 0, 0},
      {1e12, kMax, kMax},  {-1e12, kMin, kMin},  {2147483647.6, kMax, kMax},
      {INFINITY, kMax, kMax}, {-INFINITY, kMin, kMin}, {NAN, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(truncated_i32(c.v), c.truncated) << c.v;
    EXPECT_EQ(rounded_i32(c.v), c.rounded) << c.v;
  }
}

}  // namespace
}  // namespace voded
