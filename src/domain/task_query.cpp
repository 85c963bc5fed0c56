#include "domain/task_query.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>

#include "lib/app_state.h"
#include "lib/clock.h"
#include "lib/dates.h"
#include "lib/json_text.h"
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

// Every status test of the list carries a unary plus, which keeps the planner off the status
// index: the tasks are then read in the table's own order, the order in which their ids and their
// children's index entries grow too, so a long list reads each page once. Through the index it
// hops between pages and reads many of them from the file again and again (two and a half times
// the reads for the overdue tasks of 10,000).
constexpr const char* kPinnedRule = "(t.pinned = 1 AND +t.status = 'active')";
constexpr const char* kCompletionDate = "date(t.completed_at, 'localtime')";

std::string main_condition(ListMode mode, sys_days today, Params& p) {
  if (mode == ListMode::Completed) return "(" + std::string(kPinnedRule) + " OR +t.status = 'done')";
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
  std::string cond = "(" + std::string(kPinnedRule) + " OR (" + due + " AND +t.status = 'active')";
  if (!done.empty()) cond += " OR (" + done + " AND +t.status = 'done')";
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

// task_chips(name, color): the JSON array that json_group_array(json_object('name', name,
// 'color', color)) gives over the three first rows by name in the NOCASE order, byte for byte,
// without the ordered, limited sub-select that builds and drops a temporary b-tree for every task.
constexpr std::size_t kChipLimit = 3;

struct Chip {
  std::string name, color;
  int name_type = SQLITE_NULL, color_type = SQLITE_NULL;
};

struct FirstChips {
  std::array<Chip, kChipLimit> chips;
  std::size_t count = 0;
};

// The NOCASE collation as the engine defines it: ASCII letters folded, shorter text first on a tie.
bool nocase_less(const std::string& a, const std::string& b) {
  const std::size_t n = std::min(a.size(), b.size());
  const int r = sqlite3_strnicmp(a.c_str(), b.c_str(), static_cast<int>(n));
  return r != 0 ? r < 0 : a.size() < b.size();
}

std::string value_text(sqlite3_value* v) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
  return p ? std::string(p, static_cast<std::size_t>(sqlite3_value_bytes(v))) : std::string();
}

// A value as json_object writes it: text quoted with the engine's escapes (invalid UTF-8 kept as it
// is), numbers as their text, NULL as null.
void append_engine_json(std::string& out, const std::string& text, int type) {
  if (type == SQLITE_NULL) {
    out += "null";
    return;
  }
  if (type != SQLITE_TEXT) {
    out += text;
    return;
  }
  out += '"';
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == '"' || c == '\\') {
      append_json_escape(out, c);
    } else {
      out += ch;
    }
  }
  out += '"';
}

FirstChips* first_chips(sqlite3_context* ctx, bool create) {
  auto* slot = static_cast<FirstChips**>(sqlite3_aggregate_context(ctx, create ? sizeof(FirstChips*) : 0));
  if (!slot) return nullptr;
  if (!*slot && create) *slot = new FirstChips();
  return *slot;
}

void sql_task_chips_step(sqlite3_context* ctx, int, sqlite3_value** argv) {
  try {
    if (sqlite3_value_type(argv[0]) == SQLITE_BLOB || sqlite3_value_type(argv[1]) == SQLITE_BLOB) {
      sqlite3_result_error(ctx, "JSON cannot hold BLOB values", -1);
      return;
    }
    FirstChips* acc = first_chips(ctx, true);
    if (!acc) {
      sqlite3_result_error_nomem(ctx);
      return;
    }
    Chip chip;
    chip.name_type = sqlite3_value_type(argv[0]);
    chip.color_type = sqlite3_value_type(argv[1]);
    chip.name = value_text(argv[0]);
    chip.color = value_text(argv[1]);
    // Kept in order: the new chip goes in its place, the one past the limit drops out.
    std::size_t at = acc->count;
    while (at > 0 && nocase_less(chip.name, acc->chips[at - 1].name)) {
      if (at < kChipLimit) acc->chips[at] = std::move(acc->chips[at - 1]);
      --at;
    }
    if (at >= kChipLimit) return;
    acc->chips[at] = std::move(chip);
    if (acc->count < kChipLimit) ++acc->count;
  } catch (const std::exception& e) {
    sqlite3_result_error(ctx, e.what(), -1);
  }
}

void sql_task_chips_final(sqlite3_context* ctx) {
  FirstChips* acc = first_chips(ctx, false);
  try {
    std::string out = "[";
    for (std::size_t i = 0; acc && i < acc->count; ++i) {
      out += i ? ",{\"name\":" : "{\"name\":";
      append_engine_json(out, acc->chips[i].name, acc->chips[i].name_type);
      out += ",\"color\":";
      append_engine_json(out, acc->chips[i].color, acc->chips[i].color_type);
      out += '}';
    }
    out += ']';
    sqlite3_result_text64(ctx, out.data(), out.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  } catch (const std::exception& e) {
    sqlite3_result_error(ctx, e.what(), -1);
  }
  delete acc;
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
  std::string filter = " WHERE t.deleted_hlc IS NULL AND ";
  // A search looks through every live task: the mode and the pinned rule stand aside.
  filter += searching ? std::string("+t.status IN ('active', 'done')") : main_condition(mode, today, p);
  filter += group_filter(q.group_ids, p);
  for (const std::string& tag : q.tag_ids) {
    filter += " AND EXISTS (SELECT 1 FROM task_tags tt WHERE tt.task_id = t.id AND tt.tag_id = " + p.add(tag) +
              " AND tt.deleted_hlc IS NULL)";
  }
  if (searching) {
    // No ESCAPE clause: "%" and "_" typed by the user act as wildcards, as they always have.
    const std::string pattern = "%" + lower_full(search) + "%";
    const std::string title = p.add(pattern), text = p.add(pattern), comment = p.add(pattern), tag = p.add(pattern);
    filter += " AND (lower_full(t.title) LIKE " + title + " OR lower_full(t.content_text) LIKE " + text +
              " OR EXISTS (SELECT 1 FROM comments c WHERE c.task_id = t.id AND c.deleted_hlc IS NULL"
              " AND lower_full(c.body) LIKE " +
              comment +
              ") OR EXISTS (SELECT 1 FROM task_tags tt JOIN tags tg ON tg.id = tt.tag_id"
              " WHERE tt.task_id = t.id AND tt.deleted_hlc IS NULL AND tg.deleted_hlc IS NULL"
              " AND lower_full(tg.name) LIKE " +
              tag + "))";
  }
  std::string order;
  if (mode == ListMode::Completed && !searching) {
    order =
        " ORDER BY t.pinned DESC, CASE WHEN t.status = 'active' THEN 0 ELSE 1 END,"
        " CASE WHEN t.status = 'done' THEN t.completed_at END DESC, t.created_at DESC";
  } else {
    order =
        " ORDER BY t.pinned DESC, CASE WHEN t.status = 'active' THEN 0 ELSE 1 END,"
        " CASE WHEN t.status = 'done' THEN t.completed_at END DESC, t.priority DESC,"
        " CASE WHEN t.due_date IS NULL THEN 1 ELSE 0 END, t.due_date ASC, t.created_at ASC";
  }
  std::string sql = task_list_statement(filter, order);
  return {std::move(sql), std::move(p.values()), std::move(filter), std::move(order)};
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
  // Both in one pass over the table: the panel asks for them at every reload and the tray tooltip
  // after it, and each pass reads every task row.
  Stmt st = db.cached_query(
      "SELECT COUNT(*), COUNT(CASE WHEN due_date = ?1 THEN 1 END) FROM voded "
      "WHERE deleted_hlc IS NULL AND status = 'active'",
      local_today());
  if (!st.step()) throw DbError(kNoRowsText);
  TaskCounters c;
  c.active = st.int64(0);
  c.today = st.int64(1);
  return c;
}

TaskCounters memoised_task_counters(DbLock& db) {
  ListMemo& memo = current_list_memo(db);
  if (!memo.counters) {
    TaskCounters c = task_counters(db.conn());
    memo.counters = {c.active, c.today};
  }
  return {(*memo.counters)[0], (*memo.counters)[1]};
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
  rc = sqlite3_create_function_v2(db.raw(), "task_chips", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                  nullptr, nullptr, sql_task_chips_step, sql_task_chips_final, nullptr);
  if (rc != SQLITE_OK) throw DbError(db_error_text(db.raw(), rc));
  register_task_values(db);
}

}  // namespace voded
