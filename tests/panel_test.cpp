/*
 * Checks the panel that slides in at a screen edge, first its pure geometry and decision
 * functions, then the whole panel on a simulated desktop. In the second half a fake clock drives a
 * hover poll every 120 ms, which reads the cursor, decides, and shows or hides the panel. A hide
 * leaves the window in place and schedules a park off screen 180 ms later, which a newer show
 * overtakes. Settings have to be stored and the panel state registered before the window is
 * initialised. Fields of the shared state are guarded by its mutex.
 */
#include "shell/panel.h"

#include <algorithm>

#include "shell/settings.h"
#include "shell/shell_hooks.h"
#include "support/sandbox.h"

namespace voded {
namespace {

using std::chrono::milliseconds;
using Instant = PanelState::Instant;

// Turns plain milliseconds into the clock's type. at(0) is a real moment, distinct from an
// optional that holds none.
Instant at(int64_t ms) { return Instant{} + milliseconds(ms); }

// The work area is the full bounds unless one is given. The name comes from x, so a monitor at
// -1920 is "m-1920" and tests can tell monitors apart by it.
platform::Monitor monitor(int32_t x, int32_t y, uint32_t w, uint32_t h, double scale,
                          std::optional<platform::Rect> work = std::nullopt) {
  platform::Monitor m;
  m.name = "m" + std::to_string(x);
  m.bounds = {{x, y}, {w, h}};
  m.work_area = work.value_or(m.bounds);
  m.scale_factor = scale;
  return m;
}

// ---- decision logic ----

TEST(PanelPlacement, OffscreenPointLiesLeftOfEveryMonitorByTheWidestPanel) {
  // The result is the least x, minus 400, minus 600 times the largest scale, which counts as at
  // least 1. For the pair at -1920 and 0 with scales 1.25 and 1 that is -1920 - 400 - 750 = -3070.
  // Without monitors the origin and scale 1 are assumed.
  struct Case {
    std::vector<platform::Monitor> monitors;
    platform::Position want;
  } cases[] = {
      {{}, {-1000, 0}},
      {{monitor(0, 0, 1920, 1080, 1.0)}, {-1000, 0}},
      {{monitor(-1920, 0, 1920, 1080, 1.25), monitor(0, 0, 1920, 1080, 1.0)}, {-3070, 0}},
      // A scale below 1 still leaves room for a full 600-pixel panel; the least y is taken too.
      {{monitor(0, -300, 1280, 720, 0.5), monitor(1280, 0, 1920, 1080, 1.0)}, {-1000, -300}},
      // 600 * 1.75 = 1050 exactly; 600 * 1.0025 = 601.5 rounds away from zero.
      {{monitor(100, 0, 1920, 1080, 1.75)}, {100 - 400 - 1050, 0}},
      {{monitor(0, 0, 1920, 1080, 1.0025)}, {-1002, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(offscreen_position(c.monitors), c.want) << c.monitors.size() << " monitors";
  }
}

TEST(PanelPlacement, EdgeZoneIsAStripAtTheDockingEdgeCentredOnTheWorkArea) {
  // The work area is 40 pixels shorter than the monitor. Half of it is 260..780, where half of the
  // full height would be 270..810, so the cases tell the two apart.
  platform::Monitor m = monitor(0, 0, 1920, 1080, 1.0, platform::Rect{{0, 0}, {1920, 1040}});
  platform::Monitor hi = monitor(1920, 0, 2560, 1440, 1.5);  // right strip 6 px: x 4474..4480
  // The strip is 4 logical pixels wide, or 4 * 1.5 = 6 physical ones on the second monitor. The
  // cases hold references, so both monitors must outlive the table.
  struct Case {
    const platform::Monitor& m;
    double cx, cy;
    bool left;
    int64_t percent;
    bool want;
  } cases[] = {
      // 50 percent of 1040 centred: 260..780, both bounds included.
      {m, 1919, 260, false, 50, true},
      {m, 1919, 780, false, 50, true},
      {m, 1919, 259, false, 50, false},
      {m, 1919, 781, false, 50, false},
      // 5 behaves as 10 (468..572), 250 as 100 (the whole work-area height, not beyond it).
      {m, 1919, 468, false, 5, true},
      {m, 1919, 572, false, 5, true},
      {m, 1919, 467, false, 5, false},
      {m, 1919, 0, false, 250, true},
      {m, 1919, 1040, false, 250, true},
      {m, 1919, 1041, false, 250, false},
      // Right strip at scale 1: 1916..1920; the right bound itself is inside.
      {m, 1916, 500, false, 100, true},
      {m, 1915, 500, false, 100, false},
      {m, 1920, 500, false, 100, true},
      // The left edge, and the right-edge strip not counting there.
      {m, 0, 500, true, 100, true},
      {m, 4, 500, true, 100, true},
      {m, 5, 500, true, 100, false},
      {m, 1919, 500, true, 100, false},
      // Scale 1.5: 6 physical pixels.
      {hi, 4480, 700, false, 100, true},
      {hi, 4474, 700, false, 100, true},
      {hi, 4473, 700, false, 100, false},
      {hi, 1926, 700, true, 100, true},
      {hi, 1927, 700, true, 100, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(in_edge_zone(c.m, c.cx, c.cy, c.left, c.percent), c.want)
        << c.cx << "," << c.cy << " left=" << c.left << " p=" << c.percent;
  }
}

TEST(PanelPlacement, PanelFillsTheWorkAreaHeightAgainstItsEdgeInPhysicalPixels) {
  // A taskbar at the bottom of the first monitor; the second sits right of it at scale 1.5 with
  // a panel of its own at the top.
  platform::Monitor a = monitor(0, 0, 1920, 1080, 1.0, platform::Rect{{0, 0}, {1920, 1040}});
  platform::Monitor b = monitor(1920, 0, 2560, 1440, 1.5, platform::Rect{{1920, 48}, {2560, 1392}});
  // The panel width is in logical pixels and is multiplied by the scale, while the work area is
  // already physical. On the second monitor 380 becomes 570, so the right-docked panel starts at
  // 4480 - 570 = 3910.
  EXPECT_EQ(panel_rect(a, false, 380), (PanelRect{1540, 0, 380, 1040}));
  EXPECT_EQ(panel_rect(a, true, 380), (PanelRect{0, 0, 380, 1040}));
  EXPECT_EQ(panel_rect(b, false, 380), (PanelRect{1920 + 2560 - 570, 48, 570, 1392}));
  EXPECT_EQ(panel_rect(b, true, 381), (PanelRect{1920, 48, 572, 1392}));  // 571.5 rounds up
}

TEST(PanelPlacement, MonitorAtPointUsesWholeBoundsHalfOpen) {
  std::vector<platform::Monitor> ms{monitor(-1920, 0, 1920, 1080, 1.25), monitor(0, 0, 1920, 1080, 1.0)};
  // The two monitors meet at x = 0. Leaving out the right and bottom bounds gives that point to
  // one monitor alone, and y = 1080 to neither.
  EXPECT_EQ(monitor_at(ms, -1, 10)->name, "m-1920");
  EXPECT_EQ(monitor_at(ms, 0, 10)->name, "m0");
  EXPECT_FALSE(monitor_at(ms, 100, 1080).has_value());
  EXPECT_FALSE(monitor_at({}, 0, 0).has_value());
}

TEST(PanelDecision, ShownPanelPollTable) {
  const PanelRect placed{1540, 0, 380, 1040};
  struct Case {
    const char* what;
    ShownView view;
    double cx, cy;
    int64_t now;
    ShownStep want;
  };
  // Builds a case from a common start: a placed panel, a delay of 800 ms, and the other fields at
  // their defaults except those the case changes.
  auto view = [&](auto&& change) {
    ShownView v;
    v.placed = placed;
    v.hide_delay_ms = 800;
    change(v);
    return v;
  };
  // Pinning, an open pop-up and a drag come before the cursor: they drop a pending hide, or do
  // nothing if there is none. A cursor inside marks the panel as entered and cancels the hide.
  // Outside, a panel already entered starts its delay and hides once 800 ms have passed: leaving
  // at 1000, it stays at 1799 and goes at 1800. Held focus counts as the cursor being inside.
  Case cases[] = {
      {"pinned drops a pending hide", view([](ShownView& v) { v.pinned = true; v.entered = true; v.leave_since = at(0); }),
       0, 0, 5000, ShownStep::ClearLeave},
      {"pop-up open, nothing pending", view([](ShownView& v) { v.popup_open = true; v.entered = true; }), 0, 0, 5000,
       ShownStep::Nothing},
      {"drag holds", view([](ShownView& v) { v.drag_active = true; v.entered = true; v.leave_since = at(0); }), 0, 0,
       5000, ShownStep::ClearLeave},
      {"cursor inside arms the timer", view([](ShownView&) {}), 1600, 500, 0, ShownStep::MarkEntered},
      {"2 px tolerance counts as inside", view([](ShownView&) {}), 1538, 1042, 0, ShownStep::MarkEntered},
      {"3 px out is outside", view([](ShownView& v) { v.entered = true; }), 1537, 500, 0, ShownStep::StartLeave},
      {"back inside cancels a pending hide", view([](ShownView& v) { v.entered = true; v.leave_since = at(0); }), 1600,
       500, 100, ShownStep::MarkEntered},
      {"inside and already armed", view([](ShownView& v) { v.entered = true; }), 1600, 500, 0, ShownStep::Nothing},
      {"never entered: not auto-hidden", view([](ShownView&) {}), 100, 500, 99999, ShownStep::Nothing},
      {"nothing placed counts as outside", view([](ShownView& v) { v.placed.reset(); v.entered = true; }), 1600, 500,
       0, ShownStep::StartLeave},
      {"delay not yet over", view([](ShownView& v) { v.entered = true; v.leave_since = at(1000); }), 100, 500, 1799,
       ShownStep::Nothing},
      {"delay over", view([](ShownView& v) { v.entered = true; v.leave_since = at(1000); }), 100, 500, 1800,
       ShownStep::Hide},
      {"clock went backwards", view([](ShownView& v) { v.entered = true; v.leave_since = at(1000); }), 100, 500, 10,
       ShownStep::Nothing},
      {"focus held, cursor away", view([](ShownView& v) { v.focused = true; v.entered = true; v.leave_since = at(0); }),
       100, 500, 5000, ShownStep::MarkEntered},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decide_shown(c.view, c.cx, c.cy, at(c.now)), c.want) << c.what;
  }
}

TEST(PanelDecision, HiddenPanelShowsOnlyAfterTheCursorRestsInTheZone) {
  // The dwell is 120 ms: first seen at 500, the panel waits at 619 and shows at 620. A clock that
  // went backwards gives a negative time and so no show.
  struct Case {
    bool in_zone;
    std::optional<int64_t> since;
    int64_t now;
    HiddenStep want;
  } cases[] = {
      {true, std::nullopt, 500, HiddenStep::StartHover},
      {true, 500, 619, HiddenStep::Nothing},
      {true, 500, 620, HiddenStep::Show},
      {true, 500, 100, HiddenStep::Nothing},  // backwards clock
      {false, 500, 620, HiddenStep::ClearHover},
      {false, std::nullopt, 620, HiddenStep::Nothing},
  };
  for (const Case& c : cases) {
    std::optional<Instant> since;
    if (c.since) since = at(*c.since);
    EXPECT_EQ(decide_hidden(c.in_zone, since, at(c.now)), c.want) << c.in_zone << " " << c.now;
  }
}

// ---- the panel on the simulated desktop ----

class PanelTest : public testing::SandboxedTest {
 protected:
  // The base class creates the app, so the screens can be set only after it. The work area ends 40
  // pixels above the bottom of the screen.
  void SetUp() override {
    SandboxedTest::SetUp();
    app->screens = {monitor(0, 0, 1920, 1080, 1.0, platform::Rect{{0, 0}, {1920, 1040}})};
  }

  // The panel as start-up leaves it: state from the settings, window parked, hover timer running.
  void start() {
    // The state is read from the settings here, so tests that change a setting first call this
    // afterwards. It must be registered before the window is initialised, which looks it up in the
    // app.
    panel = panel_state_from_settings(*state);
    app->manage(panel);
    init_main_window(*app);
    // The worker reads now_ms through this on each poll, so simulated time reaches the decisions
    // as well as the timers.
    panel_hover_worker(*app, [this] { return at(now_ms); });
    // Start-up emits calls of its own; clearing them lets tests count just what they cause.
    app->events.clear();
    app->calls.clear();
  }

  // Lets simulated time run to `ms`, firing the hover poll and parks when they are due.
  void run_to(int64_t ms) {
    while (now_ms < ms) {
      // Steps of 1 ms make each timer fire at its due time, including those set by an earlier
      // timer on the way. One big jump would give a poll the final time instead of its own.
      ++now_ms;
      app->advance_timers(static_cast<uint64_t>(now_ms));
    }
  }
  void run_for(int64_t ms) { run_to(now_ms + ms); }

  const platform::SimulatedWindow& main() { return app->windows.at("main"); }
  platform::Position main_at() { return main().bounds.position; }
  bool visible() {
    // Not the window's own visible flag: a parked window stays mapped while the panel counts as
    // hidden.
    std::lock_guard lock(panel->mutex);
    return panel->visible;
  }
  // Rests the cursor at the right edge until the panel shows.
  void hover_in() {
    app->cursor = {1919, 500};
    // Two polls: the one at 120 starts the dwell, the one at 240 finds it complete. This holds
    // when the time starts at a multiple of 120.
    run_for(240);
    ASSERT_TRUE(visible());
  }

  std::shared_ptr<PanelState> panel;
  // Starting at 0 puts the polls at multiples of 120, which the times in the tests rely on.
  int64_t now_ms = 0;
  // The single monitor starts at 0 with scale 1, so parking lands at 0 - 400 - 600.
  const platform::Position parked{-1000, 0};
};

TEST_F(PanelTest, StartUpParksTheMappedPanelOffScreenAsAToolWindow) {
  start();
  const auto& w = main();
  EXPECT_EQ(w.bounds.position, parked);
  EXPECT_TRUE(w.visible);
  EXPECT_TRUE(w.skip_taskbar);
  EXPECT_TRUE(w.tool_window);
  EXPECT_TRUE(w.focusable);
  EXPECT_FALSE(w.focused);
  EXPECT_FALSE(visible());
  EXPECT_FALSE(panel->placed.has_value());
}

TEST_F(PanelTest, StartUpMapsThePanelWithoutLettingItTakeFocus) {
  // The start-up steps are repeated here because start() clears the calls that this test reads.
  panel = panel_state_from_settings(*state);
  app->manage(panel);
  init_main_window(*app);
  std::vector<std::string> order;
  for (const std::string& call : app->calls) {
    if (call.rfind("set_focusable", 0) == 0 || call.rfind("show_window", 0) == 0) order.push_back(call);
  }
  // The window is made unfocusable just while it is mapped, then focusable again so that a later
  // show can give it the keyboard.
  EXPECT_EQ(order, (std::vector<std::string>{"set_focusable main false", "show_window main", "set_focusable main true"}));
}

TEST_F(PanelTest, RestingAtTheEdgeShowsThePanelWithoutFocusAfterTheDwell) {
  start();
  app->cursor = {1919, 500};
  run_to(120);  // first sighting
  EXPECT_FALSE(visible());
  run_to(239);
  EXPECT_FALSE(visible());
  run_to(240);  // 120 ms later
  EXPECT_TRUE(visible());
  EXPECT_EQ(main().bounds, (platform::Rect{{1540, 0}, {380, 1040}}));
  EXPECT_FALSE(main().focused);
  EXPECT_EQ(app->event_names(), std::vector<std::string>{"panel-shown -> main"});
  std::lock_guard lock(panel->mutex);
  // The generation counts shows, and a scheduled park uses a newer show to know it is out of date.
  EXPECT_EQ(panel->generation, 1u);
  EXPECT_FALSE(panel->hover_since.has_value());
}

TEST_F(PanelTest, PassingThroughTheZoneBetweenPollsShowsNothing) {
  start();
  app->cursor = {1919, 500};
  run_to(120);
  app->cursor = {900, 500};
  // The poll at 240 finds the cursor outside and drops the sighting made at 120. Had it been kept,
  // the panel would show at 360.
  run_to(240);
  app->cursor = {1919, 500};
  run_to(360);  // a fresh first sighting: the dwell starts again
  EXPECT_FALSE(visible());
  run_to(480);
  EXPECT_TRUE(visible());
}

TEST_F(PanelTest, HoverShowsOnTheMonitorUnderTheCursorWithItsScaleAndWorkArea) {
  app->screens.push_back(monitor(1920, 0, 2560, 1440, 1.5, platform::Rect{{1920, 48}, {2560, 1392}}));
  // Stored before start(), which builds the panel state from the settings.
  ok("settings_set_edge", {{"edge", "left"}});
  start();
  app->cursor = {1921, 700};  // left strip of the second monitor, 6 px wide at 1.5
  run_to(240);
  ASSERT_TRUE(visible());
  // The width is 380 * 1.5 = 570, and the top and height follow the second monitor's work area.
  EXPECT_EQ(main().bounds, (platform::Rect{{1920, 48}, {570, 1392}}));
  EXPECT_EQ(panel->placed, (PanelRect{1920, 48, 570, 1392}));
}

TEST_F(PanelTest, AutoHideAfterTheCursorLeftAndParkAfterTheDelay) {
  start();
  hover_in();  // shown at 240
  run_to(360);  // cursor still inside: entered
  app->cursor = {900, 500};
  // The cursor moved away just after the poll at 360, so the delay counts from the next poll, at
  // 480, and not from the move itself.
  run_to(480);  // leave starts
  run_to(1200);
  EXPECT_TRUE(visible());  // 720 ms outside
  run_to(1280);
  EXPECT_TRUE(visible());  // the poll at 1200 saw 720 ms; the next one at 1320 sees 840
  run_to(1320);
  EXPECT_FALSE(visible());
  EXPECT_EQ(app->event_names(), (std::vector<std::string>{"panel-shown -> main", "panel-hide -> main"}));
  EXPECT_EQ(main().bounds.position, (platform::Position{1540, 0}));  // still on screen while hiding
  run_to(1320 + 179);
  EXPECT_EQ(main().bounds.position, (platform::Position{1540, 0}));
  run_to(1320 + 180);
  EXPECT_EQ(main().bounds.position, parked);
  // The placement is kept while the hide runs and cleared by the park.
  EXPECT_FALSE(panel->placed.has_value());
}

TEST_F(PanelTest, AShowBeforeTheParkKeepsThePanelOnScreen) {
  start();
  hover_in();
  hide_panel(*app);
  run_for(100);
  show_panel(*app, false);
  // 300 ms have now passed since the hide, well beyond the 180 ms at which its park was due. The
  // cursor still rests inside the panel, so the polls do not hide it either.
  run_for(200);  // the park of the hide is due and finds itself overtaken
  EXPECT_TRUE(visible());
  EXPECT_EQ(main().bounds.position, (platform::Position{1540, 0}));
  EXPECT_TRUE(panel->placed.has_value());
}

TEST_F(PanelTest, HideShowHideParksOnlyOnceAtTheSecondHidesTime) {
  start();
  hover_in();
  app->cursor = {900, 500};  // away from the edge, so the hover poll stays quiet
  // Counting from this hide, its park is due at 180. The second hide comes at 120, so its park is
  // due at 300. The first must not move the window although the panel is hidden again by then.
  hide_panel(*app);
  run_for(60);
  show_panel(*app, false);
  run_for(60);
  hide_panel(*app);
  // Cleared after the second hide so that the counts below cover the two parks alone.
  app->calls.clear();
  run_for(60);  // the first park is due now: overtaken
  EXPECT_EQ(std::count(app->calls.begin(), app->calls.end(), "set_position main -1000,0"), 0);
  EXPECT_EQ(main().bounds.position, (platform::Position{1540, 0}));
  run_for(120);  // the second park
  EXPECT_EQ(std::count(app->calls.begin(), app->calls.end(), "set_position main -1000,0"), 1);
  EXPECT_EQ(main().bounds.position, parked);
}

TEST_F(PanelTest, HideWhileHiddenAndShowWhileShown) {
  start();
  hide_panel(*app);
  EXPECT_TRUE(app->events.empty());
  app->calls.clear();
  // Longer than the 180 ms park delay, so a park wrongly scheduled by the idle hide would appear
  // in the calls.
  run_for(400);
  EXPECT_EQ(std::count_if(app->calls.begin(), app->calls.end(),
                          [](const std::string& c) { return c.rfind("set_position", 0) == 0; }),
            0);

  show_panel(*app, false);
  show_panel(*app, false);
  // A repeated show still announces itself and raises the generation, unlike a repeated hide,
  // which does nothing.
  EXPECT_EQ(app->event_names(), (std::vector<std::string>{"panel-shown -> main", "panel-shown -> main"}));
  std::lock_guard lock(panel->mutex);
  EXPECT_EQ(panel->generation, 2u);
}

TEST_F(PanelTest, PinnedPanelStaysAndUnpinningRunsTheFullDelayAgain) {
  start();
  hover_in();    // shown at 240
  run_to(360);   // entered
  app->cursor = {900, 500};
  run_to(600);   // leaving since 480
  // Pinning drops the hide pending since 480. If it were kept, the first poll after unpinning
  // would hide the panel at once.
  ok("panel_pin", {{"pinned", true}});
  run_to(5000);
  EXPECT_TRUE(visible());

  ok("panel_pin", {{"pinned", false}});
  // The first poll outside after the unpin (5040) starts the whole delay; polls come every 120 ms.
  run_to(5040 + 720);
  EXPECT_TRUE(visible());
  // The poll 720 ms after the delay began is too early for 800, so the next one, at 840, hides the
  // panel.
  run_to(5040 + 840);
  EXPECT_FALSE(visible());
}

TEST_F(PanelTest, PopupAndDragHoldThePanelAndReleasingDropsThePendingHide) {
  start();
  hover_in();
  run_for(120);
  app->cursor = {900, 500};
  run_for(600);  // hide pending for about 480 ms
  ok("panel_popup", {{"open", true}});
  run_for(2000);
  EXPECT_TRUE(visible());
  ok("panel_popup", {{"open", false}});
  // No time passes between closing the pop-up and starting the drag, so no poll sees the panel
  // unheld.
  ok("panel_drag", {{"active", true}});
  run_for(2000);
  EXPECT_TRUE(visible());
  ok("panel_drag", {{"active", false}});
  // The drag ends at 4960 and the delay starts with the poll at 5040. This runs to 5660, and the
  // next 300 ms take in the poll at 5880, 840 ms after the start.
  run_for(700);  // a fresh delay, not the remainder of the old one
  EXPECT_TRUE(visible());
  run_for(300);
  EXPECT_FALSE(visible());
}

TEST_F(PanelTest, PanelShownByHotKeyWithCursorElsewhereStaysUntilEnteredAndLeft) {
  start();
  app->cursor = {200, 200};
  toggle_panel(*app);  // the hot key
  EXPECT_TRUE(main().focused);
  // The cursor has not been over the panel yet, so no delay starts however long it stays away.
  run_for(10000);
  EXPECT_TRUE(visible());
  app->cursor = {1700, 200};
  // One poll interval, enough for a single poll to see the cursor inside and mark the panel as
  // entered.
  run_for(120);
  app->cursor = {200, 200};
  run_for(1000);
  EXPECT_FALSE(visible());
}

TEST_F(PanelTest, HoldFocusKeepsAFocusedPanelWhereverTheCursorIs) {
  ok("settings_set_auto_hide", {{"delayMs", 200}, {"holdFocus", true}});
  start();
  app->cursor = {200, 200};
  show_panel(*app, true);
  run_for(5000);
  EXPECT_TRUE(visible());
  // Focus counted as being inside, so the panel is already marked as entered although the cursor
  // was elsewhere. Polls at 5040, 5160 and 5280 see 0, 120 and 240 ms, and the last exceeds the
  // delay of 200.
  app->windows.at("main").focused = false;  // the user clicks another window
  run_for(120);                             // the delay starts
  run_for(120);
  EXPECT_TRUE(visible());
  run_for(120);
  EXPECT_FALSE(visible());
}

TEST_F(PanelTest, HidingGivesTheKeyboardBackOnlyWhenThePanelStillHasIt) {
  start();
  const uint64_t editor = 0xE0;
  app->foreground = editor;
  show_panel(*app, true);  // takes the keyboard from the editor
  // A show with focus remembers the window that was in front, so that the hide can return the
  // keyboard to it.
  EXPECT_EQ(panel->prev_foreground.load(), editor);
  app->calls.clear();
  hide_panel(*app);
  EXPECT_EQ(std::count(app->calls.begin(), app->calls.end(), "activate_window " + std::to_string(editor)), 1);
  EXPECT_EQ(app->foreground, editor);

  // Shown while the panel itself is in front: the previous window is kept, not replaced by ours.
  show_panel(*app, true);
  // At this second show the panel itself is in front. Storing it would lose the editor and leave
  // the next hide with nothing to return to.
  show_panel(*app, true);
  EXPECT_EQ(panel->prev_foreground.load(), editor);

  const uint64_t browser = 0xB0;
  app->foreground = browser;  // the user moved on before the hide
  app->calls.clear();
  hide_panel(*app);
  // The panel is no longer in front, so handing focus to the editor would take it from the
  // browser.
  EXPECT_EQ(std::count_if(app->calls.begin(), app->calls.end(),
                          [](const std::string& c) { return c.rfind("activate_window", 0) == 0; }),
            0);
  EXPECT_EQ(app->foreground, browser);
}

TEST_F(PanelTest, FailedPlacementAbandonsTheShowAndTheNextPollRetries) {
  start();
  app->fail("set_size", "size refused");
  app->cursor = {1919, 500};
  run_to(240);
  EXPECT_FALSE(visible());
  EXPECT_TRUE(app->events.empty());
  EXPECT_EQ(main().bounds.position, parked);
  {
    std::lock_guard lock(panel->mutex);
    // The dwell start survives the failed show, so the poll at 360 can retry at once. Cleared, it
    // would make 360 a first sighting and put the show off until 480.
    EXPECT_TRUE(panel->hover_since.has_value());
  }
  app->heal("set_size");
  run_to(360);
  EXPECT_TRUE(visible());
}

TEST_F(PanelTest, TargetMonitorFallsBackToPrimaryThenFirst) {
  app->screens = {monitor(0, 0, 1920, 1080, 1.0), monitor(1920, 0, 1280, 1024, 1.0)};
  // The second screen is primary, so falling back to the primary and falling back to the first
  // give different names.
  app->primary_screen = 1;
  app->cursor = {100, 100};
  EXPECT_EQ(target_monitor(*app)->name, "m0");
  app->fail("cursor_position", "no pointer");
  EXPECT_EQ(target_monitor(*app)->name, "m1920");
  app->fail("primary_monitor", "no primary");
  EXPECT_EQ(target_monitor(*app)->name, "m0");
  app->screens.clear();
  EXPECT_FALSE(target_monitor(*app).has_value());
}

TEST_F(PanelTest, WithoutAnyMonitorTheHiddenPanelCannotBeShownAndParksAtTheFallbackPoint) {
  app->screens.clear();
  start();
  // With no screens to measure, the parking point is the same -1000, 0 as for a single monitor at
  // the origin.
  EXPECT_EQ(main().bounds.position, parked);
  app->cursor = {0, 0};
  run_for(1000);
  EXPECT_FALSE(visible());
}

TEST_F(PanelTest, FailedCursorQuerySkipsThePoll) {
  start();
  app->cursor = {1919, 500};
  app->fail("cursor_position", "no pointer");
  run_to(1000);
  EXPECT_FALSE(visible());
  std::lock_guard lock(panel->mutex);
  // A poll without a cursor position changes nothing, so no dwell has begun.
  EXPECT_FALSE(panel->hover_since.has_value());
}

TEST_F(PanelTest, ShowAndOpenSettingsCommands) {
  start();
  EXPECT_EQ(ok("panel_show", {{"focus", false}}), nullptr);
  EXPECT_TRUE(visible());
  EXPECT_FALSE(main().focused);
  ok("panel_hide");
  EXPECT_FALSE(visible());
  ok("panel_show");  // focus defaults to true
  EXPECT_TRUE(main().focused);
  ok("panel_toggle");
  EXPECT_FALSE(visible());
  app->events.clear();
  ok("panel_open_settings");
  EXPECT_TRUE(visible());
  EXPECT_TRUE(main().focused);
  // The panel is shown before the page is told to open its settings.
  EXPECT_EQ(app->event_names(), (std::vector<std::string>{"panel-shown -> main", "open-settings -> main"}));
}

TEST_F(PanelTest, ResizeClampsReLaysOutAndStoresOnlyOnCommit) {
  start();
  show_panel(*app, false);
  // Widths are limited to 320..600 before they are used or stored. A commit that is missing, null
  // or false changes just the layout. The cases share one panel and run in order, so the last
  // still finds the "600" stored by the one before.
  struct Case {
    Json args;
    int32_t width;
    std::optional<std::string> stored;
  } cases[] = {
      {{{"width", 450}}, 450, std::nullopt},
      {{{"width", 460}, {"commit", nullptr}}, 460, std::nullopt},
      {{{"width", 300}, {"commit", true}}, 320, "320"},
      {{{"width", 700}, {"commit", true}}, 600, "600"},
      {{{"width", 500}, {"commit", false}}, 500, "600"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ok("panel_resize", c.args), nullptr);
    // The panel is docked right, so its right side stays at 1920 and x moves with the width: 450
    // puts it at 1470.
    EXPECT_EQ(main().bounds, (platform::Rect{{1920 - c.width, 0}, {static_cast<uint32_t>(c.width), 1040}}))
        << c.args.dump();
    EXPECT_EQ(read_setting(db(), "panel_width"), c.stored) << c.args.dump();
    std::lock_guard lock(panel->mutex);
    EXPECT_EQ(panel->panel_width, c.width);
    EXPECT_EQ(panel->placed, (PanelRect{1920 - c.width, 0, c.width, 1040}));
  }
}

TEST_F(PanelTest, ResizeOfAHiddenPanelTakesEffectAtTheNextShow) {
  start();
  ok("panel_resize", {{"width", 500}});
  // A parked window is not laid out; the new width waits in the state, and the next show places it
  // at 1920 - 500 = 1420.
  EXPECT_EQ(main().bounds.position, parked);
  show_panel(*app, false);
  EXPECT_EQ(main().bounds, (platform::Rect{{1420, 0}, {500, 1040}}));
}

TEST_F(PanelTest, FailedCommitAnswersTheStoreErrorAndKeepsTheNewWidth) {
  start();
  show_panel(*app, false);
  // Makes the store fail. The width is applied to the state and the window regardless, so both
  // keep 400 although the command answers with an error.
  db().exec("DROP TABLE settings");
  EXPECT_EQ(err("panel_resize", {{"width", 400}, {"commit", true}}), "no such table: settings");
  EXPECT_EQ(main().bounds.size.width, 400u);
  std::lock_guard lock(panel->mutex);
  EXPECT_EQ(panel->panel_width, 400);
}

TEST_F(PanelTest, WithoutPanelStateOrWindowTheRoutinesDoNothingAndCommandsAnswerNull) {
  // No panel state at all: every command still answers null.
  for (const char* cmd : {"panel_show", "panel_hide", "panel_toggle", "panel_open_settings"}) {
    EXPECT_EQ(ok(cmd), nullptr) << cmd;
  }
  EXPECT_EQ(ok("panel_pin", {{"pinned", true}}), nullptr);
  EXPECT_EQ(ok("panel_resize", {{"width", 400}}), nullptr);
  // The window is still where the simulated desktop put it: without panel state nothing parks or
  // resizes it.
  EXPECT_EQ(main().bounds.position, (platform::Position{0, 0}));
  // Called directly, since no hover worker was started in this test.
  hover_poll(*app, at(0));
  app->events.clear();

  // State but no window.
  panel = std::make_shared<PanelState>();
  app->manage(panel);
  app->windows.clear();
  init_main_window(*app);
  show_panel(*app, true);
  // With no window to place, the show must not mark the panel as visible.
  EXPECT_FALSE(visible());
  relayout_panel(*app);
  EXPECT_TRUE(app->events.empty());
}

TEST_F(PanelTest, EdgeSettingMovesAShownPanelToTheOtherEdge) {
  start();
  show_panel(*app, false);
  ok("settings_set_edge", {{"edge", "left"}});
  // The setting takes effect at once on a shown panel, without hiding it first.
  EXPECT_EQ(main().bounds.position, (platform::Position{0, 0}));
  std::lock_guard lock(panel->mutex);
  EXPECT_EQ(panel->placed, (PanelRect{0, 0, 380, 1040}));
  EXPECT_EQ(panel->generation, 1u);  // a relayout is no show
}

}  // namespace
}  // namespace voded
