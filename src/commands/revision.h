// The revision map of a task: for each field key the stamp of that field's last write, stored as
// compact JSON with its keys in byte order.
#pragma once

#include <string>
#include <string_view>

#include "lib/db.h"

namespace voded {

// The task's stored map with `key` set to `stamp`, ready to be written back. The task is found by
// id alone, also in the trash; no row is the binding's "Query returned no rows" (DbError).
std::string next_task_rev(Db& db, const std::string& task_id, std::string_view key, const std::string& stamp);

}  // namespace voded
