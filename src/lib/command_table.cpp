// Every command the pages can call: its name, the arguments it reads in reading order, the values
// the shell supplies, and its body. Rows are kept in name order.
#include "lib/dispatch.h"
#include "lib/task_events.h"

namespace voded {

namespace {
using K = ArgKind;
constexpr unsigned S = kSuppliesState;
}  // namespace

const std::vector<CommandDef>& command_table() {
  static const std::vector<CommandDef> table = {
      {"task_events", {{"taskId", K::Text}}, S, cmd_task_events},
  };
  return table;
}

}  // namespace voded
