// Checks on a real display that a window built hidden runs its page's animation frames while it
// stays out of sight, and then shows where it was asked to. The page is a tiny one of its own: it
// waits two animation frames (as the task card does before it reports ready) and calls back.
// Exit codes: 0 fine, 2 no shell, 3 no frames, 4 seen on screen while hidden, 5 shown elsewhere.
#include <brotli/encode.h>

#include <cstdio>
#include <string>

#include "lib/app_context.h"
#include "lib/dispatch.h"
#include "platform/gtk/desktop.h"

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
const platform::Position kWanted{100, 120};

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
    platform::Result<platform::Position> parked = app.outer_position(kLabel);
    platform::Result<bool> visible = app.is_visible(kLabel);
    if (!parked.ok() || parked.value->x > -10000 || !visible.ok() || *visible.value) {
      std::fprintf(stderr, "render probe: the hidden window was on screen at %d,%d\n", parked.ok() ? parked.value->x : 0,
                   parked.ok() ? parked.value->y : 0);
      app.exit(4);
      return true;
    }
    app.show_window(kLabel);
    // The window manager places it asynchronously: read the place back a moment later.
    app.start_timer(500, [&app] {
      platform::Result<platform::Position> shown = app.outer_position(kLabel);
      bool ok = shown.ok() && *shown.value == kWanted;
      if (!ok) std::fprintf(stderr, "render probe: shown at %d,%d\n", shown.value->x, shown.value->y);
      app.exit(ok ? 0 : 5);
      return false;
    });
    return true;
  });
  shell->on_setup([](platform::App& app) {
    platform::WindowDefinition d;
    d.label = kLabel;
    d.title = "render probe";
    d.width = 300;
    d.height = 200;
    d.visible = false;
    d.focused = false;
    d.render_hidden = true;
    platform::Status s = app.create_window(d);
    if (!s.ok()) return s;
    app.set_position(kLabel, kWanted);
    app.start_timer(10000, [&app] {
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
