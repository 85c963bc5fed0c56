// The main thread: running work there from any thread, and the timers.
#include "gtk/gtk_app.h"

namespace platform::gtk {

// Work runs at once when the caller owns GLib's default main context, and is otherwise queued
// there as a source. Until a thread has acquired that context, even the main thread's work is
// queued. Timers are sources too: a map under one mutex ties each id to its callback and source,
// and a tick looks its callback up by id.
bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()); }

void post_idle(std::function<void()> fn) {
  auto* heap = new std::function<void()>(std::move(fn));
  // The destroy notify frees the function, so it is also freed when the source is removed without
  // having run.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        guard_entry("an idle callback", [data] { (*static_cast<std::function<void()>*>(data))(); });
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void run_on_main(std::function<void()> fn) {
  if (on_main_thread()) {
    fn();
    return;
  }
  post_idle(std::move(fn));
}

void GtkApp::post_to_main(std::function<void()> fn) { post_idle(std::move(fn)); }

TimerId GtkApp::start_timer(uint32_t interval_ms, std::function<bool()> fn) {
  // Held until the source id is stored, so a tick that comes early waits for a complete entry.
  std::lock_guard lock(timers_mutex_);
  TimerId id = next_timer_++;
  auto* data = new std::pair<GtkApp*, TimerId>(this, id);
  timers_[id].fn = std::move(fn);
  timers_[id].source = g_timeout_add_full(
      G_PRIORITY_DEFAULT, interval_ms,
      [](gpointer d) -> gboolean {
        auto* p = static_cast<std::pair<GtkApp*, TimerId>*>(d);
        // A callback that failed once runs again at its next tick: a poll must not stop for good.
        return guard_entry("a timer callback", true, [p] { return p->first->fire_timer(p->second); })
                   ? G_SOURCE_CONTINUE
                   : G_SOURCE_REMOVE;
      },
      data, [](gpointer d) { delete static_cast<std::pair<GtkApp*, TimerId>*>(d); });
  return id;
}

void GtkApp::cancel_timer(TimerId id) {
  std::lock_guard lock(timers_mutex_);
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  g_source_remove(it->second.source);
  timers_.erase(it);
}

void GtkApp::exit(int code) {
  exit_code = code;
  run_on_main([] { gtk_main_quit(); });
}

bool GtkApp::fire_timer(TimerId id) {
  std::function<bool()> fn;
  {
    std::lock_guard lock(timers_mutex_);
    auto it = timers_.find(id);
    if (it == timers_.end()) return false;
    // Copied so that it runs unlocked: the callback may start timers or cancel its own without
    // blocking on the mutex.
    fn = it->second.fn;
  }
  bool again = fn();
  std::lock_guard lock(timers_mutex_);
  auto it = timers_.find(id);
  if (it == timers_.end()) return false;  // cancelled by its own callback: already removed
  // The false returned next makes GLib remove the source, so only the entry goes here.
  if (!again) timers_.erase(it);
  return again;
}

}  // namespace platform::gtk
