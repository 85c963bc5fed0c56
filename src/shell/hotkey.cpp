#include "shell/hotkey.h"

#include <array>
#include <optional>

#include <nlohmann/json.hpp>

#include "lib/app_state.h"
#include "lib/command_args.h"
#include "lib/text.h"
#include "platform/accelerator.h"
#include "shell/settings.h"

namespace voded {

namespace {

const char* const kNoCombination = "Комбинация не задана";
const char* const kBadCombination = "Некорректная комбинация";
const char* const kUnknownKey = "Неизвестная клавиша: ";
const char* const kBadFunctionKey = "Некорректная функциональная клавиша";
const char* const kCannotAssign = "Не удалось назначить комбинацию: ";

// A named key: the words that name it, the name we keep, and the X key name that GTK parses.
struct NamedKey {
  std::string_view word;
  std::string_view key;
  std::string_view x_name;
};
constexpr std::array<NamedKey, 27> kNamedKeys{{
    {"up", "Up", "Up"},
    {"arrowup", "Up", "Up"},
    {"down", "Down", "Down"},
    {"arrowdown", "Down", "Down"},
    {"left", "Left", "Left"},
    {"arrowleft", "Left", "Left"},
    {"right", "Right", "Right"},
    {"arrowright", "Right", "Right"},
    {"home", "Home", "Home"},
    {"end", "End", "End"},
    {"pgup", "PageUp", "Page_Up"},
    {"pageup", "PageUp", "Page_Up"},
    {"pgdn", "PageDown", "Page_Down"},
    {"pagedown", "PageDown", "Page_Down"},
    {"ins", "Insert", "Insert"},
    {"insert", "Insert", "Insert"},
    {"del", "Delete", "Delete"},
    {"delete", "Delete", "Delete"},
    {"tab", "Tab", "Tab"},
    {"esc", "Escape", "Escape"},
    {"escape", "Escape", "Escape"},
    {"enter", "Enter", "Return"},
    {"return", "Enter", "Return"},
    {"space", "Space", "space"},
    {"backspace", "Backspace", "BackSpace"},
    {"pause", "Pause", "Pause"},
    {"printscreen", "PrintScreen", "Print"},
}};

// The number after "f" when it is ASCII digits only and at most 255; anything else (a sign,
// another character, a larger value) is not a function-key number.
std::optional<unsigned> small_number(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  unsigned value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > 255) return std::nullopt;
  }
  return value;
}

// The key of one piece, or the message for it. `piece` is the trimmed piece as typed.
platform::Result<std::string> key_of(std::string_view lower, const std::string& piece) {
  using R = platform::Result<std::string>;
  if (lower.size() == 1) {
    char c = lower[0];
    if (c >= 'a' && c <= 'z') return R::of(std::string(1, ascii_upper(c)));
    if (c >= '0' && c <= '9') return R::of(std::string(1, c));
  }
  for (const NamedKey& k : kNamedKeys) {
    if (k.word == lower) return R::of(std::string(k.key));
  }
  if (lower.size() > 1 && lower[0] == 'f') {
    if (std::optional<unsigned> n = small_number(lower.substr(1))) {
      if (*n >= 1 && *n <= 24) return R::of("F" + std::to_string(*n));
      return R::failure(kBadFunctionKey);
    }
  }
  return R::failure(kUnknownKey + piece);
}

std::string_view x_key_name(const std::string& key) {
  for (const NamedKey& k : kNamedKeys) {
    if (k.key == key) return k.x_name;
  }
  return key;  // letters, digits and function keys have their own names
}

}  // namespace

platform::Result<Hotkey> parse_hotkey(std::string_view text) {
  using R = platform::Result<Hotkey>;
  std::string trimmed = trim_ws(text);
  if (trimmed.empty()) return R::failure(kNoCombination);

  Hotkey hotkey;
  bool have_key = false;
  std::string_view rest = trimmed;
  while (true) {
    size_t plus = rest.find('+');
    std::string piece = trim_ws(rest.substr(0, plus));
    // Empty pieces are skipped, so "Ctrl++T" is "Ctrl+T" and a lone "+" names no key.
    if (!piece.empty()) {
      std::string lower = ascii_lowered(piece);
      if (std::optional<platform::Modifier> m = platform::modifier_of_word(lower)) {
        hotkey.modifiers |= *m;
      } else {
        // A second key is refused before it is looked up.
        if (have_key) return R::failure(kBadCombination);
        platform::Result<std::string> key = key_of(lower, piece);
        if (!key.ok()) return R::failure(key.error);
        hotkey.key = std::move(*key.value);
        have_key = true;
      }
    }
    if (plus == std::string_view::npos) break;
    rest = rest.substr(plus + 1);
  }
  if (!have_key) return R::failure(kBadCombination);
  return R::of(std::move(hotkey));
}

std::string hotkey_accelerator(const Hotkey& hotkey) {
  std::string out;
  for (const platform::ModifierNames& m : platform::kModifiers) {
    if (hotkey.modifiers & m.modifier) out.append(m.name).append("+");
  }
  out += x_key_name(hotkey.key);
  return out;
}

// Set-up and the commands, its only callers, run on the main thread, where the global-shortcut
// service has to be called; so it is called directly and its answer is had at once.
platform::Status apply_hotkey(platform::App& app, const std::string& hotkey) {
  // Everything of ours goes first, so that afterwards at most the shortcut of this text is
  // registered. A failure here leaves nothing we could do better than to go on.
  (void)app.unregister_all_shortcuts();
  if (is_blank(hotkey)) return {};
  platform::Result<Hotkey> parsed = parse_hotkey(hotkey);
  if (!parsed.ok()) return platform::Status::failure(parsed.error);
  return app.register_shortcut(hotkey_accelerator(*parsed.value));
}

Json cmd_settings_set_hotkey(Call& c) {
  std::string text = trim_ws(c.text(arg::hotkey));
  // A text that does not parse changes nothing: neither the registration nor the stored text.
  if (!text.empty()) {
    platform::Result<Hotkey> parsed = parse_hotkey(text);
    if (!parsed.ok()) throw CommandError(parsed.error);
  }
  std::string stored = load_settings(c.state()).hotkey;

  platform::Status applied = apply_hotkey(c.app(), text);
  if (!applied.ok()) {
    // Put the stored combination back, as far as it registers again.
    (void)apply_hotkey(c.app(), stored);
    throw CommandError(kCannotAssign + applied.error);
  }
  write_setting(c.state(), "hotkey", text);
  return nullptr;
}

Json cmd_hotkey_capture_begin(Call& c) {
  // While the settings screen captures a combination, pressing the current one must reach the
  // page instead of toggling the panel.
  platform::Status s = c.app().unregister_all_shortcuts();
  if (!s.ok()) throw CommandError(s.error);
  return nullptr;
}

Json cmd_hotkey_capture_cancel(Call& c) {
  platform::Status s = apply_hotkey(c.app(), load_settings(c.state()).hotkey);
  if (!s.ok()) throw CommandError(s.error);
  return nullptr;
}

}  // namespace voded
