#include "lib/schema.h"

#include <sqlite3.h>

#include <array>

#include "lib/app_error.h"
#include "lib/ids.h"

namespace voded {

namespace {

constexpr std::array<Migration, 10> kMigrations{{
    {1, R"sql(
BEGIN;
CREATE TABLE IF NOT EXISTS meta (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
INSERT INTO meta (key, value) VALUES ('created_at', datetime('now')) ON CONFLICT(key) DO NOTHING;
COMMIT;
)sql"},
    {2, R"sql(
CREATE TABLE IF NOT EXISTS groups (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  color TEXT NOT NULL DEFAULT '#6D5DF6',
  sort_order INTEGER NOT NULL DEFAULT 0,
  created_hlc TEXT NOT NULL,
  updated_hlc TEXT NOT NULL,
  deleted_hlc TEXT
);
CREATE TABLE IF NOT EXISTS tags (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL COLLATE NOCASE UNIQUE,
  color TEXT NOT NULL DEFAULT '#6D5DF6',
  created_hlc TEXT NOT NULL,
  updated_hlc TEXT NOT NULL,
  deleted_hlc TEXT
);
CREATE TABLE IF NOT EXISTS voded (
  id TEXT PRIMARY KEY,
  title TEXT NOT NULL,
  group_id TEXT REFERENCES groups(id) ON DELETE SET NULL,
  priority INTEGER NOT NULL DEFAULT 2 CHECK (priority BETWEEN 1 AND 5),
  due_date TEXT,
  content_html TEXT NOT NULL DEFAULT '',
  content_text TEXT NOT NULL DEFAULT '',
  status TEXT NOT NULL DEFAULT 'active' CHECK (status IN ('active', 'done')),
  created_at TEXT NOT NULL,
  completed_at TEXT,
  created_hlc TEXT NOT NULL,
  updated_hlc TEXT NOT NULL,
  deleted_hlc TEXT,
  rev TEXT NOT NULL DEFAULT '{}'
);
CREATE TABLE IF NOT EXISTS task_tags (
  task_id TEXT NOT NULL REFERENCES voded(id) ON DELETE CASCADE,
  tag_id TEXT NOT NULL REFERENCES tags(id) ON DELETE CASCADE,
  hlc TEXT NOT NULL,
  deleted_hlc TEXT,
  PRIMARY KEY (task_id, tag_id)
);
CREATE TABLE IF NOT EXISTS comments (
  id TEXT PRIMARY KEY,
  task_id TEXT NOT NULL REFERENCES voded(id) ON DELETE CASCADE,
  author_id TEXT NOT NULL DEFAULT 'local',
  body TEXT NOT NULL,
  created_at TEXT NOT NULL,
  updated_hlc TEXT NOT NULL,
  deleted_hlc TEXT
);
CREATE TABLE IF NOT EXISTS task_events (
  id TEXT PRIMARY KEY,
  task_id TEXT NOT NULL REFERENCES voded(id) ON DELETE CASCADE,
  type TEXT NOT NULL,
  field TEXT,
  old_value TEXT,
  new_value TEXT,
  actor_id TEXT NOT NULL DEFAULT 'local',
  at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS media (
  sha256 TEXT PRIMARY KEY,
  ext TEXT NOT NULL,
  mime TEXT NOT NULL,
  size INTEGER NOT NULL,
  created_hlc TEXT NOT NULL,
  deleted_hlc TEXT
);
CREATE TABLE IF NOT EXISTS settings (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS sync_state (
  device_id TEXT PRIMARY KEY,
  device_name TEXT,
  account_email TEXT,
  folder_id TEXT,
  last_sync_at TEXT,
  last_error TEXT
);
CREATE INDEX IF NOT EXISTS idx_voded_status_due ON voded(status, due_date);
CREATE INDEX IF NOT EXISTS idx_voded_group ON voded(group_id);
CREATE INDEX IF NOT EXISTS idx_voded_priority ON voded(priority);
CREATE INDEX IF NOT EXISTS idx_task_tags_tag ON task_tags(tag_id);
CREATE INDEX IF NOT EXISTS idx_comments_task ON comments(task_id);
CREATE INDEX IF NOT EXISTS idx_task_events_task ON task_events(task_id);
)sql"},
    {3, R"sql(
ALTER TABLE voded ADD COLUMN planned_minutes INTEGER;
CREATE TABLE IF NOT EXISTS time_entries (
  id TEXT PRIMARY KEY,
  task_id TEXT NOT NULL REFERENCES voded(id) ON DELETE CASCADE,
  minutes INTEGER NOT NULL CHECK (minutes > 0),
  entry_date TEXT NOT NULL,
  created_at TEXT NOT NULL,
  created_hlc TEXT NOT NULL,
  deleted_hlc TEXT
);
CREATE INDEX IF NOT EXISTS idx_time_entries_task ON time_entries(task_id);
CREATE INDEX IF NOT EXISTS idx_time_entries_date ON time_entries(entry_date);
)sql"},
    {4, R"sql(
ALTER TABLE time_entries ADD COLUMN updated_hlc TEXT;
)sql"},
    {5, R"sql(
CREATE TABLE IF NOT EXISTS checklist_items (
  id TEXT PRIMARY KEY,
  task_id TEXT NOT NULL REFERENCES voded(id) ON DELETE CASCADE,
  text TEXT NOT NULL,
  done INTEGER NOT NULL DEFAULT 0,
  sort_order INTEGER NOT NULL DEFAULT 0,
  created_hlc TEXT NOT NULL,
  updated_hlc TEXT NOT NULL,
  deleted_hlc TEXT
);
CREATE INDEX IF NOT EXISTS idx_checklist_task ON checklist_items(task_id);
)sql"},
    {6, R"sql(
CREATE TABLE IF NOT EXISTS recurrences (
  id TEXT PRIMARY KEY,
  task_id TEXT NOT NULL UNIQUE REFERENCES voded(id) ON DELETE CASCADE,
  rule TEXT NOT NULL,
  next_date TEXT NOT NULL,
  created_hlc TEXT NOT NULL,
  updated_hlc TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_recurrences_next ON recurrences(next_date);
)sql"},
    {7, R"sql(
ALTER TABLE checklist_items ADD COLUMN weight INTEGER NOT NULL DEFAULT 1;
)sql"},
    // The former list mode "today" also showed overdue tasks, which "todayAndEarlier" does now.
    {8, R"sql(
UPDATE settings SET value = 'todayAndEarlier' WHERE key = 'list_mode' AND value = 'today';
UPDATE settings SET value = replace(value, '"today"', '"todayAndEarlier"')
  WHERE key = 'list_modes' AND value LIKE '%"today"%';
)sql"},
    {9, R"sql(
CREATE TABLE IF NOT EXISTS task_open_history (
  task_id TEXT PRIMARY KEY REFERENCES voded(id) ON DELETE CASCADE,
  opened_at TEXT NOT NULL,
  changed INTEGER NOT NULL DEFAULT 0,
  baseline TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_task_open_history_opened ON task_open_history(opened_at);
)sql"},
    {10, R"sql(
ALTER TABLE voded ADD COLUMN pinned INTEGER NOT NULL DEFAULT 0;
)sql"},
}};

}  // namespace

std::span<const Migration> migrations() { return kMigrations; }

Db open_database_file(const std::filesystem::path& file) {
  return Db(file.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
}

void configure_connection(Db& db) {
  try {
    db.exec_script("PRAGMA journal_mode = WAL");
    db.exec_script("PRAGMA foreign_keys = ON");
    db.exec_script("PRAGMA busy_timeout = 5000");
    // The engine's default page cache, 2 MiB, named here because the task list depends on it: the
    // list reads the tasks in the table's order and each child page once, so a small cache reads
    // no page twice, while a larger one only adds fresh memory to fault in for every page it reads
    // (at 8 MiB, about an eighth of the overdue list of 10,000 tasks). The memory of a sort is set
    // apart from it (Db). A per-connection setting: nothing is stored.
    db.exec_script("PRAGMA cache_size = -2000");
  } catch (const DbError& e) {
    throw AppError::db(e.what());
  }
}

void migrate(Db& db) {
  int64_t version;
  try {
    version = db.query_int64("PRAGMA user_version");
  } catch (const DbError& e) {
    throw AppError::db(e.what());
  }
  if (version > kSchemaVersion) throw AppError::unknown_schema(version);
  for (const Migration& m : kMigrations) {
    if (m.version <= version) continue;
    try {
      // A script and its version mark land together, so a script that fails half-way leaves the
      // file at the previous version instead of with, say, an added column that makes every later
      // start fail on "duplicate column". Script 1 carries its own BEGIN/COMMIT.
      const std::string mark = "PRAGMA user_version = " + std::to_string(m.version);
      if (m.version == 1) {
        db.exec_script(m.script);
        db.exec_script(mark);
      } else {
        Transaction tx(db);
        db.exec_script(m.script);
        db.exec_script(mark);
        tx.commit();
      }
    } catch (const DbError& e) {
      throw AppError::db(e.what());
    }
  }
}

std::string ensure_device_id(Db& db) {
  try {
    return db.query_text("SELECT value FROM meta WHERE key = 'device_id'");
  } catch (const DbError&) {
    // No readable id: make one. Its insert failing ends start-up with the engine's own text.
  }
  std::string id = new_id();
  db.exec("INSERT INTO meta (key, value) VALUES ('device_id', ?1)", id);
  return id;
}

}  // namespace voded
