// What builds and runs the application: the generated configuration it starts from, and the
// shell that takes the program's registrations, builds the application and runs its loop.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/platform.h"

namespace platform {

// The generated application configuration: product facts, the window definitions, the content
// security policy and the embedded assets. Built once at start.
struct EmbeddedAsset {
  std::string_view path;          // "/index.html", "/assets/index-1a2b.js", ...
  const unsigned char* brotli;    // the file compressed with Brotli
  size_t brotli_size;
  size_t size;                    // the file's own size
};

struct AppContext {
  std::string product_name;
  std::string version;
  std::string identifier;
  Json config = Json::object();
  std::vector<WindowDefinition> windows;   // created when the loop starts
  std::string content_security_policy;
  std::vector<EmbeddedAsset> assets;
  std::vector<uint8_t> default_icon_rgba;  // empty when there is none
  Size default_icon_size;
};

// Registrations made before the shell is built, then the event loop. A real desktop implements it
// in gtk/; headless/headless.h runs the same start-up without a desktop.
class Shell {
 public:
  virtual ~Shell() = default;
  virtual void on_second_instance(std::function<void(App&, std::vector<std::string> args, std::string cwd)> cb) = 0;
  virtual void register_opener() = 0;
  virtual void register_autostart(std::vector<std::string> launch_args) = 0;
  virtual void on_global_shortcut(std::function<void(App&, const std::string& shortcut, bool pressed)> cb) = 0;
  virtual void on_window_event(std::function<void(App&, const WindowEvent&)> cb) = 0;
  // The command handler answers false when the name is no command; the shell then answers itself.
  virtual void on_command(std::function<bool(App&, voded::CommandRequest)> handler) = 0;
  // Runs once on the main thread when the loop is ready; an error text ends the process.
  virtual void on_setup(std::function<Status(App&)> hook) = 0;
  // Builds the application from the registrations and the configuration.
  virtual Status build(AppContext context) = 0;
  // Runs the event loop on the calling thread; answers the exit code.
  virtual int run_loop() = 0;
};

}  // namespace platform
