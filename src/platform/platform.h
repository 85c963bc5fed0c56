// The desktop platform as the program sees it: the application handle with its shared-state store,
// event bus, windows and shell services. The core, the commands and the shell are written against
// this interface only; gtk/ implements it for a real X11 desktop, tests/support holds a double.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace platform {

using Json = nlohmann::ordered_json;

// The answer of a platform call: nothing, or an error text.
struct [[nodiscard]] Status {
  std::string error;
  bool ok() const { return error.empty(); }
  static Status failure(std::string text) { return Status{text.empty() ? "unknown error" : std::move(text)}; }
};

// A value or an error text.
template <class T>
struct [[nodiscard]] Result {
  std::optional<T> value;
  std::string error;
  bool ok() const { return value.has_value(); }
  static Result of(T v) { return Result{std::move(v), {}}; }
  static Result failure(std::string text) { return Result{std::nullopt, text.empty() ? "unknown error" : std::move(text)}; }
};

// Where an event goes: every window, or the window with this label.
inline constexpr const char* kAllWindows = "*";

// Positions and sizes are physical (device) pixels unless a name says otherwise.
struct Position {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const Position&) const = default;
};
struct Size {
  uint32_t width = 0;
  uint32_t height = 0;
  bool operator==(const Size&) const = default;
};
struct Rect {
  Position position;
  Size size;
  bool operator==(const Rect&) const = default;
};

struct Monitor {
  std::string name;
  Rect bounds;     // the whole monitor
  Rect work_area;  // without panels and docks
  double scale_factor = 1.0;
};

// How a window is built. Sizes here are logical pixels, as a configuration states them.
struct WindowDefinition {
  std::string label;
  std::string url = "index.html";  // a page of the embedded front end, relative to its root
  std::string title;
  double width = 800;
  double height = 600;
  std::optional<double> min_width, min_height;
  bool visible = true;
  bool focused = true;
  bool decorations = true;
  bool transparent = false;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool resizable = true;
  bool shadow = true;
  // Builds the page so that it runs its animation frames while the window is still out of sight.
  bool render_hidden = false;
};

struct TrayMenuItem {
  std::string id;    // reported back on activation; empty for a separator
  std::string text;
};

// LeftClick is reported when the left button is released over the icon, once per release (a
// double click gives two of them and one DoubleClick); a press reports nothing.
enum class TrayEventKind { LeftClick, RightClick, DoubleClick, MenuItem };
struct TrayEvent {
  TrayEventKind kind;
  std::string menu_id;  // for MenuItem
};

using TimerId = uint64_t;

struct ClipboardText {
  std::optional<std::string> text;
  std::string none_reason;  // why there is no text, when there is none
};
// The reasons the desktops give for a clipboard without text.
inline constexpr const char* kEmptyClipboardText = "буфер обмена пуст";
inline constexpr const char* kNotTextClipboardText = "в буфере обмена данные другого вида";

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

  // ---- windows (main thread only, unless a caller posts the call there) ----
  virtual bool has_window(const std::string& label) const = 0;
  virtual std::vector<std::string> window_labels() const = 0;
  virtual Status create_window(const WindowDefinition& definition) = 0;
  virtual Status show_window(const std::string& label) = 0;
  virtual Status hide_window(const std::string& label) = 0;
  // Closes without asking: no close request is reported.
  virtual Status destroy_window(const std::string& label) = 0;
  // Asks to close, as the window manager would; the window-event handler may veto it.
  virtual Status request_close(const std::string& label) = 0;
  virtual Result<bool> is_visible(const std::string& label) const = 0;
  // Outer position (frame included) and inner size.
  virtual Status set_position(const std::string& label, Position position) = 0;
  virtual Result<Position> outer_position(const std::string& label) const = 0;
  virtual Status set_size(const std::string& label, Size size) = 0;
  virtual Result<Size> inner_size(const std::string& label) const = 0;
  virtual Status set_min_size(const std::string& label, std::optional<Size> size) = 0;
  virtual Status set_focus(const std::string& label) = 0;
  virtual Result<bool> is_focused(const std::string& label) const = 0;
  virtual Status set_focusable(const std::string& label, bool focusable) = 0;
  virtual Status set_skip_taskbar(const std::string& label, bool skip) = 0;
  // A utility window that window managers keep off task switchers.
  virtual Status set_tool_window(const std::string& label, bool tool) = 0;
  virtual Status set_always_on_top(const std::string& label, bool on_top) = 0;
  virtual Status minimize(const std::string& label) = 0;
  virtual Status toggle_maximize(const std::string& label) = 0;
  virtual Result<bool> is_maximized(const std::string& label) const = 0;
  virtual Status center(const std::string& label) = 0;
  // Taskbar icon from RGBA pixels, row by row, width * height * 4 bytes.
  virtual Status set_icon(const std::string& label, const std::vector<uint8_t>& rgba, uint32_t width,
                          uint32_t height) = 0;
  virtual Status set_zoom(const std::string& label, double zoom) = 0;
  // Light or dark native widgets for the whole program (what the web views draw natively, such as
  // the open list of a select); none gives the system's own choice back. The default answers a
  // failure: the widgets then keep the system's look.
  virtual Status set_dark_widgets(std::optional<bool> dark) {
    (void)dark;
    return Status::failure("not supported");
  }
  virtual Result<double> scale_factor(const std::string& label) const = 0;
  virtual Result<Monitor> current_monitor(const std::string& label) const = 0;

  // ---- keyboard focus across programs, by native window handle (0 is never a handle) ----
  // The defaults answer a failure, so a platform without these keeps working: the side panel then
  // simply does not give the keyboard back when it hides.
  virtual Result<uint64_t> native_handle(const std::string&) const { return Result<uint64_t>::failure("not supported"); }
  // The window of any program that has the keyboard now; 0 when none has.
  virtual Result<uint64_t> foreground_window() const { return Result<uint64_t>::failure("not supported"); }
  // Brings the window with this native handle to the front with the keyboard.
  virtual Status activate_window(uint64_t) { return Status::failure("not supported"); }

  // ---- screen ----
  virtual Result<Position> cursor_position() const = 0;
  virtual Result<std::vector<Monitor>> monitors() const = 0;
  // The monitor the desktop calls primary; the default answers a failure (callers fall back to the
  // first monitor of the list).
  virtual Result<Monitor> primary_monitor() const { return Result<Monitor>::failure("not supported"); }

  // ---- main loop ----
  // Runs fn on the main thread (from any thread).
  virtual void post_to_main(std::function<void()> fn) = 0;
  // Calls fn on the main thread every interval_ms until it answers false or the timer is cancelled.
  virtual TimerId start_timer(uint32_t interval_ms, std::function<bool()> fn) = 0;
  virtual void cancel_timer(TimerId id) = 0;
  // Ends the event loop; run_loop answers the code.
  virtual void exit(int code) = 0;
  // Starts the program anew: a fresh process replaces this one.
  virtual Status restart() = 0;

  // ---- tray ----
  virtual Status tray_create(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height,
                             const std::string& tooltip, std::function<void(App&, const TrayEvent&)> on_event) = 0;
  virtual Status tray_set_tooltip(const std::string& tooltip) = 0;
  virtual Status tray_set_menu(const std::vector<TrayMenuItem>& items) = 0;

  // ---- global shortcut (the handler is the one registered with Shell::on_global_shortcut) ----
  virtual Status register_shortcut(const std::string& accelerator) = 0;
  virtual Status unregister_shortcut(const std::string& accelerator) = 0;
  // Drops every shortcut the program registered. The default answers a failure, since a platform
  // that cannot do it would leave shortcuts registered that the program believes gone.
  virtual Status unregister_all_shortcuts() { return Status::failure("not supported"); }

  // ---- start with the session ----
  virtual Status autostart_enable() = 0;
  virtual Status autostart_disable() = 0;
  virtual Result<bool> autostart_is_enabled() const = 0;

  // ---- opener: the URL or path goes to the desktop's default handler as one argument ----
  virtual Status open_url(const std::string& url) = 0;
  virtual Status open_path(const std::string& path) = 0;

  // ---- clipboard (text) ----
  // The clipboard's text; none when it holds no text (it is empty, or holds data of another kind),
  // with the reason. A failure means the clipboard could not be read at all.
  virtual Result<ClipboardText> clipboard_read_text() = 0;
  virtual Status clipboard_write_text(const std::string& text) = 0;

  // ---- the default window icon of the configuration, RGBA; empty when there is none ----
  virtual const std::vector<uint8_t>& default_icon_rgba() const = 0;
  virtual Size default_icon_size() const = 0;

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
  // For CloseRequested: calling it keeps the window open.
  std::function<void()> prevent_close;
};

}  // namespace platform
