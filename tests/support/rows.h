// Test support: arranging rows directly through SQL, for tests of commands that need a task to
// exist without going through the task commands.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "lib/db.h"

namespace voded::testing {

struct TaskRow {
  std::string title = "Задача";
  std::string status = "active";                // "active" or "done"
  std::optional<std::string> deleted_hlc;       // set: the task is in the trash
  std::optional<std::string> due_date;
  int priority = 2;
  bool pinned = false;
  std::optional<std::string> group_id;
  std::string created_at = "2025-03-01T09:00:00.000Z";
  std::optional<std::string> completed_at;
  std::string content_text;
};

// Inserts one `voded` row with fixed stamps and creation time.
void insert_task(Db& db, const std::string& id, const TaskRow& row = {});

// Inserts one tag with fixed stamps and the colour "#" + name; `deleted` puts it in the trash.
void insert_tag(Db& db, const std::string& id, const std::string& name, bool deleted = false);
// Links a task to a tag with a fixed stamp; `deleted` makes the link a tombstone.
void insert_link(Db& db, const std::string& task_id, const std::string& tag_id, bool deleted = false);

// The task's history rows in the order they were written, each as "type|field|old|new" with "-"
// for NULL.
std::vector<std::string> history_rows(Db& db, const std::string& task_id);

// A TaskRow with the defaults above and what `set` changes, for arranging a task in one line.
template <class F>
TaskRow task_row(F&& set) {
  TaskRow r;
  set(r);
  return r;
}

}  // namespace voded::testing
