/*
 * Drives the callbacks for a second launch, the hot key and a window's close request against a
 * fake app with one monitor, then checks the panel's visibility and focus. The fixture manages the
 * panel state before it sets up the main window, and the tests read that same state back.
 */
#include <gtest/gtest.h>

#include "shell/panel.h"
#include "shell/shell_hooks.h"
#include "support/sandbox.h"

namespace voded {
namespace {

class ShellCallbacksTest : public testing::SandboxedTest {
 protected:
  // The base set-up comes first because the lines below already use app and state.
  void SetUp() override {
    SandboxedTest::SetUp();
    platform::Monitor m;
    m.bounds = platform::Rect{{0, 0}, {1920, 1080}};
    m.work_area = m.bounds;
    app->screens = {m};
    panel = panel_state_from_settings(*state);
    app->manage(panel);
    init_main_window(*app);
  }

  bool shown() {
    // Visibility is read under the panel's own mutex.
    std::lock_guard lock(panel->mutex);
    return panel->visible;
  }

  // A close request as the shell reports it; answers whether the window was kept open.
  bool request_close(const std::string& label) {
    bool kept = false;
    // The callback runs when the handler wants to keep the window, so an untouched flag means the
    // close goes ahead.
    on_window_event(*app, platform::WindowEvent{label, platform::WindowEventKind::CloseRequested, [&] { kept = true; }});
    return kept;
  }

  std::shared_ptr<PanelState> panel;
};

TEST_F(ShellCallbacksTest, SecondLaunchShowsThePanelWithFocus) {
  on_second_instance(*app);
  EXPECT_TRUE(shown());
  EXPECT_TRUE(app->windows["main"].focused);
}

TEST_F(ShellCallbacksTest, HotKeyPressTogglesAndReleaseDoesNothing) {
  on_global_shortcut(*app, "Ctrl+Alt+T", true);
  EXPECT_TRUE(shown());
  on_global_shortcut(*app, "Ctrl+Alt+T", false);
  EXPECT_TRUE(shown());
  on_global_shortcut(*app, "Ctrl+Alt+T", true);
  EXPECT_FALSE(shown());
}

TEST_F(ShellCallbacksTest, ClosingThePanelHidesItUnlessTheProgramIsQuitting) {
  on_second_instance(*app);
  EXPECT_TRUE(request_close("main"));
  EXPECT_FALSE(shown());
  EXPECT_TRUE(app->has_window("main"));

  panel->quitting = true;
  EXPECT_FALSE(request_close("main"));
}

}  // namespace
}  // namespace voded
