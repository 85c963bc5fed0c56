// The settings store: text rows of the `settings` table, read back into one record with every
// value parsed, clamped and normalised, and the settings commands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/call.h"
#include "lib/db.h"

namespace platform {
class App;
}

namespace voded {

struct AppState;

struct Settings {
  std::string theme = "system";
  std::string edge = "right";
  int32_t width = 380;
  std::string hotkey = "Ctrl+Alt+T";
  bool autostart = false;
  std::vector<std::string> last_group_filter{"all"};
  std::string mode = "todayAndEarlier";
  std::vector<std::string> modes{"todayAndEarlier"};
  int64_t hide_delay_ms = 800;
  bool hold_focus = false;
  int64_t edge_zone_percent = 100;
  int64_t ui_scale = 100;
  bool task_autosave = true;
  std::string font_family;
  std::string font_color;
  int64_t font_size = 13;
  std::string font_file;
};

Json settings_json(const Settings& s);

// ---- rows ----
// The stored value, or none for a missing row and for any failure.
std::optional<std::string> read_setting(Db& db, const std::string& key);
// Throws DbError.
void upsert_setting(Db& db, const std::string& key, const std::string& value);
// Takes the data lock for one write. Throws DbError.
void write_setting(AppState& state, const std::string& key, const std::string& value);

// Every setting under one hold of the data lock; never fails (unusable values take defaults).
Settings load_settings(AppState& state);
Settings load_settings(Db& db);

// Sets the page zoom of the panel and every task window from the stored interface scale.
void apply_ui_scale(platform::App& app);

// Makes the program's native widgets light or dark after the stored theme ("system": the
// system's own choice); a platform that cannot is left as it is.
void apply_widget_theme(platform::App& app, const std::string& theme);

// ---- normalisers ----
std::string sanitize_font_family(std::string_view text);
std::optional<std::string> normalize_font_color(std::string_view text);
// The cleaned file name, or "" when the name cannot be a font file of ours.
std::string validate_font_file_name(std::string_view text);

// ---- commands ----
Json cmd_settings_get(Call& c);
Json cmd_settings_set_theme(Call& c);
Json cmd_settings_set_edge(Call& c);
Json cmd_settings_set_width(Call& c);
Json cmd_settings_set_context(Call& c);
Json cmd_settings_set_auto_hide(Call& c);
Json cmd_settings_set_edge_zone(Call& c);
Json cmd_settings_set_ui_scale(Call& c);
Json cmd_settings_set_autostart(Call& c);
Json cmd_settings_set_task_autosave(Call& c);

}  // namespace voded
