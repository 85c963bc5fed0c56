// The desktop shell: builds the application on a display (single instance, web context, URI
// schemes, automation when a driver asks for it) and runs its loop.
#include "gtk/gtk_shell.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <glib-unix.h>

#include "gtk/desktop.h"
#include "host/web_assets.h"

namespace platform::gtk {

Status GtkShell::build(AppContext context) {
  // X11 only: window placement, parking and the tray rely on it.
  setenv("GDK_BACKEND", "x11", 1);
  int argc = 0;
  char** argv = nullptr;
  if (!gtk_init_check(&argc, &argv)) return Status::failure("cannot open the display");
  if (Status s = take_single_instance(); !s.ok()) return s;

  app_.product_name = context.product_name;
  app_.context = std::move(context);
  // The first page asks for them once the display, the web context, the database and the web
  // process are up: by then they are unpacked. (When no thread can start, the first request
  // unpacks them.)
  app_.assets = std::async(std::launch::async | std::launch::deferred, [embedded = &app_.context.assets] {
                  return std::make_shared<const UnpackedAssets>(*embedded);
                }).share();
  try {
    app_.invoke_key = new_invoke_key();
  } catch (const std::exception& e) {
    return Status::failure(e.what());
  }

  // One context of our own for every view; automation can only be allowed on a context.
  app_.web_context = webkit_web_context_new();
  app_.configure_web_context();
  // WebKitWebDriver starts the program with WEBKIT_INSPECTOR_SERVER set and connects there;
  // nothing else sets it, and without it no automation session can be made.
  if (g_getenv("WEBKIT_INSPECTOR_SERVER")) {
    app_.automation = true;
    webkit_web_context_set_automation_allowed(app_.web_context, TRUE);
    g_signal_connect(app_.web_context, "automation-started", G_CALLBACK(on_automation_started), &app_);
  }
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(app_.web_context);
  for (const char* scheme : {kAppScheme, kAssetScheme}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  }
  webkit_web_context_register_uri_scheme(
      app_.web_context, kAppScheme,
      [](WebKitURISchemeRequest* r, gpointer d) { serve_guarded("the page scheme", r, d, &GtkApp::serve_app); }, &app_,
      nullptr);
  webkit_web_context_register_uri_scheme(
      app_.web_context, kAssetScheme,
      [](WebKitURISchemeRequest* r, gpointer d) { serve_guarded("the asset scheme", r, d, &GtkApp::serve_asset); },
      &app_, nullptr);
  return {};
}

int GtkShell::run_loop() {
  // When the loop is ready: the configured windows, then the set-up hook. Under WebDriver this
  // runs before anything else the loop has to do: WebKit's own work outranks an idle, and the
  // driver's request for window `main` must find it built and the program set up.
  g_idle_add_full(
      app_.automation ? G_PRIORITY_HIGH : G_PRIORITY_DEFAULT_IDLE,
      [](gpointer d) -> gboolean {
        auto* self = static_cast<GtkShell*>(d);
        // Start-up that fails, or throws, ends the program.
        bool started = guard_entry("start-up", false, [self] {
          for (const WindowDefinition& w : self->app_.context.windows) {
            Status s = self->app_.create_window(w);
            if (!s.ok()) {
              std::fprintf(stderr, "cannot create window %s: %s\n", w.label.c_str(), s.error.c_str());
              std::_Exit(1);
            }
          }
          if (self->setup_) {
            Status s = self->setup_(self->app_);
            if (!s.ok()) {
              std::fprintf(stderr, "%s\n", s.error.c_str());
              std::fflush(stderr);
              std::_Exit(1);
            }
          }
          return true;
        });
        if (!started) std::_Exit(1);
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  // A stop signal ends the loop like the tray's close entry; nothing needs writing at exit.
  for (int sig : {SIGINT, SIGTERM}) {
    g_unix_signal_add(
        sig,
        [](gpointer d) -> gboolean {
          guard_entry("a stop signal", [d] { static_cast<GtkApp*>(d)->exit(0); });
          return G_SOURCE_REMOVE;
        },
        &app_);
  }
  gtk_main();
  if (app_.instance.successor) app_.end_helper_processes();
  return app_.exit_code;
}

}  // namespace platform::gtk

namespace platform {

std::unique_ptr<Shell> make_desktop_shell() { return std::make_unique<gtk::GtkShell>(); }

}  // namespace platform
