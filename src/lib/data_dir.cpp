/*
 * Picks the data folder from the environment or the executable's location, and creates it with its
 * sub-folders. File system failures arrive as error codes and leave as AppError.
 */
#include "lib/data_dir.h"

#include <cstdlib>
#include <string>
#include <string_view>

#include "lib/app_error.h"
#include "lib/text.h"

namespace voded {

namespace fs = std::filesystem;

fs::path resolve_data_dir() {
  if (const char* value = std::getenv(kDataDirVariable)) {
    std::string_view v(value);
    if (is_valid_utf8(v) && !is_blank(v)) return fs::path(std::string(v));
  }
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) throw AppError::app_dir(ec.message());
  // The root folder is its own parent, so the comparison catches a path with nothing above it.
  if (!exe.has_parent_path() || exe.parent_path() == exe) throw AppError::app_dir("у EXE нет родительской папки");
  return exe.parent_path() / kDataDirName;
}

void create_data_folders(const fs::path& data_dir) {
  std::error_code ec;
  fs::create_directories(data_dir, ec);
  if (ec) throw AppError::app_dir(ec.message());
  for (const char* sub : kDataSubfolders) {
    // A folder that already exists is no error, so repeated starts pass.
    fs::create_directories(data_dir / sub, ec);
    if (ec) throw AppError::app_dir(ec.message());
  }
}

}  // namespace voded
