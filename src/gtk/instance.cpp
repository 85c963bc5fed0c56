// The program's process: one running instance per user session with a hand-off from a second
// start, restart, and start at login through an XDG autostart entry.
#include "gtk/gtk_app.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include <glib-unix.h>

#include "gtk/gtk_shell.h"
#include "host/autostart.h"
#include "host/executable.h"

namespace platform::gtk {

namespace fs = std::filesystem;

namespace {

// Names the single-instance lock and the listening socket that a restarting run hands to the run
// it starts, and its own process id: "LOCK_FD,SOCKET_FD,PID".
const char* const kHandOverVariable = "BRENVO_VODED_HAND_OVER";

bool set_close_on_exec(int fd, bool on) {
  int flags = fcntl(fd, F_GETFD);
  return flags >= 0 && fcntl(fd, F_SETFD, on ? (flags | FD_CLOEXEC) : (flags & ~FD_CLOEXEC)) == 0;
}

// The processes whose parent is this one.
std::vector<pid_t> own_children() {
  std::vector<pid_t> out;
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(it->path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // "pid (comm) state ppid ...": the command may hold blanks and parentheses.
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    long ppid = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &ppid) == 2 && ppid == getpid()) {
      out.push_back(static_cast<pid_t>(std::stol(name)));
    }
  }
  return out;
}

struct HandOver {
  int lock_fd;
  int socket_fd;
  pid_t predecessor;
};

// The lock and socket a restarting run handed over, when the variable names them and they are what
// it says: the lock held on our (shared) open file, a listening Unix socket. Anything else is
// ignored, and the start takes the instance the usual way.
std::optional<HandOver> take_hand_over() {
  const char* value = std::getenv(kHandOverVariable);
  if (!value) return std::nullopt;
  HandOver h{};
  long pid = 0;
  const bool parsed = std::sscanf(value, "%d,%d,%ld", &h.lock_fd, &h.socket_fd, &pid) == 3;
  unsetenv(kHandOverVariable);  // not for anything this run starts
  h.predecessor = static_cast<pid_t>(pid);
  if (!parsed || h.lock_fd < 0 || h.socket_fd < 0 || h.lock_fd == h.socket_fd) return std::nullopt;
  int listening = 0, domain = 0;
  socklen_t len = sizeof listening;
  if (getsockopt(h.socket_fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &len) != 0 || !listening) return std::nullopt;
  len = sizeof domain;
  if (getsockopt(h.socket_fd, SOL_SOCKET, SO_DOMAIN, &domain, &len) != 0 || domain != AF_UNIX) return std::nullopt;
  if (flock(h.lock_fd, LOCK_EX | LOCK_NB) != 0) return std::nullopt;
  if (!set_close_on_exec(h.lock_fd, true) || !set_close_on_exec(h.socket_fd, true)) return std::nullopt;
  return h;
}

}  // namespace

Status GtkApp::restart() {
  // A new process is started and this one ends. The new one gets the single-instance lock and the
  // listening socket as they are, so that at no moment is the instance free: it never hands its
  // start to this one, and a start made meanwhile reaches it once it runs. It waits for this one
  // to be gone before it builds anything, so hot keys, tray icon and windows never exist twice.
  if (instance.lock_fd < 0 || instance.socket_fd < 0) return Status::failure("restart failed: no instance lock");
  std::fflush(nullptr);
  std::string hand_over = std::string(kHandOverVariable) + "=" + std::to_string(instance.lock_fd) + "," +
                          std::to_string(instance.socket_fd) + "," + std::to_string(getpid());
  std::vector<char*> env;
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, kHandOverVariable, std::strlen(kHandOverVariable)) != 0) env.push_back(*e);
  }
  env.push_back(hand_over.data());
  env.push_back(nullptr);
  // Started from the executable's own path where it can be, not through the /proc/self/exe link:
  // the kernel names a process after the file it was started from, and process lists, pgrep,
  // killall and window-manager rules look for the program's name, not "exe".
  const Result<OwnExecutable> exe = own_executable();
  if (!exe.ok()) return Status::failure("restart failed: " + exe.error);
  std::string arg0 = exe.value->path.filename().string();
  char* argv[] = {arg0.data(), nullptr};

  pid_t child = 0;
  int rc = EBADF;
  if (set_close_on_exec(instance.lock_fd, false) && set_close_on_exec(instance.socket_fd, false)) {
    rc = posix_spawn(&child, exe.value->start.c_str(), nullptr, nullptr, argv, env.data());
  }
  set_close_on_exec(instance.lock_fd, true);
  set_close_on_exec(instance.socket_fd, true);
  if (rc != 0) return Status::failure(std::string("restart failed: ") + std::strerror(rc));

  // From here on the new run answers second starts.
  if (instance.hand_off_source) g_source_remove(instance.hand_off_source);
  instance.hand_off_source = 0;
  instance.successor = child;
  exit(0);
  return {};
}

void GtkApp::end_helper_processes() {
  std::vector<pid_t> helpers;
  for (pid_t pid : own_children()) {
    if (pid != instance.successor) helpers.push_back(pid);
  }
  for (pid_t pid : helpers) kill(pid, SIGTERM);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (pid_t pid : helpers) {
    // The toolkit may have reaped one already (ECHILD): then it is gone too.
    while (waitpid(pid, nullptr, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > until) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
}

Status GtkApp::autostart_enable() {
  const Result<OwnExecutable> exe = own_executable();
  if (!exe.ok()) return Status::failure(exe.error);
  return enable_autostart(product_name, *exe.value);
}

Status GtkApp::autostart_disable() { return disable_autostart(); }

Result<bool> GtkApp::autostart_is_enabled() const {
  // An entry made before the file was removed names the path it had: it is still this program's.
  const Result<OwnExecutable> exe = own_executable();
  if (!exe.ok()) return Result<bool>::failure(exe.error);
  return autostart_registered(exe.value->path);
}

Status GtkShell::take_single_instance() {
  if (std::optional<HandOver> h = take_hand_over()) {
    // Started by a restart: the lock and the socket are ours already. The run that started us
    // ends at once; its hot keys and tray icon go with it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (getppid() == h->predecessor && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    app_.instance.lock_fd = h->lock_fd;
    app_.instance.socket_fd = h->socket_fd;
    app_.instance.hand_off_source = g_unix_fd_add(h->socket_fd, G_IO_IN, &GtkShell::on_hand_off, this);
    return {};
  }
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
  app_.instance.lock_fd = lock;
  app_.instance.socket_fd = s;
  app_.instance.hand_off_source = g_unix_fd_add(s, G_IO_IN, &GtkShell::on_hand_off, this);
  return {};
}

gboolean GtkShell::on_hand_off(gint fd, GIOCondition, gpointer data) {
  return guard_entry("a second start's hand-off", gboolean{G_SOURCE_CONTINUE}, [&]() -> gboolean {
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
  });
}

}  // namespace platform::gtk
