// Shortcut texts such as "Ctrl+Alt+T": the modifiers, the one list of words that name them, and the
// text taken apart into modifiers and key. Pure text work, shared by the hot-key grammar and the desktop layer.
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

// Each modifier with the name a shortcut's text gives it, in the order a shortcut's text lists them.
struct ModifierNames {
  Modifier modifier;
  std::string_view name;
};
inline constexpr std::array<ModifierNames, 4> kModifiers{{
    {kModifierControl, "Ctrl"},
    {kModifierAlt, "Alt"},
    {kModifierShift, "Shift"},
    {kModifierSuper, "Super"},
}};

// The modifier a word names ("ctrl", "control", "alt", "shift", "win", "meta", "super"), matched
// without regard to ASCII case; nothing for any other word.
std::optional<Modifier> modifier_of_word(std::string_view word);

// A shortcut's text taken apart: its modifiers and the key's name.
struct Accelerator {
  unsigned modifiers = 0;  // Modifier bits
  std::string key;
  bool operator==(const Accelerator&) const = default;
};

// "Ctrl+Alt+T" -> Control and Alt with the key "t": a single letter is lower-cased, the X name of
// its key. A '+' right after a separator is the plus key ("Ctrl++"). Nothing when a part before the
// key names no modifier; whether the keyboard has the key is for the desktop to say.
std::optional<Accelerator> parse_accelerator(std::string_view text);

}  // namespace platform
