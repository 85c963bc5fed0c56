/*
 * Puts tasks, tags and their links into the database with plain INSERT statements, so no command's
 * checks or history writing take part. The fixed stamps are short placeholder texts, and
 * history_rows flattens the history into strings that a test can compare whole.
 */
#include "support/rows.h"

namespace voded::testing {

void insert_task(Db& db, const std::string& id, const TaskRow& row) {
  // The numbers follow the argument list, not the columns: created_at takes ?5 and deleted_hlc
  // takes ?4. Reordering the arguments without renumbering would swap the two.
  db.exec(
      "INSERT INTO voded (id, title, status, created_at, created_hlc, updated_hlc, deleted_hlc, due_date, "
      "priority, pinned, group_id, completed_at, content_text) "
      "VALUES (?1, ?2, ?3, ?5, 'hlc-0', 'hlc-0', ?4, ?6, ?7, ?8, ?9, ?10, ?11)",
      id, row.title, row.status, row.deleted_hlc, row.created_at, row.due_date, row.priority, row.pinned,
      row.group_id, row.completed_at, row.content_text);
}

void insert_tag(Db& db, const std::string& id, const std::string& name, bool deleted) {
  db.exec("INSERT INTO tags (id, name, color, created_hlc, updated_hlc, deleted_hlc) VALUES (?1, ?2, ?3, 'h', 'h', ?4)",
          id, name, "#" + name, deleted ? std::optional<std::string>("d") : std::nullopt);
}

void insert_link(Db& db, const std::string& task_id, const std::string& tag_id, bool deleted) {
  db.exec("INSERT INTO task_tags (task_id, tag_id, hlc, deleted_hlc) VALUES (?1, ?2, 'h', ?3)", task_id, tag_id,
          deleted ? std::optional<std::string>("d") : std::nullopt);
}

std::vector<std::string> history_rows(Db& db, const std::string& task_id) {
  // In SQL, joining with NULL gives NULL, so without COALESCE one empty field would wipe out the
  // whole line.
  Stmt st = db.query(
      "SELECT type || '|' || COALESCE(field, '-') || '|' || COALESCE(old_value, '-') || '|' || "
      "COALESCE(new_value, '-') FROM task_events WHERE task_id = ?1 ORDER BY rowid",
      task_id);
  std::vector<std::string> rows;
  while (st.step()) rows.push_back(st.text(0));
  return rows;
}

}  // namespace voded::testing
