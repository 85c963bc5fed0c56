// WebDriver automation: the session's identity and the views the driver asks for.
#include "gtk/gtk_app.h"

#include <cstdio>

namespace platform::gtk {

namespace {

// The browser name WebDriver sessions ask for (capability browserName).
const char* const kDriverBrowserName = "brenvo-voded";

WebKitWebView* on_driver_create_view(WebKitAutomationSession*, gpointer data) {
  return guard_entry("WebDriver's view request", static_cast<WebKitWebView*>(nullptr), [&]() -> WebKitWebView* {
    return static_cast<GtkApp*>(data)->view_for_driver();
  });
}

}  // namespace

// The driver asks for a browsing context when its session starts: that is window `main`, which
// the program has already built. A later request (the driver's "new window") gets a window of its
// own; the program's own windows, task windows included, show up by themselves as handles.
WebKitWebView* GtkApp::view_for_driver() {
  if (!main_handed_to_driver) {
    auto it = windows_.find("main");
    if (it == windows_.end()) {
      // Start-up builds main before the loop handles anything else, so this should never happen.
      std::fprintf(stderr, "WebDriver asked for a window before window main was built\n");
      return nullptr;
    }
    main_handed_to_driver = true;
    return it->second->view;
  }
  WindowDefinition d;
  d.label = "webdriver-" + std::to_string(++driver_windows);
  d.title = product_name;
  if (!create_window(d).ok()) return nullptr;
  WebKitWebView* view = windows_.at(d.label)->view;
  // The driver's "close window" ends a window it opened itself (main and task windows keep their
  // own close paths). Destroyed at the loop's next turn, outside the view's own signal.
  struct Closing {
    GtkApp* app;
    std::string label;
  };
  g_signal_connect_data(
      view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer data) {
        guard_entry("WebDriver's close", [data] {
          auto* c = static_cast<Closing*>(data);
          c->app->post_to_main([app = c->app, label = c->label] { (void)app->destroy_window(label); });
        });
      }),
      new Closing{this, d.label}, [](gpointer data, GClosure*) { delete static_cast<Closing*>(data); }, GConnectFlags{});
  return view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  guard_entry("the start of a WebDriver session", [&] {
    auto* app = static_cast<GtkApp*>(data);
    // The driver accepts the session only when this name matches the browserName it was asked for.
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, kDriverBrowserName);
    unsigned major = 0, minor = 0, micro = 0;
    if (std::sscanf(app->context.version.c_str(), "%u.%u.%u", &major, &minor, &micro) >= 1) {
      webkit_application_info_set_version(info, static_cast<guint64>(major), static_cast<guint64>(minor),
                                          static_cast<guint64>(micro));
    }
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_driver_create_view), app);
  });
}

}  // namespace platform::gtk
