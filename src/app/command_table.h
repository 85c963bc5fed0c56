// The program's command table: every command the pages can call. The dispatcher in lib knows it
// only through set_command_table, which command_table.cpp calls as the program loads.
#pragma once

#include <vector>

#include "lib/call.h"

namespace voded {

const std::vector<CommandDef>& command_table();

}  // namespace voded
