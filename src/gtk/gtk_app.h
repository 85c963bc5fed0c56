// The desktop layer's application: GTK 3 + WebKitGTK 4.1 over X11. GtkApp owns the windows (one
// web view each), the event bus, the timers, the tray icon and the shortcuts, and implements the
// platform's App on them; each concern's code lives in the file named beside it below. Every GTK
// call runs on the main thread; calls that may come from workers (emit, post_to_main, timers,
// replies) are marshalled there.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "gtk/x11_hotkeys.h"
#include "host/asset_scope.h"
#include "host/bridge.h"
#include "host/entry_guard.h"
#include "host/web_assets.h"
#include "lib/dispatch.h"
#include "platform/platform.h"
#include "platform/shell.h"

namespace platform::gtk {

using voded::CommandRequest;
using voded::CommandResult;

const char* const kNoWindow = "window not found";
const char* const kNotMainThread = "window operations must run on the main thread";

// ---- the main thread (main_loop.cpp) ----
bool on_main_thread();
// Runs fn on the main thread at the loop's next turn; callable from any thread.
void post_idle(std::function<void()> fn);
// Runs fn on the main thread: now when already there, else at the loop's next turn.
void run_on_main(std::function<void()> fn);

// A GDK rectangle as the platform's (screen.cpp).
Rect rect_of(const GdkRectangle& r);

// A pixbuf of RGBA rows, or null when the pixels do not match the size (windows.cpp).
GdkPixbuf* pixbuf_from_rgba(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height);

// A page's message to the bridge, received on its window's content manager (page_bridge.cpp).
gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data);

// Points the web process, through its environment, at a font configuration that offers the
// desktop's interface font for the pages' Windows families (page_fonts.cpp).
void alias_missing_page_fonts();
// A launch context for the programs we open (links, folders), which gets them the user's own
// font configuration back (page_fonts.cpp).
GAppLaunchContext* desktop_launch_context();

// A WebDriver session starts on the web context (automation.cpp).
void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data);

class GtkApp;
struct WindowRec;

// The address of the window's page: the program's own origin and the page its definition names.
std::string page_uri(const WindowRec& w);

struct WindowRec {
  GtkApp* app = nullptr;
  std::string label;
  WindowDefinition definition;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content = nullptr;
  // Built hidden but mapped far off-screen so the page runs its animation frames; the first show
  // brings it to its real place.
  bool parked_for_render = false;
  bool transparent = false;  // the window has an RGBA visual, so the page's background shows through
  bool page_gone = false;    // its web process ended and the page is not loaded again yet
  FetchedAnswers fetched_answers;  // long answers its page is still to fetch
  std::optional<Position> wanted_position;  // a move asked for while parked
  // Moved wholly outside every monitor (the side panel's park), and whether it is mapped there out
  // of the window manager's hands (override-redirect).
  bool offscreen = false;
  bool unmanaged = false;
  bool maximized = false;
  bool focused = false;
  Position last_position;
  Size last_size;
  SharedAnswers shared_answers;  // main thread only
};

struct Timer {
  guint source = 0;
  std::function<bool()> fn;
};

class GtkApp final : public App {
 public:
  // ---- windows (windows.cpp; their parking off-screen in parking.cpp) ----
  Status create_window(const WindowDefinition& d) override;
  bool has_window(const std::string& label) const override;
  std::vector<std::string> window_labels() const override;
  Status show_window(const std::string& label) override;
  Status hide_window(const std::string& label) override;
  Status destroy_window(const std::string& label) override;
  Status request_close(const std::string& label) override;
  Result<bool> is_visible(const std::string& label) const override;
  Status set_position(const std::string& label, Position p) override;
  Result<Position> outer_position(const std::string& label) const override;
  Status set_size(const std::string& label, Size s) override;
  Result<Size> inner_size(const std::string& label) const override;
  Status set_min_size(const std::string& label, std::optional<Size> s) override;
  Status set_skip_taskbar(const std::string& label, bool skip) override;
  Status set_tool_window(const std::string& label, bool tool) override;
  Status set_always_on_top(const std::string& label, bool on_top) override;
  Status minimize(const std::string& label) override;
  Status toggle_maximize(const std::string& label) override;
  Result<bool> is_maximized(const std::string& label) const override;
  Status center(const std::string& label) override;
  Status set_icon(const std::string& label, const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height) override;
  Status set_zoom(const std::string& label, double zoom) override;
  Status set_dark_widgets(std::optional<bool> dark) override;
  Result<double> scale_factor(const std::string& label) const override;
  const std::vector<uint8_t>& default_icon_rgba() const override { return context.default_icon_rgba; }
  Size default_icon_size() const override { return context.default_icon_size; }

  // True when the handler kept the window open.
  bool close_requested(WindowRec& w);
  void report(const std::string& label, WindowEventKind kind);
  void forget(WindowRec* w);

  // ---- focus and X11 window handles (x11_focus.cpp) ----
  Status set_focus(const std::string& label) override;
  Result<bool> is_focused(const std::string& label) const override;
  Status set_focusable(const std::string& label, bool focusable) override;
  Result<uint64_t> native_handle(const std::string& label) const override;
  Result<uint64_t> foreground_window() const override;
  Status activate_window(uint64_t handle) override;

  // ---- screen: monitors and the pointer (screen.cpp) ----
  Result<Monitor> current_monitor(const std::string& label) const override;
  Result<Monitor> primary_monitor() const override;
  Result<Position> cursor_position() const override;
  Result<std::vector<Monitor>> monitors() const override;

  // ---- event bus and the page bridge (page_bridge.cpp) ----
  Status emit(const std::string& target, const std::string& event, const Json& payload) override;
  void deliver(const std::string& label, const std::string& event, const Json& payload);
  void handle_message(WindowRec& w, JSCValue* value, WebKitScriptMessageReply* reply);

  // ---- the page scheme and the asset scheme (uri_schemes.cpp) ----
  Status allow_asset_directory(const std::string& path, bool recursive) override;
  void serve_app(WebKitURISchemeRequest* request);
  void serve_answer(WebKitURISchemeRequest* request, std::string_view id);
  void serve_asset(WebKitURISchemeRequest* request);

  // ---- main loop and timers (main_loop.cpp) ----
  void post_to_main(std::function<void()> fn) override;
  TimerId start_timer(uint32_t interval_ms, std::function<bool()> fn) override;
  void cancel_timer(TimerId id) override;
  void exit(int code) override;
  bool fire_timer(TimerId id);

  // ---- restart and start at login, an XDG autostart entry (instance.cpp) ----
  Status restart() override;
  Status autostart_enable() override;
  Status autostart_disable() override;
  Result<bool> autostart_is_enabled() const override;

  // ---- tray (tray.cpp) ----
  Status tray_create(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height, const std::string& tooltip,
                     std::function<void(App&, const TrayEvent&)> on_event) override;
  Status tray_set_tooltip(const std::string& tooltip) override;
  Status tray_set_menu(const std::vector<TrayMenuItem>& items) override;
  // Hands a click or a menu choice to the program's tray callback.
  void tray_event(const TrayEvent& event);

  // ---- global shortcut (shortcuts.cpp) ----
  Status register_shortcut(const std::string& accelerator) override;
  Status unregister_shortcut(const std::string& accelerator) override;
  Status unregister_all_shortcuts() override;

  // ---- opener (opener.cpp) ----
  Status open_url(const std::string& url) override;
  Status open_path(const std::string& path) override;
  static Status take_error(GError* error);

  // ---- clipboard (clipboard.cpp) ----
  Result<ClipboardText> clipboard_read_text() override;
  Status clipboard_write_text(const std::string& text) override;

  // ---- the shared web process and its end (web_process.cpp) ----
  // The cache model, what the web process reads from its environment when it starts, and the
  // settings every view is built with.
  void configure_web_context();
  // A view in the one web process of every window (related to window `main`'s view once it exists).
  WebKitWebView* new_web_view(WebKitUserContentManager* content);
  // When the web process ends, the window's page is loaded again.
  void watch_web_process(WindowRec& w);
  // Loads the page of every window whose web process ended, once all of them have been told.
  void recover_pages();
  bool recovery_pending = false;
  // The window's view, at creation and when it is built anew (windows.cpp).
  void attach_view(WindowRec& w);

  // ---- WebDriver automation (automation.cpp) ----
  WebKitWebView* view_for_driver();

  AppContext context;
  // The embedded assets as the page scheme serves them, unpacked on a thread of their own while
  // the rest of start-up runs (GtkShell::build).
  std::shared_future<std::shared_ptr<const UnpackedAssets>> assets;
  std::string product_name;
  std::string invoke_key;
  AssetScope scope;
  EventBus bus{[this](const std::string& w, const std::string& e, const Json& p) { deliver(w, e, p); }};
  WebKitWebContext* web_context = nullptr;
  // The settings every view is built with (configure_web_context).
  WebKitSettings* page_settings = nullptr;
  // Under WebDriver (see GtkShell::build): every view is built controlled by automation, so the
  // driver lists native-opened windows among its window handles.
  bool automation = false;
  bool main_handed_to_driver = false;
  int driver_windows = 0;
  std::function<bool(App&, CommandRequest)> command_cb;
  std::function<void(App&, const WindowEvent&)> window_event_cb;
  std::function<void(App&, const std::string&, bool)> shortcut_cb;
  std::atomic<int> exit_code{0};

  // The single-instance lock and the hand-off socket this process holds (instance.cpp), and the
  // process that a restart started to take them over.
  struct Instance {
    int lock_fd = -1;
    int socket_fd = -1;
    guint hand_off_source = 0;
    pid_t successor = 0;
  } instance;
  // After the loop of a restarted run: ends and reaps this process's own helpers (the web
  // processes), so that none is left behind for nobody to reap; the successor goes on.
  void end_helper_processes();

 private:
  template <class F>
  Status with_window(const std::string& label, F&& op) {
    if (!on_main_thread()) return Status::failure(kNotMainThread);
    auto it = windows_.find(label);
    if (it == windows_.end()) return Status::failure(kNoWindow);
    return op(*it->second);
  }
  template <class T, class F>
  Result<T> read_window(const std::string& label, F&& read) const {
    if (!on_main_thread()) return Result<T>::failure(kNotMainThread);
    auto it = windows_.find(label);
    if (it == windows_.end()) return Result<T>::failure(kNoWindow);
    return Result<T>::of(read(*it->second));
  }

  static Monitor describe(GdkMonitor* m);

  void park(WindowRec& w);
  void unpark(WindowRec& w);
  void move(WindowRec& w, Position p);

  std::map<std::string, std::unique_ptr<WindowRec>> windows_;
  mutable std::mutex labels_mutex_;
  std::set<std::string> labels_;
  std::mutex timers_mutex_;
  std::map<TimerId, Timer> timers_;
  TimerId next_timer_ = 1;
  GtkStatusIcon* tray_ = nullptr;
  GtkWidget* tray_menu_ = nullptr;
  std::function<void(App&, const TrayEvent&)> tray_cb_;
  // Each grab is known by the accelerator text it was registered with.
  X11HotKeys hotkeys_{[this](const std::string& accelerator) {
    if (shortcut_cb) shortcut_cb(*this, accelerator, true);
  }};
};

// A request of one of the two schemes, served by the app's handler; a handler that throws answers
// the request with an error rather than leave the page waiting (uri_schemes.cpp).
void serve_guarded(const char* where, WebKitURISchemeRequest* request, gpointer app,
                   void (GtkApp::*serve)(WebKitURISchemeRequest*));

}  // namespace platform::gtk
