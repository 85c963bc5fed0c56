#include "shell/panel.h"

#include "shell/settings.h"
#include "shell/shell_hooks.h"

namespace voded {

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

}  // namespace voded
