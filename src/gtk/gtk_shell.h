// The desktop shell: the platform's Shell on GtkApp. Its single-instance lock and hand-off live in
// instance.cpp.
#pragma once

#include "gtk/gtk_app.h"

namespace platform::gtk {

class GtkShell final : public Shell {
 public:
  void on_second_instance(std::function<void(App&, std::vector<std::string>, std::string)> cb) override {
    second_instance_cb_ = std::move(cb);
  }
  void register_opener() override {}
  void register_autostart(std::vector<std::string>) override {}
  void on_global_shortcut(std::function<void(App&, const std::string&, bool)> cb) override { app_.shortcut_cb = std::move(cb); }
  void on_window_event(std::function<void(App&, const WindowEvent&)> cb) override { app_.window_event_cb = std::move(cb); }
  void on_command(std::function<bool(App&, CommandRequest)> handler) override { app_.command_cb = std::move(handler); }
  void on_setup(std::function<Status(App&)> hook) override { setup_ = std::move(hook); }

  Status build(AppContext context) override;

  int run_loop() override;

 private:
  // One running program per user session: a lock file and a socket in the runtime folder. A
  // second start hands its arguments and working folder to the first one and ends.
  Status take_single_instance();

  static gboolean on_hand_off(gint fd, GIOCondition, gpointer data);

  GtkApp app_;
  std::function<Status(App&)> setup_;
  std::function<void(App&, std::vector<std::string>, std::string)> second_instance_cb_;
};

}  // namespace platform::gtk
