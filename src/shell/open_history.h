// The open history: when each task's window was last built, and whether the task changed while
// that window was open. "Changed" compares a fingerprint of the task and all its child rows,
// stamps included, taken when the window was built with one taken when it closes.
#pragma once

#include <optional>
#include <string>

#include "lib/db.h"

namespace voded {

struct AppState;

// Lower-case hex SHA-256 of the task's canonical snapshot text; none when no `voded` row has the
// id (a task in the trash still has one). The caller holds the data lock. Throws DbError.
std::optional<std::string> task_snapshot_hash(Db& db, const std::string& task_id);

// The snapshot text itself, one line per row: what the fingerprint is taken of.
std::optional<std::string> task_snapshot_text(Db& db, const std::string& task_id);

// Upserts the task's history row with the time now, changed = 0 and a fresh baseline; writes
// nothing when the task row is missing. The caller holds the data lock. Throws DbError.
void record_task_open(Db& db, const std::string& task_id);

// For a label "task-<id>": recomputes the fingerprint and stores whether it differs from the
// baseline. Takes the data lock itself; every failure leaves the row as it was.
void update_task_open_changed(const std::string& label, AppState& state);

}  // namespace voded
