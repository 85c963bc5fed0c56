#include "shell/tray.h"

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "domain/task_query.h"
#include "lib/app_state.h"
#include "shell/panel.h"

namespace voded {

namespace {

constexpr const char* kInitialTooltip = "Brenvo Voded";
constexpr const char* kNoIconText = "Не найдена иконка приложения";

void on_tray_icon_event(platform::App& app, const platform::TrayEvent& event);
void on_tray_menu_event(platform::App& app, const std::string& id);

// Menu entries in display order; an empty id is the separator.
std::vector<platform::TrayMenuItem> tray_menu_items() {
  return {
      {"open", "Открыть"},
      {"settings", "Настройки"},
      {"", ""},
      {"close", "Закрыть"},
      {"restart", "Перезапустить"},
  };
}

void on_tray_event(platform::App& app, const platform::TrayEvent& event) {
  if (event.kind == platform::TrayEventKind::MenuItem) {
    on_tray_menu_event(app, event.menu_id);
  } else {
    on_tray_icon_event(app, event);
  }
}

}  // namespace

platform::Status build_tray(platform::App& app) {
  const std::vector<uint8_t>& rgba = app.default_icon_rgba();
  if (rgba.empty()) return platform::Status::failure(kNoIconText);
  platform::Size size = app.default_icon_size();

  platform::Status created = app.tray_create(rgba, size.width, size.height, kInitialTooltip, on_tray_event);
  if (!created.ok()) return created;
  return app.tray_set_menu(tray_menu_items());
}

namespace {

// Every icon event: only the release of the left button toggles the panel.
void on_tray_icon_event(platform::App& app, const platform::TrayEvent& event) {
  // LeftClick is the release of the left button. A double click arrives as release, double
  // click, release (the XEmbed icon reports both releases), so it toggles twice, exactly as two
  // single clicks would; the double-click report itself is ignored. The right click opens the menu
  // inside the platform and needs nothing here.
  if (event.kind == platform::TrayEventKind::LeftClick) toggle_panel(app);
}

// The chosen menu entry, by id; an unknown id does nothing.
void on_tray_menu_event(platform::App& app, const std::string& id) {
  if (id == "open") {
    show_panel(app, true);
  } else if (id == "settings") {
    show_panel(app, true);
    (void)app.emit("main", "open-settings", nullptr);
  } else if (id == "close") {
    // While quitting is set the close request of window `main` is let through instead of hiding it.
    if (auto panel = app.try_state<PanelState>()) panel->quitting.exchange(true);
    app.exit(0);
  } else if (id == "restart") {
    // A failed restart keeps this run going; there is nobody to tell from a menu click.
    (void)app.restart();
  }
}

// "N активных, M на сегодня" for the tooltip.
std::string tray_tooltip_text(const TaskCounters& counters) {
  return std::to_string(counters.active) + " активных, " + std::to_string(counters.today) + " на сегодня";
}

}  // namespace

void refresh_tray_tooltip(platform::App& app) {
  std::shared_ptr<AppState> state = app.try_state<AppState>();
  if (!state) return;

  TaskCounters counters;
  try {
    DbLock lock = state->lock();
    counters = memoised_task_counters(lock);
  } catch (const std::exception&) {
    counters = TaskCounters{};
  }
  // The lock is released here: no tray call is made while it is held.
  (void)app.tray_set_tooltip(tray_tooltip_text(counters));
}

Json cmd_tray_refresh(Call& c) {
  refresh_tray_tooltip(c.app());
  return nullptr;
}

}  // namespace voded
