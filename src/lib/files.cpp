#include "lib/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "lib/ids.h"

namespace voded {

namespace fs = std::filesystem;

namespace {

// A record id as new_id writes it: 8-4-4-4-12 lower-case hex digits.
bool is_record_id(std::string_view s) {
  if (s.size() != 36) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return true;
}

// Whether a file name is that of write_file_whole's temporary file: "." + the target's name + "." +
// a record id + ".tmp".
bool is_whole_write_temp_name(std::string_view name) {
  constexpr std::string_view kTail = ".tmp";
  // "." + at least one character + "." + id + ".tmp"
  if (name.size() < 1 + 1 + 1 + 36 + kTail.size() || name.front() != '.') return false;
  if (name.substr(name.size() - kTail.size()) != kTail) return false;
  const std::size_t id_at = name.size() - kTail.size() - 36;
  return name[id_at - 1] == '.' && is_record_id(name.substr(id_at, 36));
}

}  // namespace

void remove_files_named(const fs::path& folder, const std::function<bool(std::string_view)>& ours) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    // unlink: a folder that happens to carry such a name is not ours to take away.
    if (ours(it->path().filename().native())) ::unlink(it->path().c_str());
  }
}

void remove_whole_write_temps(const fs::path& folder) { remove_files_named(folder, is_whole_write_temp_name); }

void write_file_whole(const fs::path& target, std::string_view bytes) {
  // Hidden and uniquely named, so two writers of the same target never share a temporary file.
  const fs::path tmp = target.parent_path() / ("." + target.filename().string() + "." + new_id() + ".tmp");
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error(std::generic_category().message(errno));
  auto fail = [&](int err) {
    if (fd >= 0) ::close(fd);
    ::unlink(tmp.c_str());
    throw std::runtime_error(std::generic_category().message(err));
  };
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) fail(errno);
  int rc = ::close(fd);
  fd = -1;
  if (rc != 0) fail(errno);
  if (::rename(tmp.c_str(), target.c_str()) != 0) fail(errno);
}

}  // namespace voded
