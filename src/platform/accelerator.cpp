/*
 * Cuts a shortcut's text at each '+' that ends a non-empty part, looks those parts up in one word
 * table and ORs their bits together; the rest is the key.
 */
#include "platform/accelerator.h"

#include "platform/ascii.h"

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

// Only a is folded, so lower must already be lower-case, as the table's words are.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view lower) {
  if (a.size() != lower.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != lower[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<Modifier> modifier_of_word(std::string_view word) {
  for (const ModifierWord& m : kModifierWords) {
    if (equal_ignoring_ascii_case(word, m.word)) return m.modifier;
  }
  return std::nullopt;
}

std::optional<Accelerator> parse_accelerator(std::string_view text) {
  Accelerator out;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // "Ctrl++" names the plus key: a '+' right after a separator is the key itself.
    if (text[i] != '+' || i == start) continue;
    std::optional<Modifier> m = modifier_of_word(text.substr(start, i - start));
    if (!m) return std::nullopt;
    out.modifiers |= *m;
    // In "Ctrl++" the '+' at 4 sets start to 5, so the one at 5 is skipped and becomes the key.
    start = i + 1;
  }
  // Empty text or "Ctrl+" yields an empty key, not nullopt.
  out.key = std::string(text.substr(start));
  if (out.key.size() == 1) out.key[0] = ascii_lower(out.key[0]);
  return out;
}

}  // namespace platform
