// Focus and X11: presenting a window, its native handle, and the active window as the window
// manager announces and changes it (EWMH).
#include "gtk/gtk_app.h"

#include "gtk/x11.h"

namespace platform::gtk {

Status GtkApp::set_focus(const std::string& label) {
  return with_window(label, [&](WindowRec& w) {
    // The GdkWindow is null until the widget is realized; the time then falls back to
    // GDK_CURRENT_TIME.
    GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(w.window));
    // Window managers compare this time with the last user action and may refuse an old or absent
    // one, so a fresh one is fetched from the X server.
    guint32 time = gw && GDK_IS_X11_WINDOW(gw) ? gdk_x11_get_server_time(gw) : GDK_CURRENT_TIME;
    gtk_window_present_with_time(w.window, time);
    return Status{};
  });
}

Result<bool> GtkApp::is_focused(const std::string& label) const {
  return read_window<bool>(label, [](const WindowRec& w) { return static_cast<bool>(gtk_window_is_active(w.window)); });
}

Status GtkApp::set_focusable(const std::string& label, bool focusable) {
  return with_window(label, [&](WindowRec& w) {
    gtk_window_set_accept_focus(w.window, focusable);
    return Status{};
  });
}

// Gives 0 for a window not yet realized or not on X11, the value activate_window refuses.
Result<uint64_t> GtkApp::native_handle(const std::string& label) const {
  return read_window<uint64_t>(label, [](const WindowRec& w) -> uint64_t {
    GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(w.window));
    return gw && GDK_IS_X11_WINDOW(gw) ? static_cast<uint64_t>(GDK_WINDOW_XID(gw)) : 0;
  });
}

Result<uint64_t> GtkApp::foreground_window() const {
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
  // Asks for one item of type WINDOW; a missing property or another type leaves the handle 0,
  // which is still a success.
  if (XGetWindowProperty(x, DefaultRootWindow(x), active, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                         &data) == Success && data && count == 1 && format == 32) {
    // Xlib hands back format 32 items as longs, 8 bytes each on 64-bit Linux, hence the cast to
    // unsigned long rather than uint32_t.
    handle = *reinterpret_cast<unsigned long*>(data);
  }
  // Xlib may allocate a buffer even for zero items, so it is freed whether or not the checks above
  // passed.
  if (data) XFree(data);
  return Result<uint64_t>::of(handle);
}

Status GtkApp::activate_window(uint64_t handle) {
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
  // The window manager listens on the root window with these masks, so the message goes there
  // while the event names the target.
  XSendEvent(x, DefaultRootWindow(x), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  // Pushes the request out now; success means it was sent, not that the window became active.
  XFlush(x);
  return {};
}

}  // namespace platform::gtk
