#include "app/app_context.h"

#include <algorithm>
#include <cmath>

namespace voded {

namespace {

using platform::Json;

// The window the shell creates by itself when its loop starts; the side panel module makes it the
// docked panel later.
platform::WindowDefinition main_window() {
  platform::WindowDefinition w;
  w.label = "main";
  w.url = "index.html";
  w.title = kProductName;
  w.width = 380;
  w.height = 900;
  w.min_width = 320;
  w.min_height = 480;
  w.visible = false;
  w.focused = false;
  w.decorations = false;
  w.transparent = true;
  w.always_on_top = true;
  w.skip_taskbar = true;
  w.resizable = false;
  w.shadow = false;
  return w;
}

// The shell's own commands that the program's pages may call: the nine core modules' default sets,
// the two drag permissions and the link opener's default set.
Json allowed_shell_commands() {
  return Json{
      {"app", {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
               "supports_multiple_windows", "app_version", "version"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"menu", {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup",
                "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
                "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
                "set_text", "text"}},
      {"opener", {"open_url", "reveal_item_in_dir"}},
      {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory",
                "resolve_external_bin"}},
      {"resources", {"close"}},
      {"tray", {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_templated",
                "set_icon_with_as_template", "set_menu", "set_native_icon", "set_show_menu_on_left_click",
                "set_show_menu_on_right_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible",
                "show_menu"}},
      {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"window", {"activity_name", "available_monitors", "current_monitor", "cursor_position", "get_all_windows",
                  "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable",
                  "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized",
                  "is_minimizable", "is_minimized", "is_resizable", "is_visible", "monitor_from_point", "outer_position",
                  "outer_size", "primary_monitor", "scale_factor", "scene_identifier", "start_dragging",
                  "start_resize_dragging", "theme", "title"}},
  };
}

Json configuration() {
  return Json{
      {"productName", kProductName},
      {"mainBinaryName", kMainExecutableName},
      {"version", kProductVersion},
      {"identifier", kIdentifier},
      {"security",
       {{"csp", kContentSecurityPolicy},
        {"assetProtocol", {{"enable", true}, {"scope", Json::array()}}},
        {"capabilities",
         Json::array({{{"identifier", "default"},
                       {"local", true},
                       {"windows", {"main", "task-*"}},
                       {"commands", allowed_shell_commands()},
                       {"openerUrls", {"mailto:*", "tel:*", "http://*", "https://*"}}}})}}},
      {"package",
       {{"name", kProductName},
        {"version", kProductVersion},
        {"description", "Brenvo Voded — personal task tracker"},
        {"packageName", "brenvo-tasks"},
        {"authors", "brenvo"}}},
  };
}

// Coverage of one pixel by the brand mark's monogram: two strokes meeting at the bottom, a "V".
bool in_monogram(double x, double y) {
  auto near_segment = [](double px, double py, double ax, double ay, double bx, double by, double half_width) {
    double dx = bx - ax, dy = by - ay;
    double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    double ex = px - (ax + t * dx), ey = py - (ay + t * dy);
    return ex * ex + ey * ey <= half_width * half_width;
  };
  const double w = 0.075;
  return near_segment(x, y, 0.28, 0.27, 0.5, 0.74, w) || near_segment(x, y, 0.72, 0.27, 0.5, 0.74, w);
}

bool in_rounded_square(double x, double y) {
  const double r = 219.0 / 1024.0;
  double cx = std::clamp(x, r, 1.0 - r), cy = std::clamp(y, r, 1.0 - r);
  double dx = x - cx, dy = y - cy;
  return x >= 0 && x <= 1 && y >= 0 && y <= 1 && dx * dx + dy * dy <= r * r;
}

}  // namespace

// A build that embeds the front end defines the table in its generated source; this one stands in
// where nothing is embedded.
__attribute__((weak)) std::vector<platform::EmbeddedAsset> embedded_asset_table() { return {}; }

namespace {

// The default window icon, RGBA rows, size x size pixels.
std::vector<uint8_t> default_icon_pixels(uint32_t size) {
  // Drawn rather than decoded: the brand mark is simple, and no image decoder is needed in the
  // core. 4 x 4 samples per pixel smooth the edges.
  std::vector<uint8_t> rgba(static_cast<size_t>(size) * size * 4, 0);
  const int n = 4;
  for (uint32_t py = 0; py < size; ++py) {
    for (uint32_t px = 0; px < size; ++px) {
      int fill = 0, white = 0;
      for (int sy = 0; sy < n; ++sy) {
        for (int sx = 0; sx < n; ++sx) {
          double x = (px + (sx + 0.5) / n) / size, y = (py + (sy + 0.5) / n) / size;
          if (!in_rounded_square(x, y)) continue;
          ++fill;
          if (in_monogram(x, y)) ++white;
        }
      }
      if (fill == 0) continue;
      double wf = static_cast<double>(white) / fill;
      uint8_t* p = &rgba[(static_cast<size_t>(py) * size + px) * 4];
      p[0] = static_cast<uint8_t>(std::lround(0x23 + (255 - 0x23) * wf));
      p[1] = static_cast<uint8_t>(std::lround(0x39 + (255 - 0x39) * wf));
      p[2] = static_cast<uint8_t>(std::lround(0x88 + (255 - 0x88) * wf));
      p[3] = static_cast<uint8_t>(std::lround(255.0 * fill / (n * n)));
    }
  }
  return rgba;
}

}  // namespace

platform::AppContext build_app_context() {
  platform::AppContext context;
  context.product_name = kProductName;
  context.version = kProductVersion;
  context.identifier = kIdentifier;
  context.config = configuration();
  context.windows.push_back(main_window());
  context.content_security_policy = kContentSecurityPolicy;
  context.assets = embedded_asset_table();
  // The desktop's standard icon size; the tray and the taskbar scale it as they need.
  constexpr uint32_t kIconSize = 32;
  context.default_icon_rgba = default_icon_pixels(kIconSize);
  context.default_icon_size = {kIconSize, kIconSize};
  return context;
}

}  // namespace voded
