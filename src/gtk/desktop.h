// The desktop shell on GTK 3 + WebKitGTK (X11). Callers see only platform::Shell; no GTK type
// leaks out of this folder.
#pragma once

#include <memory>

#include "platform/shell.h"

namespace platform {

std::unique_ptr<Shell> make_desktop_shell();

}  // namespace platform
