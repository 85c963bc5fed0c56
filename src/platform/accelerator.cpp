#include "platform/accelerator.h"

namespace platform {

namespace {

struct ModifierWord {
  std::string_view word;
  Modifier modifier;
};
constexpr std::array<ModifierWord, 7> kModifierWords{{
    {"ctrl", kModifierControl},
    {"control", kModifierControl},
    {"alt", kModifierAlt},
    {"shift", kModifierShift},
    {"win", kModifierSuper},
    {"meta", kModifierSuper},
    {"super", kModifierSuper},
}};

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ignoring_ascii_case(std::string_view a, std::string_view lower) {
  if (a.size() != lower.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != lower[i]) return false;
  }
  return true;
}

std::string_view gtk_name_of(Modifier modifier) {
  for (const ModifierNames& m : kModifiers) {
    if (m.modifier == modifier) return m.gtk_name;
  }
  return {};
}

}  // namespace

std::optional<Modifier> modifier_of_word(std::string_view word) {
  for (const ModifierWord& m : kModifierWords) {
    if (equal_ignoring_ascii_case(word, m.word)) return m.modifier;
  }
  return std::nullopt;
}

std::optional<std::string> gtk_accelerator_text(std::string_view text) {
  std::string accel;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // "Ctrl++" names the plus key: a '+' right after a separator is the key itself.
    if (text[i] != '+' || i == start) continue;
    std::optional<Modifier> m = modifier_of_word(text.substr(start, i - start));
    if (!m) return std::nullopt;
    accel += gtk_name_of(*m);
    start = i + 1;
  }
  std::string key(text.substr(start));
  if (key.size() == 1) key[0] = ascii_lower(key[0]);
  return accel + key;
}

}  // namespace platform
