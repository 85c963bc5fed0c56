/*
 * Checks the tray icon: how it is built, what its clicks and menu entries do, what its tooltip
 * counts, and where it falls in the start-up order. Events enter through the handler that
 * build_tray registered and act on the panel state shared with the fixture. The fake app records
 * calls, emitted events, restarts and the exit code, and can make a named platform operation fail.
 * Tooltip tests put tasks into the sandbox database and run tray_refresh or call the refresh
 * function directly.
 */
#include "shell/tray.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/setup.h"
#include "lib/data_dir.h"
#include "shell/panel.h"
#include "support/sandbox.h"

namespace voded::testing {
namespace {

using platform::TrayEvent;
using platform::TrayEventKind;

// A sandbox with one monitor, the panel state start-up hands to the shell, a 2x2 default icon
// and the tray built from it. Events go through the handler the tray was built with, as the
// platform delivers them.
class TrayTest : public SandboxedTest {
 protected:
  // The base set-up comes first because it provides the app used here. The panel state is handed
  // to the app before the tray is built, as at start-up.
  void SetUp() override {
    SandboxedTest::SetUp();
    platform::Monitor m;
    m.name = "screen";
    m.bounds = {{0, 0}, {1920, 1080}};
    m.work_area = {{0, 0}, {1920, 1040}};
    app->screens = {m};
    app->cursor = {500, 500};
    panel = std::make_shared<PanelState>();
    app->manage(panel);
    // Four bytes for each pixel of the 2x2 icon, 16 in all; the buffer length has to agree with
    // icon_size.
    app->icon_rgba.assign(2 * 2 * 4, 0xff);
    app->icon_size = {2, 2};
    platform::Status built = build_tray(*app);
    ASSERT_TRUE(built.ok()) << built.error;
    // Drops whatever was emitted during set-up, so that the tests can compare complete event
    // lists.
    app->events.clear();
  }

  void send(TrayEventKind kind, const std::string& menu_id = "") {
    // A failed ASSERT in a helper leaves the helper, not the test that called it; its purpose here
    // is to avoid calling an empty handler.
    ASSERT_TRUE(app->tray_handler);
    app->tray_handler(*app, TrayEvent{kind, menu_id});
  }
  void menu(const std::string& id) { send(TrayEventKind::MenuItem, id); }

  bool visible() {
    // The flag is guarded by the panel's mutex, which is held just for this read, so do not call
    // this while holding it.
    std::lock_guard lock(panel->mutex);
    return panel->visible;
  }

  // Leaving out deleted stores NULL, which makes the task live; due may be empty too, for a task
  // without a date.
  void add_task(const std::string& id, const std::string& status, std::optional<std::string> due,
                std::optional<std::string> deleted = std::nullopt) {
    db().exec(
        "INSERT INTO voded (id, title, status, due_date, created_at, created_hlc, updated_hlc, deleted_hlc) "
        "VALUES (?1, 'task', ?2, ?3, '2025-02-01T10:00:00.000Z', 'h', 'h', ?4)",
        id, status, due, deleted);
  }

  // The same object the app manages, not a copy, so changes made by the tray handler are visible
  // to the tests.
  std::shared_ptr<PanelState> panel;
};

TEST_F(TrayTest, BuildsIconWithItsMenuAndTheProductNameAsFirstTooltip) {
  EXPECT_TRUE(app->tray_exists);
  // The product name stays until the first refresh replaces it with the counters.
  EXPECT_EQ(app->tray_tooltip, "Brenvo Voded");
  std::vector<std::pair<std::string, std::string>> entries;
  for (const auto& item : app->tray_menu) entries.emplace_back(item.id, item.text);
  std::vector<std::pair<std::string, std::string>> expected = {
      {"open", "Открыть"}, {"settings", "Настройки"}, {"", ""}, {"close", "Закрыть"}, {"restart", "Перезапустить"}};
  EXPECT_EQ(entries, expected);
}

TEST_F(TrayTest, BuildFailsWithTheTextOfWhateverWentWrong) {
  struct Case {
    const char* name;
    bool icon;
    const char* failing;  // platform operation made to fail, or nullptr
    const char* error;
  };
  const Case cases[] = {
      {"no default icon", false, nullptr, "Не найдена иконка приложения"},
      {"icon cannot be made", true, "tray_create", "no tray service"},
      {"menu cannot be set", true, "tray_set_menu", "menu refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new app for each case keeps a failure arranged for one case from reaching the next.
    FakeApp fresh;
    if (!c.icon) fresh.icon_rgba.clear();
    if (c.failing) fresh.fail(c.failing, c.error);
    platform::Status s = build_tray(fresh);
    EXPECT_EQ(s.error, c.error);
  }
}

TEST_F(TrayTest, NoIconIsMadeWithoutADefaultIcon) {
  FakeApp fresh;
  fresh.icon_rgba.clear();
  EXPECT_FALSE(build_tray(fresh).ok());
  // The icon is checked before the platform is asked for a tray, so nothing is left behind to
  // remove.
  EXPECT_FALSE(fresh.tray_exists);
}

TEST_F(TrayTest, StartUpEndsWithTheTrayErrorWhenThereIsNoIcon) {
  // Points the data folder variable at the sandbox, where setup_app then opens its storage.
  // Declared before the app so that it outlives it.
  EnvGuard env(kDataDirVariable, dir.c_str());
  FakeApp fresh;
  fresh.icon_rgba.clear();
  try {
    // build_tray reports a status, but start-up turns a failed one into an exception with the same
    // text.
    setup_app(fresh);
    FAIL() << "start-up went on without a tray icon";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Не найдена иконка приложения");
  }
}

TEST_F(TrayTest, StartUpBuildsTheTrayBeforeTheZoomAndSetsTheTooltipBeforeParkingThePanel) {
  EnvGuard env(kDataDirVariable, dir.c_str());
  FakeApp fresh;
  fresh.screens = app->screens;
  setup_app(fresh);
  std::vector<std::string> shell_steps;
  for (const std::string& call : fresh.calls) {
    for (const char* step : {"tray_create", "tray_set_menu", "set_zoom", "tray_set_tooltip", "set_skip_taskbar",
                             "start_timer"}) {
      // rfind with position 0 tests whether the call starts with the step name, since recorded
      // calls carry arguments, as in "tray_create 2x2". Other calls are skipped, so the test fixes
      // the relative order of these steps and not the whole start-up sequence.
      if (call.rfind(step, 0) == 0) shell_steps.push_back(call);
    }
  }
  // The tooltip is set from the counters once the tray exists, and the panel is parked after it;
  // the hover poll starts last.
  EXPECT_EQ(shell_steps, (std::vector<std::string>{"tray_create 2x2", "tray_set_menu 5", "set_zoom main 1.000000",
                                                   "tray_set_tooltip 0 активных, 0 на сегодня",
                                                   "set_skip_taskbar main true", "start_timer 120"}));
}

// Tasks a, b, c, d and g are active and live, which makes 5. Of these a and g are due on
// 2025-03-01, which makes 2: the overdue d and the later c do not count for today. e is done and f
// is deleted, so their matching date does not matter.
TEST_F(TrayTest, TooltipCountsLiveActiveTasksAndThoseDueToday) {
  EXPECT_EQ(ok("tray_refresh"), nullptr);
  EXPECT_EQ(app->tray_tooltip, "0 активных, 0 на сегодня");

  // Local today is 2025-03-01 in Moscow at the sandbox's clock.
  add_task("a", "active", "2025-03-01");
  add_task("b", "active", std::nullopt);
  add_task("c", "active", "2025-03-02");
  add_task("d", "active", "2025-02-28");
  add_task("e", "done", "2025-03-01");
  add_task("f", "active", "2025-03-01", "deleted-hlc");
  add_task("g", "active", "2025-03-01");
  EXPECT_EQ(ok("tray_refresh"), nullptr);
  EXPECT_EQ(app->tray_tooltip, "5 активных, 2 на сегодня");
}

TEST_F(TrayTest, FailingCounterQueryShowsZeros) {
  add_task("a", "active", "2025-03-01");
  refresh_tray_tooltip(*app);
  // Counters other than zero are shown first; otherwise the zeros below could be left from before.
  ASSERT_EQ(app->tray_tooltip, "1 активных, 1 на сегодня");

  // With the table renamed the counting query fails, yet the command still answers null and shows
  // zeros instead of stale numbers.
  db().exec("ALTER TABLE voded RENAME TO voded_away");
  EXPECT_EQ(ok("tray_refresh"), nullptr);
  EXPECT_EQ(app->tray_tooltip, "0 активных, 0 на сегодня");
  // The data lock was given back: the next statement still runs.
  EXPECT_EQ(db().query_int64("SELECT COUNT(*) FROM voded_away"), 1);
}

// The tooltip is cosmetic to the caller: a platform failure does not become a command error, and
// the text from building the tray remains.
TEST_F(TrayTest, FailedTooltipChangeKeepsTheOldTooltipAndStillAnswersNull) {
  add_task("a", "active", std::nullopt);
  app->fail("tray_set_tooltip", "gone");
  EXPECT_EQ(ok("tray_refresh"), nullptr);
  EXPECT_EQ(app->tray_tooltip, "Brenvo Voded");
}

// This app has neither storage nor panel state attached. The refresh must return before it makes a
// platform call.
TEST_F(TrayTest, RefreshWithoutAppStateDoesNothing) {
  FakeApp bare;
  refresh_tray_tooltip(bare);
  EXPECT_TRUE(bare.calls.empty());
}

TEST_F(TrayTest, OnlyALeftButtonReleaseTogglesThePanel) {
  struct Case {
    const char* name;
    std::vector<TrayEventKind> events;
    bool visible_after;
    std::vector<std::string> emitted;
  };
  using K = TrayEventKind;
  const Case cases[] = {
      {"one click shows", {K::LeftClick}, true, {"panel-shown -> main"}},
      {"second click hides", {K::LeftClick, K::LeftClick}, false, {"panel-shown -> main", "panel-hide -> main"}},
      {"right click leaves it to the menu", {K::RightClick}, false, {}},
      {"double-click report alone", {K::DoubleClick}, false, {}},
      // A double click arrives as release, double click, release: two toggles, no third.
      {"double click", {K::LeftClick, K::DoubleClick, K::LeftClick}, false, {"panel-shown -> main", "panel-hide -> main"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first case leaves the panel shown, so it is hidden here to start each case alike. Hiding
    // emits an event of its own, which is why the list is cleared after it and not before.
    if (visible()) hide_panel(*app);
    app->events.clear();
    for (K kind : c.events) send(kind);
    EXPECT_EQ(visible(), c.visible_after);
    EXPECT_EQ(app->event_names(), c.emitted);
  }
}

TEST_F(TrayTest, ClickShowsThePanelWithFocus) {
  send(TrayEventKind::LeftClick);
  ASSERT_TRUE(visible());
  auto focused = app->is_focused("main");
  // The query can fail, so its status is checked before the value is read.
  ASSERT_TRUE(focused.ok());
  EXPECT_TRUE(*focused.value);
}

TEST_F(TrayTest, OpenShowsThePanelWithFocus) {
  menu("open");
  EXPECT_TRUE(visible());
  EXPECT_TRUE(*app->is_focused("main").value);
  EXPECT_EQ(app->event_names(), (std::vector<std::string>{"panel-shown -> main"}));
}

TEST_F(TrayTest, SettingsShowsThePanelThenAsksMainForTheSettingsScreen) {
  menu("settings");
  EXPECT_TRUE(visible());
  ASSERT_EQ(app->event_names(), (std::vector<std::string>{"panel-shown -> main", "open-settings -> main"}));
  // The request for the settings screen carries no data; its name alone says what to do.
  EXPECT_EQ(app->events[1].payload, nullptr);

  // Already shown: placed and focused again, and the settings screen is still asked for.
  app->events.clear();
  // Unlike a left click, this entry does not toggle: choosing it while the panel is shown keeps it
  // shown and emits both events again.
  menu("settings");
  EXPECT_TRUE(visible());
  EXPECT_EQ(app->event_names(), (std::vector<std::string>{"panel-shown -> main", "open-settings -> main"}));
}

// The failure covers emit as a whole, so showing the panel must not depend on a delivered event.
TEST_F(TrayTest, SettingsStillShowsThePanelWhenTheEventCannotBeSent) {
  app->fail("emit", "no page");
  menu("settings");
  EXPECT_TRUE(visible());
}

TEST_F(TrayTest, CloseMarksQuittingAndEndsWithCodeZeroAlsoWhileShown) {
  menu("open");
  ASSERT_TRUE(visible());
  menu("close");
  // quitting is read with load and without the panel's mutex, unlike visible.
  EXPECT_TRUE(panel->quitting.load());
  EXPECT_EQ(app->exit_code, 0);
  EXPECT_EQ(app->restarts, 0);
}

// A restart is a separate request to the shell: it neither sets an exit code nor marks the panel
// as quitting, as closing does.
TEST_F(TrayTest, RestartAsksTheShellForAFreshProcess) {
  menu("restart");
  EXPECT_EQ(app->restarts, 1);
  EXPECT_FALSE(app->exit_code.has_value());
  EXPECT_FALSE(panel->quitting.load());
}

TEST_F(TrayTest, UnknownMenuIdsDoNothing) {
  // Ids are matched whole and with their case: a capital letter, a trailing space or a newline is
  // enough to make one unknown.
  for (const char* id : {"", "Open", "close ", "settings\n", "quit"}) {
    SCOPED_TRACE(id);
    menu(id);
  }
  EXPECT_FALSE(visible());
  EXPECT_TRUE(app->events.empty());
  EXPECT_FALSE(app->exit_code.has_value());
  EXPECT_EQ(app->restarts, 0);
  EXPECT_FALSE(panel->quitting.load());
}

}  // namespace
}  // namespace voded::testing
