// The screen: monitors in physical pixels, and the pointer.
#include "platform/gtk/gtk_app.h"

#include "platform/screen_geometry.h"

namespace platform::gtk {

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
  GdkRectangle g, a;
  gdk_monitor_get_geometry(m, &g);
  gdk_monitor_get_workarea(m, &a);
  const char* model = gdk_monitor_get_model(m);
  return monitor_in_physical_pixels(model ? model : "", rect_of(g), rect_of(a), gdk_monitor_get_scale_factor(m));
}

}  // namespace platform::gtk
