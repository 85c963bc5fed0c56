/*
 * Checks the text helpers and the date parser on small tables of inputs. The text cases separate
 * bytes from characters and ASCII from Unicode, since most of the program's text is Cyrillic, at
 * two bytes a letter. The date cases test parsing first, then format and weekday on one accepted
 * date.
 */
#include "lib/text.h"

#include <gtest/gtest.h>

#include "lib/dates.h"

namespace voded {
namespace {

TEST(TextTest, TrimsUnicodeWhiteSpaceOnly) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"  a b  ", "a b"},
      {"\t\n\r\v\f x \n", "x"},
      {"\xC2\xA0\xE3\x80\x80задача\xE2\x80\x83", "задача"},  // NBSP, ideographic space, em space
      {"\xE2\x80\x8B" "x" "\xE2\x80\x8B", "\xE2\x80\x8B" "x" "\xE2\x80\x8B"},  // zero-width space is not White_Space
      {"   ", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(trim_ws(c.in), c.out) << c.in;
  EXPECT_TRUE(is_blank(" \xC2\xA0 "));
  EXPECT_FALSE(is_blank(" . "));
}

TEST(TextTest, CountsCodePointsNotBytes) {
  EXPECT_EQ(char_count("abc"), 3u);
  EXPECT_EQ(char_count("задача"), 6u);
  EXPECT_EQ(char_count("\xF0\x9F\x98\x80"), 1u);  // one emoji, two UTF-16 units
}

TEST(TextTest, ReplacesInvalidUtf8) {
  EXPECT_TRUE(is_valid_utf8("задача"));
  // The literal is split because a hex escape takes in every hex digit that follows: "\xFFb" would
  // be read as one escape, not as a byte and a letter.
  EXPECT_FALSE(is_valid_utf8("a\xFF" "b"));
  EXPECT_EQ(to_valid_utf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(to_valid_utf8("\xD0"), "\xEF\xBF\xBD");  // truncated sequence
}

TEST(TextTest, LowerCasesFullUnicode) {
  EXPECT_EQ(lower_full("ЗАДАЧА Abc"), "задача abc");
  // U+01C5 is a title-case letter, neither upper nor lower case, and still maps to its small form
  // U+01C6.
  EXPECT_EQ(lower_full("ǅ"), "ǆ");
}

TEST(TextTest, AsciiCaseChangesAsciiLettersOnly) {
  // Latin-1 letters (as a Latin-1 locale would fold them), the bytes of UTF-8 sequences and the
  // dotted and dotless i of Turkish stay as they are.
  struct Case {
    const char* in;
    const char* lower;
  } cases[] = {
      {"MiXeD.PNG", "mixed.png"},
      {"Ctrl+Alt+F5", "ctrl+alt+f5"},
      {"\xC0\xC9\xDD\xDE", "\xC0\xC9\xDD\xDE"},
      {"ЗАДАЧА Ё.TXT", "ЗАДАЧА Ё.txt"},
      {"I\xC4\xB0\xC4\xB1i", "i\xC4\xB0\xC4\xB1i"},
      {"@[`{09", "@[`{09"},
  };
  for (const Case& c : cases) EXPECT_EQ(ascii_lowered(c.in), c.lower) << c.in;
  // All 256 byte values are tried, so bytes from 128 up, negative where char is signed, are
  // covered. The cases of a letter lie 32 apart: 'A' is 65 and 'a' is 97.
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    const bool upper = b >= 'A' && b <= 'Z', lower = b >= 'a' && b <= 'z', digit = b >= '0' && b <= '9';
    EXPECT_EQ(ascii_lower(c), upper ? static_cast<char>(b + 32) : c) << b;
    EXPECT_EQ(ascii_upper(c), lower ? static_cast<char>(b - 32) : c) << b;
    EXPECT_EQ(is_ascii_alnum(c), upper || lower || digit) << b;
    EXPECT_EQ(is_ascii_hex_digit(c), digit || (b >= 'a' && b <= 'f') || (b >= 'A' && b <= 'F')) << b;
  }
}

// Years run from 0001 to 9999, each part has its full width, and nothing may surround the date.
// 2024 is a leap year and has a 29 February, 2025 has none.
TEST(DatesTest, AcceptsOnlyExactCalendarDates) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {"2025-03-01", true},  {"2024-02-29", true},  {"0001-01-01", true}, {"9999-12-31", true},
      {"2025-02-29", false}, {"2025-13-01", false}, {"2025-00-10", false}, {"2025-01-32", false},
      {"0000-01-01", false}, {"2025-3-01", false},  {"2025-03-1", false},  {" 2025-03-01", false},
      {"2025-03-01 ", false}, {"2025/03/01", false}, {"+025-03-01", false}, {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_date(c.text).has_value(), c.ok) << c.text;
  auto d = parse_date("2025-03-01");
  EXPECT_EQ(format_date(*d), "2025-03-01");
  EXPECT_EQ(format_date_dmy(*d), "01.03.2025");
  // Index 5 for a Saturday means that the week is counted from Monday as 0.
  EXPECT_EQ(weekday_index(*d), 5u);  // a Saturday
}

}  // namespace
}  // namespace voded
