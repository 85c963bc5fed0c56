// The clipboard's text.
#include "platform/gtk/gtk_app.h"

namespace platform::gtk {

Result<std::string> GtkApp::clipboard_read_text() {
  if (!on_main_thread()) return Result<std::string>::failure(kNotMainThread);
  // The wait runs the main loop, so other handlers may run before it returns.
  char* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
  // Null, meaning no text, becomes a successful empty string.
  std::string out = text ? text : "";
  g_free(text);
  return Result<std::string>::of(out);
}

Status GtkApp::clipboard_write_text(const std::string& text) {
  if (!on_main_thread()) return Status::failure(kNotMainThread);
  GtkClipboard* cb = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_set_text(cb, text.c_str(), static_cast<int>(text.size()));
  // Asks a clipboard manager to keep the text after the program quits.
  gtk_clipboard_store(cb);
  return {};
}

}  // namespace platform::gtk
