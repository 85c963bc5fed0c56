// Monitor geometry: arithmetic on rectangles, free of any desktop toolkit.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform {

// A monitor that the toolkit describes in logical pixels and a whole scale, in physical pixels.
Monitor monitor_in_physical_pixels(std::string name, const Rect& logical_bounds, const Rect& logical_work_area,
                                   int scale);

// True when the rectangle shares no pixel with the bounds of any monitor; false without monitors
// (nothing is known to be off-screen then).
bool outside_every_monitor(const Rect& rect, const std::vector<Monitor>& monitors);

// The position that centres something of this size in the area; something larger overhangs the
// area evenly on both sides.
Position centred_in(const Rect& area, Size size);

}  // namespace platform
