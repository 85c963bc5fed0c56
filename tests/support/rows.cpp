#include "support/rows.h"

namespace voded::testing {

void insert_task(Db& db, const std::string& id, const TaskRow& row) {
  db.exec(
      "INSERT INTO voded (id, title, status, created_at, created_hlc, updated_hlc, deleted_hlc, due_date, "
      "priority, pinned, group_id, completed_at, content_text) "
      "VALUES (?1, ?2, ?3, ?5, 'hlc-0', 'hlc-0', ?4, ?6, ?7, ?8, ?9, ?10, ?11)",
      id, row.title, row.status, row.deleted_hlc, row.created_at, row.due_date, row.priority, row.pinned,
      row.group_id, row.completed_at, row.content_text);
}

}  // namespace voded::testing
