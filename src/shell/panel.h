// The side panel docked at a screen edge: its state record and the routines other shell modules
// call. The hover worker, show/hide/park and the placement live in the panel module.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "lib/call.h"
#include "platform/platform.h"

namespace voded {

struct AppState;

struct PanelRect {
  int32_t x = 0, y = 0, width = 0, height = 0;
  bool operator==(const PanelRect&) const = default;
};

// One record for the whole run. Every field but the two atomics is guarded by `mutex`; no window
// operation is issued while it is held.
struct PanelState {
  using Instant = std::chrono::steady_clock::time_point;

  std::mutex mutex;
  std::optional<Instant> hover_since;  // cursor first seen in the edge zone while hidden
  std::optional<Instant> leave_since;  // cursor first seen outside the shown panel: the pending hide
  int64_t hide_delay_ms = 800;
  int64_t edge_zone_percent = 100;
  uint64_t generation = 0;
  int32_t panel_width = 380;
  std::optional<PanelRect> placed;
  bool visible = false;
  bool pinned = false;
  bool popup_open = false;
  bool drag_active = false;
  bool edge_left = false;
  bool hold_focus = false;
  bool entered = false;

  std::atomic<uint64_t> prev_foreground{0};  // native handle of the window to give focus back to
  std::atomic<bool> quitting{false};         // set by the tray menu's close entry
};

// ---- timings ----
inline constexpr uint32_t kHoverPollMs = 120;
inline constexpr int64_t kHoverDwellMs = 120;
inline constexpr uint32_t kParkDelayMs = 180;
inline constexpr int32_t kMinPanelWidth = 320;
inline constexpr int32_t kMaxPanelWidth = 600;

// ---- routines ----
// Makes one change to the panel state under its lock; without a panel state it does nothing.
template <class F>
void update_panel(platform::App& app, F&& change) {
  if (std::shared_ptr<PanelState> panel = app.try_state<PanelState>()) {
    std::lock_guard lock(panel->mutex);
    change(*panel);
  }
}
// Re-places a shown panel after its edge or width changed.
void relayout_panel(platform::App& app);
// Shows the panel on the given monitor, else on the one under the cursor (with keyboard focus when
// asked). A second show re-places the panel and announces it again.
void show_panel(platform::App& app, bool focus, const std::optional<platform::Monitor>& monitor = std::nullopt);
// Hides a shown panel: it is parked off-screen a moment later unless shown again.
void hide_panel(platform::App& app);
// Hides a shown panel, else shows it with focus.
void toggle_panel(platform::App& app);
// The monitor under the cursor, else the primary one, else the first of the system's list.
std::optional<platform::Monitor> target_monitor(platform::App& app);

// One poll of the hover worker at monotonic instant `now`.
void hover_poll(platform::App& app, PanelState::Instant now);
// Starts the hover poll as a main-loop timer; `now` reads the monotonic clock (tests script it).
void panel_hover_worker(platform::App& app, std::function<PanelState::Instant()> now);

// ---- decision logic: plain values in, a decision out ----

// A point left of every monitor by at least the widest panel, where a hidden panel waits.
platform::Position offscreen_position(const std::vector<platform::Monitor>& monitors);
// The monitor whose bounds hold the point, if any.
std::optional<platform::Monitor> monitor_at(const std::vector<platform::Monitor>& monitors, double x, double y);
// Whether the cursor lies in the strip at the docking edge of the monitor's work area.
bool in_edge_zone(const platform::Monitor& monitor, double cx, double cy, bool edge_left, int64_t zone_percent);
// Where a panel of `width` logical pixels goes on the monitor (physical pixels).
PanelRect panel_rect(const platform::Monitor& monitor, bool edge_left, int32_t width);

// What one poll does while the panel is shown.
enum class ShownStep {
  Nothing,
  ClearLeave,   // held by the page: a pending hide is dropped
  MarkEntered,  // cursor inside or focus held: the auto-hide timer is armed, nothing pending
  StartLeave,   // the cursor has just left: the hide delay starts now
  Hide,         // the cursor stayed outside for the hide delay
};
struct ShownView {
  bool pinned = false, popup_open = false, drag_active = false;
  bool focused = false;  // the panel has keyboard focus and focus holds it
  bool entered = false;
  std::optional<PanelRect> placed;
  std::optional<PanelState::Instant> leave_since;
  int64_t hide_delay_ms = 800;
};
ShownStep decide_shown(const ShownView& view, double cx, double cy, PanelState::Instant now);

// What one poll does while the panel is hidden, given whether the cursor is in the edge zone.
enum class HiddenStep { Nothing, StartHover, ClearHover, Show };
HiddenStep decide_hidden(bool in_zone, const std::optional<PanelState::Instant>& hover_since,
                         PanelState::Instant now);

// ---- commands ----
Json cmd_panel_drag(Call& c);
Json cmd_panel_hide(Call& c);
Json cmd_panel_open_settings(Call& c);
Json cmd_panel_pin(Call& c);
Json cmd_panel_popup(Call& c);
Json cmd_panel_resize(Call& c);
Json cmd_panel_show(Call& c);
Json cmd_panel_toggle(Call& c);

}  // namespace voded
