// Reading tasks: one task, the list, the counters, the recently completed and recently opened
// tasks, one task's history and the priority names.
#pragma once

#include "lib/dispatch.h"

namespace voded {

Json cmd_task_get(Call& c);
Json cmd_priority_names(Call& c);
Json cmd_voded_list(Call& c);
Json cmd_counters(Call& c);
Json cmd_voded_recently_completed(Call& c);
Json cmd_voded_open_history(Call& c);

Json cmd_task_events(Call& c);

}  // namespace voded
