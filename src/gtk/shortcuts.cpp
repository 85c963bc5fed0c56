// The global shortcut: the accelerator text taken apart, and its grab on the X server.
#include "gtk/gtk_app.h"

#include "platform/accelerator.h"

namespace platform::gtk {

Status GtkApp::register_shortcut(const std::string& accelerator) {
  // Grabs go over the X connection: main thread only.
  if (!on_main_thread()) return Status::failure(kNotMainThread);
  std::optional<Accelerator> accel = parse_accelerator(accelerator);
  if (!accel || accel->key.empty()) return Status::failure("неизвестная комбинация " + accelerator);
  return hotkeys_.grab(accelerator, accel->modifiers, accel->key);
}

Status GtkApp::unregister_shortcut(const std::string& accelerator) {
  if (!on_main_thread()) return Status::failure(kNotMainThread);
  if (!hotkeys_.has(accelerator)) return Status::failure("комбинация " + accelerator + " не назначена");
  hotkeys_.ungrab(accelerator);
  return {};
}

Status GtkApp::unregister_all_shortcuts() {
  if (!on_main_thread()) return Status::failure(kNotMainThread);
  hotkeys_.ungrab_all();
  return {};
}

}  // namespace platform::gtk
