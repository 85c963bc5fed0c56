// A fresh data folder for one benchmark: in the system's temporary folder, opened as start-up
// opens it, its shared state in a headless application, removed with the object.
#pragma once

#include <filesystem>
#include <memory>

#include "headless/headless.h"
#include "lib/app_state.h"

namespace voded::bench {

class DataFolder {
 public:
  DataFolder();
  ~DataFolder();
  DataFolder(const DataFolder&) = delete;

  const std::filesystem::path& dir() const { return dir_; }
  const std::shared_ptr<AppState>& state() const { return state_; }
  platform::HeadlessApp& app() { return app_; }
  // The run's connection, for arranging rows between measured runs.
  Db& db() { return (*state_->lock()).conn; }

 private:
  std::filesystem::path dir_;
  platform::HeadlessApp app_;
  std::shared_ptr<AppState> state_;
};

}  // namespace voded::bench
