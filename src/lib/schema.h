// The database file: how the working connection is opened, the schema scripts that bring a file
// up to the current version, and the device id.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "lib/db.h"

namespace voded {

inline constexpr int64_t kSchemaVersion = 10;
inline constexpr const char* kDatabaseFileName = "brenvo-voded.db";

struct Migration {
  int64_t version;
  std::string_view script;
};

std::span<const Migration> migrations();

// Read-write, created when missing, URI names allowed, no engine mutex: the data lock
// serialises every use of the connection.
Db open_database_file(const std::filesystem::path& file);

// WAL journal, foreign keys on, 5000 ms busy timeout. Throws AppError(Db).
void configure_connection(Db& db);

// Refuses a file newer than this program (AppError UnknownSchema, file untouched) and runs the
// missing scripts. Throws AppError(Db) when a script fails; the versions before it stay.
void migrate(Db& db);

// The stored device id, or a new one inserted when the row cannot be read.
std::string ensure_device_id(Db& db);

}  // namespace voded
