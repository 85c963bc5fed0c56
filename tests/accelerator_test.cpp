/*
 * Checks how shortcut text is read: single words go through modifier_of_word, whole texts through
 * parse_accelerator, which yields a modifier mask and a key, or nothing when a word before the key
 * is no modifier. Both tests walk a table whose rows carry their own input and wanted result, so
 * rows share no state and can be added freely.
 */
#include "platform/accelerator.h"

#include <gtest/gtest.h>

namespace {

using platform::modifier_of_word;

TEST(AcceleratorTest, ModifierWordsMatchWithoutCase) {
  struct Case {
    const char* word;
    std::optional<platform::Modifier> want;
  };
  // Win, meta and SUPER share one modifier. The whole word must match, so a prefix ("ctr") or a
  // trailing space gives nullopt.
  const Case cases[] = {
      {"ctrl", platform::kModifierControl}, {"Control", platform::kModifierControl}, {"ALT", platform::kModifierAlt},
      {"shift", platform::kModifierShift},  {"Win", platform::kModifierSuper},       {"meta", platform::kModifierSuper},
      {"SUPER", platform::kModifierSuper},  {"cmd", std::nullopt},                   {"option", std::nullopt},
      {"ctr", std::nullopt},                {"", std::nullopt},                      {"ctrl ", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(modifier_of_word(c.word), c.want) << c.word;
}

TEST(AcceleratorTest, TextComesApartIntoModifiersAndAKeyWithASingleLetterLowered) {
  using platform::Accelerator;
  constexpr unsigned kCtrl = platform::kModifierControl, kAlt = platform::kModifierAlt,
                     kShift = platform::kModifierShift, kSuper = platform::kModifierSuper;
  struct Case {
    const char* text;
    std::optional<Accelerator> want;
  };
  // Only a single-letter key is lowered: "T" becomes "t", while "F5" and "Page_Down" keep their
  // case.
  const Case cases[] = {
      {"Ctrl+Alt+T", Accelerator{kCtrl | kAlt, "t"}},
      {"Shift+Super+space", Accelerator{kShift | kSuper, "space"}},
      {"Win+F5", Accelerator{kSuper, "F5"}},
      {"meta+Page_Down", Accelerator{kSuper, "Page_Down"}},
      {"T", Accelerator{0, "t"}},
      // A '+' right after a separator is the plus key itself.
      {"Ctrl++", Accelerator{kCtrl, "+"}},
      {"+", Accelerator{0, "+"}},
      // A trailing separator leaves an empty key, for the desktop to refuse.
      {"Ctrl+", Accelerator{kCtrl, ""}},
      {"", Accelerator{0, ""}},
      // Only modifier words may stand before the key.
      {"Cmd+T", std::nullopt},
      {"A+B", std::nullopt},
      {"Ctrl+Hyper+T", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::parse_accelerator(c.text), c.want) << c.text;
}

}  // namespace
