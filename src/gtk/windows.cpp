// Windows: each a GTK window holding one web view, built from its definition, and the window
// operations the platform asks for.
#include "gtk/gtk_app.h"

#include <algorithm>
#include <cmath>

#include "host/web_assets.h"
#include "platform/screen_geometry.h"

namespace platform::gtk {

GdkPixbuf* pixbuf_from_rgba(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height) {
  if (width == 0 || height == 0 || static_cast<uint64_t>(width) * height * 4 != rgba.size()) return nullptr;
  GBytes* bytes = g_bytes_new(rgba.data(), rgba.size());
  GdkPixbuf* pb = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(width),
                                            static_cast<int>(height), static_cast<int>(width * 4));
  g_bytes_unref(bytes);
  return pb;
}

namespace {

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

// True when the page may go where the decision leads.
bool allowed_by_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  // Pages never open windows; links go through the opener command.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return false;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (!uri || !is_app_origin(uri)) return false;
  }
  return true;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  // A check that fails refuses, as a foreign address is refused.
  if (guard_entry("the navigation policy", false, [&] { return allowed_by_policy(decision, type); })) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  // A close handler that fails keeps the window open: nothing unsaved is lost.
  return guard_entry("a window's close request", gboolean{TRUE}, [&]() -> gboolean {
    auto* w = static_cast<WindowRec*>(data);
    return w->app->close_requested(*w) ? TRUE : FALSE;
  });
}

void on_destroy(GtkWidget*, gpointer data) {
  guard_entry("a window's destruction", [&] {
    auto* w = static_cast<WindowRec*>(data);
    w->app->forget(w);
  });
}

gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
  return guard_entry("a window's focus-in", gboolean{FALSE}, [&]() -> gboolean {
    auto* w = static_cast<WindowRec*>(data);
    w->focused = true;
    w->app->report(w->label, WindowEventKind::Focused);
    return FALSE;
  });
}

gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
  return guard_entry("a window's focus-out", gboolean{FALSE}, [&]() -> gboolean {
    auto* w = static_cast<WindowRec*>(data);
    w->focused = false;
    w->app->report(w->label, WindowEventKind::Unfocused);
    return FALSE;
  });
}

gboolean on_configure(GtkWidget*, GdkEventConfigure* e, gpointer data) {
  return guard_entry("a window's configure event", gboolean{FALSE}, [&]() -> gboolean {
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
  });
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* e, gpointer data) {
  return guard_entry("a window's state change", gboolean{FALSE}, [&]() -> gboolean {
    static_cast<WindowRec*>(data)->maximized = (e->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    return FALSE;
  });
}

}  // namespace

bool GtkApp::has_window(const std::string& label) const {
  std::lock_guard lock(labels_mutex_);
  return labels_.count(label) != 0;
}

std::vector<std::string> GtkApp::window_labels() const {
  std::lock_guard lock(labels_mutex_);
  return {labels_.begin(), labels_.end()};
}

Status GtkApp::show_window(const std::string& label) {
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

Status GtkApp::hide_window(const std::string& label) {
  return with_window(label, [&](WindowRec& w) {
    gtk_widget_hide(GTK_WIDGET(w.window));
    return Status{};
  });
}

Status GtkApp::destroy_window(const std::string& label) {
  return with_window(label, [&](WindowRec& w) {
    gtk_widget_destroy(GTK_WIDGET(w.window));
    return Status{};
  });
}

Status GtkApp::request_close(const std::string& label) {
  return with_window(label, [&](WindowRec& w) {
    // The same path as the window manager's close: the handler may veto it.
    if (!close_requested(w)) gtk_widget_destroy(GTK_WIDGET(w.window));
    return Status{};
  });
}

Result<bool> GtkApp::is_visible(const std::string& label) const {
  return read_window<bool>(label, [](const WindowRec& w) {
    return !w.parked_for_render && gtk_widget_get_visible(GTK_WIDGET(w.window));
  });
}

Status GtkApp::set_position(const std::string& label, Position p) {
  return with_window(label, [&](WindowRec& w) {
    if (w.parked_for_render) {
      w.wanted_position = p;
      return Status{};
    }
    move(w, p);
    return Status{};
  });
}

Result<Position> GtkApp::outer_position(const std::string& label) const {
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

Status GtkApp::set_size(const std::string& label, Size s) {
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

Result<Size> GtkApp::inner_size(const std::string& label) const {
  return read_window<Size>(label, [](const WindowRec& w) {
    int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w.window));
    int width = 0, height = 0;
    gtk_window_get_size(w.window, &width, &height);
    return Size{static_cast<uint32_t>(width * scale), static_cast<uint32_t>(height * scale)};
  });
}

Status GtkApp::set_min_size(const std::string& label, std::optional<Size> s) {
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

Status GtkApp::set_skip_taskbar(const std::string& label, bool skip) {
  return with_window(label, [&](WindowRec& w) {
    gtk_window_set_skip_taskbar_hint(w.window, skip);
    gtk_window_set_skip_pager_hint(w.window, skip);
    return Status{};
  });
}

Status GtkApp::set_tool_window(const std::string& label, bool tool) {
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

Status GtkApp::set_always_on_top(const std::string& label, bool on_top) {
  return with_window(label, [&](WindowRec& w) {
    gtk_window_set_keep_above(w.window, on_top);
    return Status{};
  });
}

Status GtkApp::minimize(const std::string& label) {
  return with_window(label, [&](WindowRec& w) {
    gtk_window_iconify(w.window);
    return Status{};
  });
}

Status GtkApp::toggle_maximize(const std::string& label) {
  return with_window(label, [&](WindowRec& w) {
    if (w.maximized) {
      gtk_window_unmaximize(w.window);
    } else {
      gtk_window_maximize(w.window);
    }
    return Status{};
  });
}

Result<bool> GtkApp::is_maximized(const std::string& label) const {
  return read_window<bool>(label, [](const WindowRec& w) { return w.maximized; });
}

Status GtkApp::center(const std::string& label) {
  Result<Monitor> m = current_monitor(label);
  if (!m.ok()) return Status::failure(m.error);
  Result<Size> size = inner_size(label);
  if (!size.ok()) return Status::failure(size.error);
  return set_position(label, centred_in(m.value->work_area, *size.value));
}

Status GtkApp::set_icon(const std::string& label, const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height) {
  return with_window(label, [&](WindowRec& w) {
    GdkPixbuf* pb = pixbuf_from_rgba(rgba, width, height);
    if (!pb) return Status::failure("icon pixels do not match its size");
    gtk_window_set_icon(w.window, pb);  // the window keeps its own reference
    g_object_unref(pb);
    return Status{};
  });
}

Status GtkApp::set_zoom(const std::string& label, double zoom) {
  return with_window(label, [&](WindowRec& w) {
    if (!(zoom > 0) || !std::isfinite(zoom)) return Status::failure("invalid zoom");
    webkit_web_view_set_zoom_level(w.view, zoom);
    return Status{};
  });
}

Status GtkApp::set_dark_widgets(std::optional<bool> dark) {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return Status::failure("no GTK settings");
  // The system's choice, read before the first change, is what "none" gives back.
  static const bool system_dark = [settings] {
    gboolean value = FALSE;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &value, nullptr);
    return value != FALSE;
  }();
  g_object_set(settings, "gtk-application-prefer-dark-theme", dark.value_or(system_dark) ? TRUE : FALSE, nullptr);
  return Status{};
}

Result<double> GtkApp::scale_factor(const std::string& label) const {
  return read_window<double>(label, [](const WindowRec& w) {
    return static_cast<double>(gtk_widget_get_scale_factor(GTK_WIDGET(w.window)));
  });
}

bool GtkApp::close_requested(WindowRec& w) {
  bool prevented = false;
  if (window_event_cb) {
    WindowEvent ev{w.label, WindowEventKind::CloseRequested, [&prevented] { prevented = true; }};
    window_event_cb(*this, ev);
  }
  return prevented;
}

void GtkApp::report(const std::string& label, WindowEventKind kind) {
  if (window_event_cb) window_event_cb(*this, WindowEvent{label, kind, nullptr});
}

void GtkApp::forget(WindowRec* w) {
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

std::string page_uri(const WindowRec& w) { return std::string(kAppOrigin) + "/" + w.definition.url; }

// The window's web view, in the shared web process, with the window's content manager (which
// carries its bridge): at creation, and again when the web process ended under it.
void GtkApp::attach_view(WindowRec& w) {
  w.view = new_web_view(w.content);
  if (w.transparent) {
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(w.view, &clear);
  }
  if (!w.definition.resizable) gtk_widget_set_size_request(GTK_WIDGET(w.view), static_cast<int>(w.definition.width), static_cast<int>(w.definition.height));
  g_signal_connect(w.view, "decide-policy", G_CALLBACK(on_decide_policy), &w);
  g_signal_connect(w.view, "create", G_CALLBACK(on_create), &w);
  watch_web_process(w);
  gtk_container_add(GTK_CONTAINER(w.window), GTK_WIDGET(w.view));
  gtk_widget_show(GTK_WIDGET(w.view));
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

  w->transparent = transparent;
  attach_view(*w);
  g_object_unref(w->content);  // the view holds it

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
  webkit_web_view_load_uri(w->view, page_uri(*w).c_str());
  if (d.visible) {
    gtk_widget_show(GTK_WIDGET(w->window));
  } else if (d.render_hidden) {
    park(*w);
  }
  return {};
}

}  // namespace platform::gtk
