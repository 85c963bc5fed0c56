// Database backups: complete copies of the database in the data folder's `backups`, of which only
// the newest seven remain after every backup.
#pragma once

#include <filesystem>
#include <string>

#include "lib/call.h"
#include "lib/db.h"

namespace voded {

inline constexpr std::size_t kBackupsKept = 7;

// A file of `backups` counts as a backup when the text after the last dot of its name is exactly
// "db" (case-sensitive); a name whose only dot is its first character has no extension.
bool is_backup_name(std::string_view name);

// Copies the database into `backups` when no backup younger than a day exists. Runs at start-up
// on a short connection of its own, before the shared state exists. Throws DbError (the engine's
// text) or std::runtime_error (the system error's text).
void ensure_daily_backup(Db& conn, const std::filesystem::path& data_dir);

// Writes a new backup with VACUUM INTO, then deletes the oldest backups by last-write time until
// seven remain (a failed deletion is ignored). Answers the new file's path. Throws as above.
std::filesystem::path create_backup(Db& conn, const std::filesystem::path& data_dir);

// Whether a name is that of a copy that create_backup had not finished: the backup's own name
// followed by ".part", or by ".part-journal", the engine's journal beside it.
bool is_partial_backup_name(std::string_view name);

// Deletes the unfinished copies that a run ended mid-copy left in `backups`; nothing else. Only
// for a run that no other run can be copying beside (the single-instance lock is held).
void remove_partial_backups(const std::filesystem::path& data_dir);

Json cmd_backup_create(Call& c);

}  // namespace voded
