// ASCII letter case and classes, for names that formats and protocols define in ASCII (HTML tag
// and attribute names, file extensions, key and modifier words, event names): only A-Z and a-z
// change case, and every other byte, those of UTF-8 sequences included, stays as it is. Neither
// the locale, which a desktop program takes from the user's environment, nor Unicode's case rules
// may apply there. In the lowest layer, so that every layer folds such names the same way.
#pragma once

#include <string>
#include <string_view>

namespace platform {

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The text with every ASCII letter lower-cased.
inline std::string ascii_lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

constexpr bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

constexpr bool is_ascii_alnum(char c) { return is_ascii_alpha(c) || is_ascii_digit(c); }
constexpr bool is_ascii_hex_digit(char c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace platform
