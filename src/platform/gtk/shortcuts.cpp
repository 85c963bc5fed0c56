// The global shortcut: the accelerator text GTK parses, and its grab through keybinder.
#include "platform/gtk/gtk_app.h"

#include <cctype>

#include <keybinder.h>

namespace platform::gtk {

namespace {

// "Ctrl+Alt+T" -> "<Control><Alt>t", the form GTK and keybinder parse; nothing when a part is
// not a modifier or key they know.
std::optional<std::string> gtk_accelerator(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    // "Ctrl++" names the plus key: a '+' right after a separator is the key itself.
    if (i == text.size() || (text[i] == '+' && i > start)) {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  if (parts.empty()) return std::nullopt;
  std::string accel;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    std::string m = parts[i];
    for (char& c : m) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (m == "ctrl" || m == "control" || m == "commandorcontrol" || m == "cmdorctrl") {
      accel += "<Control>";
    } else if (m == "alt" || m == "option") {
      accel += "<Alt>";
    } else if (m == "shift") {
      accel += "<Shift>";
    } else if (m == "super" || m == "win" || m == "meta" || m == "cmd" || m == "command") {
      accel += "<Super>";
    } else {
      return std::nullopt;
    }
  }
  std::string key = parts.back();
  if (key.size() == 1) key[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(key[0])));
  accel += key;
  guint keyval = 0;
  GdkModifierType mods{};
  gtk_accelerator_parse(accel.c_str(), &keyval, &mods);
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
