/*
 * Limits are tested before the cast, because casting NaN or an out-of-range double to int32_t is
 * undefined.
 */
#include "lib/numbers.h"

#include <cmath>
#include <limits>

namespace voded {

int32_t truncated_i32(double v) {
  // NaN would fail both comparisons below.
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (v <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

int32_t rounded_i32(double v) { return truncated_i32(std::round(v)); }

}  // namespace voded
