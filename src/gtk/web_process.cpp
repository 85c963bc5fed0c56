// The one web process that every window's page runs in, and what happens when it ends.
//
// WebKit gives each view a web process of its own unless the view is built related to another one;
// a page of ours costs far less inside a shared process than a process does (about 40 against 150
// MiB), so every view is related to the first one built (window `main`'s). With one process, its end
// (a crash, the kernel's out-of-memory killer) takes every page at once: each view then loads its
// page again, in the window it had, at the place and with the task it had.
#include <cstdio>

#include "gtk/gtk_app.h"

namespace platform::gtk {

namespace {

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* w = static_cast<WindowRec*>(data);
  // Ended on purpose (a view being torn down): nothing to bring back.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  std::fprintf(stderr, "the web process of window %s ended (%s); loading its page again\n", w->label.c_str(),
               reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "memory limit" : "crash");
  w->page_gone = true;
  w->fetched_answers.clear();  // nobody is left to fetch them
  // The page's listeners died with it; the new page subscribes afresh.
  w->app->bus.forget_window(w->label);
  // Pages are loaded again once every view has heard of the end: a reload from inside this signal
  // can land in the process that is still being torn down for the views not yet told.
  if (!w->app->recovery_pending) {
    w->app->recovery_pending = true;
    w->app->post_to_main([app = w->app] { app->recover_pages(); });
  }
}

}  // namespace

void GtkApp::configure_web_context() {
  // Our pages are few, local and loaded once per window: no page cache, a small memory cache.
  webkit_web_context_set_cache_model(web_context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // Painting on the GPU keeps a graphics context and its resource caches per page, dozens of MiB
  // each; our pages are plain panels and forms that the CPU paints as fast. The web process reads
  // this when it starts, from the environment it inherits. A value the user set wins.
  g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
  alias_missing_page_fonts();

  // One settings object for every view, with no GL compositing either: with it, the web process
  // keeps GL surfaces and layer textures (mesa's software rasteriser on most desktops we run on)
  // that cost tens of MiB per window and make pages as plain as ours no faster.
  // (2026-12, WebKitGTK 2.50: the policy must be in place when a view is built; switching it on a
  // view already built made the shared web process crash as soon as a further view joined it.)
  page_settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(page_settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_developer_extras(page_settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(page_settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(page_settings, FALSE);
}

WebKitWebView* GtkApp::new_web_view(WebKitUserContentManager* content) {
  WebKitWebView* anchor = nullptr;
  auto main = windows_.find("main");
  if (main != windows_.end() && main->second->view) {
    anchor = main->second->view;
  } else {
    for (auto& [label, other] : windows_) {
      if (other->view) {
        anchor = other->view;
        break;
      }
    }
  }
  // A related view shares the anchor's web process and context; its own content manager keeps the
  // calling window known for every message.
  // (It also takes the anchor's automation flag: WebKit refuses to have it set on a related view.)
  if (anchor) {
    return WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", anchor, "user-content-manager", content,
                                        "settings", page_settings, nullptr));
  }
  return WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager", content,
                                      "settings", page_settings, "is-controlled-by-automation",
                                      automation ? TRUE : FALSE, nullptr));
}

void GtkApp::recover_pages() {
  recovery_pending = false;
  // Window main first: its reload starts the new web process, which the others then join.
  auto main = windows_.find("main");
  if (main != windows_.end() && main->second->page_gone) {
    main->second->page_gone = false;
    webkit_web_view_reload(main->second->view);
  }
  for (auto& [label, rec] : windows_) {
    WindowRec& w = *rec;
    if (!w.page_gone) continue;
    w.page_gone = false;
    // A reload would give this view a web process of its own; a view built anew, related to
    // main's, joins the shared one. The window, its place, its label and its task stay.
    const double zoom = webkit_web_view_get_zoom_level(w.view);
    g_object_ref(w.content);
    gtk_widget_destroy(GTK_WIDGET(w.view));
    attach_view(w);
    g_object_unref(w.content);
    webkit_web_view_set_zoom_level(w.view, zoom);
    webkit_web_view_load_uri(w.view, page_uri(w).c_str());
  }
}

void GtkApp::watch_web_process(WindowRec& w) {
  g_signal_connect(w.view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &w);
}

}  // namespace platform::gtk
