// What start-up needs of the desktop shell: the side panel, settings, hot key and task-window close
// guard (the tray's two routines are in tray.h). Each routine belongs to its shell module;
// start-up calls them in its fixed order.
#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "platform/platform.h"
#include "shell/panel.h"
#include "shell/settings.h"

namespace voded {

struct AppState;

// ---- side panel (panel module) ----
struct PanelState;
std::shared_ptr<PanelState> panel_state_from_settings(AppState& state);
void init_main_window(platform::App& app);
void panel_hover_worker(platform::App& app);

// ---- global hot key (hot-key module) ----
platform::Status apply_hotkey(platform::App& app, const std::string& hotkey);

// ---- callbacks the program registers with the shell ----
// A second launch hands over here: the panel shows with focus.
void on_second_instance(platform::App& app);
// A press of the global hot key toggles the panel; a release does nothing.
void on_global_shortcut(platform::App& app, const std::string& shortcut, bool pressed);
// Close requests and destruction of the panel and the task windows.
void on_window_event(platform::App& app, const platform::WindowEvent& event);

// ---- task windows (task-window module) ----
// Labels of task windows whose next close request is let through.
struct CloseGuard {
  std::mutex mutex;
  std::set<std::string> labels;
};

}  // namespace voded
