// The screen: monitors in physical pixels, and the pointer.
#include <utility>
#include <vector>

#include "platform/gtk/gtk_app.h"
#include "platform/gtk/x11.h"
#include "platform/screen_geometry.h"

namespace platform::gtk {

namespace {

// The monitors' work areas, read from the X server when first asked for and again after the window
// manager or the screen changed anything: each read is a round trip to the server (the _NET_WORKAREA
// property), and the side panel's hover poll asks for them eight times a second for the whole run.
// Main thread only, as every screen query.
struct WorkAreas {
  bool watching = false;
  bool valid = false;
  std::vector<std::pair<GdkMonitor*, GdkRectangle>> areas;
};
WorkAreas g_work_areas;

// Any property change of the root window (the work area is one) or of the monitor set drops them.
GdkFilterReturn forget_work_areas_on_property(GdkXEvent* xevent, GdkEvent*, gpointer) {
  if (static_cast<XEvent*>(xevent)->type == PropertyNotify) g_work_areas.valid = false;
  return GDK_FILTER_CONTINUE;
}

void forget_work_areas(GdkScreen*, gpointer) { g_work_areas.valid = false; }

GdkRectangle work_area(GdkMonitor* m) {
  WorkAreas& w = g_work_areas;
  if (!w.watching) {
    w.watching = true;
    GdkWindow* root = gdk_get_default_root_window();
    gdk_window_set_events(root, static_cast<GdkEventMask>(gdk_window_get_events(root) | GDK_PROPERTY_CHANGE_MASK));
    gdk_window_add_filter(root, forget_work_areas_on_property, nullptr);
    g_signal_connect(gdk_screen_get_default(), "monitors-changed", G_CALLBACK(forget_work_areas), nullptr);
  }
  if (!w.valid) {
    w.areas.clear();
    w.valid = true;
  }
  for (const auto& [monitor, area] : w.areas) {
    if (monitor == m) return area;
  }
  GdkRectangle a;
  gdk_monitor_get_workarea(m, &a);
  w.areas.emplace_back(m, a);
  return a;
}

// The pointer's position, asked of the X server only when the pointer may have moved since the
// last answer. The side panel's hover poll asks for it eight times a second for the whole run, and
// each question is a round trip to the server that costs more than the rest of the poll together.
// Raw motion events (XInput 2) tell that it moved: they are selected on the root window before each
// question and dropped again at the first one that arrives, so a moving pointer costs one event per
// poll at most and a resting one none at all. A pointer moved without any device motion (a warp by
// another program, as xdotool does) is still seen within a second. Main thread only.
constexpr gint64 kPointerAnswerMaxAgeUs = 1000 * 1000;

struct PointerWatch {
  bool started = false;
  int xi_opcode = -1;  // -1: no XInput 2 on this server, every question goes to it
  bool fresh = false;  // `last` still holds: no motion reported since it was read
  gint64 read_at = 0;  // monotonic microseconds
  Position last;
};
PointerWatch g_pointer;

void select_raw_motion(bool on) {
  Display* x = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  if (on) XISetMask(bits, XI_RawMotion);
  XIEventMask mask{XIAllMasterDevices, on ? static_cast<int>(sizeof bits) : 0, bits};
  gdk_x11_display_error_trap_push(gdk_display_get_default());
  XISelectEvents(x, DefaultRootWindow(x), &mask, 1);
  gdk_x11_display_error_trap_pop_ignored(gdk_display_get_default());
}

GdkFilterReturn note_pointer_motion(GdkXEvent* xevent, GdkEvent*, gpointer) {
  const XGenericEventCookie& c = static_cast<XEvent*>(xevent)->xcookie;
  if (c.type != GenericEvent || c.extension != g_pointer.xi_opcode || c.evtype != XI_RawMotion) return GDK_FILTER_CONTINUE;
  if (g_pointer.fresh) {
    g_pointer.fresh = false;
    select_raw_motion(false);
  }
  return GDK_FILTER_REMOVE;
}

void forget_pointer(GdkScreen*, gpointer) { g_pointer.fresh = false; }

void watch_pointer() {
  PointerWatch& w = g_pointer;
  w.started = true;
  GdkDisplay* display = gdk_display_get_default();
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  int event = 0, error = 0;
  // GDK reads devices through XInput 2 when the server has it, and has then told the server the
  // version it speaks; without it, there are no raw events to select.
  if (!GDK_IS_X11_DEVICE_MANAGER_XI2(gdk_display_get_device_manager(display)) ||
      !XQueryExtension(x, "XInputExtension", &w.xi_opcode, &event, &error)) {
    w.xi_opcode = -1;
    return;
  }
  gdk_window_add_filter(nullptr, note_pointer_motion, nullptr);
  // A new monitor layout may move the pointer and changes what its place is in physical pixels.
  g_signal_connect(gdk_screen_get_default(), "monitors-changed", G_CALLBACK(forget_pointer), nullptr);
}

}  // namespace

Result<Monitor> GtkApp::current_monitor(const std::string& label) const {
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

Result<Monitor> GtkApp::primary_monitor() const {
  if (!on_main_thread()) return Result<Monitor>::failure(kNotMainThread);
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* m = gdk_display_get_primary_monitor(display);
  if (!m) m = gdk_display_get_monitor(display, 0);
  if (!m) return Result<Monitor>::failure("no monitor");
  return Result<Monitor>::of(describe(m));
}

Result<Position> GtkApp::cursor_position() const {
  if (!on_main_thread()) return Result<Position>::failure(kNotMainThread);
  PointerWatch& w = g_pointer;
  if (!w.started) watch_pointer();
  const gint64 now = g_get_monotonic_time();
  if (w.fresh && now - w.read_at < kPointerAnswerMaxAgeUs) return Result<Position>::of(w.last);
  GdkDisplay* display = gdk_display_get_default();
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  if (!pointer) return Result<Position>::failure("no pointer");
  // Selected before the question is sent, so any motion after the server answers is reported.
  if (w.xi_opcode >= 0 && !w.fresh) select_raw_motion(true);
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  GdkMonitor* m = gdk_display_get_monitor_at_point(display, x, y);
  int scale = m ? gdk_monitor_get_scale_factor(m) : 1;
  w.last = Position{x * scale, y * scale};
  w.read_at = now;
  w.fresh = w.xi_opcode >= 0;
  return Result<Position>::of(w.last);
}

Result<std::vector<Monitor>> GtkApp::monitors() const {
  if (!on_main_thread()) return Result<std::vector<Monitor>>::failure(kNotMainThread);
  GdkDisplay* display = gdk_display_get_default();
  std::vector<Monitor> out;
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) out.push_back(describe(gdk_display_get_monitor(display, i)));
  return Result<std::vector<Monitor>>::of(std::move(out));
}

Rect rect_of(const GdkRectangle& r) {
  return {{r.x, r.y}, {static_cast<uint32_t>(r.width), static_cast<uint32_t>(r.height)}};
}

Monitor GtkApp::describe(GdkMonitor* m) {
  GdkRectangle g;
  gdk_monitor_get_geometry(m, &g);
  const GdkRectangle a = work_area(m);
  const char* model = gdk_monitor_get_model(m);
  return monitor_in_physical_pixels(model ? model : "", rect_of(g), rect_of(a), gdk_monitor_get_scale_factor(m));
}

}  // namespace platform::gtk
