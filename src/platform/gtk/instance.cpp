// The program's process: one running instance per user session with a hand-off from a second
// start, restart, and start at login through an XDG autostart entry.
#include "platform/gtk/gtk_app.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <glib-unix.h>

#include "platform/autostart.h"
#include "platform/gtk/gtk_shell.h"

namespace platform::gtk {

namespace fs = std::filesystem;

Status GtkApp::restart() {
  // The lock file and the socket are close-on-exec, so the new process takes over the single
  // instance as soon as it starts.
  std::fflush(nullptr);
  execl("/proc/self/exe", "brenvo-voded", static_cast<char*>(nullptr));
  return Status::failure(std::string("restart failed: ") + std::strerror(errno));
}

Status GtkApp::autostart_enable() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return Status::failure(ec.message());
  return enable_autostart(product_name, exe);
}

Status GtkApp::autostart_disable() { return disable_autostart(); }

Result<bool> GtkApp::autostart_is_enabled() const {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return Result<bool>::failure(ec.message());
  return autostart_registered(exe);
}

Status GtkShell::take_single_instance() {
  fs::path dir = g_get_user_runtime_dir();
  fs::path lock_path = dir / "brenvo-voded.lock";
  fs::path socket_path = dir / "brenvo-voded.sock";
  int lock = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock < 0) return Status::failure("cannot open " + lock_path.string() + ": " + std::strerror(errno));
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (socket_path.string().size() >= sizeof addr.sun_path) return Status::failure("runtime folder path too long");
  std::strcpy(addr.sun_path, socket_path.c_str());

  if (flock(lock, LOCK_EX | LOCK_NB) != 0) {
    int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s >= 0 && connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      char cwd[4096] = "";
      if (!getcwd(cwd, sizeof cwd)) cwd[0] = '\0';
      std::string msg = voded::to_json_text(Json{{"args", Json::array()}, {"cwd", cwd}}) + "\n";
      ssize_t ignored = write(s, msg.data(), msg.size());
      (void)ignored;
    }
    std::_Exit(0);
  }
  // This process holds the lock for its whole life (the descriptor is never closed).
  unlink(socket_path.c_str());
  int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(s, 4) != 0) {
    return Status::failure("cannot listen on " + socket_path.string() + ": " + std::strerror(errno));
  }
  g_unix_fd_add(s, G_IO_IN, &GtkShell::on_hand_off, this);
  return {};
}

gboolean GtkShell::on_hand_off(gint fd, GIOCondition, gpointer data) {
  auto* self = static_cast<GtkShell*>(data);
  int c = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
  if (c < 0) return G_SOURCE_CONTINUE;
  // The message is one short line; a peer that sends nothing in time is dropped.
  timeval tv{1, 0};
  setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::string text;
  char buf[1024];
  for (ssize_t n; text.size() < 65536 && (n = read(c, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  close(c);
  Json msg = Json::parse(text, nullptr, false);
  std::vector<std::string> args;
  std::string cwd;
  if (msg.is_object()) {
    if (msg.contains("args") && msg["args"].is_array()) {
      for (const Json& a : msg["args"]) {
        if (a.is_string()) args.push_back(a.get<std::string>());
      }
    }
    if (msg.contains("cwd") && msg["cwd"].is_string()) cwd = msg["cwd"].get<std::string>();
  }
  if (self->second_instance_cb_) self->second_instance_cb_(self->app_, std::move(args), std::move(cwd));
  return G_SOURCE_CONTINUE;
}

}  // namespace platform::gtk
