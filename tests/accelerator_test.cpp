#include "platform/accelerator.h"

#include <gtest/gtest.h>

namespace {

using platform::gtk_accelerator_text;
using platform::modifier_of_word;

TEST(AcceleratorTest, ModifierWordsMatchWithoutCase) {
  struct Case {
    const char* word;
    std::optional<platform::Modifier> want;
  };
  const Case cases[] = {
      {"ctrl", platform::kModifierControl}, {"Control", platform::kModifierControl}, {"ALT", platform::kModifierAlt},
      {"shift", platform::kModifierShift},  {"Win", platform::kModifierSuper},       {"meta", platform::kModifierSuper},
      {"SUPER", platform::kModifierSuper},  {"cmd", std::nullopt},                   {"option", std::nullopt},
      {"ctr", std::nullopt},                {"", std::nullopt},                      {"ctrl ", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(modifier_of_word(c.word), c.want) << c.word;
}

TEST(AcceleratorTest, GtkFormNamesModifiersAndLowersASingleLetterKey) {
  struct Case {
    const char* text;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"Ctrl+Alt+T", "<Control><Alt>t"},
      {"Shift+Super+space", "<Shift><Super>space"},
      {"Win+F5", "<Super>F5"},
      {"meta+Page_Down", "<Super>Page_Down"},
      {"T", "t"},
      // A '+' right after a separator is the plus key itself.
      {"Ctrl++", "<Control>+"},
      {"+", "+"},
      // A trailing separator leaves an empty key, for GTK to refuse.
      {"Ctrl+", "<Control>"},
      {"", ""},
      // Only modifier words may stand before the key.
      {"Cmd+T", std::nullopt},
      {"A+B", std::nullopt},
      {"Ctrl+Hyper+T", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(gtk_accelerator_text(c.text), c.want) << c.text;
}

}  // namespace
