// A task's checklist: ordered, weighted items. The commands touch `checklist_items` only; the
// foreign key to `voded` is the only check on the task, so items of a task in the trash can still
// be changed, and a task id without a row fails with the engine's foreign-key text.
#pragma once

#include "lib/call.h"

namespace voded {

inline constexpr int64_t kChecklistMinWeight = 1;
inline constexpr int64_t kChecklistMaxWeight = 1000;
inline constexpr std::size_t kChecklistMaxTextChars = 500;
inline constexpr std::size_t kChecklistMaxBatch = 500;

Json cmd_checklist_list(Call& c);
Json cmd_checklist_add(Call& c);
Json cmd_checklist_add_many(Call& c);
Json cmd_checklist_toggle(Call& c);
Json cmd_checklist_update(Call& c);
Json cmd_checklist_reorder(Call& c);
Json cmd_checklist_delete(Call& c);

}  // namespace voded
