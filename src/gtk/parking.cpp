// Parking: a window that renders unseen, and windows moved wholly off every monitor.
#include "gtk/gtk_app.h"

#include "platform/screen_geometry.h"

namespace platform::gtk {

namespace {

// Where a window that must render unseen waits: mapped, so WebKit runs its animation frames (it
// runs none in a never-mapped view), but far outside every monitor. The window is override-redirect
// while parked: window managers never see it, so none can pull it back on screen (openbox keeps
// part of a normal window visible, and put a parked splash-type window at 0,0).
constexpr int kParkedX = -30000;
constexpr int kParkedY = -30000;

// Puts an unmapped window where it is to be mapped, at the size it will be mapped with (logical
// pixels), on the X window itself. GTK keeps a move of a hidden window that was mapped before to
// itself and sends it only after the next map (the panel came back where it was parked), so the
// window manager would be asked to map the window at its old place and get the move as a second,
// late request: one that is slow or handles requests late then put it elsewhere (openbox put a
// task window at 100,0 instead of 100,120). Done while the window is still override-redirect, the
// X server applies it at once, with no window manager in between; the map then finds the window
// where it was asked to go.
void place_before_map(GtkWindow* window, int x, int y) {
  gtk_window_move(window, x, y);
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(window));
  if (!gw) return;
  int width = 0, height = 0;
  gtk_window_get_size(window, &width, &height);  // unmapped: the size GTK asks for at the map
  gdk_window_move_resize(gw, x, y, width, height);
}

}  // namespace

void GtkApp::park(WindowRec& w) {
  w.parked_for_render = true;
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(w.window));
  if (gw) gdk_window_set_override_redirect(gw, TRUE);
  gtk_window_move(w.window, kParkedX, kParkedY);
  gtk_widget_show(GTK_WIDGET(w.window));
}

void GtkApp::unpark(WindowRec& w) {
  // Back under the window manager: unmap, place, drop override-redirect, map.
  gtk_widget_hide(GTK_WIDGET(w.window));
  w.parked_for_render = false;
  if (w.wanted_position) {
    int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w.window));
    place_before_map(w.window, w.wanted_position->x / scale, w.wanted_position->y / scale);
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
    Position centre = centred_in(rect_of(a), Size{static_cast<uint32_t>(width), static_cast<uint32_t>(height)});
    place_before_map(w.window, centre.x, centre.y);
  }
  if (GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(w.window))) gdk_window_set_override_redirect(gw, FALSE);
  gtk_widget_show(GTK_WIDGET(w.window));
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
  Result<std::vector<Monitor>> screens = monitors();
  Rect wanted{p, {static_cast<uint32_t>(width * scale), static_cast<uint32_t>(height * scale)}};
  bool off = screens.ok() && outside_every_monitor(wanted, *screens.value);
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
  if (mapped && !remap) {
    gtk_window_move(w.window, p.x / scale, p.y / scale);
  } else {
    // Placed on the X window before it is mapped again, while an unmanaged one is still its own.
    place_before_map(w.window, p.x / scale, p.y / scale);
  }
  if (w.unmanaged) {
    if (GdkWindow* gw = gtk_widget_get_window(widget)) gdk_window_set_override_redirect(gw, FALSE);
    w.unmanaged = false;
  }
  if (remap) gtk_widget_show(widget);
}

}  // namespace platform::gtk
