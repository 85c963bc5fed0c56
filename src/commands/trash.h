// The trash: deleting a task sets its tombstone, restoring clears it, and only a purge removes the
// row (its child rows go with it through the cascading foreign keys). Also the plain-text export
// of the active tasks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/task.h"
#include "lib/call.h"
#include "lib/db.h"

namespace voded {

// One row of the trash list.
struct DeletedTask {
  std::string id;
  std::string title;
  std::optional<std::string> group_id;
  int32_t priority = 2;
  std::optional<std::string> due_date;
  std::optional<int64_t> planned_minutes;
  int64_t spent_minutes = 0;
  std::string deleted_at;  // hlc_to_timestamp of the deletion stamp
};

// The UTC time text of a stamp's milliseconds; the stamp unchanged when its first part is not a
// signed 64-bit decimal integer or gives no time of years 0000-9999. Never fails.
std::string hlc_to_timestamp(std::string_view stamp);

Json cmd_task_delete(Call& c);
Json cmd_task_restore(Call& c);
Json cmd_task_purge(Call& c);
Json cmd_voded_deleted(Call& c);
Json cmd_voded_export(Call& c);

}  // namespace voded
