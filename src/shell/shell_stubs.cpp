// Start-up calls these routines in its fixed order. The shell modules that own them are not built
// yet; each routine below does nothing until its module replaces it (and is removed from here).
#include "lib/app_state.h"
#include "shell/panel.h"
#include "shell/shell_hooks.h"

namespace voded {

// Hot-key module: nothing is registered yet.
platform::Status apply_hotkey(platform::App&, const std::string&) { return {}; }

// Shell callbacks: the second-instance hand-off and the hot key (hot-key module) and the close
// requests of the panel and the task windows (task-window module) do nothing until those modules
// replace them.
void on_second_instance(platform::App&) {}
void on_global_shortcut(platform::App&, const std::string&, bool) {}
void on_window_event(platform::App&, const platform::WindowEvent&) {}

}  // namespace voded
