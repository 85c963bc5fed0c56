// Commands that change one field of a task. Each write stamps the field in the task's revision map;
// the evented ones also append a history row in the same transaction and write nothing at all when
// the value is unchanged.
#pragma once

#include <optional>
#include <string>

#include "lib/call.h"
#include "lib/db.h"

namespace voded {

// What the group history row shows for a group: its name (also of a deleted group), or
// "Без группы" for none and for an id without a row. Throws DbError.
std::string group_label(Db& db, const std::optional<std::string>& group_id);

Json cmd_task_rename(Call& c);
Json cmd_task_set_pinned(Call& c);
Json cmd_task_set_due(Call& c);
Json cmd_task_set_group(Call& c);
Json cmd_task_set_status(Call& c);
Json cmd_task_set_priority(Call& c);
Json cmd_task_set_created(Call& c);
Json cmd_task_set_planned(Call& c);

}  // namespace voded
