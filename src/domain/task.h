// The task as every page sees it: the stored columns of one `voded` row together with the counts
// derived from its time entries, tag links, history and checklist, all read by one statement.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/call.h"
#include "lib/db.h"

namespace voded {

// One tag chip on a task row.
struct TaskTag {
  std::string name;
  std::string color;
};

struct Task {
  std::string id;
  std::string title;
  std::optional<std::string> group_id;
  int32_t priority = 2;
  std::optional<std::string> due_date;
  std::string content_html;
  std::string content_text;
  std::string status;  // "active" or "done"
  std::string created_at;
  std::optional<std::string> completed_at;
  std::string rev;  // the stored revision map text, answered as a string
  bool pinned = false;
  std::vector<TaskTag> tags;  // at most three, by name
  int64_t tag_count = 0;
  std::optional<int64_t> planned_minutes;
  int64_t spent_minutes = 0;
  int64_t spent_today_minutes = 0;
  int64_t due_moves = 0;
  int64_t checklist_total = 0;
  int64_t checklist_done = 0;
  int64_t checklist_total_weight = 0;
  int64_t checklist_done_weight = 0;
};

inline constexpr int32_t kPriorityMin = 1;
inline constexpr int32_t kPriorityMax = 5;
inline constexpr int32_t kPriorityDefault = 2;

// Labels of priorities 1 to 5, in value order.
inline constexpr std::array<std::string_view, 5> kPriorityLabels = {"Низкий", "Обычный", "Высокий", "Срочный",
                                                                     "Критический"};
// The label of a stored priority; a value outside 1..5 (which the schema forbids) as its number.
std::string priority_label(int64_t value);

inline constexpr std::size_t kTitleLimit = 500;
// The stored form of a task title: trimmed, then 1 to kTitleLimit code points. Throws CommandError.
std::string checked_task_title(std::string_view title);

// The column list and FROM clause of every full task read ("SELECT ... FROM voded t"); callers
// append their WHERE and ORDER BY. Every derived value is a sub-select of this one statement.
extern const std::string_view TASK_SELECT;
// The task list's statement: the columns and values of TASK_SELECT filtered by `filter` (" WHERE
// ..." on the tasks as `t`) and sorted by `order` (" ORDER BY ..." on the same column names),
// reading each child table once per task; the row readers below read it like TASK_SELECT. Its
// connection needs register_text_functions.
std::string task_list_statement(std::string_view filter, std::string_view order);
// Registers task_values(v, ...), which packs the values of one look-up of task_list_statement.
void register_task_values(Db& db);

// The Task of the current row of a TASK_SELECT statement. Throws DbError when a column holds the
// wrong storage class; a tag list that does not parse gives no chips.
Task map_task_row(const Stmt& row);

// The "plannedMinutes" member: the number, or null.
void write_planned_minutes(Json& object, const std::optional<int64_t>& minutes);

// An optional text as JSON: the text, or null.
Json opt_text_json(const std::optional<std::string>& text);

// A column that holds a signed 32-bit integer, such as a priority. A value outside that range
// fails the read like a wrong storage class. Throws DbError.
int32_t column_int32(const Stmt& row, int index);

// The Task's JSON object, keys in page order. The overloads taking an rvalue move the texts.
Json task_json(const Task& task);
Json task_json(Task&& task);
// Appends the Task's object to a JSON array.
void write_task_json(Json& array, const Task& task);
Json tasks_json(const std::vector<Task>& tasks);
Json tasks_json(std::vector<Task>&& tasks);

// Runs a TASK_SELECT statement to its end and maps every row.
std::vector<Task> collect_tasks(Stmt& st);
// Runs a TASK_SELECT statement to its end and appends the JSON array of its Tasks, the same text
// that mapping the rows and writing tasks_json gives, without building either. Throws DbError.
void write_task_rows_json(Stmt& st, std::string& out);

}  // namespace voded
