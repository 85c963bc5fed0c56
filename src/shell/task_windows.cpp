#include "shell/task_windows.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <limits>
#include <system_error>
#include <thread>
#include <type_traits>

#include "lib/app_state.h"
#include "lib/command_args.h"
#include "lib/dispatch.h"
#include "lib/numbers.h"
#include "shell/open_history.h"
#include "shell/settings.h"
#include "shell/shell_hooks.h"

namespace voded {

namespace {

constexpr const char* kTaskPrefix = "task-";
constexpr const char* kBoundsKey = "task_window_bounds";
constexpr const char* kTabPrefix = "task_tab:";
constexpr double kDefaultWidth = 760, kDefaultHeight = 640;
constexpr double kMinWidth = 640, kMinHeight = 520;
constexpr int kCascadeStep = 28, kCascadeMaxWindows = 10;

// Window calls are made on the main thread only; the opening work runs on a worker, so it posts
// each window step there and waits for its outcome. Nothing the worker holds is locked meanwhile.
template <class F>
auto on_main(platform::App& app, F fn) -> std::invoke_result_t<F&> {
  using R = std::invoke_result_t<F&>;
  auto done = std::make_shared<std::promise<R>>();
  std::future<R> result = done->get_future();
  app.post_to_main([done, &fn] {
    try {
      if constexpr (std::is_void_v<R>) {
        fn();
        done->set_value();
      } else {
        done->set_value(fn());
      }
    } catch (...) {
      done->set_exception(std::current_exception());
    }
  });
  return result.get();
}

int32_t add_sat(int32_t a, int32_t b) {
  int64_t s = static_cast<int64_t>(a) + b;
  return static_cast<int32_t>(std::clamp<int64_t>(s, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

double scale_or_one(platform::App& app, const std::string& label) {
  platform::Result<double> s = app.scale_factor(label);
  return s.ok() ? *s.value : 1.0;
}

std::optional<WindowBounds> read_bounds(AppState& state, const std::string& key) {
  std::optional<std::string> text;
  {
    DbLock lock = state.lock();
    text = read_setting(lock.conn(), key);
  }
  if (!text) return std::nullopt;
  return parse_window_bounds(*text);
}

platform::WindowDefinition task_window_definition(const std::string& id, const std::optional<WindowBounds>& bounds) {
  platform::WindowDefinition d;
  d.label = kTaskPrefix + id;
  d.url = "index.html?view=task&id=" + id;  // the id goes in as given
  d.title = "Задача — Brenvo Voded";
  d.width = bounds ? bounds->width : kDefaultWidth;
  d.height = bounds ? bounds->height : kDefaultHeight;
  d.min_width = kMinWidth;
  d.min_height = kMinHeight;
  // Built out of sight; the page shows it with task_window_ready once it has drawn, so it has to
  // run its animation frames while hidden.
  d.visible = false;
  d.render_hidden = true;
  d.focused = false;
  d.decorations = false;  // the card draws its own header and window buttons
  d.transparent = true;
  d.resizable = true;
  d.skip_taskbar = false;
  d.shadow = true;
  return d;
}

CloseGuard& close_guard(platform::App& app) {
  auto guard = app.try_state<CloseGuard>();
  if (!guard) {
    throw CommandError("state not managed for field `guard` on command `task_window_close`. You must call "
                       "`.manage()` before using this command");
  }
  return *guard;
}

void check(const platform::Status& s) {
  if (!s.ok()) throw CommandError(s.error);
}

}  // namespace

std::string window_bounds_json(const WindowBounds& b) {
  Json j = Json::object();
  j["x"] = b.x;
  j["y"] = b.y;
  j["width"] = b.width;
  j["height"] = b.height;
  return to_json_text(j);
}

std::optional<WindowBounds> parse_window_bounds(std::string_view text) {
  // The reader would keep the last of two equal keys; a repeated key makes the text unusable, so
  // the keys of the outer object are counted as they are read.
  int seen[4] = {0, 0, 0, 0};
  static const char* const names[4] = {"x", "y", "width", "height"};
  auto count_keys = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    if (depth == 1 && event == nlohmann::json::parse_event_t::key) {
      for (int i = 0; i < 4; ++i) {
        if (parsed == names[i]) ++seen[i];
      }
    }
    return true;
  };
  nlohmann::json j = nlohmann::json::parse(text.begin(), text.end(), count_keys, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  double v[4];
  for (int i = 0; i < 4; ++i) {
    if (seen[i] != 1) return std::nullopt;
    const nlohmann::json& value = j[names[i]];
    if (!value.is_number()) return std::nullopt;
    v[i] = value.get<double>();
  }
  return WindowBounds{v[0], v[1], v[2], v[3]};
}

namespace {

// A label of at least 5 bytes that begins with "task-".
bool is_task_window(std::string_view label) { return label.size() >= 5 && label.substr(0, 5) == kTaskPrefix; }

// One of the six card tab names, matched exactly.
std::optional<std::string> parse_card_tab(std::string_view text) {
  static const char* const tabs[] = {"content", "checklist", "comments", "history", "time", "repeat"};
  for (const char* tab : tabs) {
    if (text == tab) return std::string(tab);
  }
  return std::nullopt;
}

// Whether the rectangle (logical px, scaled by the window's factor) overlaps a monitor. Main thread.
bool bounds_on_screen(platform::App& app, const std::string& label, const WindowBounds& b) {
  const double s = scale_or_one(app, label);
  const int64_t left = truncated_i32(b.x * s), top = truncated_i32(b.y * s);
  const int64_t right = left + truncated_i32(b.width * s), bottom = top + truncated_i32(b.height * s);
  platform::Result<std::vector<platform::Monitor>> monitors = app.monitors();
  if (!monitors.ok()) return false;
  for (const platform::Monitor& m : *monitors.value) {
    const platform::Rect& r = m.bounds;
    const int64_t mx = r.position.x, my = r.position.y;
    if (left < mx + static_cast<int64_t>(r.size.width) && right > mx && top < my + static_cast<int64_t>(r.size.height) &&
        bottom > my) {
      return true;
    }
  }
  return false;
}

// The work of task_window_open, on a worker thread: window operations are posted to the main
// thread and waited for; the data lock is taken once per step. Throws CommandError / DbError.
void open_task_window(platform::App& app, AppState& state, const std::string& id) {
  {
    DbLock lock = state.lock();
    if (lock.conn().query_int64("SELECT EXISTS(SELECT 1 FROM voded WHERE id = ?1 AND deleted_hlc IS NULL)", id) == 0) {
      throw CommandError("Задача не найдена");
    }
  }
  const std::string label = kTaskPrefix + id;

  // An open window of the task comes forward as it is; nothing is placed or recorded.
  struct Existing {
    bool found = false;
    platform::Status focus;
    int task_windows = 0;
  };
  Existing existing = on_main(app, [&] {
    Existing e;
    std::vector<std::string> labels = app.window_labels();
    if (std::find(labels.begin(), labels.end(), label) != labels.end()) {
      e.found = true;
      (void)app.show_window(label);  // also takes it out of the taskbar's minimised state
      e.focus = app.set_focus(label);
      return e;
    }
    e.task_windows = static_cast<int>(std::count_if(labels.begin(), labels.end(), [](const std::string& l) {
      return is_task_window(l);
    }));
    return e;
  });
  if (existing.found) {
    check(existing.focus);
    return;
  }

  int offset = std::min(existing.task_windows, kCascadeMaxWindows) * kCascadeStep;
  std::optional<WindowBounds> bounds = read_bounds(state, std::string(kBoundsKey) + ":" + id);
  if (bounds) {
    offset = 0;  // this task's own place is used exactly
  } else if ((bounds = read_bounds(state, kBoundsKey))) {
    bounds->x += offset;
    bounds->y += offset;
  }

  const platform::WindowDefinition definition = task_window_definition(id, bounds);
  check(on_main(app, [&] {
    platform::Status built = app.create_window(definition);
    if (built.ok() && bounds) {
      const double s = scale_or_one(app, label);
      (void)app.set_position(label, {rounded_i32(bounds->x * s), rounded_i32(bounds->y * s)});
    }
    return built;
  }));

  try {
    DbLock lock = state.lock();
    record_task_open(lock.conn(), id);
  } catch (const std::exception&) {
    // The history is a convenience: the window opens without its row.
  }

  check(on_main(app, [&]() -> platform::Status {
    if (bounds && bounds_on_screen(app, label, *bounds)) return {};
    platform::Status centred = app.center(label);
    if (!centred.ok()) return centred;
    if (offset > 0) {
      platform::Result<double> s = app.scale_factor(label);
      const int32_t shift = rounded_i32(offset * (s.ok() ? *s.value : 1.0));
      platform::Result<platform::Position> at = app.outer_position(label);
      if (at.ok()) (void)app.set_position(label, {add_sat(at.value->x, shift), add_sat(at.value->y, shift)});
    }
    return {};
  }));

  const double zoom = static_cast<double>(load_settings(state).ui_scale) / 100.0;
  on_main(app, [&] { (void)app.set_zoom(label, zoom); });
}

}  // namespace

// ---- commands ----

void task_window_open_async(platform::App& app, const CommandDef& def, CommandRequest req) {
  // The work waits for the main thread at every window step, so it cannot run there. The thread
  // is detached: the program ends with _exit, never while waiting for it.
  std::function<void(CommandResult)> reply = req.reply;
  try {
    std::thread([&app, &def, req = std::move(req)]() mutable {
      CommandResult result = run_command(app, def, req);
      if (req.reply) req.reply(std::move(result));
    }).detach();
  } catch (const std::system_error& e) {
    // No thread: the page gets the failure as the call's answer.
    if (reply) reply(CommandResult::failure(std::string("failed to spawn thread: ") + e.what()));
  }
}

Json cmd_task_window_open(Call& c) {
  open_task_window(c.app(), c.state(), c.text(arg::id));
  return nullptr;
}

Json cmd_task_window_ready(Call& c) {
  if (!is_task_window(c.window())) return nullptr;
  check(c.app().show_window(c.window()));
  check(c.app().set_focus(c.window()));
  return nullptr;
}

Json cmd_task_window_minimize(Call& c) {
  if (!is_task_window(c.window())) return nullptr;
  check(c.app().minimize(c.window()));
  return nullptr;
}

Json cmd_task_window_toggle_maximize(Call& c) {
  if (!is_task_window(c.window())) return nullptr;
  // The platform's toggle already asks the window whether it is maximised.
  check(c.app().toggle_maximize(c.window()));
  return nullptr;
}

Json cmd_task_window_close(Call& c) {
  if (!is_task_window(c.window())) return nullptr;
  CloseGuard& guard = close_guard(c.app());
  {
    std::lock_guard lock(guard.mutex);
    guard.labels.insert(c.window());
  }
  // A refused close keeps the label: the page's close work is done, so the next close goes through.
  check(c.app().request_close(c.window()));
  return nullptr;
}

Json cmd_task_window_set_icon(Call& c) {
  if (!is_task_window(c.window())) return nullptr;
  const uint32_t width = c.uint32(arg::width), height = c.uint32(arg::height);
  if (width < 1 || width > 256 || height < 1 || height > 256) throw CommandError("Некорректный размер значка");
  std::vector<uint8_t> rgba = c.bytes(arg::rgba);
  if (rgba.size() != static_cast<size_t>(width) * height * 4) throw CommandError("Некорректные данные значка");
  check(c.app().set_icon(c.window(), rgba, width, height));
  return nullptr;
}

Json cmd_task_tab_get(Call& c) {
  std::optional<std::string> value;
  {
    DbLock lock = c.state().lock();
    value = read_setting(lock.conn(), kTabPrefix + c.text(arg::id));
  }
  std::optional<std::string> tab = value ? parse_card_tab(*value) : std::nullopt;
  if (!tab) return nullptr;
  return *tab;
}

Json cmd_task_tab_set(Call& c) {
  std::optional<std::string> tab = parse_card_tab(c.text(arg::tab));
  if (!tab) throw CommandError("Неизвестная вкладка карточки");
  DbLock lock = c.state().lock();
  upsert_setting(lock.conn(), kTabPrefix + c.text(arg::id), *tab);
  return nullptr;
}

// ---- close protocol ----

void on_task_window_event(platform::App& app, const platform::WindowEvent& event) {
  if (!is_task_window(event.label)) return;
  auto guard = app.try_state<CloseGuard>();
  auto state = app.try_state<AppState>();

  if (event.kind == platform::WindowEventKind::CloseRequested) {
    bool agreed = false;
    if (guard) {
      std::lock_guard lock(guard->mutex);
      agreed = guard->labels.erase(event.label) != 0;
    }
    if (!agreed) {
      // The page decides: it saves or asks, then calls task_window_close.
      if (event.prevent_close) event.prevent_close();
      (void)app.emit(event.label, "task-close-requested", nullptr);
      return;
    }
    platform::Result<platform::Position> at = app.outer_position(event.label);
    platform::Result<platform::Size> size = app.inner_size(event.label);
    platform::Result<double> scale = app.scale_factor(event.label);
    if (state && at.ok() && size.ok() && scale.ok()) {
      const double m = *scale.value > 0 ? *scale.value : 1.0;
      const std::string text = window_bounds_json(
          {at.value->x / m, at.value->y / m, size.value->width / m, size.value->height / m});
      try {
        DbLock lock = state->lock();
        upsert_setting(lock.conn(), std::string(kBoundsKey) + ":" + event.label.substr(5), text);
        upsert_setting(lock.conn(), kBoundsKey, text);
      } catch (const std::exception&) {
        // The close goes on; the next open falls back to what was saved before.
      }
    }
    if (state) update_task_open_changed(event.label, *state);
    return;
  }

  if (event.kind == platform::WindowEventKind::Destroyed) {
    if (guard) {
      std::lock_guard lock(guard->mutex);
      guard->labels.erase(event.label);
    }
    if (state) update_task_open_changed(event.label, *state);
    // The window's icon goes with the window: the platform owns it.
  }
}

}  // namespace voded
