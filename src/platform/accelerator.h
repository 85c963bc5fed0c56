// Shortcut texts such as "Ctrl+Alt+T": the modifiers, the one list of words that name them, and the
// form GTK parses. Pure text work, shared by the hot-key grammar and the desktop layer.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum Modifier : unsigned {
  kModifierControl = 1,
  kModifierAlt = 2,
  kModifierShift = 4,
  kModifierSuper = 8,  // the Windows key
};

// Each modifier with the name a shortcut's text gives it and its name in GTK's accelerators, in
// the order a shortcut's text lists them.
struct ModifierNames {
  Modifier modifier;
  std::string_view name;
  std::string_view gtk_name;
};
inline constexpr std::array<ModifierNames, 4> kModifiers{{
    {kModifierControl, "Ctrl", "<Control>"},
    {kModifierAlt, "Alt", "<Alt>"},
    {kModifierShift, "Shift", "<Shift>"},
    {kModifierSuper, "Super", "<Super>"},
}};

// The modifier a word names ("ctrl", "control", "alt", "shift", "win", "meta", "super"), matched
// without regard to ASCII case; nothing for any other word.
std::optional<Modifier> modifier_of_word(std::string_view word);

// "Ctrl+Alt+T" -> "<Control><Alt>t": the modifiers by their GTK names, then the key, a single
// letter lower-cased. A '+' right after a separator is the plus key ("Ctrl++"). Nothing when a
// part before the key names no modifier; whether GTK knows the key is for GTK to say.
std::optional<std::string> gtk_accelerator_text(std::string_view text);

}  // namespace platform
