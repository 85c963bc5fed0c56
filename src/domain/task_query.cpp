#include "domain/task_query.h"

#include <sqlite3.h>

#include <nlohmann/json.hpp>

#include "lib/clock.h"
#include "lib/dates.h"
#include "lib/text.h"

namespace voded {

namespace {

using std::chrono::days;
using std::chrono::sys_days;

// Collects parameters and hands out their numbers, so every fragment names the parameter it binds.
class Params {
 public:
  std::string add(std::string value) {
    values_.push_back(std::move(value));
    std::string name(1, '?');
    name += std::to_string(values_.size());
    return name;
  }
  std::vector<std::string>& values() { return values_; }

 private:
  std::vector<std::string> values_;
};

constexpr const char* kPinnedRule = "(t.pinned = 1 AND t.status = 'active')";
constexpr const char* kCompletionDate = "date(t.completed_at, 'localtime')";

std::string main_condition(ListMode mode, sys_days today, Params& p) {
  if (mode == ListMode::Completed) return "(" + std::string(kPinnedRule) + " OR t.status = 'done')";
  const unsigned wd = weekday_index(today);
  const sys_days yesterday = today - days{1};
  const sys_days tomorrow = today + days{1};
  const sys_days this_monday = today - days{wd};
  const sys_days this_sunday = today + days{6 - wd};
  const sys_days next_monday = today + days{7 - wd};
  const sys_days next_sunday = today + days{13 - wd};
  auto eq = [&](const char* col, sys_days d) { return std::string(col) + " = " + p.add(format_date(d)); };
  auto between = [&](const char* col, sys_days a, sys_days b) {
    std::string first = p.add(format_date(a));
    return std::string(col) + " BETWEEN " + first + " AND " + p.add(format_date(b));
  };

  // Due values are numbered before completion values, so each condition is built in that order.
  std::string due, done;
  switch (mode) {
    case ListMode::Overdue:
      due = "t.due_date < " + p.add(format_date(today));
      break;
    case ListMode::Yesterday:
      due = eq("t.due_date", yesterday);
      done = eq(kCompletionDate, yesterday);
      break;
    case ListMode::TodayAndEarlier:
      due = "(t.due_date <= " + p.add(format_date(today)) + " OR t.due_date IS NULL)";
      done = eq(kCompletionDate, today);
      break;
    case ListMode::Today:
      due = "(t.due_date = " + p.add(format_date(today)) + " OR t.due_date IS NULL)";
      done = eq(kCompletionDate, today);
      break;
    case ListMode::Tomorrow:
      due = eq("t.due_date", tomorrow);
      done = eq(kCompletionDate, tomorrow);
      break;
    case ListMode::ThisWeek:
      due = between("t.due_date", today, this_sunday);
      done = between(kCompletionDate, this_monday, this_sunday);
      break;
    case ListMode::NextWeek:
      due = between("t.due_date", next_monday, next_sunday);
      done = between(kCompletionDate, next_monday, next_sunday);
      break;
    case ListMode::Future:
      due = "t.due_date > " + p.add(format_date(next_sunday));
      break;
    case ListMode::NoDue:
      due = "t.due_date IS NULL";
      break;
    case ListMode::AllActive:
    case ListMode::Completed:
      due = "1 = 1";
      break;
  }
  std::string cond = "(" + std::string(kPinnedRule) + " OR (" + due + " AND t.status = 'active')";
  if (!done.empty()) cond += " OR (" + done + " AND t.status = 'done')";
  return cond + ")";
}

std::string group_filter(const std::optional<std::vector<std::string>>& group_ids, Params& p) {
  if (!group_ids || group_ids->empty()) return {};
  for (const std::string& g : *group_ids) {
    if (g == "all") return {};
  }
  bool none = false;
  std::vector<std::string> ids;
  for (const std::string& g : *group_ids) {
    if (g == "none") {
      none = true;
    } else if (!g.empty() && std::find(ids.begin(), ids.end(), g) == ids.end()) {
      ids.push_back(g);
    }
  }
  std::vector<std::string> conds;
  if (none) conds.emplace_back("t.group_id IS NULL");
  if (!ids.empty()) {
    std::string in = "t.group_id IN (";
    for (std::size_t i = 0; i < ids.size(); ++i) in += (i ? ", " : "") + p.add(ids[i]);
    conds.push_back(in + ")");
  }
  if (conds.empty()) return {};
  std::string out = " AND (" + conds[0];
  for (std::size_t i = 1; i < conds.size(); ++i) out += " OR " + conds[i];
  return out + ")";
}

void sql_lower_full(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  const int n = sqlite3_value_bytes(argv[0]);
  try {
    std::string lowered = lower_full(std::string_view(p ? p : "", static_cast<std::size_t>(n)));
    sqlite3_result_text64(ctx, lowered.data(), lowered.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  } catch (const std::exception& e) {
    sqlite3_result_error(ctx, e.what(), -1);
  }
}

}  // namespace

std::string_view list_mode_name(ListMode mode) { return kListModeNames[static_cast<std::size_t>(mode)]; }

ListMode parse_list_mode(std::string_view name) {
  for (std::size_t i = 0; i < kListModeNames.size(); ++i) {
    if (kListModeNames[i] == name) return static_cast<ListMode>(i);
  }
  return ListMode::TodayAndEarlier;
}

BuiltTaskQuery build_task_list_query(const TaskListQuery& q, sys_days today) {
  const ListMode mode = q.mode ? parse_list_mode(*q.mode) : ListMode::TodayAndEarlier;
  const std::string search = q.search ? trim_ws(*q.search) : std::string();
  const bool searching = !search.empty();

  Params p;
  // Aggregating each child table once costs the same whatever the list holds; the per-task
  // look-ups cost in proportion to its rows. They break even near 40 % of the tasks: the lists
  // that hold most of them (all active tasks; those due today or earlier or undated) aggregate,
  // the narrower ones look up. Both give the same rows.
  const bool broad = !searching && (mode == ListMode::AllActive || mode == ListMode::TodayAndEarlier);
  std::string sql(broad ? TASK_LIST_SELECT : TASK_SELECT);
  sql += " WHERE t.deleted_hlc IS NULL AND ";
  // A search looks through every live task: the mode and the pinned rule stand aside.
  sql += searching ? std::string("t.status IN ('active', 'done')") : main_condition(mode, today, p);
  sql += group_filter(q.group_ids, p);
  for (const std::string& tag : q.tag_ids) {
    sql += " AND EXISTS (SELECT 1 FROM task_tags tt WHERE tt.task_id = t.id AND tt.tag_id = " + p.add(tag) +
           " AND tt.deleted_hlc IS NULL)";
  }
  if (searching) {
    // No ESCAPE clause: "%" and "_" typed by the user act as wildcards, as they always have.
    const std::string pattern = "%" + lower_full(search) + "%";
    const std::string title = p.add(pattern), text = p.add(pattern), comment = p.add(pattern), tag = p.add(pattern);
    sql += " AND (lower_full(t.title) LIKE " + title + " OR lower_full(t.content_text) LIKE " + text +
           " OR EXISTS (SELECT 1 FROM comments c WHERE c.task_id = t.id AND c.deleted_hlc IS NULL"
           " AND lower_full(c.body) LIKE " +
           comment +
           ") OR EXISTS (SELECT 1 FROM task_tags tt JOIN tags tg ON tg.id = tt.tag_id"
           " WHERE tt.task_id = t.id AND tt.deleted_hlc IS NULL AND tg.deleted_hlc IS NULL"
           " AND lower_full(tg.name) LIKE " +
           tag + "))";
  }
  if (mode == ListMode::Completed && !searching) {
    sql +=
        " ORDER BY t.pinned DESC, CASE WHEN t.status = 'active' THEN 0 ELSE 1 END,"
        " CASE WHEN t.status = 'done' THEN t.completed_at END DESC, t.created_at DESC";
  } else {
    sql +=
        " ORDER BY t.pinned DESC, CASE WHEN t.status = 'active' THEN 0 ELSE 1 END,"
        " CASE WHEN t.status = 'done' THEN t.completed_at END DESC, t.priority DESC,"
        " CASE WHEN t.due_date IS NULL THEN 1 ELSE 0 END, t.due_date ASC, t.created_at ASC";
  }
  return {std::move(sql), std::move(p.values())};
}

namespace {

// The list statement, prepared and bound; its text varies with the request, so it is prepared
// anew on every call, outside the statement cache.
Stmt prepare_task_list(Db& db, const TaskListQuery& q) {
  // Today as the injectable clock sees it; the clock's local date is always a valid date.
  const std::string today_text = local_today();
  const std::optional<sys_days> today = parse_date(today_text);
  if (!today) throw DbError("invalid local date: " + today_text);
  BuiltTaskQuery built = build_task_list_query(q, *today);
  Stmt st = db.prepare(built.sql);
  for (std::size_t i = 0; i < built.params.size(); ++i) st.bind(static_cast<int>(i + 1), built.params[i]);
  return st;
}

}  // namespace

std::vector<Task> query_voded(Db& db, const TaskListQuery& q) {
  Stmt st = prepare_task_list(db, q);
  return collect_tasks(st);
}

std::string query_voded_json(Db& db, const TaskListQuery& q) {
  Stmt st = prepare_task_list(db, q);
  std::string out;
  write_task_rows_json(st, out);
  return out;
}

Json task_counters_json(const TaskCounters& c) { return Json{{"active", c.active}, {"today", c.today}}; }

TaskCounters task_counters(Db& db) {
  TaskCounters c;
  c.active = db.query_int64("SELECT COUNT(*) FROM voded WHERE deleted_hlc IS NULL AND status = 'active'");
  c.today = db.query_int64(
      "SELECT COUNT(*) FROM voded WHERE deleted_hlc IS NULL AND status = 'active' AND due_date = ?1", local_today());
  return c;
}

Json open_history_json(const OpenHistoryEntry& e) {
  return Json{{"taskId", e.task_id},
              {"title", e.title},
              {"openedAt", e.opened_at},
              {"changed", e.changed},
              {"status", e.status},
              {"dueDate", opt_text_json(e.due_date)},
              {"priority", e.priority}};
}

std::vector<OpenHistoryEntry> collect_open_history_rows(Stmt& st) {
  std::vector<OpenHistoryEntry> out;
  while (st.step()) {
    OpenHistoryEntry e;
    e.task_id = st.text(0);
    e.title = st.text(1);
    e.opened_at = st.text(2);
    e.changed = st.int64(3) != 0;
    e.status = st.text(4);
    e.due_date = st.opt_text(5);
    e.priority = column_int32(st, 6);
    out.push_back(std::move(e));
  }
  return out;
}

void register_text_functions(Db& db) {
  int rc = sqlite3_create_function_v2(db.raw(), "lower_full", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                      nullptr, sql_lower_full, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) throw DbError(db_error_text(db.raw(), rc));
}

}  // namespace voded
