// This program's own executable file, as the kernel's /proc/self/exe link names it. The link
// starts the running program's file for as long as the program runs, also after the file was
// removed or replaced; its text then names the old path with " (deleted)" appended.
#pragma once

#include <filesystem>
#include <string>

#include "platform/platform.h"

namespace platform {

struct OwnExecutable {
  // The path the program's file has, or had before it was removed: what an autostart entry names
  // and what the new process of a restart is called after.
  std::filesystem::path path;
  // What a restart starts: `path`, or the link itself once nothing stands there any more.
  std::filesystem::path start;
  // The file was removed while the program ran and nothing took its place.
  bool removed = false;
};

// The rule, from the link's text; `link` is the link itself (the running program's file).
OwnExecutable own_executable_from_link(const std::string& link_text,
                                       const std::filesystem::path& link = "/proc/self/exe");

// The running program's, read from /proc/self/exe.
Result<OwnExecutable> own_executable();

}  // namespace platform
