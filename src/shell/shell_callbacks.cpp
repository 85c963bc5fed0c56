// The callbacks the program gives the shell: the hand-off from a second launch, the global hot
// key, and window events.
#include "shell/panel.h"
#include "shell/shell_hooks.h"
#include "shell/task_windows.h"

namespace voded {

void on_second_instance(platform::App& app) { show_panel(app, true); }

void on_global_shortcut(platform::App& app, const std::string&, bool pressed) {
  if (pressed) toggle_panel(app);
}

void on_window_event(platform::App& app, const platform::WindowEvent& event) {
  // Closing the panel only hides it; the tray's close entry is the way out of the program.
  if (event.label == "main" && event.kind == platform::WindowEventKind::CloseRequested) {
    auto panel = app.try_state<PanelState>();
    if (panel && panel->quitting.load()) return;
    if (event.prevent_close) event.prevent_close();
    hide_panel(app);
    return;
  }
  on_task_window_event(app, event);
}

}  // namespace voded
