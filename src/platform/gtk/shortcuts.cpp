// The global shortcut: the accelerator text GTK parses, and its grab through keybinder.
#include "platform/gtk/gtk_app.h"

#include <keybinder.h>

#include "platform/accelerator.h"

namespace platform::gtk {

namespace {

// The GTK form of a shortcut's text when GTK knows its key.
std::optional<std::string> gtk_accelerator(const std::string& text) {
  std::optional<std::string> accel = gtk_accelerator_text(text);
  if (!accel) return std::nullopt;
  guint keyval = 0;
  GdkModifierType mods{};
  gtk_accelerator_parse(accel->c_str(), &keyval, &mods);
  if (keyval == 0) return std::nullopt;
  return accel;
}

}  // namespace

Status GtkApp::register_shortcut(const std::string& accelerator) {
  // GTK parses the accelerator and keybinder grabs it on the X connection: main thread only.
  if (!on_main_thread()) return Status::failure(kNotMainThread);
  std::optional<std::string> accel = gtk_accelerator(accelerator);
  if (!accel) return Status::failure("unknown shortcut: " + accelerator);
  if (shortcuts_.count(*accel)) return Status::failure("the shortcut " + accelerator + " is already registered");
  if (!keybinder_bind(accel->c_str(), &GtkApp::on_shortcut, this)) {
    return Status::failure("the shortcut " + accelerator + " is taken by another program");
  }
  shortcuts_[*accel] = accelerator;
  return {};
}

Status GtkApp::unregister_shortcut(const std::string& accelerator) {
  if (!on_main_thread()) return Status::failure(kNotMainThread);
  std::optional<std::string> accel = gtk_accelerator(accelerator);
  if (!accel || !shortcuts_.count(*accel)) return Status::failure("the shortcut " + accelerator + " is not registered");
  keybinder_unbind(accel->c_str(), &GtkApp::on_shortcut);
  shortcuts_.erase(*accel);
  return {};
}

Status GtkApp::unregister_all_shortcuts() {
  for (const auto& [accel, text] : shortcuts_) keybinder_unbind(accel.c_str(), &GtkApp::on_shortcut);
  shortcuts_.clear();
  return {};
}

void GtkApp::on_shortcut(const char* keystring, void* data) {
  auto* self = static_cast<GtkApp*>(data);
  auto it = self->shortcuts_.find(keystring);
  if (it != self->shortcuts_.end() && self->shortcut_cb) self->shortcut_cb(*self, it->second, true);
}

}  // namespace platform::gtk
