// Conversions of computed pixel values to 32-bit integers that never overflow: a value beyond the
// 32-bit limits saturates at the limit, and not-a-number becomes 0.
#pragma once

#include <cstdint>

namespace voded {

// Truncated toward zero.
int32_t truncated_i32(double v);

// Rounded to the nearest integer, halves away from zero.
int32_t rounded_i32(double v);

}  // namespace voded
