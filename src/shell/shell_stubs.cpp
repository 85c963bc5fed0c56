// Start-up calls these routines in its fixed order. The shell modules that own them are not built
// yet; each routine below does nothing until its module replaces it (and is removed from here).
#include "lib/app_state.h"
#include "shell/panel.h"
#include "shell/shell_hooks.h"

namespace voded {

// Hot-key module: nothing is registered yet.
platform::Status apply_hotkey(platform::App&, const std::string&) { return {}; }

}  // namespace voded
