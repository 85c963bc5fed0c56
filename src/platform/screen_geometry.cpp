/*
 * Converts logical monitor rectangles to physical pixels, tests whether a rectangle misses all
 * monitors, and centres a size in an area; no function keeps state.
 */
#include "platform/screen_geometry.h"

#include <cstdint>

namespace platform {

namespace {

Rect scaled(const Rect& r, int scale) {
  const auto s = static_cast<uint32_t>(scale);
  return {{r.position.x * scale, r.position.y * scale}, {r.size.width * s, r.size.height * s}};
}

}  // namespace

Monitor monitor_in_physical_pixels(std::string name, const Rect& logical_bounds, const Rect& logical_work_area,
                                   int scale) {
  Monitor out;
  out.name = std::move(name);
  out.bounds = scaled(logical_bounds, scale);
  out.work_area = scaled(logical_work_area, scale);
  out.scale_factor = scale;
  return out;
}

bool outside_every_monitor(const Rect& rect, const std::vector<Monitor>& monitors) {
  if (monitors.empty()) return false;
  // Edges are summed in 64 bits so large positions cannot overflow. Right and bottom are
  // exclusive: x 1920 lies outside a 1920-wide monitor at 0.
  const int64_t x = rect.position.x, y = rect.position.y;
  const int64_t right = x + rect.size.width, bottom = y + rect.size.height;
  for (const Monitor& m : monitors) {
    const int64_t mx = m.bounds.position.x, my = m.bounds.position.y;
    if (x < mx + m.bounds.size.width && right > mx && y < my + m.bounds.size.height && bottom > my) return false;
  }
  return true;
}

Position centred_in(const Rect& area, Size size) {
  // Sizes turn signed before subtracting: 800 in an area 600 wide gives an offset of -100, not a
  // huge unsigned number.
  return {area.position.x + (static_cast<int32_t>(area.size.width) - static_cast<int32_t>(size.width)) / 2,
          area.position.y + (static_cast<int32_t>(area.size.height) - static_cast<int32_t>(size.height)) / 2};
}

}  // namespace platform
