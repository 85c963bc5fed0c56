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

std::optional<std::string> task_snapshot_text(Db& db, const std::string& task_id) {
  std::vector<std::string> lines;
  {
    Stmt st = db.query(
        "SELECT title, group_id, priority, due_date, content_html, content_text, status, created_at, completed_at,"
        " planned_minutes, deleted_hlc, updated_hlc, rev FROM voded WHERE id = ?1",
        task_id);
    if (!st.step()) return std::nullopt;
    std::string l = "task";
    add(l, st.text("title"));
    add(l, st.opt_text("group_id"));
    add(l, st.int64("priority"));
    add(l, st.opt_text("due_date"));
    add(l, st.text("content_html"));
    add(l, st.text("content_text"));
    add(l, st.text("status"));
    add(l, st.text("created_at"));
    add(l, st.opt_text("completed_at"));
    add(l, st.opt_int64("planned_minutes").value_or(-1));
    add(l, st.opt_text("deleted_hlc"));
    add(l, st.text("updated_hlc"));
    add(l, st.text("rev"));
    lines.push_back(std::move(l));
  }
  {
    Stmt st = db.query(
        "SELECT id, text, done, sort_order, weight, created_hlc, updated_hlc, deleted_hlc FROM checklist_items"
        " WHERE task_id = ?1 ORDER BY id",
        task_id);
    while (st.step()) {
      std::string l = "check";
      add(l, st.text("id"));
      add(l, st.text("text"));
      add(l, st.int64("done"));
      add(l, st.int64("sort_order"));
      add(l, st.int64("weight"));
      add(l, st.text("created_hlc"));
      add(l, st.text("updated_hlc"));
      add(l, st.opt_text("deleted_hlc"));
      lines.push_back(std::move(l));
    }
  }
  {
    Stmt st = db.query(
        "SELECT id, author_id, body, created_at, updated_hlc, deleted_hlc FROM comments WHERE task_id = ?1 ORDER BY id",
        task_id);
    while (st.step()) {
      std::string l = "comment";
      add(l, st.text("id"));
      add(l, st.text("author_id"));
      add(l, st.text("body"));
      add(l, st.text("created_at"));
      add(l, st.text("updated_hlc"));
      add(l, st.opt_text("deleted_hlc"));
      lines.push_back(std::move(l));
    }
  }
  {
    Stmt st = db.query(
        "SELECT id, minutes, entry_date, created_at, created_hlc, updated_hlc, deleted_hlc FROM time_entries"
        " WHERE task_id = ?1 ORDER BY id",
        task_id);
    while (st.step()) {
      std::string l = "time";
      add(l, st.text("id"));
      add(l, st.int64("minutes"));
      add(l, st.text("entry_date"));
      add(l, st.text("created_at"));
      add(l, st.text("created_hlc"));
      add(l, st.opt_text("updated_hlc"));
      add(l, st.opt_text("deleted_hlc"));
      lines.push_back(std::move(l));
    }
  }
  {
    Stmt st = db.query(
        "SELECT id, rule, next_date, created_hlc, updated_hlc FROM recurrences WHERE task_id = ?1 ORDER BY id",
        task_id);
    while (st.step()) {
      std::string l = "recurrence";
      add(l, st.text("id"));
      add(l, st.text("rule"));
      add(l, st.text("next_date"));
      add(l, st.text("created_hlc"));
      add(l, st.text("updated_hlc"));
      lines.push_back(std::move(l));
    }
  }
  {
    Stmt st = db.query("SELECT tag_id, hlc, deleted_hlc FROM task_tags WHERE task_id = ?1 ORDER BY tag_id", task_id);
    while (st.step()) {
      std::string l = "tag";
      add(l, st.text("tag_id"));
      add(l, st.text("hlc"));
      add(l, st.opt_text("deleted_hlc"));
      lines.push_back(std::move(l));
    }
  }
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += '\n';
    text += lines[i];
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
