// The desktop shell on GTK 3 + WebKitGTK 4.1 over X11: windows with one web view each, the two URI
// schemes, the script bridge, the event bus, timers, tray, global shortcut, single instance,
// autostart, opener, clipboard and restart. Every GTK call runs on the main thread; calls that
// may come from workers (emit, post_to_main, timers, replies) are marshalled there.
#include "lib/dispatch.h"
#include "platform/asset_scope.h"
#include "platform/autostart.h"
#include "platform/bridge.h"
#include "platform/gtk/desktop.h"
#include "platform/gtk/x11_hotkeys.h"
#include "platform/web_assets.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>
#include <gdk/gdkx.h>
#include <X11/Xatom.h>
// Xlib's macros collide with the platform's names.
#undef Status
#undef Bool
#undef None

namespace platform {

namespace {

namespace fs = std::filesystem;
using voded::CommandRequest;
using voded::CommandResult;

const char* const kNoWindow = "window not found";
const char* const kNotMainThread = "window operations must run on the main thread";
// The browser name WebDriver sessions ask for (capability browserName).
const char* const kDriverBrowserName = "brenvo-voded";

bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()); }

// Runs fn on the main thread at the loop's next turn; callable from any thread.
void post_idle(std::function<void()> fn) {
  auto* heap = new std::function<void()>(std::move(fn));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// Runs fn on the main thread: now when already there, else at the loop's next turn.
void run_on_main(std::function<void()> fn) {
  if (on_main_thread()) {
    fn();
    return;
  }
  post_idle(std::move(fn));
}

// "Ctrl+Alt+T" -> the modifiers and the X key name "t" (a letter key is named by its small
// letter); nothing when a part is not a modifier word.
struct Accelerator {
  unsigned modifiers = 0;
  std::string key;
};
std::optional<Accelerator> parse_accelerator(const std::string& text) {
  Accelerator out;
  size_t start = 0;
  for (size_t plus; (plus = text.find('+', start)) != std::string::npos; start = plus + 1) {
    const std::string m = text.substr(start, plus - start);
    if (m == "Ctrl") {
      out.modifiers |= X11HotKeys::kControl;
    } else if (m == "Alt") {
      out.modifiers |= X11HotKeys::kAlt;
    } else if (m == "Shift") {
      out.modifiers |= X11HotKeys::kShift;
    } else if (m == "Super") {
      out.modifiers |= X11HotKeys::kSuper;
    } else {
      return std::nullopt;
    }
  }
  out.key = text.substr(start);
  if (out.key.empty()) return std::nullopt;
  if (out.key.size() == 1) out.key[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(out.key[0])));
  return out;
}

GdkPixbuf* pixbuf_from_rgba(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height) {
  if (width == 0 || height == 0 || static_cast<uint64_t>(width) * height * 4 != rgba.size()) return nullptr;
  GBytes* bytes = g_bytes_new(rgba.data(), rgba.size());
  GdkPixbuf* pb = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(width),
                                            static_cast<int>(height), static_cast<int>(width * 4));
  g_bytes_unref(bytes);
  return pb;
}

class GtkApp;

// Equal minimum and maximum size: the window keeps exactly this size (logical pixels). Its position
// is marked as chosen (USPosition), so window managers map it where it was moved, not where their
// placement policy would put it (openbox put the side panel at 0,0 when it was mapped again).
void pin_size(GtkWindow* window, int width, int height) {
  GdkGeometry g{};
  g.min_width = g.max_width = width;
  g.min_height = g.max_height = height;
  gtk_window_set_geometry_hints(window, nullptr, &g,
                                static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE | GDK_HINT_USER_POS));
}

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
  std::optional<Position> wanted_position;  // a move asked for while parked
  // Moved wholly outside every monitor (the side panel's park), and whether it is mapped there out
  // of the window manager's hands (override-redirect).
  bool offscreen = false;
  bool unmanaged = false;
  bool maximized = false;
  bool focused = false;
  Position last_position;
  Size last_size;
};

struct Timer {
  guint source = 0;
  std::function<bool()> fn;
};

class GtkApp final : public App {
 public:
  // ---- event bus ----
  Status emit(const std::string& target, const std::string& event, const Json& payload) override {
    if (target != kAllWindows && !has_window(target)) return Status::failure(kNoWindow);
    run_on_main([this, target, event, payload] { bus.emit(target, event, payload); });
    return {};
  }

  Status allow_asset_directory(const std::string& path, bool recursive) override {
    scope.allow(path, recursive);
    return {};
  }

  // ---- windows ----
  bool has_window(const std::string& label) const override {
    std::lock_guard lock(labels_mutex_);
    return labels_.count(label) != 0;
  }
  std::vector<std::string> window_labels() const override {
    std::lock_guard lock(labels_mutex_);
    return {labels_.begin(), labels_.end()};
  }

  Status create_window(const WindowDefinition& d) override;

  Status show_window(const std::string& label) override {
    return with_window(label, [&](WindowRec& w) {
      if (w.parked_for_render) {
        unpark(w);
        return Status{};
      }
      if (w.offscreen && !gtk_widget_get_mapped(GTK_WIDGET(w.window))) {
        // Shown where it was parked (see move): mapped out of the window manager's hands.
        if (GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(w.window))) gdk_window_set_override_redirect(gw, TRUE);
        w.unmanaged = true;
      }
      gtk_widget_show(GTK_WIDGET(w.window));
      return Status{};
    });
  }
  Status hide_window(const std::string& label) override {
    return with_window(label, [&](WindowRec& w) {
      gtk_widget_hide(GTK_WIDGET(w.window));
      return Status{};
    });
  }
  Status destroy_window(const std::string& label) override {
    return with_window(label, [&](WindowRec& w) {
      gtk_widget_destroy(GTK_WIDGET(w.window));
      return Status{};
    });
  }
  Status request_close(const std::string& label) override {
    return with_window(label, [&](WindowRec& w) {
      // The same path as the window manager's close: the handler may veto it.
      if (!close_requested(w)) gtk_widget_destroy(GTK_WIDGET(w.window));
      return Status{};
    });
  }
  Result<bool> is_visible(const std::string& label) const override {
    return read_window<bool>(label, [](const WindowRec& w) {
      return !w.parked_for_render && gtk_widget_get_visible(GTK_WIDGET(w.window));
    });
  }

  Status set_position(const std::string& label, Position p) override {
    return with_window(label, [&](WindowRec& w) {
      if (w.parked_for_render) {
        w.wanted_position = p;
        return Status{};
      }
      move(w, p);
      return Status{};
    });
  }
  Result<Position> outer_position(const std::string& label) const override {
    return read_window<Position>(label, [](const WindowRec& w) {
      // A window rendering out of sight is where it was asked to go, not at its parking place:
      // placement code reads the position back and moves from there.
      if (w.parked_for_render && w.wanted_position) return *w.wanted_position;
      int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w.window));
      GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(w.window));
      // A mapped window answers where the X server has it (the window manager may have moved it
      // elsewhere than asked); otherwise GTK's own idea of it.
      if (gw && gtk_widget_get_mapped(GTK_WIDGET(w.window))) {
        GdkRectangle frame;
        gdk_window_get_frame_extents(gw, &frame);
        return Position{frame.x * scale, frame.y * scale};
      }
      int x = 0, y = 0;
      gtk_window_get_position(w.window, &x, &y);
      return Position{x * scale, y * scale};
    });
  }
  Status set_size(const std::string& label, Size s) override {
    return with_window(label, [&](WindowRec& w) {
      int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w.window));
      int width = std::max(1, static_cast<int>(s.width) / scale), height = std::max(1, static_cast<int>(s.height) / scale);
      if (!w.definition.resizable) {
        // A fixed-size window takes its size from its content's request and its pinned hints.
        gtk_widget_set_size_request(GTK_WIDGET(w.view), width, height);
        pin_size(w.window, width, height);
      }
      gtk_window_resize(w.window, width, height);
      return Status{};
    });
  }
  Result<Size> inner_size(const std::string& label) const override {
    return read_window<Size>(label, [](const WindowRec& w) {
      int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w.window));
      int width = 0, height = 0;
      gtk_window_get_size(w.window, &width, &height);
      return Size{static_cast<uint32_t>(width * scale), static_cast<uint32_t>(height * scale)};
    });
  }
  Status set_min_size(const std::string& label, std::optional<Size> s) override {
    return with_window(label, [&](WindowRec& w) {
      int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w.window));
      GdkGeometry g{};
      if (s) {
        g.min_width = static_cast<int>(s->width) / scale;
        g.min_height = static_cast<int>(s->height) / scale;
      }
      gtk_window_set_geometry_hints(w.window, nullptr, &g, s ? GDK_HINT_MIN_SIZE : GdkWindowHints{});
      return Status{};
    });
  }
  Status set_focus(const std::string& label) override {
    return with_window(label, [&](WindowRec& w) {
      GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(w.window));
      guint32 time = gw && GDK_IS_X11_WINDOW(gw) ? gdk_x11_get_server_time(gw) : GDK_CURRENT_TIME;
      gtk_window_present_with_time(w.window, time);
      return Status{};
    });
  }
  Result<bool> is_focused(const std::string& label) const override {
    return read_window<bool>(label, [](const WindowRec& w) { return static_cast<bool>(gtk_window_is_active(w.window)); });
  }
  Status set_focusable(const std::string& label, bool focusable) override {
    return with_window(label, [&](WindowRec& w) {
      gtk_window_set_accept_focus(w.window, focusable);
      return Status{};
    });
  }
  Status set_skip_taskbar(const std::string& label, bool skip) override {
    return with_window(label, [&](WindowRec& w) {
      gtk_window_set_skip_taskbar_hint(w.window, skip);
      gtk_window_set_skip_pager_hint(w.window, skip);
      return Status{};
    });
  }
  Status set_tool_window(const std::string& label, bool tool) override {
    return with_window(label, [&](WindowRec& w) {
      // The type of a mapped window cannot change: unmap, change, map again. Only for a real change:
      // the window manager places a window anew at every map, which would undo the panel's place.
      GdkWindowTypeHint hint = tool ? GDK_WINDOW_TYPE_HINT_UTILITY : GDK_WINDOW_TYPE_HINT_NORMAL;
      if (gtk_window_get_type_hint(w.window) == hint) return Status{};
      bool mapped = gtk_widget_get_mapped(GTK_WIDGET(w.window));
      if (mapped) gtk_widget_hide(GTK_WIDGET(w.window));
      gtk_window_set_type_hint(w.window, hint);
      if (mapped) gtk_widget_show(GTK_WIDGET(w.window));
      return Status{};
    });
  }
  Status set_always_on_top(const std::string& label, bool on_top) override {
    return with_window(label, [&](WindowRec& w) {
      gtk_window_set_keep_above(w.window, on_top);
      return Status{};
    });
  }
  Status minimize(const std::string& label) override {
    return with_window(label, [&](WindowRec& w) {
      gtk_window_iconify(w.window);
      return Status{};
    });
  }
  Status toggle_maximize(const std::string& label) override {
    return with_window(label, [&](WindowRec& w) {
      if (w.maximized) {
        gtk_window_unmaximize(w.window);
      } else {
        gtk_window_maximize(w.window);
      }
      return Status{};
    });
  }
  Result<bool> is_maximized(const std::string& label) const override {
    return read_window<bool>(label, [](const WindowRec& w) { return w.maximized; });
  }
  Status center(const std::string& label) override {
    Result<Monitor> m = current_monitor(label);
    if (!m.ok()) return Status::failure(m.error);
    Result<Size> size = inner_size(label);
    if (!size.ok()) return Status::failure(size.error);
    const Rect& a = m.value->work_area;
    Position p{a.position.x + (static_cast<int32_t>(a.size.width) - static_cast<int32_t>(size.value->width)) / 2,
               a.position.y + (static_cast<int32_t>(a.size.height) - static_cast<int32_t>(size.value->height)) / 2};
    return set_position(label, p);
  }
  Status set_icon(const std::string& label, const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height) override {
    return with_window(label, [&](WindowRec& w) {
      GdkPixbuf* pb = pixbuf_from_rgba(rgba, width, height);
      if (!pb) return Status::failure("icon pixels do not match its size");
      gtk_window_set_icon(w.window, pb);  // the window keeps its own reference
      g_object_unref(pb);
      return Status{};
    });
  }
  Status set_zoom(const std::string& label, double zoom) override {
    return with_window(label, [&](WindowRec& w) {
      if (!(zoom > 0) || !std::isfinite(zoom)) return Status::failure("invalid zoom");
      webkit_web_view_set_zoom_level(w.view, zoom);
      return Status{};
    });
  }
  Result<double> scale_factor(const std::string& label) const override {
    return read_window<double>(label, [](const WindowRec& w) {
      return static_cast<double>(gtk_widget_get_scale_factor(GTK_WIDGET(w.window)));
    });
  }
  Result<Monitor> current_monitor(const std::string& label) const override {
    if (!on_main_thread()) return Result<Monitor>::failure(kNotMainThread);
    auto it = windows_.find(label);
    if (it == windows_.end()) return Result<Monitor>::failure(kNoWindow);
    GdkDisplay* display = gdk_display_get_default();
    GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(it->second->window));
    GdkMonitor* m = gw ? gdk_display_get_monitor_at_window(display, gw) : gdk_display_get_primary_monitor(display);
    if (!m) m = gdk_display_get_monitor(display, 0);
    if (!m) return Result<Monitor>::failure("no monitor");
    return Result<Monitor>::of(describe(m));
  }

  Result<uint64_t> native_handle(const std::string& label) const override {
    return read_window<uint64_t>(label, [](const WindowRec& w) -> uint64_t {
      GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(w.window));
      return gw && GDK_IS_X11_WINDOW(gw) ? static_cast<uint64_t>(GDK_WINDOW_XID(gw)) : 0;
    });
  }

  // ---- screen ----
  Result<Monitor> primary_monitor() const override {
    if (!on_main_thread()) return Result<Monitor>::failure(kNotMainThread);
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* m = gdk_display_get_primary_monitor(display);
    if (!m) m = gdk_display_get_monitor(display, 0);
    if (!m) return Result<Monitor>::failure("no monitor");
    return Result<Monitor>::of(describe(m));
  }
  Result<uint64_t> foreground_window() const override {
    if (!on_main_thread()) return Result<uint64_t>::failure(kNotMainThread);
    GdkDisplay* display = gdk_display_get_default();
    if (!GDK_IS_X11_DISPLAY(display)) return Result<uint64_t>::failure("not an X11 display");
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    Atom active = XInternAtom(x, "_NET_ACTIVE_WINDOW", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    uint64_t handle = 0;
    if (XGetWindowProperty(x, DefaultRootWindow(x), active, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                           &data) == Success && data && count == 1 && format == 32) {
      handle = *reinterpret_cast<unsigned long*>(data);
    }
    if (data) XFree(data);
    return Result<uint64_t>::of(handle);
  }
  Status activate_window(uint64_t handle) override {
    if (!on_main_thread()) return Status::failure(kNotMainThread);
    GdkDisplay* display = gdk_display_get_default();
    if (!GDK_IS_X11_DISPLAY(display)) return Status::failure("not an X11 display");
    if (handle == 0) return Status::failure("no window");
    // The EWMH request a pager makes: window managers honour it without focus-stealing checks.
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = static_cast<Window>(handle);
    e.xclient.message_type = XInternAtom(x, "_NET_ACTIVE_WINDOW", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 2;
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(x, DefaultRootWindow(x), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(x);
    return {};
  }
  Result<Position> cursor_position() const override {
    if (!on_main_thread()) return Result<Position>::failure(kNotMainThread);
    GdkDisplay* display = gdk_display_get_default();
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    if (!pointer) return Result<Position>::failure("no pointer");
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    GdkMonitor* m = gdk_display_get_monitor_at_point(display, x, y);
    int scale = m ? gdk_monitor_get_scale_factor(m) : 1;
    return Result<Position>::of(Position{x * scale, y * scale});
  }
  Result<std::vector<Monitor>> monitors() const override {
    if (!on_main_thread()) return Result<std::vector<Monitor>>::failure(kNotMainThread);
    GdkDisplay* display = gdk_display_get_default();
    std::vector<Monitor> out;
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) out.push_back(describe(gdk_display_get_monitor(display, i)));
    return Result<std::vector<Monitor>>::of(std::move(out));
  }

  // ---- main loop ----
  void post_to_main(std::function<void()> fn) override { post_idle(std::move(fn)); }
  TimerId start_timer(uint32_t interval_ms, std::function<bool()> fn) override {
    std::lock_guard lock(timers_mutex_);
    TimerId id = next_timer_++;
    auto* data = new std::pair<GtkApp*, TimerId>(this, id);
    timers_[id].fn = std::move(fn);
    timers_[id].source = g_timeout_add_full(
        G_PRIORITY_DEFAULT, interval_ms,
        [](gpointer d) -> gboolean {
          auto* p = static_cast<std::pair<GtkApp*, TimerId>*>(d);
          return p->first->fire_timer(p->second) ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
        },
        data, [](gpointer d) { delete static_cast<std::pair<GtkApp*, TimerId>*>(d); });
    return id;
  }
  void cancel_timer(TimerId id) override {
    std::lock_guard lock(timers_mutex_);
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    g_source_remove(it->second.source);
    timers_.erase(it);
  }
  void exit(int code) override {
    exit_code = code;
    run_on_main([] { gtk_main_quit(); });
  }
  Status restart() override {
    // The lock file and the socket are close-on-exec, so the new process takes over the single
    // instance as soon as it starts.
    std::fflush(nullptr);
    execl("/proc/self/exe", "brenvo-voded", static_cast<char*>(nullptr));
    return Status::failure(std::string("restart failed: ") + std::strerror(errno));
  }

  // ---- tray ----
  Status tray_create(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height, const std::string& tooltip,
                     std::function<void(App&, const TrayEvent&)> on_event) override;
  Status tray_set_tooltip(const std::string& tooltip) override {
    if (!on_main_thread()) return Status::failure(kNotMainThread);
    if (!tray_) return Status::failure("no tray icon");
    gtk_status_icon_set_tooltip_text(tray_, tooltip.c_str());
    return {};
  }
  Status tray_set_menu(const std::vector<TrayMenuItem>& items) override;

  // ---- global shortcut ----
  Status register_shortcut(const std::string& accelerator) override {
    // Grabs go over the X connection: main thread only.
    if (!on_main_thread()) return Status::failure(kNotMainThread);
    std::optional<Accelerator> accel = parse_accelerator(accelerator);
    if (!accel) return Status::failure("неизвестная комбинация " + accelerator);
    return hotkeys_.grab(accelerator, accel->modifiers, accel->key);
  }
  Status unregister_shortcut(const std::string& accelerator) override {
    if (!on_main_thread()) return Status::failure(kNotMainThread);
    if (!hotkeys_.has(accelerator)) return Status::failure("комбинация " + accelerator + " не назначена");
    hotkeys_.ungrab(accelerator);
    return {};
  }
  Status unregister_all_shortcuts() override {
    if (!on_main_thread()) return Status::failure(kNotMainThread);
    hotkeys_.ungrab_all();
    return {};
  }

  // ---- autostart: an XDG autostart entry ----
  Status autostart_enable() override {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return Status::failure(ec.message());
    return enable_autostart(product_name, exe);
  }
  Status autostart_disable() override { return disable_autostart(); }
  Result<bool> autostart_is_enabled() const override {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return Result<bool>::failure(ec.message());
    return autostart_registered(exe);
  }

  // ---- opener ----
  Status open_url(const std::string& url) override {
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return take_error(error);
    return {};
  }
  Status open_path(const std::string& path) override {
    GFile* file = g_file_new_for_path(path.c_str());
    char* uri = g_file_get_uri(file);
    g_object_unref(file);
    Status s = open_url(uri);
    g_free(uri);
    return s;
  }

  // ---- clipboard ----
  Result<ClipboardText> clipboard_read_text() override {
    if (!on_main_thread()) return Result<ClipboardText>::failure(kNotMainThread);
    GtkClipboard* cb = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    // The owner's list of forms tells an empty clipboard from one that holds no text: an empty
    // text is still text.
    GdkAtom* targets = nullptr;
    gint count = 0;
    if (!gtk_clipboard_wait_for_targets(cb, &targets, &count)) return Result<ClipboardText>::of({std::nullopt, kEmptyClipboardText});
    const bool has_text = gtk_targets_include_text(targets, count);
    g_free(targets);
    char* text = has_text ? gtk_clipboard_wait_for_text(cb) : nullptr;
    if (!text) return Result<ClipboardText>::of({std::nullopt, kNotTextClipboardText});
    ClipboardText out{std::string(text), {}};
    g_free(text);
    return Result<ClipboardText>::of(std::move(out));
  }
  Status clipboard_write_text(const std::string& text) override {
    if (!on_main_thread()) return Status::failure(kNotMainThread);
    GtkClipboard* cb = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_set_text(cb, text.c_str(), static_cast<int>(text.size()));
    gtk_clipboard_store(cb);
    return {};
  }

  const std::vector<uint8_t>& default_icon_rgba() const override { return context.default_icon_rgba; }
  Size default_icon_size() const override { return context.default_icon_size; }

  // ---- shell side ----
  static Status take_error(GError* error) {
    std::string text = error && error->message ? error->message : "unknown error";
    if (error) g_error_free(error);
    return Status::failure(text);
  }

  void deliver(const std::string& label, const std::string& event, const Json& payload) {
    auto it = windows_.find(label);
    if (it == windows_.end()) return;
    std::string script = "window.__VODED__&&window.__VODED__._deliver(" + voded::to_json_text(Json(event)) + "," +
                         voded::to_json_text(payload) + ")";
    webkit_web_view_evaluate_javascript(it->second->view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
  }

  // True when the handler kept the window open.
  bool close_requested(WindowRec& w) {
    bool prevented = false;
    if (window_event_cb) {
      WindowEvent ev{w.label, WindowEventKind::CloseRequested, [&prevented] { prevented = true; }};
      window_event_cb(*this, ev);
    }
    return prevented;
  }

  void report(const std::string& label, WindowEventKind kind) {
    if (window_event_cb) window_event_cb(*this, WindowEvent{label, kind, nullptr});
  }

  void forget(WindowRec* w) {
    std::string label = w->label;
    // The view may outlive this record for a moment; no message may reach the freed record.
    g_signal_handlers_disconnect_by_data(w->content, w);
    bus.forget_window(label);
    {
      std::lock_guard lock(labels_mutex_);
      labels_.erase(label);
    }
    windows_.erase(label);  // frees w
    report(label, WindowEventKind::Destroyed);
  }

  void handle_message(WindowRec& w, JSCValue* value, WebKitScriptMessageReply* reply);
  WebKitWebView* view_for_driver();
  void serve_app(WebKitURISchemeRequest* request);
  void serve_asset(WebKitURISchemeRequest* request);



  bool fire_timer(TimerId id) {
    std::function<bool()> fn;
    {
      std::lock_guard lock(timers_mutex_);
      auto it = timers_.find(id);
      if (it == timers_.end()) return false;
      fn = it->second.fn;
    }
    bool again = fn();
    std::lock_guard lock(timers_mutex_);
    auto it = timers_.find(id);
    if (it == timers_.end()) return false;  // cancelled by its own callback: already removed
    if (!again) timers_.erase(it);
    return again;
  }

  AppContext context;
  std::string product_name;
  std::string invoke_key;
  AssetScope scope;
  EventBus bus{[this](const std::string& w, const std::string& e, const Json& p) { deliver(w, e, p); }};
  WebKitWebContext* web_context = nullptr;
  // Under WebDriver (see GtkShell::build): every view is built controlled by automation, so the
  // driver lists native-opened windows among its window handles.
  bool automation = false;
  bool main_handed_to_driver = false;
  int driver_windows = 0;
  std::function<bool(App&, CommandRequest)> command_cb;
  std::function<void(App&, const WindowEvent&)> window_event_cb;
  std::function<void(App&, const std::string&, bool)> shortcut_cb;
  std::atomic<int> exit_code{0};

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

  static Monitor describe(GdkMonitor* m) {
    Monitor out;
    int scale = gdk_monitor_get_scale_factor(m);
    GdkRectangle g, a;
    gdk_monitor_get_geometry(m, &g);
    gdk_monitor_get_workarea(m, &a);
    const char* model = gdk_monitor_get_model(m);
    out.name = model ? model : "";
    out.bounds = {{g.x * scale, g.y * scale}, {static_cast<uint32_t>(g.width * scale), static_cast<uint32_t>(g.height * scale)}};
    out.work_area = {{a.x * scale, a.y * scale}, {static_cast<uint32_t>(a.width * scale), static_cast<uint32_t>(a.height * scale)}};
    out.scale_factor = scale;
    return out;
  }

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

// ---- windows ----

// Where a window that must render unseen waits: mapped, so WebKit runs its animation frames (it
// runs none in a never-mapped view), but far outside every monitor. The window is override-redirect
// while parked: window managers never see it, so none can pull it back on screen (openbox keeps
// part of a normal window visible, and put a parked splash-type window at 0,0).
constexpr int kParkedX = -30000;
constexpr int kParkedY = -30000;

void GtkApp::park(WindowRec& w) {
  w.parked_for_render = true;
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(w.window));
  if (gw) gdk_window_set_override_redirect(gw, TRUE);
  gtk_window_move(w.window, kParkedX, kParkedY);
  gtk_widget_show(GTK_WIDGET(w.window));
}

void GtkApp::unpark(WindowRec& w) {
  // Back under the window manager: unmap, drop override-redirect, place, map.
  gtk_widget_hide(GTK_WIDGET(w.window));
  w.parked_for_render = false;
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(w.window));
  if (gw) gdk_window_set_override_redirect(gw, FALSE);
  if (w.wanted_position) {
    int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w.window));
    gtk_window_move(w.window, w.wanted_position->x / scale, w.wanted_position->y / scale);
    w.wanted_position.reset();
  } else {
    // No place was asked for: centre it on the monitor under the pointer, as a new window.
    GdkDisplay* display = gdk_display_get_default();
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    int px = 0, py = 0;
    if (pointer) gdk_device_get_position(pointer, nullptr, &px, &py);
    GdkMonitor* m = gdk_display_get_monitor_at_point(display, px, py);
    GdkRectangle a{0, 0, 0, 0};
    if (m) gdk_monitor_get_workarea(m, &a);
    int width = 0, height = 0;
    gtk_window_get_size(w.window, &width, &height);
    gtk_window_move(w.window, a.x + (a.width - width) / 2, a.y + (a.height - height) / 2);
  }
  gtk_widget_show(GTK_WIDGET(w.window));
}

// True when a rectangle (physical pixels) shares no pixel with any monitor; false without monitors.
bool outside_every_monitor(int x, int y, int width, int height) {
  GdkDisplay* display = gdk_display_get_default();
  int n = gdk_display_get_n_monitors(display);
  if (n == 0) return false;
  for (int i = 0; i < n; ++i) {
    GdkMonitor* m = gdk_display_get_monitor(display, i);
    int scale = gdk_monitor_get_scale_factor(m);
    GdkRectangle g;
    gdk_monitor_get_geometry(m, &g);
    int gx = g.x * scale, gy = g.y * scale, gw = g.width * scale, gh = g.height * scale;
    if (x < gx + gw && x + width > gx && y < gy + gh && y + height > gy) return false;
  }
  return true;
}

// Window managers pull a window that is moved wholly outside every monitor back into view (openbox
// keeps about 40 pixels of it on screen, so a parked side panel would still cover the screen's
// edge). Such a move therefore also unmaps a mapped window; a window that is shown while it is off
// every monitor (the panel at start-up) is mapped there as override-redirect, unseen by the window
// manager, so its page renders. A move back onto a monitor returns it to the window manager:
// override-redirect takes effect only at a map, so an unmanaged window is unmapped and mapped again
// around the change.
void GtkApp::move(WindowRec& w, Position p) {
  GtkWidget* widget = GTK_WIDGET(w.window);
  int scale = gtk_widget_get_scale_factor(widget);
  int width = 0, height = 0;
  gtk_window_get_size(w.window, &width, &height);
  bool off = outside_every_monitor(p.x, p.y, width * scale, height * scale);
  bool mapped = gtk_widget_get_mapped(widget);
  if (off) {
    gtk_window_move(w.window, p.x / scale, p.y / scale);
    if (!w.offscreen && mapped && !w.unmanaged) gtk_widget_hide(widget);
    w.offscreen = true;
    return;
  }
  w.offscreen = false;
  bool remap = w.unmanaged && mapped;
  if (remap) gtk_widget_hide(widget);
  if (w.unmanaged) {
    if (GdkWindow* gw = gtk_widget_get_window(widget)) gdk_window_set_override_redirect(gw, FALSE);
    w.unmanaged = false;
  }
  gtk_window_move(w.window, p.x / scale, p.y / scale);
  if (remap) {
    gtk_widget_show(widget);
  } else if (!mapped) {
    // GTK does not carry a move of a hidden window that was mapped before over to its next map (the
    // panel came back where it was parked): move the X window itself.
    if (GdkWindow* gw = gtk_widget_get_window(widget)) gdk_window_move(gw, p.x / scale, p.y / scale);
  }
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // Pages never open windows; links go through the opener command.
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (!uri || !is_app_origin(uri)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* w = static_cast<WindowRec*>(data);
  w->app->handle_message(*w, value, reply);
  return TRUE;
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* w = static_cast<WindowRec*>(data);
  return w->app->close_requested(*w) ? TRUE : FALSE;
}

void on_destroy(GtkWidget*, gpointer data) {
  auto* w = static_cast<WindowRec*>(data);
  w->app->forget(w);
}

gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
  auto* w = static_cast<WindowRec*>(data);
  w->focused = true;
  w->app->report(w->label, WindowEventKind::Focused);
  return FALSE;
}

gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
  auto* w = static_cast<WindowRec*>(data);
  w->focused = false;
  w->app->report(w->label, WindowEventKind::Unfocused);
  return FALSE;
}

gboolean on_configure(GtkWidget*, GdkEventConfigure* e, gpointer data) {
  auto* w = static_cast<WindowRec*>(data);
  Position p{e->x, e->y};
  Size s{static_cast<uint32_t>(e->width), static_cast<uint32_t>(e->height)};
  std::string label = w->label;
  GtkApp* app = w->app;
  bool moved = !(p == w->last_position), resized = !(s == w->last_size);
  w->last_position = p;
  w->last_size = s;
  if (moved) app->report(label, WindowEventKind::Moved);
  if (resized) app->report(label, WindowEventKind::Resized);
  return FALSE;
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* e, gpointer data) {
  static_cast<WindowRec*>(data)->maximized = (e->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  return FALSE;
}

Status GtkApp::create_window(const WindowDefinition& d) {
  if (!on_main_thread()) return Status::failure(kNotMainThread);
  if (d.label.empty()) return Status::failure("a window needs a label");
  if (windows_.count(d.label)) return Status::failure("a window with the label `" + d.label + "` already exists");

  auto rec = std::make_unique<WindowRec>();
  WindowRec* w = rec.get();
  w->app = this;
  w->label = d.label;
  w->definition = d;

  w->window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(w->window, d.title.c_str());
  gtk_window_set_decorated(w->window, d.decorations);
  gtk_window_set_keep_above(w->window, d.always_on_top);
  gtk_window_set_skip_taskbar_hint(w->window, d.skip_taskbar);
  gtk_window_set_skip_pager_hint(w->window, d.skip_taskbar);
  gtk_window_set_focus_on_map(w->window, d.focused);
  // A fixed-size window stays resizable for GTK and is pinned by equal minimum and maximum size hints
  // instead (the window manager sees the same hints either way): GTK gives a non-resizable window its
  // content's natural size at every map, and a web view's natural width is its page's width, which
  // is wider than the window while the page overflows (the side panel grew by 16 pixels when it was
  // mapped again in the middle of a height change).
  gtk_window_set_resizable(w->window, TRUE);
  if (!d.resizable) pin_size(w->window, static_cast<int>(d.width), static_cast<int>(d.height));
  gtk_window_set_default_size(w->window, static_cast<int>(d.width), static_cast<int>(d.height));
  if (d.min_width && d.min_height && d.resizable) {
    GdkGeometry g{};
    g.min_width = static_cast<int>(*d.min_width);
    g.min_height = static_cast<int>(*d.min_height);
    gtk_window_set_geometry_hints(w->window, nullptr, &g, GDK_HINT_MIN_SIZE);
  }
  if (!context.default_icon_rgba.empty()) {
    if (GdkPixbuf* pb = pixbuf_from_rgba(context.default_icon_rgba, context.default_icon_size.width,
                                         context.default_icon_size.height)) {
      gtk_window_set_icon(w->window, pb);
      g_object_unref(pb);
    }
  }

  // Transparent only where a compositor can blend it; elsewhere an RGBA visual shows black.
  GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(w->window));
  bool transparent = d.transparent && gdk_screen_is_composited(screen) && gdk_screen_get_rgba_visual(screen);
  if (transparent) {
    gtk_widget_set_visual(GTK_WIDGET(w->window), gdk_screen_get_rgba_visual(screen));
    gtk_widget_set_app_paintable(GTK_WIDGET(w->window), TRUE);
  }

  // One content manager per view: a message's window is the one whose manager received it.
  w->content = webkit_user_content_manager_new();
  std::string script = bridge_script(invoke_key, d.label);
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                             nullptr, nullptr);
  webkit_user_content_manager_add_script(w->content, user_script);
  webkit_user_script_unref(user_script);
  std::string signal = std::string("script-message-with-reply-received::") + kBridgeHandlerName;
  g_signal_connect(w->content, signal.c_str(), G_CALLBACK(on_script_message), w);
  webkit_user_content_manager_register_script_message_handler_with_reply(w->content, kBridgeHandlerName, nullptr);

  w->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager",
                                         w->content, "is-controlled-by-automation", automation ? TRUE : FALSE,
                                         nullptr));
  g_object_unref(w->content);  // the view holds it
  WebKitSettings* settings = webkit_web_view_get_settings(w->view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  if (transparent) {
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(w->view, &clear);
  }
  if (!d.resizable) gtk_widget_set_size_request(GTK_WIDGET(w->view), static_cast<int>(d.width), static_cast<int>(d.height));
  g_signal_connect(w->view, "decide-policy", G_CALLBACK(on_decide_policy), w);
  g_signal_connect(w->view, "create", G_CALLBACK(on_create), w);
  gtk_container_add(GTK_CONTAINER(w->window), GTK_WIDGET(w->view));
  gtk_widget_show(GTK_WIDGET(w->view));

  g_signal_connect(w->window, "delete-event", G_CALLBACK(on_delete), w);
  g_signal_connect(w->window, "destroy", G_CALLBACK(on_destroy), w);
  g_signal_connect(w->window, "focus-in-event", G_CALLBACK(on_focus_in), w);
  g_signal_connect(w->window, "focus-out-event", G_CALLBACK(on_focus_out), w);
  g_signal_connect(w->window, "configure-event", G_CALLBACK(on_configure), w);
  g_signal_connect(w->window, "window-state-event", G_CALLBACK(on_window_state), w);

  windows_.emplace(d.label, std::move(rec));
  {
    std::lock_guard lock(labels_mutex_);
    labels_.insert(d.label);
  }

  // A hidden window still gets its X window, so it can be found and placed before it shows.
  gtk_widget_realize(GTK_WIDGET(w->window));
  std::string url = std::string(kAppOrigin) + "/" + d.url;
  webkit_web_view_load_uri(w->view, url.c_str());
  if (d.visible) {
    gtk_widget_show(GTK_WIDGET(w->window));
  } else if (d.render_hidden) {
    park(*w);
  }
  return {};
}

// ---- automation (WebDriver) ----

// The driver asks for a browsing context when its session starts: that is window `main`, which
// the program has already built. A later request (the driver's "new window") gets a window of its
// own; the program's own windows, task windows included, show up by themselves as handles.
WebKitWebView* GtkApp::view_for_driver() {
  if (!main_handed_to_driver) {
    auto it = windows_.find("main");
    if (it == windows_.end()) {
      // Start-up builds main before the loop handles anything else, so this should never happen.
      std::fprintf(stderr, "WebDriver asked for a window before window main was built\n");
      return nullptr;
    }
    main_handed_to_driver = true;
    return it->second->view;
  }
  WindowDefinition d;
  d.label = "webdriver-" + std::to_string(++driver_windows);
  d.title = product_name;
  if (!create_window(d).ok()) return nullptr;
  WebKitWebView* view = windows_.at(d.label)->view;
  // The driver's "close window" ends a window it opened itself (main and task windows keep their
  // own close paths). Destroyed at the loop's next turn, outside the view's own signal.
  struct Closing {
    GtkApp* app;
    std::string label;
  };
  g_signal_connect_data(
      view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer data) {
        auto* c = static_cast<Closing*>(data);
        c->app->post_to_main([app = c->app, label = c->label] { (void)app->destroy_window(label); });
      }),
      new Closing{this, d.label}, [](gpointer data, GClosure*) { delete static_cast<Closing*>(data); }, GConnectFlags{});
  return view;
}

WebKitWebView* on_driver_create_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<GtkApp*>(data)->view_for_driver();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* app = static_cast<GtkApp*>(data);
  // The driver accepts the session only when this name matches the browserName it was asked for.
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, kDriverBrowserName);
  unsigned major = 0, minor = 0, micro = 0;
  if (std::sscanf(app->context.version.c_str(), "%u.%u.%u", &major, &minor, &micro) >= 1) {
    webkit_application_info_set_version(info, static_cast<guint64>(major), static_cast<guint64>(minor),
                                        static_cast<guint64>(micro));
  }
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_driver_create_view), app);
}

// ---- the bridge ----

struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* js;
  std::atomic<bool> answered{false};

  PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
      : reply(webkit_script_message_reply_ref(r)), js(JSC_CONTEXT(g_object_ref(c))) {}
  ~PendingReply() {
    WebKitScriptMessageReply* r = reply;
    JSCContext* c = js;
    // A request dropped without an answer still releases the page's promise, on the main thread.
    run_on_main([r, c] {
      webkit_script_message_reply_unref(r);
      g_object_unref(c);
    });
  }
};

// Answers the page once, from any thread: the envelope text goes back as the promise's value.
std::function<void(CommandResult)> reply_channel(std::shared_ptr<PendingReply> pending) {
  return [pending](CommandResult result) {
    if (pending->answered.exchange(true)) return;
    std::string text = result.envelope();
    run_on_main([pending, text] {
      JSCValue* v = jsc_value_new_string(pending->js, text.c_str());
      webkit_script_message_reply_return_value(pending->reply, v);
      g_object_unref(v);
    });
  };
}

void GtkApp::handle_message(WindowRec& w, JSCValue* value, WebKitScriptMessageReply* reply) {
  auto answer = reply_channel(std::make_shared<PendingReply>(reply, jsc_value_get_context(value)));
  // The origin comes from the view itself, never from the message.
  const char* page = webkit_web_view_get_uri(w.view);
  if (!page || !is_app_origin(page)) {
    answer(CommandResult::failure(kForeignOriginText));
    return;
  }
  if (!jsc_value_is_string(value)) {
    answer(CommandResult::failure(kMalformedMessageText));
    return;
  }
  char* raw = jsc_value_to_string(value);
  ParsedMessage parsed = parse_bridge_message(raw ? raw : "", invoke_key);
  g_free(raw);
  if (!parsed.message) {
    answer(CommandResult::failure(parsed.error));
    return;
  }
  BridgeMessage& m = *parsed.message;
  const std::string label = w.label;

  if (m.cmd.rfind("plugin:", 0) == 0) {
    if (!capability_allows(context.config, label, m.cmd)) {
      answer(CommandResult::failure(m.cmd + " not allowed on window " + label));
      return;
    }
    if (std::optional<CommandResult> r = bus.handle(label, m.cmd, m.args)) {
      answer(*r);
      return;
    }
    if (m.cmd == "plugin:window|start_dragging") {
      GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
      int x = 0, y = 0;
      if (pointer) gdk_device_get_position(pointer, nullptr, &x, &y);
      gtk_window_begin_move_drag(w.window, 1, x, y, GDK_CURRENT_TIME);
      answer(CommandResult::success(nullptr));
      return;
    }
    if (m.cmd == "plugin:window|internal_toggle_maximize") {
      Status s = toggle_maximize(label);
      answer(s.ok() ? CommandResult::success(nullptr) : CommandResult::failure(s.error));
      return;
    }
    answer(CommandResult::failure(voded::unknown_command_text(m.cmd)));
    return;
  }

  CommandRequest request;
  request.name = m.cmd;
  request.args = std::move(m.args);
  request.wide_integers = std::move(m.wide_integers);
  request.window = label;
  request.reply = answer;
  if (!command_cb || !command_cb(*this, std::move(request))) answer(CommandResult::failure(voded::unknown_command_text(m.cmd)));
}

// ---- schemes ----

void finish(WebKitURISchemeRequest* request, guint status, const char* reason, std::string body,
            const std::string& content_type, const std::string& csp) {
  GBytes* bytes = g_bytes_new(body.data(), body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
  webkit_uri_scheme_response_set_status(response, status, reason);
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  if (!csp.empty()) soup_message_headers_append(headers, "Content-Security-Policy", csp.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

std::string request_host(WebKitURISchemeRequest* request) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  GUri* parsed = uri ? g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr) : nullptr;
  std::string host = parsed && g_uri_get_host(parsed) ? g_uri_get_host(parsed) : "";
  if (parsed) g_uri_unref(parsed);
  return host;
}

void GtkApp::serve_app(WebKitURISchemeRequest* request) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  const EmbeddedAsset* asset = request_host(request) == "localhost" && path ? find_asset(context.assets, path) : nullptr;
  std::optional<std::string> body = asset ? decompress_asset(*asset) : std::nullopt;
  if (!body) {
    finish(request, 404, "Not Found", "Not Found", "text/plain", "");
    return;
  }
  std::string type = mime_type_for(asset->path);
  finish(request, 200, "OK", std::move(*body), type, type == "text/html" ? context.content_security_policy : "");
}

void GtkApp::serve_asset(WebKitURISchemeRequest* request) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  std::optional<std::string> file = path && request_host(request) == "localhost" ? asset_path_from_url_path(path) : std::nullopt;
  std::optional<fs::path> allowed = file ? scope.resolve(*file) : std::nullopt;
  std::error_code ec;
  if (!allowed || !fs::is_regular_file(*allowed, ec)) {
    finish(request, 403, "Forbidden", "Forbidden", "text/plain", "");
    return;
  }
  gchar* data = nullptr;
  gsize size = 0;
  if (!g_file_get_contents(allowed->c_str(), &data, &size, nullptr)) {
    finish(request, 404, "Not Found", "Not Found", "text/plain", "");
    return;
  }
  std::string body(data, size);
  g_free(data);
  finish(request, 200, "OK", std::move(body), mime_type_for(allowed->string()), "");
}

// ---- tray ----

Status GtkApp::tray_create(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height, const std::string& tooltip,
                           std::function<void(App&, const TrayEvent&)> on_event) {
  if (!on_main_thread()) return Status::failure(kNotMainThread);
  if (tray_) return Status::failure("the tray icon exists already");
  GdkPixbuf* pb = pixbuf_from_rgba(rgba, width, height);
  if (!pb) return Status::failure("icon pixels do not match its size");
  tray_ = gtk_status_icon_new_from_pixbuf(pb);
  g_object_unref(pb);
  gtk_status_icon_set_tooltip_text(tray_, tooltip.c_str());
  gtk_status_icon_set_title(tray_, product_name.c_str());
  tray_cb_ = std::move(on_event);
  // A left click is reported on release, once per release; the second press of a double click
  // adds one DoubleClick.
  g_signal_connect(tray_, "button-release-event", G_CALLBACK(+[](GtkStatusIcon*, GdkEventButton* e, gpointer d) -> gboolean {
                     auto* self = static_cast<GtkApp*>(d);
                     if (e->button == 1 && self->tray_cb_) self->tray_cb_(*self, TrayEvent{TrayEventKind::LeftClick, {}});
                     return FALSE;
                   }),
                   this);
  g_signal_connect(tray_, "button-press-event", G_CALLBACK(+[](GtkStatusIcon*, GdkEventButton* e, gpointer d) -> gboolean {
                     auto* self = static_cast<GtkApp*>(d);
                     if (e->button == 1 && e->type == GDK_2BUTTON_PRESS && self->tray_cb_) {
                       self->tray_cb_(*self, TrayEvent{TrayEventKind::DoubleClick, {}});
                     }
                     return FALSE;
                   }),
                   this);
  g_signal_connect(tray_, "popup-menu", G_CALLBACK(+[](GtkStatusIcon*, guint, guint, gpointer d) {
                     auto* self = static_cast<GtkApp*>(d);
                     if (self->tray_menu_) gtk_menu_popup_at_pointer(GTK_MENU(self->tray_menu_), nullptr);
                     if (self->tray_cb_) self->tray_cb_(*self, TrayEvent{TrayEventKind::RightClick, {}});
                   }),
                   this);
  gtk_status_icon_set_visible(tray_, TRUE);
  return {};
}

Status GtkApp::tray_set_menu(const std::vector<TrayMenuItem>& items) {
  if (!on_main_thread()) return Status::failure(kNotMainThread);
  if (!tray_) return Status::failure("no tray icon");
  if (tray_menu_) gtk_widget_destroy(tray_menu_);
  tray_menu_ = gtk_menu_new();
  for (const TrayMenuItem& item : items) {
    GtkWidget* mi = item.id.empty() ? gtk_separator_menu_item_new() : gtk_menu_item_new_with_label(item.text.c_str());
    if (!item.id.empty()) {
      auto* id = new std::string(item.id);
      g_object_set_data_full(G_OBJECT(mi), "voded-id", id, [](gpointer p) { delete static_cast<std::string*>(p); });
      g_signal_connect(mi, "activate", G_CALLBACK(+[](GtkMenuItem* m, gpointer d) {
                         auto* self = static_cast<GtkApp*>(d);
                         auto* id = static_cast<std::string*>(g_object_get_data(G_OBJECT(m), "voded-id"));
                         if (self->tray_cb_ && id) self->tray_cb_(*self, TrayEvent{TrayEventKind::MenuItem, *id});
                       }),
                       this);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(tray_menu_), mi);
  }
  gtk_widget_show_all(tray_menu_);
  return {};
}

// ---- the shell ----

class GtkShell final : public Shell {
 public:
  void on_second_instance(std::function<void(App&, std::vector<std::string>, std::string)> cb) override {
    second_instance_cb_ = std::move(cb);
  }
  void register_opener() override {}
  void register_autostart(std::vector<std::string>) override {}
  void on_global_shortcut(std::function<void(App&, const std::string&, bool)> cb) override { app_.shortcut_cb = std::move(cb); }
  void on_window_event(std::function<void(App&, const WindowEvent&)> cb) override { app_.window_event_cb = std::move(cb); }
  void on_command(std::function<bool(App&, CommandRequest)> handler) override { app_.command_cb = std::move(handler); }
  void on_setup(std::function<Status(App&)> hook) override { setup_ = std::move(hook); }

  Status build(AppContext context) override {
    // X11 only: window placement, parking and the tray rely on it.
    setenv("GDK_BACKEND", "x11", 1);
    int argc = 0;
    char** argv = nullptr;
    if (!gtk_init_check(&argc, &argv)) return Status::failure("cannot open the display");
    if (Status s = take_single_instance(); !s.ok()) return s;

    app_.product_name = context.product_name;
    app_.context = std::move(context);
    try {
      app_.invoke_key = new_invoke_key();
    } catch (const std::exception& e) {
      return Status::failure(e.what());
    }

    // One context of our own for every view; automation can only be allowed on a context.
    app_.web_context = webkit_web_context_new();
    // WebKitWebDriver starts the program with WEBKIT_INSPECTOR_SERVER set and connects there;
    // nothing else sets it, and without it no automation session can be made.
    if (g_getenv("WEBKIT_INSPECTOR_SERVER")) {
      app_.automation = true;
      webkit_web_context_set_automation_allowed(app_.web_context, TRUE);
      g_signal_connect(app_.web_context, "automation-started", G_CALLBACK(on_automation_started), &app_);
    }
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(app_.web_context);
    for (const char* scheme : {kAppScheme, kAssetScheme}) {
      webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
      webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
    }
    webkit_web_context_register_uri_scheme(
        app_.web_context, kAppScheme,
        [](WebKitURISchemeRequest* r, gpointer d) { static_cast<GtkApp*>(d)->serve_app(r); }, &app_, nullptr);
    webkit_web_context_register_uri_scheme(
        app_.web_context, kAssetScheme,
        [](WebKitURISchemeRequest* r, gpointer d) { static_cast<GtkApp*>(d)->serve_asset(r); }, &app_, nullptr);
    return {};
  }

  int run_loop() override {
    // When the loop is ready: the configured windows, then the set-up hook. Under WebDriver this
    // runs before anything else the loop has to do: WebKit's own work outranks an idle, and the
    // driver's request for window `main` must find it built and the program set up.
    g_idle_add_full(
        app_.automation ? G_PRIORITY_HIGH : G_PRIORITY_DEFAULT_IDLE,
        [](gpointer d) -> gboolean {
          auto* self = static_cast<GtkShell*>(d);
          for (const WindowDefinition& w : self->app_.context.windows) {
            Status s = self->app_.create_window(w);
            if (!s.ok()) {
              std::fprintf(stderr, "cannot create window %s: %s\n", w.label.c_str(), s.error.c_str());
              std::_Exit(1);
            }
          }
          if (self->setup_) {
            Status s = self->setup_(self->app_);
            if (!s.ok()) {
              std::fprintf(stderr, "%s\n", s.error.c_str());
              std::fflush(stderr);
              std::_Exit(1);
            }
          }
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
    // A stop signal ends the loop like the tray's close entry; nothing needs writing at exit.
    for (int sig : {SIGINT, SIGTERM}) {
      g_unix_signal_add(
          sig,
          [](gpointer d) -> gboolean {
            static_cast<GtkApp*>(d)->exit(0);
            return G_SOURCE_REMOVE;
          },
          &app_);
    }
    gtk_main();
    return app_.exit_code;
  }

 private:
  // One running program per user session: a lock file and a socket in the runtime folder. A
  // second start hands its arguments and working folder to the first one and ends.
  Status take_single_instance() {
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

  static gboolean on_hand_off(gint fd, GIOCondition, gpointer data) {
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

  GtkApp app_;
  std::function<Status(App&)> setup_;
  std::function<void(App&, std::vector<std::string>, std::string)> second_instance_cb_;
};

}  // namespace

std::unique_ptr<Shell> make_desktop_shell() { return std::make_unique<GtkShell>(); }

}  // namespace platform
