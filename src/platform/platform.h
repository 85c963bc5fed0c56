// The desktop platform as the program sees it: the application handle with its shared-state store,
// event bus, windows and shell services. The core, the commands and the shell are written against
// this interface only; gtk/ implements it for a real X11 desktop, tests/support holds a double.
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

namespace platform {

using Json = nlohmann::ordered_json;

// The answer of a platform call: nothing, or an error text.
struct Status {
  std::string error;
  bool ok() const { return error.empty(); }
  static Status failure(std::string text) { return Status{text.empty() ? "unknown error" : std::move(text)}; }
};

// Where an event goes: every window, or the window with this label.
inline constexpr const char* kAllWindows = "*";

class App {
 public:
  virtual ~App() = default;

  // ---- shared state, one value per type, put in once at set-up and never removed ----
  template <class T>
  void manage(std::shared_ptr<T> value) {
    std::lock_guard lock(state_mutex_);
    state_.emplace(std::type_index(typeid(T)), std::shared_ptr<void>(std::move(value)));
  }
  template <class T>
  std::shared_ptr<T> try_state() const {
    std::lock_guard lock(state_mutex_);
    auto it = state_.find(std::type_index(typeid(T)));
    if (it == state_.end()) return nullptr;
    return std::static_pointer_cast<T>(it->second);
  }

  // ---- event bus ----
  // Sends an event with its payload to one window (by label) or to all (kAllWindows).
  virtual Status emit(const std::string& target, const std::string& event, const Json& payload) = 0;

  // ---- asset scope: folders whose files the pages may load through the asset protocol ----
  virtual Status allow_asset_directory(const std::string& path, bool recursive) = 0;

  // ---- windows ----
  virtual bool has_window(const std::string& label) const = 0;

  // ---- main loop ----
  // Runs fn on the main thread (from any thread).
  virtual void post_to_main(std::function<void()> fn) = 0;

 private:
  mutable std::mutex state_mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> state_;
};

}  // namespace platform

namespace voded {
struct CommandRequest;
}

namespace platform {

// One window-manager event of a window, as the shell reports it to the program.
enum class WindowEventKind { CloseRequested, Destroyed, Focused, Unfocused, Moved, Resized };

struct WindowEvent {
  std::string label;
  WindowEventKind kind;
};

// The generated application configuration: product facts, the window definitions, the content
// security policy and the embedded assets. Built once at start.
struct AppContext {
  std::string product_name;
  std::string version;
  Json config = Json::object();
};

// Registrations made before the shell is built, then the event loop. A real desktop implements it
// in gtk/; headless.h runs the same start-up without a desktop.
class Shell {
 public:
  virtual ~Shell() = default;
  virtual void on_second_instance(std::function<void(App&, std::vector<std::string> args, std::string cwd)> cb) = 0;
  virtual void register_opener() = 0;
  virtual void register_autostart(std::vector<std::string> launch_args) = 0;
  virtual void on_global_shortcut(std::function<void(App&, const std::string& shortcut, bool pressed)> cb) = 0;
  virtual void on_window_event(std::function<void(App&, const WindowEvent&)> cb) = 0;
  // The command handler answers false when the name is no command; the shell then answers itself.
  virtual void on_command(std::function<bool(App&, voded::CommandRequest)> handler) = 0;
  // Runs once on the main thread when the loop is ready; an error text ends the process.
  virtual void on_setup(std::function<Status(App&)> hook) = 0;
  // Builds the application from the registrations and the configuration.
  virtual Status build(AppContext context) = 0;
  // Runs the event loop on the calling thread; answers the exit code.
  virtual int run_loop() = 0;
};

}  // namespace platform
