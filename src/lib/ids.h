// Record ids: UUID version 7 (48-bit Unix milliseconds, then random bits) as 36 characters of
// lower-case hyphenated hex.
#pragma once

#include <string>

namespace voded {

std::string new_id();

}  // namespace voded
