// The task list: eleven list modes, and the one query that lists tasks by mode, search, groups and
// tags. The statement is built from fixed fragments only; every outside value is a bound parameter.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/task.h"
#include "lib/db.h"

namespace voded {

enum class ListMode {
  Overdue,
  Yesterday,
  TodayAndEarlier,
  Today,
  Tomorrow,
  ThisWeek,
  NextWeek,
  Future,
  NoDue,
  AllActive,
  Completed,
};

// Names by mode index, as pages and settings spell them.
inline constexpr std::array<std::string_view, 11> kListModeNames = {
    "overdue",  "yesterday", "todayAndEarlier", "today",    "tomorrow", "thisWeek",
    "nextWeek", "future",    "noDue",           "allActive", "completed"};

std::string_view list_mode_name(ListMode mode);
// Byte-exact match of one of the names; anything else (also "" and miscased names) is
// todayAndEarlier. Never fails.
ListMode parse_list_mode(std::string_view name);

struct TaskListQuery {
  std::optional<std::string> mode;
  std::optional<std::vector<std::string>> group_ids;  // ids, "all", "none"
  std::optional<std::string> search;
  std::vector<std::string> tag_ids;  // every one must be linked
};

// The statement text and its parameters (bound as text to ?1, ?2, ... in order), with the filter
// (" WHERE ...") and the order (" ORDER BY ...") that task_list_statement put around the columns.
struct BuiltTaskQuery {
  std::string sql;
  std::vector<std::string> params;
  std::string filter;
  std::string order;
};

// The list statement for `today` as the local date of the query.
BuiltTaskQuery build_task_list_query(const TaskListQuery& q, std::chrono::sys_days today);

// The task list. The caller holds the data lock. Throws DbError.
std::vector<Task> query_voded(Db& db, const TaskListQuery& q);
// The same list as the JSON text of its Task array. The caller holds the data lock. Throws DbError.
std::string query_voded_json(Db& db, const TaskListQuery& q);

class DbLock;

struct TaskCounters {
  int64_t active = 0;
  int64_t today = 0;
};
Json task_counters_json(const TaskCounters& c);
// Live active tasks, and those of them due exactly today. The caller holds the data lock.
TaskCounters task_counters(Db& db);
// The same, from the memo while nothing changed since they were counted.
TaskCounters memoised_task_counters(DbLock& db);

struct OpenHistoryEntry {
  std::string task_id;
  std::string title;
  std::string opened_at;
  bool changed = false;
  std::string status;
  std::optional<std::string> due_date;
  int32_t priority = 2;
};
Json open_history_json(const OpenHistoryEntry& e);
// Rows of the open-history statement, in its column order.
std::vector<OpenHistoryEntry> collect_open_history_rows(Stmt& st);

// SQL functions the task reads need on a connection: task_chips(name, color), the first three tag
// chips of a task by name as a JSON array;
// task_values(v, ...), the values of one look-up of the task list as one; lower_full(text), full Unicode
// lower-casing (SQLite's lower() and LIKE fold ASCII only). Run once per connection.
void register_text_functions(Db& db);

}  // namespace voded
