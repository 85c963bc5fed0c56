#include "shell/open_history.h"

#include <vector>

#include "lib/app_state.h"
#include "lib/clock.h"
#include "shell/digest.h"

namespace voded {

namespace {

// Fields go in as stored, unescaped: the text is only ever hashed, never parsed back.
void add(std::string& line, const std::string& value) {
  line += '|';
  line += value;
}
void add(std::string& line, const std::optional<std::string>& value) { add(line, value.value_or("")); }
void add(std::string& line, int64_t value) { add(line, std::to_string(value)); }

}  // namespace

namespace {

enum class Read { Text, OptText, Int64, OptInt64OrMinusOne };

struct SnapshotColumn {
  const char* name;
  Read read;
};

// One kind of line of the snapshot: the rows of one table that belong to the task.
struct SnapshotBlock {
  const char* line;      // the line's first field
  const char* rows;      // FROM and WHERE, the task's id as ?1
  const char* order_by;  // empty for the task's own row
  std::vector<SnapshotColumn> columns;
};

// Everything of a task that the changed-while-open check compares, in its fixed order: the task's
// own row first, then its checklist, comments, time entries, repetition rule and tag links,
// deleted rows included.
const std::vector<SnapshotBlock>& snapshot_blocks() {
  using R = Read;
  static const std::vector<SnapshotBlock> blocks = {
      {"task",
       "voded WHERE id = ?1",
       "",
       {{"title", R::Text}, {"group_id", R::OptText}, {"priority", R::Int64}, {"due_date", R::OptText},
        {"content_html", R::Text}, {"content_text", R::Text}, {"status", R::Text}, {"created_at", R::Text},
        {"completed_at", R::OptText}, {"planned_minutes", R::OptInt64OrMinusOne}, {"deleted_hlc", R::OptText},
        {"updated_hlc", R::Text}, {"rev", R::Text}}},
      {"check",
       "checklist_items WHERE task_id = ?1",
       "id",
       {{"id", R::Text}, {"text", R::Text}, {"done", R::Int64}, {"sort_order", R::Int64}, {"weight", R::Int64},
        {"created_hlc", R::Text}, {"updated_hlc", R::Text}, {"deleted_hlc", R::OptText}}},
      {"comment",
       "comments WHERE task_id = ?1",
       "id",
       {{"id", R::Text}, {"author_id", R::Text}, {"body", R::Text}, {"created_at", R::Text},
        {"updated_hlc", R::Text}, {"deleted_hlc", R::OptText}}},
      {"time",
       "time_entries WHERE task_id = ?1",
       "id",
       {{"id", R::Text}, {"minutes", R::Int64}, {"entry_date", R::Text}, {"created_at", R::Text},
        {"created_hlc", R::Text}, {"updated_hlc", R::OptText}, {"deleted_hlc", R::OptText}}},
      {"recurrence",
       "recurrences WHERE task_id = ?1",
       "id",
       {{"id", R::Text}, {"rule", R::Text}, {"next_date", R::Text}, {"created_hlc", R::Text},
        {"updated_hlc", R::Text}}},
      {"tag",
       "task_tags WHERE task_id = ?1",
       "tag_id",
       {{"tag_id", R::Text}, {"hlc", R::Text}, {"deleted_hlc", R::OptText}}},
  };
  return blocks;
}

std::string block_sql(const SnapshotBlock& block) {
  std::string sql = "SELECT ";
  for (std::size_t i = 0; i < block.columns.size(); ++i) {
    if (i > 0) sql += ", ";
    sql += block.columns[i].name;
  }
  sql += std::string(" FROM ") + block.rows;
  if (*block.order_by) sql += std::string(" ORDER BY ") + block.order_by;
  return sql;
}

void add_column(std::string& line, const Stmt& row, const SnapshotColumn& column) {
  switch (column.read) {
    case Read::Text: add(line, row.text(column.name)); return;
    case Read::OptText: add(line, row.opt_text(column.name)); return;
    case Read::Int64: add(line, row.int64(column.name)); return;
    case Read::OptInt64OrMinusOne: add(line, row.opt_int64(column.name).value_or(-1)); return;
  }
}

}  // namespace

std::optional<std::string> task_snapshot_text(Db& db, const std::string& task_id) {
  std::string text;
  for (const SnapshotBlock& block : snapshot_blocks()) {
    Stmt st = db.query(block_sql(block), task_id);
    bool any = false;
    while (st.step()) {
      any = true;
      if (!text.empty()) text += '\n';
      text += block.line;
      for (const SnapshotColumn& column : block.columns) add_column(text, st, column);
    }
    // Without the task's own row there is nothing to compare.
    if (!any && &block == &snapshot_blocks().front()) return std::nullopt;
  }
  return text;
}

std::optional<std::string> task_snapshot_hash(Db& db, const std::string& task_id) {
  std::optional<std::string> text = task_snapshot_text(db, task_id);
  if (!text) return std::nullopt;
  return sha256_hex(*text);
}

void record_task_open(Db& db, const std::string& task_id) {
  std::optional<std::string> fingerprint = task_snapshot_hash(db, task_id);
  if (!fingerprint) return;
  db.exec(
      "INSERT INTO task_open_history (task_id, opened_at, changed, baseline) VALUES (?1, ?2, 0, ?3)"
      " ON CONFLICT(task_id) DO UPDATE SET opened_at = excluded.opened_at, changed = 0, baseline = excluded.baseline",
      task_id, utc_now_text(), *fingerprint);
}

void update_task_open_changed(const std::string& label, AppState& state) {
  if (label.size() < 5 || label.compare(0, 5, "task-") != 0) return;
  const std::string id = label.substr(5);
  try {
    DbLock lock = state.lock();
    Db& db = lock.conn();
    std::optional<std::string> baseline;
    {
      Stmt st = db.query("SELECT baseline FROM task_open_history WHERE task_id = ?1", id);
      if (!st.step()) return;
      baseline = st.text(0);
    }
    std::optional<std::string> now = task_snapshot_hash(db, id);
    if (!now) return;
    const int64_t changed = *now != *baseline ? 1 : 0;
    db.exec("UPDATE task_open_history SET changed = ?2 WHERE task_id = ?1", id, changed);
  } catch (const std::exception&) {
    // A close never fails on the history: the row stays as it was.
  }
}

}  // namespace voded
