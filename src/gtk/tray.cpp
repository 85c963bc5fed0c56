// The tray icon (GtkStatusIcon), its tooltip and its menu.
#include "gtk/gtk_app.h"

namespace platform::gtk {

// Main thread only, and one icon at a time: while tray_ is set, another call fails. The pixels
// must be exactly width * height * 4 bytes, so a 32 by 32 icon needs 4096. Three GTK signals are
// translated into TrayEvents here, and all go through tray_event to the stored handler.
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
                     if (e->button == 1) self->tray_event(TrayEvent{TrayEventKind::LeftClick, {}});
                     return FALSE;
                   }),
                   this);
  g_signal_connect(tray_, "button-press-event", G_CALLBACK(+[](GtkStatusIcon*, GdkEventButton* e, gpointer d) -> gboolean {
                     auto* self = static_cast<GtkApp*>(d);
                     // GDK sends a double click as press, release, press, 2BUTTON_PRESS, release,
                     // so the handler hears LeftClick, DoubleClick, LeftClick.
                     if (e->button == 1 && e->type == GDK_2BUTTON_PRESS) {
                       self->tray_event(TrayEvent{TrayEventKind::DoubleClick, {}});
                     }
                     // FALSE lets GTK go on with its own handling of the press, from which the
                     // popup-menu signal comes.
                     return FALSE;
                   }),
                   this);
  g_signal_connect(tray_, "popup-menu", G_CALLBACK(+[](GtkStatusIcon*, guint, guint, gpointer d) {
                     auto* self = static_cast<GtkApp*>(d);
                     // A null trigger event makes GTK use the event being handled now. RightClick
                     // is reported even when no menu is set.
                     if (self->tray_menu_) gtk_menu_popup_at_pointer(GTK_MENU(self->tray_menu_), nullptr);
                     self->tray_event(TrayEvent{TrayEventKind::RightClick, {}});
                   }),
                   this);
  gtk_status_icon_set_visible(tray_, TRUE);
  return {};
}

// The callers are GTK signal handlers, and a C++ exception must not unwind through GTK's C code,
// hence the guard.
void GtkApp::tray_event(const TrayEvent& event) {
  guard_entry("a tray callback", [&] {
    if (tray_cb_) tray_cb_(*this, event);
  });
}

Status GtkApp::tray_set_tooltip(const std::string& tooltip) {
  if (!on_main_thread()) return Status::failure(kNotMainThread);
  if (!tray_) return Status::failure("no tray icon");
  gtk_status_icon_set_tooltip_text(tray_, tooltip.c_str());
  return {};
}

// Replaces the whole menu. An item with an empty id becomes a separator and its text is ignored.
Status GtkApp::tray_set_menu(const std::vector<TrayMenuItem>& items) {
  if (!on_main_thread()) return Status::failure(kNotMainThread);
  if (!tray_) return Status::failure("no tray icon");
  // The popup handler reads tray_menu_ at each click, so the new menu needs no new connection.
  if (tray_menu_) gtk_widget_destroy(tray_menu_);
  tray_menu_ = gtk_menu_new();
  for (const TrayMenuItem& item : items) {
    GtkWidget* mi = item.id.empty() ? gtk_separator_menu_item_new() : gtk_menu_item_new_with_label(item.text.c_str());
    if (!item.id.empty()) {
      // The menu item owns a copy of the id, because a click comes long after the caller's list
      // may be gone; GObject deletes it with the item.
      auto* id = new std::string(item.id);
      g_object_set_data_full(G_OBJECT(mi), "voded-id", id, [](gpointer p) { delete static_cast<std::string*>(p); });
      g_signal_connect(mi, "activate", G_CALLBACK(+[](GtkMenuItem* m, gpointer d) {
                         auto* self = static_cast<GtkApp*>(d);
                         auto* id = static_cast<std::string*>(g_object_get_data(G_OBJECT(m), "voded-id"));
                         if (id) self->tray_event(TrayEvent{TrayEventKind::MenuItem, *id});
                       }),
                       this);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(tray_menu_), mi);
  }
  // For a GtkMenu this shows the items only; the menu itself waits for the popup.
  gtk_widget_show_all(tray_menu_);
  return {};
}

}  // namespace platform::gtk
