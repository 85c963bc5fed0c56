// A platform without a screen that still keeps the state a desktop would: a window table, scripted
// monitors and cursor, timers, tray, shortcuts, clipboard and autostart. The headless runner and
// the test double both build on it; `record` is the one place where a call is seen and may fail.
#pragma once

#include <map>
#include <set>

#include "platform/platform.h"

namespace platform {

struct SimulatedWindow {
  WindowDefinition definition;
  Rect bounds;  // outer position and inner size, physical pixels
  std::optional<Size> min_size;
  bool visible = false;
  bool focused = false;
  bool focusable = true;
  bool skip_taskbar = false;
  bool tool_window = false;
  bool always_on_top = false;
  bool minimized = false;
  bool maximized = false;
  double zoom = 1.0;
  Size icon_size;
  uint64_t native = 0;  // the window's native handle, never 0
};

class SimulatedApp : public App {
 public:
  SimulatedApp();

  Status emit(const std::string& target, const std::string& event, const Json& payload) override;
  Status allow_asset_directory(const std::string& path, bool recursive) override;

  bool has_window(const std::string& label) const override { return windows.count(label) != 0; }
  std::vector<std::string> window_labels() const override;
  Status create_window(const WindowDefinition& definition) override;
  Status show_window(const std::string& label) override;
  Status hide_window(const std::string& label) override;
  Status destroy_window(const std::string& label) override;
  Status request_close(const std::string& label) override;
  Result<bool> is_visible(const std::string& label) const override;
  Status set_position(const std::string& label, Position position) override;
  Result<Position> outer_position(const std::string& label) const override;
  Status set_size(const std::string& label, Size size) override;
  Result<Size> inner_size(const std::string& label) const override;
  Status set_min_size(const std::string& label, std::optional<Size> size) override;
  Status set_focus(const std::string& label) override;
  Result<bool> is_focused(const std::string& label) const override;
  Status set_focusable(const std::string& label, bool focusable) override;
  Status set_skip_taskbar(const std::string& label, bool skip) override;
  Status set_tool_window(const std::string& label, bool tool) override;
  Status set_always_on_top(const std::string& label, bool on_top) override;
  Status minimize(const std::string& label) override;
  Status toggle_maximize(const std::string& label) override;
  Result<bool> is_maximized(const std::string& label) const override;
  Status center(const std::string& label) override;
  Status set_icon(const std::string& label, const std::vector<uint8_t>& rgba, uint32_t width,
                  uint32_t height) override;
  Status set_zoom(const std::string& label, double zoom) override;
  Status set_dark_widgets(std::optional<bool> dark) override;
  Result<double> scale_factor(const std::string& label) const override;
  Result<Monitor> current_monitor(const std::string& label) const override;
  Result<uint64_t> native_handle(const std::string& label) const override;
  Result<uint64_t> foreground_window() const override;
  Status activate_window(uint64_t handle) override;

  Result<Position> cursor_position() const override;
  Result<std::vector<Monitor>> monitors() const override;
  Result<Monitor> primary_monitor() const override;

  void post_to_main(std::function<void()> fn) override;
  TimerId start_timer(uint32_t interval_ms, std::function<bool()> fn) override;
  void cancel_timer(TimerId id) override;
  void exit(int code) override;
  Status restart() override;

  Status tray_create(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height, const std::string& tooltip,
                     std::function<void(App&, const TrayEvent&)> on_event) override;
  Status tray_set_tooltip(const std::string& tooltip) override;
  Status tray_set_menu(const std::vector<TrayMenuItem>& items) override;

  Status register_shortcut(const std::string& accelerator) override;
  Status unregister_shortcut(const std::string& accelerator) override;
  Status unregister_all_shortcuts() override;

  Status autostart_enable() override;
  Status autostart_disable() override;
  Result<bool> autostart_is_enabled() const override;

  Status open_url(const std::string& url) override;
  Status open_path(const std::string& path) override;

  Result<ClipboardText> clipboard_read_text() override;
  Status clipboard_write_text(const std::string& text) override;

  const std::vector<uint8_t>& default_icon_rgba() const override { return icon_rgba; }
  Size default_icon_size() const override { return icon_size; }

  // Runs the work posted so far, including work that it posts in turn.
  void run_posted();
  // Fires every timer that is due at the simulated time now_ms (the clock starts at 0; a timer is
  // due its interval after the simulated time it was started at).
  void advance_timers(uint64_t now_ms);

  // The simulated world; tests script it directly.
  std::map<std::string, SimulatedWindow> windows;
  std::vector<Monitor> screens;
  std::optional<size_t> primary_screen = 0;  // index into screens; none: the desktop names no primary
  // Native handle of the window that has the keyboard, ours or another program's; 0 for none.
  uint64_t foreground = 0;
  Position cursor;
  std::optional<int> exit_code;
  int restarts = 0;
  std::string tray_tooltip;
  std::vector<TrayMenuItem> tray_menu;
  bool tray_exists = false;
  std::function<void(App&, const TrayEvent&)> tray_handler;
  std::set<std::string> shortcuts;
  bool autostart = false;
  std::optional<std::string> clipboard;  // none: the clipboard holds no text, as at start
  std::optional<bool> dark_widgets;  // as last set; none: the system's choice
  std::vector<std::string> opened;  // URLs and paths handed to the opener
  std::vector<std::string> allowed_asset_dirs;
  std::vector<uint8_t> icon_rgba;
  Size icon_size;
  // Called when a close request is made; answers whether the window may close.
  std::function<bool(const std::string& label)> on_close_request;

 protected:
  // Every operation passes through here first; a failure answers that text and changes nothing.
  virtual Status record(const std::string& operation, const std::string& detail) const;
  // What an event does once recorded (the headless runner hands it on).
  virtual void deliver(const std::string& target, const std::string& event, const Json& payload);

 private:
  struct Timer {
    uint32_t interval_ms;
    uint64_t next_ms;
    std::function<bool()> fn;
  };
  template <class F>
  Status with_window(const std::string& operation, const std::string& label, const std::string& detail, F&& change);
  template <class T, class F>
  Result<T> read_window(const std::string& operation, const std::string& label, F&& read) const;

  std::mutex posted_mutex_;
  std::vector<std::function<void()>> posted_;
  std::map<TimerId, Timer> timers_;
  TimerId next_timer_ = 1;
  uint64_t now_ms_ = 0;  // simulated time: a timer started later is due its interval after its start
  uint64_t next_native_ = 0x1000;
};

}  // namespace platform
