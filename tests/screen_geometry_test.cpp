/*
 * Checks the window-placement arithmetic: scaling a monitor to physical pixels, telling whether a
 * rectangle touches any monitor, and centring a size in an area. The tests call these functions
 * directly with literal coordinates, so each expected edge can be worked out by hand.
 */
#include "platform/screen_geometry.h"

#include <gtest/gtest.h>

namespace {

using platform::Monitor;
using platform::Position;
using platform::Rect;
using platform::Size;

// Scale 1 leaves the numbers unchanged and the work area equals the bounds, so tests can write
// plain pixels.
Monitor monitor(int32_t x, int32_t y, uint32_t width, uint32_t height) {
  return platform::monitor_in_physical_pixels("m", {{x, y}, {width, height}}, {{x, y}, {width, height}}, 1);
}

TEST(ScreenGeometryTest, MonitorIsScaledToPhysicalPixels) {
  Monitor m = platform::monitor_in_physical_pixels("DP-1", {{1920, -10}, {1280, 720}}, {{1920, 20}, {1280, 690}}, 2);
  EXPECT_EQ(m.name, "DP-1");
  EXPECT_EQ(m.bounds, (Rect{{3840, -20}, {2560, 1440}}));
  EXPECT_EQ(m.work_area, (Rect{{3840, 40}, {2560, 1380}}));
  EXPECT_EQ(m.scale_factor, 2.0);
}

TEST(ScreenGeometryTest, OutsideEveryMonitorOnlyWhenNoPixelIsShared) {
  // Two monitors side by side, the second one lower.
  const std::vector<Monitor> screens = {monitor(0, 0, 1920, 1080), monitor(1920, 200, 1280, 1024)};
  struct Case {
    const char* what;
    Rect rect;
    bool outside;
  };
  // A rectangle's far edge is exclusive: x -379 with width 380 ends at 1 and shares column 0,
  // while x -380 ends at 0 and shares nothing. The huge case ends at 3999900000, past the int32_t
  // range.
  const Case cases[] = {
      {"on the first", {{100, 100}, {380, 900}}, false},
      {"one pixel on the left edge", {{-379, 0}, {380, 900}}, false},
      {"ending at the left edge", {{-380, 0}, {380, 900}}, true},
      {"parked far away", {{-30000, -30000}, {380, 900}}, true},
      {"across the gap into the second", {{1900, 1100}, {100, 50}}, false},
      {"in the gap below the first and beside the second", {{1000, 1080}, {900, 100}}, true},
      {"beyond the right edge of the second", {{3200, 300}, {380, 900}}, true},
      {"a huge rectangle covering both", {{-100000, -100000}, {4000000000u, 4000000000u}}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::outside_every_monitor(c.rect, screens), c.outside) << c.what;
  // Without monitors nothing is known to be off-screen.
  EXPECT_FALSE(platform::outside_every_monitor({{-30000, -30000}, {10, 10}}, {}));
}

TEST(ScreenGeometryTest, CentredInSplitsTheSpareRoomEvenly) {
  const Rect area{{100, 50}, {1000, 801}};
  // Across: (1000 - 400) / 2 + 100 = 400. Down: 501 spare rows halve to 250, plus 50 gives 300.
  EXPECT_EQ(platform::centred_in(area, Size{400, 300}), (Position{400, 300}));
  // An odd remainder rounds toward the area's start; a larger window overhangs both sides.
  EXPECT_EQ(platform::centred_in(area, Size{401, 800}), (Position{399, 50}));
  EXPECT_EQ(platform::centred_in(area, Size{1200, 1001}), (Position{0, -50}));
}

}  // namespace
