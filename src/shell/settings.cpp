#include "shell/settings.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "domain/task_query.h"
#include "lib/app_state.h"
#include "lib/command_args.h"
#include "lib/dispatch.h"
#include "lib/text.h"
#include "platform/platform.h"
#include "shell/panel.h"

namespace voded {

namespace {

// An optional sign and ASCII digits, nothing else, fitting [lo, hi] of the key's width before the
// clamp; anything else is unusable and the key takes its default.
template <class T>
std::optional<T> parse_integer(std::string_view text) {
  // One sign at most: "+-5" is no number. from_chars reads a "-" itself but not a "+".
  const bool plus = !text.empty() && text.front() == '+';
  const bool minus = !text.empty() && text.front() == '-';
  std::string_view digits = text.substr(plus || minus ? 1 : 0);
  std::string_view number = plus ? text.substr(1) : text;
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), is_ascii_digit)) {
    return std::nullopt;
  }
  T value{};
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (ec != std::errc() || end != number.data() + number.size()) return std::nullopt;
  return value;
}

// Out of range and unusable differ: for panel_width, "700" becomes 600, while "99999999999" does
// not fit int32_t and gives the fallback 380.
template <class T>
T read_clamped(Db& db, const char* key, T lo, T hi, T fallback) {
  auto text = read_setting(db, key);
  if (!text) return fallback;
  auto v = parse_integer<T>(*text);
  return v ? std::clamp(*v, lo, hi) : fallback;
}

// A JSON array of strings, or none for anything else.
std::optional<std::vector<std::string>> parse_string_array(const std::string& text) {
  Json v = parse_stored_json(text);
  if (v.is_discarded() || !v.is_array()) return std::nullopt;
  std::vector<std::string> out;
  for (const Json& e : v) {
    // One element of another type makes the whole array unusable; an empty array is still a valid,
    // empty list.
    if (!e.is_string()) return std::nullopt;
    out.push_back(e.get<std::string>());
  }
  return out;
}

// Writes the JSON form that parse_string_array reads back.
std::string compact(const std::vector<std::string>& list) { return to_json_text(Json(list)); }

// Appends the code points of `text` that `keep` accepts, at most `limit` of them.
template <class Keep>
std::string filter_code_points(std::string_view text, std::size_t limit, Keep keep) {
  std::string out;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < text.size() && kept < limit;) {
    unsigned char lead = static_cast<unsigned char>(text[i]);
    // The length comes from the lead byte alone, so the text is expected to be valid UTF-8. The
    // min below keeps a sequence cut off at the end within the text.
    std::size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    len = std::min(len, text.size() - i);
    std::string_view ch = text.substr(i, len);
    char32_t cp = 0;
    if (len == 1) {
      cp = lead;
    } else {
      // The shift leaves just the payload bits of the lead byte: for C3 A9, len is 2, the mask is
      // 0x1F, and 3 << 6 | 0x29 gives U+00E9.
      cp = lead & (0x3F >> (len - 1));
      for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(ch[k]) & 0x3F);
    }
    if (keep(cp)) {
      out.append(ch);
      // Only kept code points count towards the limit; dropped ones do not use it up.
      ++kept;
    }
    i += len;
  }
  return out;
}

// Takes a decoded code point, not a byte: 0x80 to 0x9F are controls as code points, but ordinary
// continuation bytes inside UTF-8 text.
bool is_control(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

// load_settings compares with exactly these two words, so a switch has to be stored through them.
const char* flag(bool v) { return v ? "true" : "false"; }

}  // namespace

// The keys here are those of the page, not of the table: the row `panel_edge` appears as `edge`,
// and `hide_delay_ms` as `hideDelayMs`.
Json settings_json(const Settings& s) {
  return Json{{"theme", s.theme},
              {"edge", s.edge},
              {"width", s.width},
              {"hotkey", s.hotkey},
              {"autostart", s.autostart},
              {"lastGroupFilter", s.last_group_filter},
              {"mode", s.mode},
              {"modes", s.modes},
              {"hideDelayMs", s.hide_delay_ms},
              {"holdFocus", s.hold_focus},
              {"edgeZonePercent", s.edge_zone_percent},
              {"uiScale", s.ui_scale},
              {"taskAutosave", s.task_autosave},
              {"fontFamily", s.font_family},
              {"fontColor", s.font_color},
              {"fontSize", s.font_size},
              {"fontFile", s.font_file}};
}

std::optional<std::string> read_setting(Db& db, const std::string& key) {
  try {
    Stmt st = db.query("SELECT value FROM settings WHERE key = ?1", key);
    if (!st.step()) return std::nullopt;
    return st.text(0);
  } catch (const DbError&) {
    // Swallowing the error is what lets load_settings go on to its defaults; a caller cannot tell
    // a failed read from a missing row.
    return std::nullopt;
  }
}

void upsert_setting(Db& db, const std::string& key, const std::string& value) {
  // A value stored again unchanged writes nothing, so it does not count as a change of the data
  // (the main panel stores its list context at every start, and its list answers stay valid).
  db.exec("INSERT INTO settings (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value "
          "WHERE value IS NOT excluded.value",
          key, value);
}

// The lock is released on return. Code that already holds it for several writes calls
// upsert_setting directly, as cmd_settings_set_context does.
void write_setting(AppState& state, const std::string& key, const std::string& value) {
  auto db = state.lock();
  upsert_setting(db.conn(), key, value);
}

namespace {

// The result is never empty and holds "all" only on its own: {" a ", "", "a"} gives {"a"}, {"a",
// "all"} gives {"all"}, and no usable entry gives {"all"}.
std::vector<std::string> normalize_group_filter(const std::vector<std::string>& entries) {
  std::vector<std::string> out;
  for (const std::string& raw : entries) {
    std::string e = trim_ws(raw);
    if (e.empty()) continue;
    if (e == "all") return {"all"};
    if (std::find(out.begin(), out.end(), e) == out.end()) out.push_back(std::move(e));
  }
  if (out.empty()) out.push_back("all");
  return out;
}

// Names are compared after the round trip through parse_list_mode, so two spellings of one mode
// leave one entry, at the place of the first. An empty input stays empty, and both callers fill
// that in themselves.
std::vector<std::string> normalize_list_modes(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const std::string& n : names) {
    std::string canonical(list_mode_name(parse_list_mode(n)));
    if (std::find(out.begin(), out.end(), canonical) == out.end()) out.push_back(std::move(canonical));
  }
  return out;
}

}  // namespace

// Unwanted characters are dropped and the rest is kept, up to 120 code points; the result may be
// empty.
std::string sanitize_font_family(std::string_view text) {
  std::string trimmed = trim_ws(text);
  std::string kept = filter_code_points(trimmed, 120, [](char32_t cp) {
    if (is_control(cp)) return false;
    switch (cp) {
      case '"': case '\'': case ';': case '<': case '>': case '\\': case '{': case '}': return false;
      default: return true;
    }
  });
  // Dropping characters can expose blanks that were inside: a quoted "Arial " loses its quotes,
  // then the blank at its end.
  return trim_ws(kept);
}

std::optional<std::string> normalize_font_color(std::string_view text) {
  std::string t = trim_ws(text);
  if (t.size() != 7 || t[0] != '#' || !std::all_of(t.begin() + 1, t.end(), is_ascii_hex_digit)) return std::nullopt;
  return ascii_lowered(t);
}

std::string validate_font_file_name(std::string_view text) {
  std::string t = trim_ws(text);
  std::size_t slash = t.find_last_of("/\\");
  std::string part = trim_ws(slash == std::string::npos ? std::string_view(t) : std::string_view(t).substr(slash + 1));
  if (part.empty() || part == "." || part == "..") return "";
  const std::string lower = ascii_lowered(part);
  if (lower.size() <= 3) return "";
  std::string ext;
  for (const char* e : {".woff2", ".woff", ".ttf", ".otf"}) {
    std::string_view sv(e);
    if (lower.size() >= sv.size() && lower.compare(lower.size() - sv.size(), sv.size(), sv) == 0) {
      ext = e;
      break;
    }
  }
  if (ext.empty()) return "";
  std::string stem = part.substr(0, part.size() - ext.size());
  if (stem.empty()) return "";
  stem = filter_code_points(stem, 100, [](char32_t cp) {
    if (is_control(cp)) return false;
    switch (cp) {
      case '"': case '*': case '/': case ':': case '<': case '>': case '?': case '\\': case '|': return false;
      default: return true;
    }
  });
  stem = trim_ws(stem);
  while (!stem.empty() && stem.back() == '.') stem.pop_back();
  stem = trim_ws(stem);
  if (stem.empty() || stem == "." || stem == "..") return "";
  return stem + ext;
}

// Expects the caller to hold the data lock. The fallbacks given to read_clamped repeat the initial
// values in Settings, so a changed default has to be changed in both places.
Settings load_settings(Db& db) {
  Settings s;
  if (auto v = read_setting(db, "theme"); v && (*v == "dark" || *v == "light" || *v == "system")) s.theme = *v;
  s.edge = read_setting(db, "panel_edge") == std::optional<std::string>("left") ? "left" : "right";
  s.width = read_clamped<int32_t>(db, "panel_width", 320, 600, 380);
  if (auto v = read_setting(db, "hotkey")) s.hotkey = *v;
  s.autostart = read_setting(db, "autostart") == std::optional<std::string>("true");

  if (auto v = read_setting(db, "last_group_filter")) {
    auto list = parse_string_array(*v);
    // Text that is not an array of strings is taken as a single entry, so a plain `work` gives
    // {"work"}.
    s.last_group_filter = normalize_group_filter(list ? *list : std::vector<std::string>{*v});
  }

  if (auto v = read_setting(db, "list_mode"); v && !v->empty()) {
    s.mode = std::string(list_mode_name(parse_list_mode(*v)));
  }
  std::vector<std::string> modes;
  if (auto v = read_setting(db, "list_modes")) {
    if (auto list = parse_string_array(*v)) modes = normalize_list_modes(*list);
  }
  // From here `modes` is never empty and always contains `mode`. With mode A, a stored list of B
  // alone becomes A, B; a list that already has A keeps its order.
  if (modes.empty()) modes.push_back(s.mode);
  if (std::find(modes.begin(), modes.end(), s.mode) == modes.end()) modes.insert(modes.begin(), s.mode);
  s.modes = std::move(modes);

  s.hide_delay_ms = read_clamped<int64_t>(db, "hide_delay_ms", 200, 10000, 800);
  s.hold_focus = read_setting(db, "hold_focus") == std::optional<std::string>("true");
  s.edge_zone_percent = read_clamped<int64_t>(db, "edge_zone_percent", 10, 100, 100);
  s.ui_scale = read_clamped<int64_t>(db, "ui_scale", 80, 150, 100);
  // On unless the row says exactly "false", the reverse of autostart and hold_focus, which need
  // exactly "true".
  s.task_autosave = read_setting(db, "task_autosave") != std::optional<std::string>("false");
  if (auto v = read_setting(db, "font_family")) s.font_family = sanitize_font_family(*v);
  if (auto v = read_setting(db, "font_color")) s.font_color = normalize_font_color(*v).value_or("");
  s.font_size = read_clamped<int64_t>(db, "font_size", 9, 20, 13);
  if (auto v = read_setting(db, "font_file")) s.font_file = validate_font_file_name(*v);
  return s;
}

Settings load_settings(AppState& state) {
  auto db = state.lock();
  return load_settings(db.conn());
}

void apply_ui_scale(platform::App& app) {
  auto state = app.try_state<AppState>();
  if (!state) return;
  // The settings are returned as a copy and the lock is already released when the windows are
  // changed. A scale of 150 gives a zoom of 1.5.
  double zoom = static_cast<double>(load_settings(*state).ui_scale) / 100.0;
  for (const std::string& label : app.window_labels()) {
    // A window that cannot change its zoom keeps the one it has.
    if (label == "main" || label.rfind("task-", 0) == 0) (void)app.set_zoom(label, zoom);
  }
}

void apply_widget_theme(platform::App& app, const std::string& theme) {
  // Stays empty for "system" and for any other name, which leaves the choice to the platform.
  std::optional<bool> dark;
  if (theme == "dark") dark = true;
  if (theme == "light") dark = false;
  (void)app.set_dark_widgets(dark);  // a platform without it keeps the system's look
}

// ---- commands ----

Json cmd_settings_get(Call& c) {
  Settings s = load_settings(c.state());
  platform::Result<bool> live = c.app().autostart_is_enabled();
  // The platform's own answer wins over the stored row, because autostart can be changed outside
  // the program; the row serves only when the query fails.
  if (live.ok()) s.autostart = *live.value;
  return settings_json(s);
}

Json cmd_settings_set_theme(Call& c) {
  const std::string& theme = c.text(arg::theme);
  // Checked before the write, so an unknown name changes neither the row nor the widgets.
  if (theme != "dark" && theme != "light" && theme != "system") throw CommandError("Неизвестная тема");
  write_setting(c.state(), "theme", theme);
  apply_widget_theme(c.app(), theme);
  (void)c.app().emit(platform::kAllWindows, "theme-changed", theme);  // stored: a lost event is ignored
  return nullptr;
}

Json cmd_settings_set_edge(Call& c) {
  const bool left = c.text(arg::edge) == "left";
  write_setting(c.state(), "panel_edge", left ? "left" : "right");
  // The panel state gets the new edge before the relayout, which is given only the app.
  update_panel(c.app(), [&](PanelState& p) { p.edge_left = left; });
  relayout_panel(c.app());
  return nullptr;
}

Json cmd_settings_set_width(Call& c) {
  // These limits have to agree with the 320 to 600 in load_settings, or a stored width would
  // change when it is read back.
  const int32_t width = std::clamp(c.int32(arg::width), kMinPanelWidth, kMaxPanelWidth);
  write_setting(c.state(), "panel_width", std::to_string(width));
  update_panel(c.app(), [&](PanelState& p) { p.panel_width = width; });
  relayout_panel(c.app());
  return nullptr;
}

Json cmd_settings_set_context(Call& c) {
  std::vector<std::string> groups = normalize_group_filter(c.texts(arg::group_filter));
  std::vector<std::string> modes = normalize_list_modes(c.texts(arg::modes));
  if (modes.empty()) modes.push_back("todayAndEarlier");
  // No transaction: a failed write keeps the ones before it, like every other settings write.
  auto db = c.state().lock();
  upsert_setting(db.conn(), "last_group_filter", compact(groups));
  // The first mode is also stored alone, as load_settings reads it from there. If the next write
  // fails, loading still puts this mode into the older list.
  upsert_setting(db.conn(), "list_mode", modes.front());
  upsert_setting(db.conn(), "list_modes", compact(modes));
  return nullptr;
}

Json cmd_settings_set_auto_hide(Call& c) {
  // Same range as in load_settings: a delay of 50 is stored and used as 200.
  const int64_t delay = std::clamp<int64_t>(c.int64(arg::delay_ms), 200, 10000);
  const bool hold = c.boolean(arg::hold_focus);
  write_setting(c.state(), "hide_delay_ms", std::to_string(delay));
  write_setting(c.state(), "hold_focus", flag(hold));
  // Reached only after both writes succeed; a throw from either leaves the running panel as it
  // was.
  update_panel(c.app(), [&](PanelState& p) {
    p.hide_delay_ms = delay;
    p.hold_focus = hold;
    p.leave_since.reset();  // a pending hide starts over
  });
  return nullptr;
}

Json cmd_settings_set_edge_zone(Call& c) {
  const int64_t percent = std::clamp<int64_t>(c.int64(arg::percent), 10, 100);
  write_setting(c.state(), "edge_zone_percent", std::to_string(percent));
  update_panel(c.app(), [&](PanelState& p) {
    p.edge_zone_percent = percent;
    p.hover_since.reset();  // a running hover timer starts over
  });
  return nullptr;
}

Json cmd_settings_set_ui_scale(Call& c) {
  const int64_t scale = std::clamp<int64_t>(c.int64(arg::scale), 80, 150);
  write_setting(c.state(), "ui_scale", std::to_string(scale));
  // Reads the scale back from the table, so the write has to come first.
  apply_ui_scale(c.app());
  return nullptr;
}

Json cmd_settings_set_autostart(Call& c) {
  const bool enabled = c.boolean(arg::enabled);
  platform::Status s = enabled ? c.app().autostart_enable() : c.app().autostart_disable();
  // The platform goes first: if it refuses, the page gets its error and the row keeps the old
  // value.
  if (!s.ok()) throw CommandError(s.error);
  write_setting(c.state(), "autostart", flag(enabled));
  return nullptr;
}

Json cmd_settings_set_task_autosave(Call& c) {
  const bool enabled = c.boolean(arg::enabled);
  write_setting(c.state(), "task_autosave", flag(enabled));
  (void)c.app().emit(platform::kAllWindows, "task-autosave-changed", enabled);  // stored: a lost event is ignored
  return nullptr;
}

}  // namespace voded
