#include "shell/panel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "lib/app_state.h"
#include "lib/command_args.h"
#include "lib/numbers.h"
#include "shell/settings.h"
#include "shell/shell_hooks.h"

namespace voded {

namespace {

const char* const kMain = "main";

// How far around the placed rectangle the cursor still counts as inside: the window manager may
// round the panel's bounds by a pixel or two.
constexpr double kInsideTolerance = 2.0;
// The edge strip is this many logical pixels wide.
constexpr double kEdgeStripLogical = 4.0;

std::shared_ptr<PanelState> panel_of(platform::App& app) { return app.try_state<PanelState>(); }

int64_t elapsed_ms(PanelState::Instant since, PanelState::Instant now) {
  // A clock that went backwards counts as no time at all.
  if (now <= since) return 0;
  return std::chrono::duration_cast<std::chrono::milliseconds>(now - since).count();
}

bool held(const ShownView& v) { return v.pinned || v.popup_open || v.drag_active; }

void park_panel_offscreen(platform::App& app, uint64_t generation);

}  // namespace

std::shared_ptr<PanelState> panel_state_from_settings(AppState& state) {
  Settings s = load_settings(state);
  auto panel = std::make_shared<PanelState>();
  panel->edge_left = s.edge == "left";
  panel->panel_width = s.width;
  panel->hide_delay_ms = s.hide_delay_ms;
  panel->edge_zone_percent = s.edge_zone_percent;
  panel->hold_focus = s.hold_focus;
  return panel;
}

// ---- decision logic ----

platform::Position offscreen_position(const std::vector<platform::Monitor>& monitors) {
  if (monitors.empty()) return {-1000, 0};
  int64_t least_x = std::numeric_limits<int64_t>::max();
  int64_t least_y = std::numeric_limits<int64_t>::max();
  double scale = 1.0;
  for (const platform::Monitor& m : monitors) {
    least_x = std::min<int64_t>(least_x, m.bounds.position.x);
    least_y = std::min<int64_t>(least_y, m.bounds.position.y);
    if (m.scale_factor > scale) scale = m.scale_factor;
  }
  // Left of every monitor by the widest panel at the largest scale, plus a margin.
  int64_t r = rounded_i32(600.0 * scale);
  return {truncated_i32(static_cast<double>(least_x - 400 - r)), static_cast<int32_t>(least_y)};
}

std::optional<platform::Monitor> monitor_at(const std::vector<platform::Monitor>& monitors, double x, double y) {
  for (const platform::Monitor& m : monitors) {
    const platform::Rect& b = m.bounds;
    double left = b.position.x, top = b.position.y;
    if (x >= left && x < left + b.size.width && y >= top && y < top + b.size.height) return m;
  }
  return std::nullopt;
}

bool in_edge_zone(const platform::Monitor& monitor, double cx, double cy, bool edge_left, int64_t zone_percent) {
  const platform::Rect& a = monitor.work_area;
  double x = a.position.x, y = a.position.y, w = a.size.width, h = a.size.height;
  double p = static_cast<double>(std::clamp<int64_t>(zone_percent, 10, 100));
  double strip = kEdgeStripLogical * monitor.scale_factor;
  if (cy < y || cy > y + h) return false;
  double half = p * h / 200.0;
  if (cy < y + h / 2.0 - half || cy > y + h / 2.0 + half) return false;
  if (edge_left) return cx >= x && cx <= x + strip;
  return cx >= x + w - strip && cx <= x + w;
}

PanelRect panel_rect(const platform::Monitor& monitor, bool edge_left, int32_t width) {
  const platform::Rect& a = monitor.work_area;
  int32_t pw = rounded_i32(static_cast<double>(width) * monitor.scale_factor);
  int32_t ph = truncated_i32(a.size.height);
  int32_t x = edge_left ? a.position.x
                        : truncated_i32(static_cast<double>(a.position.x) + a.size.width - static_cast<double>(pw));
  return {x, a.position.y, pw, ph};
}

namespace {

// Whether a point lies within the placed rectangle grown by the tolerance on every side.
bool inside_placed(const PanelRect& r, double cx, double cy) {
  return cx >= r.x - kInsideTolerance && cx <= static_cast<double>(r.x) + r.width + kInsideTolerance &&
         cy >= r.y - kInsideTolerance && cy <= static_cast<double>(r.y) + r.height + kInsideTolerance;
}

}  // namespace

ShownStep decide_shown(const ShownView& v, double cx, double cy, PanelState::Instant now) {
  if (held(v)) return v.leave_since ? ShownStep::ClearLeave : ShownStep::Nothing;
  if (v.focused || (v.placed && inside_placed(*v.placed, cx, cy))) {
    return v.entered && !v.leave_since ? ShownStep::Nothing : ShownStep::MarkEntered;
  }
  // A panel the cursor never entered (shown by the hot key, say) is not hidden by hovering.
  if (!v.entered) return ShownStep::Nothing;
  if (!v.leave_since) return ShownStep::StartLeave;
  return elapsed_ms(*v.leave_since, now) >= v.hide_delay_ms ? ShownStep::Hide : ShownStep::Nothing;
}

HiddenStep decide_hidden(bool in_zone, const std::optional<PanelState::Instant>& hover_since,
                         PanelState::Instant now) {
  if (!in_zone) return hover_since ? HiddenStep::ClearHover : HiddenStep::Nothing;
  if (!hover_since) return HiddenStep::StartHover;
  // The cursor must rest at the edge for a moment: passing through on the way elsewhere shows nothing.
  return elapsed_ms(*hover_since, now) < kHoverDwellMs ? HiddenStep::Nothing : HiddenStep::Show;
}

// ---- routines ----

std::optional<platform::Monitor> target_monitor(platform::App& app) {
  platform::Result<platform::Position> cursor = app.cursor_position();
  if (cursor.ok()) {
    platform::Result<std::vector<platform::Monitor>> all = app.monitors();
    if (all.ok()) {
      if (auto m = monitor_at(*all.value, cursor.value->x, cursor.value->y)) return m;
    }
  }
  platform::Result<platform::Monitor> primary = app.primary_monitor();
  if (primary.ok()) return *primary.value;
  platform::Result<std::vector<platform::Monitor>> all = app.monitors();
  if (all.ok() && !all.value->empty()) return all.value->front();
  return std::nullopt;
}

namespace {

// Sizes and moves `label` against the edge of the monitor's work area; the rectangle it now holds.
platform::Result<PanelRect> place_panel(platform::App& app, const std::string& label, bool edge_left, int32_t width,
                                        const platform::Monitor& monitor) {
  PanelRect r = panel_rect(monitor, edge_left, width);
  platform::Status s = app.set_size(label, {static_cast<uint32_t>(std::max(r.width, 0)),
                                            static_cast<uint32_t>(std::max(r.height, 0))});
  if (!s.ok()) return platform::Result<PanelRect>::failure(s.error);
  s = app.set_position(label, {r.x, r.y});
  if (!s.ok()) return platform::Result<PanelRect>::failure(s.error);
  return platform::Result<PanelRect>::of(r);
}

// Keeps the panel off the taskbar and out of the window switcher.
void apply_tool_window_style(platform::App& app) { (void)app.set_tool_window(kMain, true); }

platform::Position offscreen_point(platform::App& app) {
  platform::Result<std::vector<platform::Monitor>> all = app.monitors();
  if (!all.ok()) return {-1000, 0};
  return offscreen_position(*all.value);
}

}  // namespace

void show_panel(platform::App& app, bool focus, const std::optional<platform::Monitor>& given) {
  if (!app.has_window(kMain)) return;
  std::shared_ptr<PanelState> panel = panel_of(app);
  if (!panel) return;

  bool edge_left;
  int32_t width;
  {
    std::lock_guard lock(panel->mutex);
    edge_left = panel->edge_left;
    width = panel->panel_width;
  }

  std::optional<platform::Monitor> monitor = given;
  if (!monitor) monitor = target_monitor(app);
  if (!monitor) {
    platform::Result<platform::Monitor> current = app.current_monitor(kMain);
    if (!current.ok()) return;
    monitor = *current.value;
  }

  platform::Result<PanelRect> placed = place_panel(app, kMain, edge_left, width, *monitor);
  // A failed placement abandons the show; a pending hover stays armed, so the next poll retries.
  if (!placed.ok()) return;

  {
    std::lock_guard lock(panel->mutex);
    panel->visible = true;
    panel->hover_since.reset();
    panel->leave_since.reset();
    panel->entered = false;
    panel->placed = *placed.value;
    panel->generation += 1;
  }

  // Mapping the window while it cannot take focus keeps a hover show from stealing the keyboard.
  platform::Result<bool> visible = app.is_visible(kMain);
  if (visible.ok() && !*visible.value) {
    (void)app.set_focusable(kMain, false);
    (void)app.show_window(kMain);
    (void)app.set_focusable(kMain, true);
  }
  apply_tool_window_style(app);

  platform::Result<uint64_t> foreground = app.foreground_window();
  platform::Result<uint64_t> own = app.native_handle(kMain);
  if (own.ok() && foreground.ok() && *foreground.value != 0 && *foreground.value != *own.value) {
    panel->prev_foreground.exchange(*foreground.value);
  }

  if (focus) (void)app.set_focus(kMain);
  (void)app.emit(kMain, "panel-shown", nullptr);
}

void hide_panel(platform::App& app) {
  std::shared_ptr<PanelState> panel = panel_of(app);
  if (!panel) return;
  uint64_t generation;
  {
    std::lock_guard lock(panel->mutex);
    if (!panel->visible) return;
    panel->visible = false;
    panel->leave_since.reset();
    panel->hover_since.reset();
    panel->entered = false;
    generation = ++panel->generation;
  }

  (void)app.emit(kMain, "panel-hide", nullptr);

  // Give the keyboard back to the window that had it before the panel came, but only when the
  // panel still holds it: a window the user has moved on to is left alone.
  if (app.has_window(kMain)) {
    platform::Result<uint64_t> own = app.native_handle(kMain);
    if (own.ok()) {
      platform::Result<uint64_t> foreground = app.foreground_window();
      uint64_t prev = panel->prev_foreground.load();
      if (foreground.ok() && *foreground.value == *own.value && prev != 0) (void)app.activate_window(prev);
    }
  }

  // The window stays where it is for a moment, so a show right after finds it still on screen.
  app.start_timer(kParkDelayMs, [&app, generation] {
    park_panel_offscreen(app, generation);
    return false;
  });
}

namespace {

// Moves the panel off-screen unless a show or hide came after the hide that asked for generation g.
void park_panel_offscreen(platform::App& app, uint64_t generation) {
  std::shared_ptr<PanelState> panel = panel_of(app);
  if (panel) {
    std::lock_guard lock(panel->mutex);
    if (panel->visible || panel->generation != generation) return;
  }
  if (!app.has_window(kMain)) return;
  // The check above and this move both run on the main thread, as every show does, so no show can
  // land between them.
  (void)app.set_position(kMain, offscreen_point(app));
  if (panel) {
    std::lock_guard lock(panel->mutex);
    panel->placed.reset();
  }
}

}  // namespace

void relayout_panel(platform::App& app) {
  if (!app.has_window(kMain)) return;
  std::shared_ptr<PanelState> panel = panel_of(app);
  if (!panel) return;
  bool visible, edge_left;
  int32_t width;
  {
    std::lock_guard lock(panel->mutex);
    visible = panel->visible;
    edge_left = panel->edge_left;
    width = panel->panel_width;
  }
  // A hidden panel takes the new edge or width at its next show.
  if (!visible) return;

  std::optional<platform::Monitor> monitor;
  platform::Result<platform::Monitor> current = app.current_monitor(kMain);
  if (current.ok()) monitor = *current.value;
  if (!monitor) monitor = target_monitor(app);
  if (!monitor) return;

  platform::Result<PanelRect> placed = place_panel(app, kMain, edge_left, width, *monitor);
  if (!placed.ok()) return;
  std::lock_guard lock(panel->mutex);
  panel->placed = *placed.value;
}

void toggle_panel(platform::App& app) {
  bool visible = false;
  if (std::shared_ptr<PanelState> panel = panel_of(app)) {
    std::lock_guard lock(panel->mutex);
    visible = panel->visible;
  }
  if (visible) {
    hide_panel(app);
  } else {
    show_panel(app, true);
  }
}

void init_main_window(platform::App& app) {
  if (!app.has_window(kMain)) return;
  (void)app.set_skip_taskbar(kMain, true);
  (void)app.set_position(kMain, offscreen_point(app));
  // Mapped once, off-screen and without taking focus, so the page loads and runs while parked.
  (void)app.set_focusable(kMain, false);
  (void)app.show_window(kMain);
  (void)app.set_focusable(kMain, true);
  apply_tool_window_style(app);
}

// ---- hover worker ----

void hover_poll(platform::App& app, PanelState::Instant now) {
  std::shared_ptr<PanelState> panel = panel_of(app);
  if (!panel) return;
  platform::Result<platform::Position> cursor = app.cursor_position();
  if (!cursor.ok()) return;
  double cx = cursor.value->x, cy = cursor.value->y;

  bool visible, edge_left;
  int64_t zone_percent;
  ShownView view;
  std::optional<PanelState::Instant> hover_since;
  bool hold_focus;
  {
    std::lock_guard lock(panel->mutex);
    visible = panel->visible;
    edge_left = panel->edge_left;
    zone_percent = panel->edge_zone_percent;
    hover_since = panel->hover_since;
    hold_focus = panel->hold_focus;
    view.pinned = panel->pinned;
    view.popup_open = panel->popup_open;
    view.drag_active = panel->drag_active;
    view.entered = panel->entered;
    view.placed = panel->placed;
    view.leave_since = panel->leave_since;
    view.hide_delay_ms = panel->hide_delay_ms;
  }

  if (visible) {
    // The focus query is only made when it can matter: focus holds the panel and nothing else does.
    if (hold_focus && !held(view)) {
      platform::Result<bool> focused = app.is_focused(kMain);
      view.focused = focused.ok() && *focused.value;
    }
    switch (decide_shown(view, cx, cy, now)) {
      case ShownStep::Nothing:
        break;
      case ShownStep::ClearLeave: {
        std::lock_guard lock(panel->mutex);
        panel->leave_since.reset();
        break;
      }
      case ShownStep::MarkEntered: {
        std::lock_guard lock(panel->mutex);
        panel->entered = true;
        panel->leave_since.reset();
        break;
      }
      case ShownStep::StartLeave: {
        std::lock_guard lock(panel->mutex);
        panel->leave_since = now;
        break;
      }
      case ShownStep::Hide:
        hide_panel(app);
        break;
    }
    return;
  }

  std::optional<platform::Monitor> monitor;
  platform::Result<std::vector<platform::Monitor>> all = app.monitors();
  if (all.ok()) monitor = monitor_at(*all.value, cx, cy);
  if (!monitor) monitor = target_monitor(app);
  if (!monitor) return;

  switch (decide_hidden(in_edge_zone(*monitor, cx, cy, edge_left, zone_percent), hover_since, now)) {
    case HiddenStep::Nothing:
      break;
    case HiddenStep::StartHover: {
      std::lock_guard lock(panel->mutex);
      panel->hover_since = now;
      break;
    }
    case HiddenStep::ClearHover: {
      std::lock_guard lock(panel->mutex);
      panel->hover_since.reset();
      break;
    }
    case HiddenStep::Show:
      show_panel(app, false, monitor);
      break;
  }
}

void panel_hover_worker(platform::App& app, std::function<PanelState::Instant()> now) {
  // A main-loop timer rather than a thread: every window operation has to run on the main thread
  // anyway, and the poll then never races a command that shows or hides the panel.
  app.start_timer(kHoverPollMs, [&app, now = std::move(now)] {
    hover_poll(app, now());
    return true;
  });
}

void panel_hover_worker(platform::App& app) {
  panel_hover_worker(app, [] { return std::chrono::steady_clock::now(); });
}

// ---- commands ----

Json cmd_panel_show(Call& c) {
  show_panel(c.app(), c.opt_bool(arg::focus).value_or(true));
  return nullptr;
}

Json cmd_panel_hide(Call& c) {
  hide_panel(c.app());
  return nullptr;
}

Json cmd_panel_toggle(Call& c) {
  toggle_panel(c.app());
  return nullptr;
}

namespace {

// Sets one of the page's holds (pin, pop-up, drag). Releasing a hold restarts the full hide delay
// from the next poll that finds the cursor outside.
Json set_hold(Call& c, ArgKey key, bool PanelState::*hold) {
  const bool on = c.boolean(key);
  update_panel(c.app(), [&](PanelState& p) {
    p.*hold = on;
    if (!on) p.leave_since.reset();
  });
  return nullptr;
}

}  // namespace

Json cmd_panel_pin(Call& c) { return set_hold(c, arg::pinned, &PanelState::pinned); }
Json cmd_panel_popup(Call& c) { return set_hold(c, arg::open, &PanelState::popup_open); }
Json cmd_panel_drag(Call& c) { return set_hold(c, arg::active, &PanelState::drag_active); }

Json cmd_panel_open_settings(Call& c) {
  show_panel(c.app(), true);
  (void)c.app().emit(kMain, "open-settings", nullptr);
  return nullptr;
}

// The page sends the width while the user drags and once more with commit on release; only that
// last one is stored. The new width is in effect even when storing it fails.
Json cmd_panel_resize(Call& c) {
  int32_t width = std::clamp(c.int32(arg::width), kMinPanelWidth, kMaxPanelWidth);
  bool commit = c.opt_bool(arg::commit).value_or(false);
  update_panel(c.app(), [&](PanelState& p) { p.panel_width = width; });
  relayout_panel(c.app());
  if (commit) write_setting(c.state(), "panel_width", std::to_string(width));
  return nullptr;
}

}  // namespace voded
