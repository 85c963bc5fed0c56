// Database backups.
#pragma once

#include <filesystem>

#include "lib/db.h"

namespace voded {

// Copies the database into `backups` when no backup younger than a day exists. Runs at start-up
// on a short connection of its own, before the shared state exists.
void ensure_daily_backup(Db& conn, const std::filesystem::path& data_dir);

}  // namespace voded
