// The shared state of a run: the data folder and the one data lock around the database
// connection and the clock. The lock is not re-entrant; code that runs while a caller holds it
// takes a DbState& instead of AppState.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/db.h"
#include "lib/hlc.h"

namespace voded {

// The task list's latest answers by their arguments, kept while the database and the local date
// stay as they were: the main panel reloads once a minute and at every focus, and most of those
// reloads find nothing changed.
struct ListMemo {
  std::string mark;  // Db::write_mark and the local date the answers belong to
  // arguments -> answer's JSON text, newest first; an answer handed out is shared, not copied
  std::vector<std::pair<std::string, std::shared_ptr<const std::string>>> answers;
  // The counters (active tasks, and those of them due today): asked for at every reload and by
  // the tray's tooltip after it, each a count over the whole task table.
  std::optional<std::array<int64_t, 2>> counters;
};

struct DbState {
  Hlc clock;
  Db conn;
  ListMemo list_memo;

  std::string stamp() { return hlc_stamp(clock); }
};

class DbLock;
// The memo, emptied first when the database or the local date changed since it was filled.
ListMemo& current_list_memo(DbLock& db);

class DbLock {
 public:
  DbLock(std::mutex& m, DbState& db) : guard_(m), db_(db) {}
  DbState* operator->() { return &db_; }
  DbState& operator*() { return db_; }
  Db& conn() { return db_.conn; }
  std::string stamp() { return db_.stamp(); }

 private:
  std::unique_lock<std::mutex> guard_;
  DbState& db_;
};

struct AppState {
  // The data folder as text (undecodable bytes shown as U+FFFD): what the pages are told.
  std::string data_dir;
  // The same folder as the file system names it; files are always reached through this one.
  std::filesystem::path data_path;

  DbLock lock() { return DbLock(mutex_, db_); }

  AppState(std::filesystem::path path, DbState db);
  AppState(const AppState&) = delete;

 private:
  std::mutex mutex_;
  DbState db_;
};

}  // namespace voded
