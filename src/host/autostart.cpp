#include "host/autostart.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "lib/files.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

// The Exec value: the path in double quotes with ", `, $ and \ escaped, then every backslash and
// per-cent sign escaped once more for the desktop-entry string itself.
std::string exec_value(const fs::path& exe) {
  std::string quoted = "\"";
  for (char c : exe.string()) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  std::string out;
  for (char c : quoted) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '%') {
      out += "%%";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

fs::path autostart_entry_path() {
  // A relative XDG_CONFIG_HOME is invalid and must be ignored.
  const char* config = std::getenv("XDG_CONFIG_HOME");
  fs::path base;
  if (config != nullptr && *config != '\0' && fs::path(config).is_absolute()) {
    base = config;
  } else {
    const char* home = std::getenv("HOME");
    base = fs::path(home ? home : "") / ".config";
  }
  return base / "autostart" / "brenvo-voded.desktop";
}

namespace {

// The entry's text for the program at `exe`.
std::string autostart_entry_text(const std::string& name, const fs::path& exe) {
  return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec_value(exe) +
         "\nX-GNOME-Autostart-enabled=true\n";
}

}  // namespace

Status enable_autostart(const std::string& name, const fs::path& exe) {
  // A line break in the path would end the Exec line and let the rest be read as further keys.
  if (exe.string().find_first_of("\n\r") != std::string::npos) return Status::failure("unsupported program path");
  fs::path entry = autostart_entry_path();
  std::error_code ec;
  fs::create_directories(entry.parent_path(), ec);
  if (ec) return Status::failure(ec.message());
  try {
    voded::write_file_whole(entry, autostart_entry_text(name, exe));
  } catch (const std::exception& e) {
    return Status::failure(e.what());
  }
  return {};
}

Status enable_autostart(const std::string& name, const OwnExecutable& exe) {
  if (exe.removed) {
    return Status::failure("Автозапуск не включён: файл программы удалён (" + exe.path.string() +
                           "). Запустите программу с того места, где она теперь лежит, и включите автозапуск снова.");
  }
  return enable_autostart(name, exe.path);
}

Status disable_autostart() {
  std::error_code ec;
  fs::remove(autostart_entry_path(), ec);
  if (ec) return Status::failure(ec.message());
  return {};
}

Result<bool> autostart_registered(const fs::path& exe) {
  std::ifstream in(autostart_entry_path(), std::ios::binary);
  if (!in) return Result<bool>::of(false);
  const std::string wanted = "Exec=" + exec_value(exe);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == wanted) return Result<bool>::of(true);
  }
  return Result<bool>::of(false);
}

}  // namespace platform
