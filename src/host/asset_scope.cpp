#include "host/asset_scope.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

// Components of `inner` after those of `outer`, or -1 when outer is not a prefix of inner.
long depth_below(const fs::path& outer, const fs::path& inner) {
  auto o = outer.begin(), i = inner.begin();
  for (; o != outer.end(); ++o, ++i) {
    // A trailing separator shows up as an empty last component; it adds nothing.
    if (o->empty() && std::next(o) == outer.end()) break;
    if (i == inner.end() || *o != *i) return -1;
  }
  return std::distance(i, inner.end());
}

}  // namespace

void AssetScope::allow(const fs::path& folder, bool recursive) {
  std::lock_guard lock(mutex_);
  entries_.push_back({folder, recursive});
}

std::optional<fs::path> AssetScope::resolve(const fs::path& requested) const {
  if (!requested.is_absolute()) return std::nullopt;
  std::error_code ec;
  fs::path file = fs::canonical(requested, ec);
  if (ec) return std::nullopt;
  std::lock_guard lock(mutex_);
  for (const Entry& e : entries_) {
    // The folder is resolved at check time too: it may be created or linked after it was allowed.
    fs::path folder = fs::canonical(e.folder, ec);
    if (ec) continue;
    long depth = depth_below(folder, file);
    if (depth >= 1 && (e.recursive || depth == 1)) return file;
  }
  return std::nullopt;
}

}  // namespace platform
