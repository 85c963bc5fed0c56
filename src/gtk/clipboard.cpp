// The clipboard's text.
#include "gtk/gtk_app.h"

namespace platform::gtk {

Result<ClipboardText> GtkApp::clipboard_read_text() {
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

Status GtkApp::clipboard_write_text(const std::string& text) {
  if (!on_main_thread()) return Status::failure(kNotMainThread);
  GtkClipboard* cb = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_set_text(cb, text.c_str(), static_cast<int>(text.size()));
  gtk_clipboard_store(cb);
  return {};
}

}  // namespace platform::gtk
