// Files the program writes whole (exports, stored images, fonts).
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

namespace voded {

// Writes the bytes to a fresh temporary file beside the target, flushes it and renames it into
// place, so an interrupted write never leaves a truncated file under the real name. An existing
// file of that name is replaced. Throws std::runtime_error with the system error's text; the
// temporary file is removed then.
void write_file_whole(const std::filesystem::path& target, std::string_view bytes);

// Deletes the files (never a folder, whatever its name) directly in `folder` whose names `ours`
// accepts; a folder that cannot be read, or a file that cannot be deleted, is passed over. For the
// leftovers of our own interrupted writes, and only in a run that no other run can be writing
// beside (the single-instance lock is held).
void remove_files_named(const std::filesystem::path& folder, const std::function<bool(std::string_view)>& ours);

// Deletes the temporary files that interrupted whole-file writes left in the folder; nothing else.
void remove_whole_write_temps(const std::filesystem::path& folder);

}  // namespace voded
