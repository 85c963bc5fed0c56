// Minutes spent on a task on one calendar day. Unlike checklist items and comments, an entry can
// only be added to a live task; `updated_hlc` stays NULL until the entry's first edit or deletion.
#pragma once

#include "lib/call.h"

namespace voded {

inline constexpr int64_t kTimeEntryMinMinutes = 1;
inline constexpr int64_t kTimeEntryMaxMinutes = 1440;

Json cmd_time_add(Call& c);
Json cmd_time_entries(Call& c);
Json cmd_time_update(Call& c);
Json cmd_time_delete(Call& c);

}  // namespace voded
