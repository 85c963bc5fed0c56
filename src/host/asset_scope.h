// The folders whose files the pages may load through the asset protocol. A request is served only
// when its canonical path (links and ".." resolved) lies inside an allowed folder, compared
// component by component, so "/data/media2" is not inside "/data/media".
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

namespace platform {

class AssetScope {
 public:
  // recursive: the folder and everything below it; otherwise only the files directly in it.
  void allow(const std::filesystem::path& folder, bool recursive);
  // The canonical path of the requested file when the scope allows it; nothing otherwise
  // (relative paths, missing files and anything outside every allowed folder).
  std::optional<std::filesystem::path> resolve(const std::filesystem::path& requested) const;

 private:
  struct Entry {
    std::filesystem::path folder;
    bool recursive;
  };
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
};

}  // namespace platform
