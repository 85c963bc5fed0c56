// The floor of any program of this kind: a bare GTK 3 + WebKitGTK window (or several, sharing one web
// process through related views) loading a small local page. It prints the same mark as the program
// in benchmark mode when the page's first rows are on screen, so both are timed alike.
//   voded-bench-floor PAGE.html [WINDOWS]
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool g_marked = false;

void on_message(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer) {
  if (g_marked) return;
  g_marked = true;
  std::fprintf(stderr, "bench-mark first-row %lld\n", static_cast<long long>(g_get_real_time()));
  std::fflush(stderr);
}

WebKitWebView* open_window(const std::string& uri, WebKitWebView* related, int index) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-received::floor", G_CALLBACK(on_message), nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "floor");
  WebKitWebView* view = related ? WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                                               "user-content-manager", content, nullptr))
                                : WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(content));
  g_object_unref(content);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), index == 0 ? 380 : 760, index == 0 ? 900 : 640);
  gtk_window_move(GTK_WINDOW(window), 40 * index, 20 * index);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(view, uri.c_str());
  gtk_widget_show_all(window);
  return view;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PAGE.html [WINDOWS]\n", argv[0]);
    return 2;
  }
  char* abs = realpath(argv[1], nullptr);
  if (!abs) {
    std::perror(argv[1]);
    return 2;
  }
  gchar* uri = g_filename_to_uri(abs, nullptr, nullptr);
  std::free(abs);
  const int windows = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
  WebKitWebView* first = open_window(uri, nullptr, 0);
  for (int i = 1; i < windows; ++i) open_window(uri, first, i);
  g_free(uri);
  gtk_main();
  return 0;
}
