// Data for benchmarks: a fresh data folder opened as start-up opens it, filled with tasks shaped
// like real use. Rows are inserted directly with SQL, so the numbers measure the reads alone.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "lib/app_state.h"
#include "lib/db.h"
#include "support/data_folder.h"

namespace voded::bench {

struct SeedShape {
  int64_t tasks = 10'000;
  int groups = 10;
  int tags = 50;
  uint64_t random_seed = 20250301;
};

// What one seeding made, for benchmarks that want to name existing rows.
struct SeedSummary {
  int64_t tasks = 0, done = 0, pinned = 0, tag_links = 0, checklist_items = 0, time_entries = 0, comments = 0,
          history_rows = 0;
};

// Ids the generator uses: task i is task_id(i), 0-based; groups and tags likewise.
std::string task_id(int64_t i);
std::string group_id(int i);
std::string tag_id(int i);

// Fills an open database (schema in place) in one transaction. Due dates spread from 30 days
// before `today` ("%Y-%m-%d") to 60 days after, a quarter without one; a fifth of the tasks done,
// completed within the last 30 days; about 3 % pinned; 0-3 of the tags, a group on most tasks;
// 0-5 checklist items, 0-3 time entries, 0-2 comments and 1-4 history rows per task.
SeedSummary seed_tasks(Db& db, const SeedShape& shape, const std::string& today);

// A data folder filled with `shape`, removed with the object.
class SeededDataFolder {
 public:
  explicit SeededDataFolder(const SeedShape& shape);
  SeededDataFolder(const SeededDataFolder&) = delete;

  const std::filesystem::path& dir() const { return folder_.dir(); }
  const std::shared_ptr<AppState>& state() const { return folder_.state(); }
  const SeedSummary& summary() const { return summary_; }

 private:
  DataFolder folder_;
  SeedSummary summary_;
};

}  // namespace voded::bench
