// Text helpers shared by every layer: UTF-8 validity, Unicode White_Space trimming, code-point
// counting and full lower-casing, with the ASCII case helpers of the platform layer. All texts are
// UTF-8 in std::string.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/ascii.h"

namespace voded {

using platform::ascii_lower;
using platform::ascii_lowered;
using platform::ascii_upper;
using platform::is_ascii_alnum;
using platform::is_ascii_alpha;
using platform::is_ascii_digit;
using platform::is_ascii_hex_digit;

bool is_valid_utf8(std::string_view s);

// The length of the valid UTF-8 sequence of two to four bytes that starts at p (whose byte is not
// ASCII), or 0 when the bytes up to end are no such sequence (Unicode table 3-7: no overlong
// forms, no surrogates, nothing past U+10FFFF).
inline std::size_t utf8_sequence_length(const unsigned char* p, const unsigned char* end) {
  const unsigned char c = *p;
  std::size_t n;
  unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (static_cast<std::size_t>(end - p) < n || p[1] < lo || p[1] > hi) return 0;
  for (std::size_t i = 2; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
  }
  return n;
}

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
