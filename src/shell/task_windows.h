// Task windows: one window per opened task, labelled "task-<id>", built hidden until its page has
// drawn, placed from saved bounds with a cascade, and closed only once its page has finished its
// own close work (the close protocol).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "lib/call.h"
#include "platform/platform.h"

namespace voded {

struct AppState;

// A task window's place and size in logical pixels: outer position, inner size.
struct WindowBounds {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

// {"x":..,"y":..,"width":..,"height":..}, each a float.
std::string window_bounds_json(const WindowBounds& b);
// None unless the text is an object holding each of the four keys exactly once with a number.
std::optional<WindowBounds> parse_window_bounds(std::string_view text);

// ---- commands ----
// task_window_open hands its request to a worker thread and answers from there.
void task_window_open_async(platform::App& app, const CommandDef& def, CommandRequest req);
Json cmd_task_window_open(Call& c);  // the body the worker runs
Json cmd_task_window_ready(Call& c);
Json cmd_task_window_minimize(Call& c);
Json cmd_task_window_toggle_maximize(Call& c);
Json cmd_task_window_close(Call& c);
Json cmd_task_window_set_icon(Call& c);
Json cmd_task_tab_get(Call& c);
Json cmd_task_tab_set(Call& c);

// The task windows' part of the window-event handler: the close protocol and destruction.
void on_task_window_event(platform::App& app, const platform::WindowEvent& event);

}  // namespace voded
