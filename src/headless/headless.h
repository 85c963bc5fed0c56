// The platform without a desktop: windows exist only as state, events go to an optional sink. The
// command runner uses it, and the program uses it where no desktop layer is built in.
#pragma once

#include <condition_variable>
#include <deque>

#include "headless/simulated.h"
#include "platform/shell.h"

namespace platform {

class HeadlessApp : public SimulatedApp {
 public:
  using EventSink = std::function<void(const std::string& target, const std::string& event, const Json& payload)>;

  HeadlessApp();

  void set_event_sink(EventSink sink) { sink_ = std::move(sink); }

  void post_to_main(std::function<void()> fn) override;
  void exit(int code) override { quit(code); }

  // Runs posted work until quit() is called.
  int run_posted_until_quit();
  void quit(int code);
  // Runs the work posted so far (for a runner that has no loop of its own).
  void drain_posted();

 protected:
  void deliver(const std::string& target, const std::string& event, const Json& payload) override;

 private:
  EventSink sink_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> posted_;
  std::optional<int> exit_code_;
};

class HeadlessShell : public Shell {
 public:
  void on_second_instance(std::function<void(App&, std::vector<std::string>, std::string)>) override {}
  void register_opener() override {}
  void register_autostart(std::vector<std::string>) override {}
  void on_global_shortcut(std::function<void(App&, const std::string&, bool)>) override {}
  void on_window_event(std::function<void(App&, const WindowEvent&)>) override {}
  void on_command(std::function<bool(App&, voded::CommandRequest)> handler) override { handler_ = std::move(handler); }
  void on_setup(std::function<Status(App&)> hook) override { setup_ = std::move(hook); }
  // Keeps the configuration's default icon, which the tray is built from at set-up.
  Status build(AppContext context) override {
    app_.icon_rgba = std::move(context.default_icon_rgba);
    app_.icon_size = context.default_icon_size;
    return {};
  }
  // Runs the set-up hook, then serves posted work until interrupted.
  int run_loop() override;

 private:
  HeadlessApp app_;
  std::function<bool(App&, voded::CommandRequest)> handler_;
  std::function<Status(App&)> setup_;
};

}  // namespace platform
