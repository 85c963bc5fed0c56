// Files the program writes whole (exports, stored images, fonts).
#pragma once

#include <filesystem>
#include <string_view>

namespace voded {

// Writes the bytes to a fresh temporary file beside the target, flushes it and renames it into
// place, so an interrupted write never leaves a truncated file under the real name. An existing
// file of that name is replaced. Throws std::runtime_error with the system error's text; the
// temporary file is removed then.
void write_file_whole(const std::filesystem::path& target, std::string_view bytes);

}  // namespace voded
