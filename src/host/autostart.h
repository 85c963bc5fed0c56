// Start at login on a Linux desktop: an XDG autostart entry ($XDG_CONFIG_HOME/autostart, by
// default ~/.config/autostart) whose Exec line starts this executable with no arguments.
#pragma once

#include <filesystem>
#include <string>

#include "host/executable.h"
#include "platform/platform.h"

namespace platform {

std::filesystem::path autostart_entry_path();

Status enable_autostart(const std::string& name, const std::filesystem::path& exe);
// The running program's entry. Refused while its file is removed: the entry would start nothing.
Status enable_autostart(const std::string& name, const OwnExecutable& exe);
// Removing an entry that is not there is no failure.
Status disable_autostart();
// True when the entry exists and starts `exe`: an entry left behind by a copy of the program in
// another folder does not count as this program being registered.
Result<bool> autostart_registered(const std::filesystem::path& exe);

}  // namespace platform
