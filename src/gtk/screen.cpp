// The screen: monitors in physical pixels, and the pointer.
#include <utility>
#include <vector>

#include "gtk/gtk_app.h"
#include "gtk/x11.h"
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

// Asked of the X server at every call: the side panel's hover poll must see the pointer where it
// is now. Only the server knows that: a pointer moved by another program (xdotool, a shared
// desktop, a software keyboard-and-mouse switch) sends this one no event at all.
Result<Position> GtkApp::cursor_position() const {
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
