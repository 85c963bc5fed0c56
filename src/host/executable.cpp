#include "host/executable.h"

#include <string_view>

namespace platform {

namespace fs = std::filesystem;

OwnExecutable own_executable_from_link(const std::string& link_text, const fs::path& link) {
  constexpr std::string_view kDeleted = " (deleted)";
  if (!link_text.ends_with(kDeleted)) return {link_text, link_text, false};
  std::error_code ec;
  // A file whose own name ends so, still in its place: the link leads to that very file.
  if (fs::equivalent(link_text, link, ec)) return {link_text, link_text, false};
  const fs::path named = link_text.substr(0, link_text.size() - kDeleted.size());
  // Replaced while it ran (an update): the new file at the path is the program now.
  if (fs::is_regular_file(named, ec)) return {named, named, false};
  // Removed: only the link still reaches the file. A process started through it is named after
  // the link ("exe"), but it runs, which matters more.
  return {named, link, true};
}

Result<OwnExecutable> own_executable() {
  const fs::path link = "/proc/self/exe";
  std::error_code ec;
  const fs::path text = fs::read_symlink(link, ec);
  if (ec) return Result<OwnExecutable>::failure(ec.message());
  return Result<OwnExecutable>::of(own_executable_from_link(text.native(), link));
}

}  // namespace platform
