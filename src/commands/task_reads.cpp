#include "commands/task_reads.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "domain/task.h"
#include "domain/task_events.h"
#include "domain/task_query.h"
#include "lib/app_state.h"
#include "lib/clock.h"
#include "lib/command_args.h"

namespace voded {

Json cmd_task_get(Call& c) {
  const std::string& id = c.text(arg::id);
  std::optional<Task> task;
  {
    auto db = c.state().lock();
    Stmt st = db.conn().query(std::string(TASK_SELECT) + " WHERE t.id = ?1 AND t.deleted_hlc IS NULL", id);
    if (st.step()) task = map_task_row(st);
  }
  if (!task) return nullptr;
  return task_json(std::move(*task));
}

Json cmd_priority_names(Call&) {
  Json out = Json::array();
  for (std::string_view label : kPriorityLabels) out.push_back(std::string(label));
  return out;
}

namespace {

constexpr std::size_t kMemoAnswers = 4;

// The list's answer as JSON text, from the memo while nothing changed since it was made. The memo
// holds a few answers (the panel asks for one per chosen list mode), each a few MiB of text with
// thousands of tasks.
std::shared_ptr<const std::string> task_list_answer(DbLock& db, const TaskListQuery& q) {
  const std::string key = Json::array({q.mode ? Json(*q.mode) : Json(nullptr), q.group_ids ? Json(*q.group_ids) : Json(nullptr),
                                       q.search ? Json(*q.search) : Json(nullptr), Json(q.tag_ids)})
                              .dump();
  ListMemo& memo = current_list_memo(db);
  auto hit = std::find_if(memo.answers.begin(), memo.answers.end(), [&](const auto& a) { return a.first == key; });
  if (hit != memo.answers.end()) {
    std::rotate(memo.answers.begin(), hit, hit + 1);
    return memo.answers.front().second;
  }
  auto answer = std::make_shared<const std::string>(query_voded_json(db.conn(), q));
  if (memo.answers.size() == kMemoAnswers) memo.answers.pop_back();
  memo.answers.emplace(memo.answers.begin(), key, answer);
  return answer;
}

}  // namespace

std::shared_ptr<const std::string> cmd_voded_list(Call& c) {
  TaskListQuery q;
  q.mode = c.opt_text(arg::mode);
  q.group_ids = c.opt_texts(arg::group_ids);
  q.search = c.opt_text(arg::search);
  q.tag_ids = c.opt_texts(arg::tag_ids).value_or(std::vector<std::string>{});
  auto db = c.state().lock();
  return task_list_answer(db, q);
}

void prepare_first_task_list(AppState& state, const std::vector<std::string>& modes,
                             const std::vector<std::string>& group_ids) {
  // Only as many as the memo keeps: a list made beyond that would push out the first one.
  for (std::size_t i = 0; i < std::min(modes.size(), kMemoAnswers); ++i) {
    TaskListQuery q;
    q.mode = modes[i];
    q.group_ids = group_ids;
    // The lock is let go between lists, so the page's first requests need not wait for them all.
    auto db = state.lock();
    task_list_answer(db, q);
  }
}

Json cmd_counters(Call& c) {
  TaskCounters counts;
  {
    auto db = c.state().lock();
    counts = memoised_task_counters(db);
  }
  return task_counters_json(counts);
}

Json cmd_voded_recently_completed(Call& c) {
  int64_t hours = std::clamp<int64_t>(c.opt_int64(arg::hours).value_or(24), 1, 720);
  // The cutoff is taken before the lock, so waiting for it does not shorten the window.
  const std::string cutoff = utc_time_text(now_ms() - hours * 3600 * 1000);
  std::vector<Task> tasks;
  {
    auto db = c.state().lock();
    static const std::string sql = std::string(TASK_SELECT) +
                                   " WHERE t.deleted_hlc IS NULL AND t.status = 'done'"
                                   " AND t.completed_at IS NOT NULL AND t.completed_at >= ?1"
                                   " ORDER BY t.completed_at DESC";
    Stmt st = db.conn().cached_query(sql, cutoff);
    tasks = collect_tasks(st);
  }
  return tasks_json(std::move(tasks));
}

Json cmd_voded_open_history(Call& c) {
  int64_t limit = std::clamp<int64_t>(c.opt_int64(arg::limit).value_or(30), 1, 100);
  std::vector<OpenHistoryEntry> rows;
  {
    auto db = c.state().lock();
    Stmt st = db.conn().cached_query(
        "SELECT h.task_id, t.title, h.opened_at, h.changed, t.status, t.due_date, t.priority "
        "FROM task_open_history h JOIN voded t ON t.id = h.task_id "
        "WHERE t.deleted_hlc IS NULL ORDER BY h.opened_at DESC, h.rowid DESC LIMIT ?1",
        limit);
    rows = collect_open_history_rows(st);
  }
  Json out = Json::array();
  for (const OpenHistoryEntry& e : rows) out.push_back(open_history_json(e));
  return out;
}

Json cmd_task_events(Call& c) {
  const std::string& task_id = c.text(arg::task_id);
  auto db = c.state().lock();
  return task_events_json(db.conn(), task_id);
}

}  // namespace voded
