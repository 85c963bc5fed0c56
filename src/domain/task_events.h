// The task history: one row per logged change of a task.
#pragma once

#include <optional>
#include <string>

#include "lib/call.h"
#include "lib/db.h"

namespace voded {

// Appends one history row through the caller's connection, so it joins the caller's transaction.
// Throws DbError.
void log_task_event(Db& db, const std::string& task_id, const std::string& type,
                    const std::optional<std::string>& field = std::nullopt,
                    const std::optional<std::string>& old_value = std::nullopt,
                    const std::optional<std::string>& new_value = std::nullopt);

// The history of a task, newest first; rows with equal times newest insertion first.
Json task_events_json(Db& db, const std::string& task_id);

}  // namespace voded
