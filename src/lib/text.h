// Text helpers shared by every layer: UTF-8 validity, Unicode White_Space trimming, code-point
// counting and full lower-casing. All texts are UTF-8 in std::string.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace voded {

bool is_valid_utf8(std::string_view s);

// Replaces every invalid byte sequence with U+FFFD, so a text read from disk or the database can
// always be answered as JSON.
std::string to_valid_utf8(std::string_view s);

// Removes leading and trailing characters with the Unicode White_Space property.
std::string trim_ws(std::string_view s);
bool is_blank(std::string_view s);

// Number of Unicode code points (not bytes, not UTF-16 units). Invalid bytes count one each.
std::size_t char_count(std::string_view s);

// Full Unicode lower-casing (root locale), as used for case-insensitive search.
std::string lower_full(std::string_view s);

}  // namespace voded
