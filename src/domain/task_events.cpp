/*
 * Writes and reads the rows of task_events: one function inserts a row per call, the other turns a
 * task's rows into a JSON array.
 */
#include "domain/task_events.h"

#include <nlohmann/json.hpp>

#include "lib/clock.h"
#include "lib/ids.h"

namespace voded {

void log_task_event(Db& db, const std::string& task_id, const std::string& type,
                    const std::optional<std::string>& field, const std::optional<std::string>& old_value,
                    const std::optional<std::string>& new_value) {
  // The id and time are made here and the actor is always 'local', so callers supply only the
  // change itself.
  db.cached_exec(
      "INSERT INTO task_events (id, task_id, type, field, old_value, new_value, actor_id, at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'local', ?7)",
      new_id(), task_id, type, field, old_value, new_value, utc_now_text());
}

Json task_events_json(Db& db, const std::string& task_id) {
  // Sorting by time relies on the text from utc_now_text ordering chronologically.
  Stmt st = db.query(
      "SELECT id, task_id, type, field, old_value, new_value, actor_id, at "
      "FROM task_events WHERE task_id = ?1 ORDER BY at DESC, rowid DESC",
      task_id);
  // A NULL column keeps its key with a JSON null, distinct from an empty text.
  auto opt = [](const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); };
  // Starting from an array makes a task without history answer [], where a default Json would be
  // null.
  Json out = Json::array();
  while (st.step()) {
    out.push_back(Json{{"id", st.text("id")},
                       {"taskId", st.text("task_id")},
                       {"eventType", st.text("type")},
                       {"field", opt(st.opt_text("field"))},
                       {"oldValue", opt(st.opt_text("old_value"))},
                       {"newValue", opt(st.opt_text("new_value"))},
                       {"actorId", st.text("actor_id")},
                       {"at", st.text("at")}});
  }
  return out;
}

}  // namespace voded
