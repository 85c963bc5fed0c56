// The global hot key: the grammar of its text, its registration with the platform's global-shortcut
// service, and the commands with which the settings screen changes or captures it.
#pragma once

#include <string>
#include <string_view>

#include "lib/call.h"
#include "platform/platform.h"
#include "shell/shell_hooks.h"  // apply_hotkey, which start-up calls

namespace voded {

// A set of modifiers and exactly one key.
struct Hotkey {
  unsigned modifiers = 0;  // platform::Modifier bits
  // "A".."Z", "0".."9", "F1".."F24", or a named key: "Up", "PageDown", "Space", "PrintScreen", ...
  std::string key;
  bool operator==(const Hotkey&) const = default;
};

// The shortcut of a text such as "Ctrl+Alt+T", or the Russian message the user is shown.
platform::Result<Hotkey> parse_hotkey(std::string_view text);

// The text the platform's global-shortcut service registers for the shortcut: its modifiers in the
// order Ctrl, Alt, Shift, Super, then the key by its X key name ("Ctrl+Alt+T", "Super+space").
std::string hotkey_accelerator(const Hotkey& hotkey);

Json cmd_settings_set_hotkey(Call& c);
Json cmd_hotkey_capture_begin(Call& c);
Json cmd_hotkey_capture_cancel(Call& c);

}  // namespace voded
