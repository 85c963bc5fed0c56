// The program's command table: every command the pages can call. The dispatcher in lib knows it
// only through the application it was handed to (hand_over_command_table), so that the base
// library links without this layer.
#pragma once

#include <vector>

#include "lib/call.h"

namespace voded {

const std::vector<CommandDef>& command_table();

}  // namespace voded
