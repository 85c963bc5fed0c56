#include "headless/headless.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace platform {

HeadlessApp::HeadlessApp() {
  // The program's one configured window exists from the start, as on a desktop.
  WindowDefinition main;
  main.label = "main";
  main.visible = false;
  (void)create_window(main);  // the first window of an empty table cannot be refused
}

void HeadlessApp::deliver(const std::string& target, const std::string& event, const Json& payload) {
  if (sink_) sink_(target, event, payload);
}

void HeadlessApp::post_to_main(std::function<void()> fn) {
  {
    std::lock_guard lock(mutex_);
    posted_.push_back(std::move(fn));
  }
  cv_.notify_one();
}

void HeadlessApp::drain_posted() {
  for (;;) {
    std::function<void()> fn;
    {
      std::lock_guard lock(mutex_);
      if (posted_.empty()) return;
      fn = std::move(posted_.front());
      posted_.pop_front();
    }
    fn();
  }
}

void HeadlessApp::quit(int code) {
  {
    std::lock_guard lock(mutex_);
    exit_code_ = code;
  }
  cv_.notify_one();
}

int HeadlessApp::run_posted_until_quit() {
  for (;;) {
    std::function<void()> fn;
    {
      std::unique_lock lock(mutex_);
      cv_.wait(lock, [&] { return exit_code_ || !posted_.empty(); });
      if (posted_.empty()) return *exit_code_;
      fn = std::move(posted_.front());
      posted_.pop_front();
    }
    fn();
  }
}

namespace {
// Nothing is written at exit (every change is already committed), so a stop signal may end the
// process at once.
extern "C" void on_stop_signal(int) { std::_Exit(0); }
}  // namespace

int HeadlessShell::run_loop() {
  std::signal(SIGINT, on_stop_signal);
  std::signal(SIGTERM, on_stop_signal);
  if (setup_) {
    Status s = setup_(app_);
    if (!s.ok()) {
      std::fprintf(stderr, "%s\n", s.error.c_str());
      std::_Exit(1);
    }
  }
  return app_.run_posted_until_quit();
}

}  // namespace platform
