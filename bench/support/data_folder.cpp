/*
 * Opens a throwaway store in a randomly named temporary folder and shares its state with the
 * headless app; destruction deletes the folder, ignoring removal errors.
 */
#include "support/data_folder.h"

#include <random>
#include <string>

#include "app/setup.h"
#include "lib/data_dir.h"

namespace voded::bench {

DataFolder::DataFolder() {
  std::random_device rd;
  dir_ = std::filesystem::temp_directory_path() / ("voded-bench-" + std::to_string(rd()) + std::to_string(rd()));
  create_data_folders(dir_);
  state_ = open_storage(dir_);
  app_.manage(state_);
}

DataFolder::~DataFolder() {
  state_.reset();
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

}  // namespace voded::bench
