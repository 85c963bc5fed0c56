// Reading tasks: one task, the list, the counters, the recently completed and recently opened
// tasks, one task's history and the priority names.
#pragma once

#include "lib/app_state.h"
#include "lib/call.h"

namespace voded {

Json cmd_task_get(Call& c);
Json cmd_priority_names(Call& c);
std::shared_ptr<const std::string> cmd_voded_list(Call& c);
Json cmd_counters(Call& c);
Json cmd_voded_recently_completed(Call& c);
Json cmd_voded_open_history(Call& c);

Json cmd_task_events(Call& c);

// Makes the lists the main panel asks for first (one per stored list mode, with the stored group
// filter, no search or tags) ahead of its page, so the start-up's first list costs only its way to
// the page. For a thread of its own: it holds the data lock while each list is made.
void prepare_first_task_list(AppState& state, const std::vector<std::string>& modes,
                             const std::vector<std::string>& group_ids);

}  // namespace voded
