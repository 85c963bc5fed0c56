// The tray icon: a left click toggles the side panel, its menu opens the panel or the settings
// screen, quits or restarts, and its tooltip shows the active and due-today counts.
#pragma once

#include "lib/call.h"
#include "platform/platform.h"

namespace voded {

// Builds the icon "main" from the default window icon, with its menu and handlers. An error text
// ends start-up: the program does not run without its tray icon.
platform::Status build_tray(platform::App& app);

// Sets the tooltip from the current counters (0 and 0 when they cannot be read).
void refresh_tray_tooltip(platform::App& app);

Json cmd_tray_refresh(Call& c);

}  // namespace voded
