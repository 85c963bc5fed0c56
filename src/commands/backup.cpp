#include "commands/backup.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/app_state.h"
#include "lib/clock.h"
#include "lib/data_dir.h"
#include "lib/files.h"
#include "lib/text.h"

namespace voded {

namespace fs = std::filesystem;

namespace {

constexpr int64_t kDayMs = 86'400'000;
constexpr std::string_view kBackupPrefix = "brenvo-tasks-";

bool is_backup_name(std::string_view name);
fs::path create_backup(Db& conn, const fs::path& data_dir);

[[noreturn]] void fail_system(const std::error_code& ec) { throw std::runtime_error(ec.message()); }

struct BackupEntry {
  fs::path path;
  // None when the metadata cannot be read (a dangling link, say): such an entry counts as older
  // than every other.
  std::optional<fs::file_time_type> written;
};

// The backups of the folder in listing order. An entry the listing cannot go past ends the list;
// a folder that cannot be opened throws.
std::vector<BackupEntry> list_backups(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) fail_system(ec);
  std::vector<BackupEntry> out;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path& path = it->path();
    if (!is_backup_name(path.filename().native())) continue;
    std::error_code mec;
    // Follows links: a link's age is its target's.
    fs::file_time_type written = fs::last_write_time(path, mec);
    out.push_back({path, mec ? std::nullopt : std::optional(written)});
  }
  return out;
}

// "%Y%m%d-%H%M%S-%f" of the local time, %f being the nanoseconds of the second in nine digits.
std::string backup_time_text(int64_t ns) {
  int64_t nanos = ns % 1'000'000'000;
  if (nanos < 0) nanos += 1'000'000'000;
  const int64_t ms = (ns - nanos) / 1'000'000;  // the whole second, for the date and time of day
  char digits[16];
  std::snprintf(digits, sizeof digits, "%09lld", static_cast<long long>(nanos));
  return local_time_format(ms, "%Y%m%d-%H%M%S-") + digits;
}

// A file of `backups` counts as a backup when the text after the last dot of its name is exactly
// "db" (case-sensitive); a name whose only dot is its first character has no extension.
bool is_backup_name(std::string_view name) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  return name.substr(dot + 1) == "db";
}

// Whether a name is that of a copy that create_backup had not finished: the backup's own name
// followed by ".part", or by ".part-journal", the engine's journal beside it.
bool is_partial_backup_name(std::string_view name) {
  if (name.substr(0, kBackupPrefix.size()) != kBackupPrefix) return false;
  name.remove_prefix(kBackupPrefix.size());
  // "%Y%m%d-%H%M%S-%f": 8, 6 and 9 digits with hyphens between.
  constexpr std::string_view kTime = "DDDDDDDD-DDDDDD-DDDDDDDDD";
  if (name.size() < kTime.size()) return false;
  for (std::size_t i = 0; i < kTime.size(); ++i) {
    const bool digit = name[i] >= '0' && name[i] <= '9';
    if (kTime[i] == 'D' ? !digit : name[i] != '-') return false;
  }
  name.remove_prefix(kTime.size());
  return name == ".db.part" || name == ".db.part-journal";
}

}  // namespace

void remove_partial_backups(const fs::path& data_dir) { remove_files_named(data_dir / "backups", is_partial_backup_name); }

void ensure_daily_backup(Db& conn, const fs::path& data_dir) {
  const fs::path folder = data_dir / "backups";
  // A copy written exactly 24 hours ago still counts as fresh.
  const auto limit = std::chrono::system_clock::time_point(std::chrono::milliseconds(now_ms() - kDayMs));
  for (const BackupEntry& e : list_backups(folder)) {
    if (!e.written) continue;
    if (std::chrono::file_clock::to_sys(*e.written) >= limit) return;
  }
  create_backup(conn, data_dir);
}

namespace {

// Writes a new backup with VACUUM INTO, then deletes the oldest backups by last-write time until
// seven remain (a failed deletion is ignored). Answers the new file's path. Throws as ensure_daily_backup does.
fs::path create_backup(Db& conn, const fs::path& data_dir) {
  const fs::path folder = data_dir / "backups";
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) fail_system(ec);

  // Backslashes are ordinary file-name characters here, so the path goes to the engine as it is.
  const fs::path path = folder / (std::string(kBackupPrefix) + backup_time_text(now_ns()) + ".db");
  // The copy is made under a name that is not a backup's and renamed once complete: a copy cut
  // short by a crash must never count as the fresh backup that lets older, sound ones be pruned.
  if (fs::exists(path, ec)) throw DbError("output file already exists");
  fs::path partial = path;
  partial += ".part";
  fs::remove(partial, ec);
  try {
    conn.exec("VACUUM INTO ?1", partial.string());
  } catch (...) {
    fs::remove(partial, ec);
    throw;
  }
  std::error_code renamed;
  fs::rename(partial, path, renamed);
  if (renamed) {
    fs::remove(partial, ec);
    fail_system(renamed);
  }

  std::vector<BackupEntry> backups = list_backups(folder);
  // Oldest first; unreadable entries before all others; equal ages keep listing order.
  std::stable_sort(backups.begin(), backups.end(), [](const BackupEntry& a, const BackupEntry& b) {
    if (!a.written || !b.written) return !a.written && b.written;
    return *a.written < *b.written;
  });
  for (std::size_t i = 0; i + kBackupsKept < backups.size(); ++i) {
    // unlink, not remove: an entry named like a backup that is a folder is never taken away.
    // A failed deletion is ignored and the entry still counts as gone.
    ::unlink(backups[i].path.c_str());
  }
  return path;
}

}  // namespace

Json cmd_backup_create(Call& c) {
  auto db = c.state().lock();
  // The folder is found again as at start-up, not taken from the shared state.
  const fs::path data_dir = resolve_data_dir();
  return to_valid_utf8(create_backup(db.conn(), data_dir).string());
}

}  // namespace voded
