// Database backups: complete copies of the database in the data folder's `backups`, of which only
// the newest seven remain after every backup.
#pragma once

#include <filesystem>
#include <string>

#include "lib/call.h"
#include "lib/db.h"

namespace voded {

inline constexpr std::size_t kBackupsKept = 7;

// Copies the database into `backups` when no backup younger than a day exists. Runs at start-up
// on a short connection of its own, before the shared state exists. Throws DbError (the engine's
// text) or std::runtime_error (the system error's text).
void ensure_daily_backup(Db& conn, const std::filesystem::path& data_dir);

// Deletes the unfinished copies that a run ended mid-copy left in `backups`; nothing else. Only
// for a run that no other run can be copying beside (the single-instance lock is held).
void remove_partial_backups(const std::filesystem::path& data_dir);

Json cmd_backup_create(Call& c);

}  // namespace voded
