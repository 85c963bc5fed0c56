// Test support: arranging rows directly through SQL, for tests of commands that need a task to
// exist without going through the task commands.
#pragma once

#include <optional>
#include <string>

#include "lib/db.h"

namespace voded::testing {

struct TaskRow {
  std::string title = "Задача";
  std::string status = "active";                // "active" or "done"
  std::optional<std::string> deleted_hlc;       // set: the task is in the trash
};

// Inserts one `voded` row with fixed stamps and creation time.
void insert_task(Db& db, const std::string& id, const TaskRow& row = {});

}  // namespace voded::testing
