// The data folder: where it is and the sub-folders it holds.
#pragma once

#include <filesystem>

namespace voded {

inline constexpr const char* kDataDirVariable = "BRENVO_DATA_DIR";
inline constexpr const char* kDataDirName = "BrenvoVodedData";
inline constexpr const char* kDataSubfolders[] = {"media", "fonts", "backups", "logs", "exports"};

// BRENVO_DATA_DIR when set, valid UTF-8 and not blank (kept untrimmed); else BrenvoVodedData beside
// the executable. Throws AppError(AppDir).
std::filesystem::path resolve_data_dir();

// The data folder and its sub-folders, with missing parents. Throws AppError(AppDir).
void create_data_folders(const std::filesystem::path& data_dir);

}  // namespace voded
