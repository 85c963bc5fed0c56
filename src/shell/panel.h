// The side panel docked at a screen edge: its state record and the routines other shell modules
// call. The hover worker, show/hide/park and the placement live in the panel module.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

namespace platform {
class App;
}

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

// Re-places a shown panel after its edge or width changed.
void relayout_panel(platform::App& app);

}  // namespace voded
