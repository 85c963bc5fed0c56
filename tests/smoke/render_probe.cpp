// Checks on a real display that a window built hidden runs its page's animation frames while it
// stays out of sight, and then shows where it was asked to. The page is a tiny one of its own: it
// waits two animation frames (as the task card does before it reports ready) and calls back.
// Exit codes: 0 fine, 2 no shell, 3 no frames, 4 seen on screen while hidden, 5 shown elsewhere.
#include <brotli/encode.h>

#include <chrono>
#include <cstdio>
#include <string>

#include <gtk/gtk.h>

#include "app/app_context.h"
#include "gtk/desktop.h"
#include "gtk/x11.h"
#include "lib/dispatch.h"

namespace {

std::string pack(const std::string& data) {
  size_t size = BrotliEncoderMaxCompressedSize(data.size()) + 64;
  std::string out(size, '\0');
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                        reinterpret_cast<const uint8_t*>(data.data()), &size, reinterpret_cast<uint8_t*>(out.data()));
  out.resize(size);
  return out;
}

const std::string kPage = "<!doctype html><html><body><script src=\"/probe.js\"></script></body></html>";
const std::string kScript =
    "requestAnimationFrame(() => requestAnimationFrame(() => window.__VODED__.invoke('frames_ran', {})));";
const std::string kPackedPage = pack(kPage);
const std::string kPackedScript = pack(kScript);

const char* const kLabel = "task-probe";
const char* const kTitle = "render probe";

// Where the X server really has the probe's window (the shell answers the place a window rendering
// out of sight was asked to go), and whether the X server has mapped it (GTK counts a window as
// mapped from the moment it asks, and a window manager may never grant the request).
struct RealPlace {
  bool found = false, mapped = false;
  int x = 0, y = 0;
};
RealPlace real_place() {
  RealPlace place;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l; l = l->next) {
    GtkWindow* w = GTK_WINDOW(l->data);
    const char* title = gtk_window_get_title(w);
    if (!title || std::string(title) != kTitle) continue;
    place.found = true;
    if (GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(w))) {
      XWindowAttributes attributes;
      place.mapped = XGetWindowAttributes(GDK_WINDOW_XDISPLAY(gw), GDK_WINDOW_XID(gw), &attributes) &&
                     attributes.map_state == IsViewable;
      GdkRectangle frame;
      gdk_window_get_frame_extents(gw, &frame);
      place.x = frame.x;
      place.y = frame.y;
    }
  }
  g_list_free(all);
  return place;
}
const platform::Position kWanted{100, 120};
// How long the window manager may take to put the shown window where it was asked to go.
constexpr std::chrono::seconds kPlaceDeadline{5};
// The timer that gives up when the page's frames do not run.
platform::TimerId g_no_frames_timer = 0;

}  // namespace

namespace voded {
std::vector<platform::EmbeddedAsset> embedded_asset_table() {
  return {{"/index.html", reinterpret_cast<const unsigned char*>(kPackedPage.data()), kPackedPage.size(), kPage.size()},
          {"/probe.js", reinterpret_cast<const unsigned char*>(kPackedScript.data()), kPackedScript.size(),
           kScript.size()}};
}
}  // namespace voded

int main() {
  std::unique_ptr<platform::Shell> shell = platform::make_desktop_shell();
  shell->on_command([](platform::App& app, voded::CommandRequest req) {
    req.reply(voded::CommandResult::success(nullptr));
    app.cancel_timer(g_no_frames_timer);  // they ran
    RealPlace parked = real_place();
    platform::Result<bool> visible = app.is_visible(kLabel);
    // Its frames ran: it is mapped, yet far out of sight, and the program counts it as hidden.
    if (!parked.found || !parked.mapped || parked.x > -10000 || !visible.ok() || *visible.value) {
      std::fprintf(stderr, "render probe: the hidden window was on screen at %d,%d\n", parked.x, parked.y);
      app.exit(4);
      return true;
    }
    if (!app.show_window(kLabel).ok()) {
      std::fprintf(stderr, "render probe: the hidden window could not be shown\n");
      app.exit(6);
      return true;
    }
    // The window manager places it in its own time: read the place back until it is the one
    // asked for, up to a deadline.
    const auto deadline = std::chrono::steady_clock::now() + kPlaceDeadline;
    app.start_timer(20, [&app, deadline] {
      platform::Result<platform::Position> shown = app.outer_position(kLabel);
      if (shown.ok() && *shown.value == kWanted && real_place().mapped) {
        app.exit(0);
        return false;
      }
      if (std::chrono::steady_clock::now() < deadline) return true;
      if (shown.ok() && !real_place().mapped) {
        std::fprintf(stderr, "render probe: shown at %d,%d, but never mapped\n", shown.value->x, shown.value->y);
      } else if (shown.ok()) {
        std::fprintf(stderr, "render probe: shown at %d,%d, not at %d,%d\n", shown.value->x, shown.value->y, kWanted.x,
                     kWanted.y);
      } else {
        std::fprintf(stderr, "render probe: the shown window's place: %s\n", shown.error.c_str());
      }
      app.exit(5);
      return false;
    });
    return true;
  });
  shell->on_setup([](platform::App& app) {
    platform::WindowDefinition d;
    d.label = kLabel;
    d.title = kTitle;
    d.width = 300;
    d.height = 200;
    d.visible = false;
    d.focused = false;
    d.render_hidden = true;
    platform::Status s = app.create_window(d);
    if (!s.ok()) return s;
    if (s = app.set_position(kLabel, kWanted); !s.ok()) return s;
    g_no_frames_timer = app.start_timer(10000, [&app] {
      std::fprintf(stderr, "render probe: no animation frames in 10 s\n");
      app.exit(3);
      return false;
    });
    return platform::Status{};
  });
  platform::AppContext context = voded::build_app_context();
  context.windows.clear();
  if (!shell->build(std::move(context)).ok()) return 2;
  return shell->run_loop();
}
