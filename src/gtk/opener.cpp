// The opener: links and files in the desktop's default programs.
#include "gtk/gtk_app.h"

namespace platform::gtk {

// A path is turned into a file URI and opened like a link, with a launch context that keeps this
// program's font configuration out of the started one.
Status GtkApp::open_url(const std::string& url) {
  GError* error = nullptr;
  GAppLaunchContext* launch = desktop_launch_context();
  const bool launched = g_app_info_launch_default_for_uri(url.c_str(), launch, &error);
  g_object_unref(launch);
  if (!launched) return take_error(error);
  return {};
}

Status GtkApp::open_path(const std::string& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  char* uri = g_file_get_uri(file);
  g_object_unref(file);
  Status s = open_url(uri);
  g_free(uri);
  return s;
}

// Takes ownership of the error and frees it; null gives "unknown error".
Status GtkApp::take_error(GError* error) {
  std::string text = error && error->message ? error->message : "unknown error";
  if (error) g_error_free(error);
  return Status::failure(text);
}

}  // namespace platform::gtk
