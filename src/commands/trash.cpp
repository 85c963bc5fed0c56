#include "commands/trash.h"

#include <charconv>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include <nlohmann/json.hpp>

#include "domain/task_query.h"
#include "lib/app_state.h"
#include "lib/clock.h"
#include "lib/command_args.h"
#include "lib/dates.h"
#include "lib/files.h"
#include "lib/text.h"

namespace voded {

namespace {

constexpr const char* kNotInTrash = "Задача не найдена в удалённых";

// The range of times the fixed-width UTC text can show: years 0000 to 9999.
int64_t year_start_ms(int y) {
  using namespace std::chrono;
  return sys_days{year{y} / January / 1}.time_since_epoch().count() * 86'400'000LL;
}

std::optional<int64_t> parse_signed_decimal(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  for (char ch : s) {
    if (ch < '0' || ch > '9') return std::nullopt;
  }
  // Read with the sign attached so that the most negative value does not overflow.
  std::string text = negative ? "-" + std::string(s) : std::string(s);
  int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string hlc_to_timestamp(std::string_view stamp) {
  std::string_view head = stamp.substr(0, stamp.find(':'));
  std::optional<int64_t> ms = parse_signed_decimal(head);
  if (!ms) return std::string(stamp);
  static const int64_t lo = year_start_ms(0), hi = year_start_ms(10000);
  if (*ms < lo || *ms >= hi) return std::string(stamp);
  return utc_time_text(*ms);
}

namespace {

// A row of the trash statement (columns id, title, group_id, priority, due_date, planned_minutes,
// deleted_at, spent_minutes). Throws DbError when a column has another type.
DeletedTask map_deleted_task_row(const Stmt& row) {
  DeletedTask t;
  t.id = row.text("id");
  t.title = row.text("title");
  t.group_id = row.opt_text("group_id");
  t.priority = column_int32(row, row.column_index("priority"));
  t.due_date = row.opt_text("due_date");
  t.planned_minutes = row.opt_int64("planned_minutes");
  t.spent_minutes = row.int64("spent_minutes");
  t.deleted_at = hlc_to_timestamp(row.text("deleted_at"));
  return t;
}

Json deleted_task_json(const DeletedTask& t) {
  Json out = Json::object();
  out["id"] = t.id;
  out["title"] = t.title;
  out["groupId"] = opt_text_json(t.group_id);
  out["priority"] = t.priority;
  out["dueDate"] = opt_text_json(t.due_date);
  write_planned_minutes(out, t.planned_minutes);
  out["spentMinutes"] = t.spent_minutes;
  out["deletedAt"] = t.deleted_at;
  return out;
}

// The trash, newest deletion first.
Json deleted_voded_json(Db& db) {
  // A stamp's text order is its time order, so the newest deletion comes first.
  Stmt st = db.cached(
      "SELECT t.id, t.title, t.group_id, t.priority, t.due_date, t.planned_minutes, "
      "t.deleted_hlc AS deleted_at, "
      "COALESCE((SELECT SUM(e.minutes) FROM time_entries e "
      "WHERE e.task_id = t.id AND e.deleted_hlc IS NULL), 0) AS spent_minutes "
      "FROM voded t WHERE t.deleted_hlc IS NOT NULL ORDER BY t.deleted_hlc DESC");
  Json out = Json::array();
  while (st.step()) out.push_back(deleted_task_json(map_deleted_task_row(st)));
  return out;
}

}  // namespace

Json cmd_task_delete(Call& c) {
  const std::string& id = c.text(arg::id);
  auto db = c.state().lock();
  const std::string stamp = db.stamp();
  // No live condition: deleting a task that is already in the trash stamps it again, which moves
  // it to the top of the trash. The two statements run on their own, without a transaction; the
  // repetition rule is gone for good and does not come back with a restore.
  db.conn().exec("UPDATE voded SET deleted_hlc = ?2, updated_hlc = ?2 WHERE id = ?1", id, stamp);
  db.conn().exec("DELETE FROM recurrences WHERE task_id = ?1", id);
  return nullptr;
}

Json cmd_task_restore(Call& c) {
  const std::string& id = c.text(arg::id);
  auto db = c.state().lock();
  const std::string stamp = db.stamp();
  int64_t changed = db.conn().exec(
      "UPDATE voded SET deleted_hlc = NULL, updated_hlc = ?2 WHERE id = ?1 AND deleted_hlc IS NOT NULL", id, stamp);
  if (changed == 0) throw CommandError(kNotInTrash);
  return nullptr;
}

Json cmd_task_purge(Call& c) {
  const std::string& id = c.text(arg::id);
  auto db = c.state().lock();
  // The connection enforces foreign keys, so tag links, comments, history, time entries,
  // checklist items, the repetition rule and the open-history row go with the task.
  int64_t removed = db.conn().exec("DELETE FROM voded WHERE id = ?1 AND deleted_hlc IS NOT NULL", id);
  if (removed == 0) throw CommandError(kNotInTrash);
  return nullptr;
}

Json cmd_voded_deleted(Call& c) {
  auto db = c.state().lock();
  return deleted_voded_json(db.conn());
}

namespace {

// The export text: one line per task, each ended by "\n". With `with_due`, a task's due date
// follows its title after " — ", as "%d.%m.%Y" when it reads as a date, else as stored.
std::string export_text(const std::vector<Task>& tasks, bool with_due) {
  std::string out;
  for (const Task& t : tasks) {
    out += t.title;
    if (with_due && t.due_date) {
      out += " \u2014 ";
      auto day = parse_date(*t.due_date);
      out += day ? format_date_dmy(*day) : *t.due_date;
    }
    out += '\n';
  }
  return out;
}

}  // namespace

Json cmd_voded_export(Call& c) {
  const bool with_due = c.boolean(arg::with_due);
  const bool to_file = c.boolean(arg::to_file);
  AppState& state = c.state();
  std::string text;
  {
    // Only the query needs the lock; the file is written without it. A query failure leaves
    // this block, and so releases the lock, before it becomes the answer.
    auto db = state.lock();
    TaskListQuery query;
    query.mode = "allActive";
    text = export_text(query_voded(db.conn(), query), with_due);
  }
  if (!to_file) return text;

  namespace fs = std::filesystem;
  const fs::path folder = state.data_path / "exports";
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) throw std::runtime_error(ec.message());
  // A second export within the same second replaces the first.
  const fs::path file = folder / ("voded-" + local_time_format(now_ms(), "%Y%m%d-%H%M%S") + ".txt");
  write_file_whole(file, text);
  return to_valid_utf8(file.string());
}

}  // namespace voded
