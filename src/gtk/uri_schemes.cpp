// The two URI schemes: the page scheme serves the embedded front end, the asset scheme files of
// the allowed folders.
#include "gtk/gtk_app.h"

#include <cstring>
#include <filesystem>

#include <libsoup/soup.h>

#include "host/web_assets.h"

namespace platform::gtk {

namespace fs = std::filesystem;

namespace {

// Answers the request with these bytes (the reference is taken over).
void finish(WebKitURISchemeRequest* request, guint status, const char* reason, GBytes* body,
            const std::string& content_type, const std::string& csp) {
  // The stream holds its own reference to the body, so the one passed in can be dropped at the
  // end.
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  webkit_uri_scheme_response_set_status(response, status, reason);
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  // Nothing is kept in a cache, so a page loaded again asks for its content again.
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  if (!csp.empty()) soup_message_headers_append(headers, "Content-Security-Policy", csp.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(body);
}

// The reason doubles as the body and is not copied: pass a string literal, or text that outlives
// the response.
void finish_with_text(WebKitURISchemeRequest* request, guint status, const char* reason) {
  finish(request, status, reason, g_bytes_new_static(reason, std::strlen(reason)), "text/plain", "");
}

// Gives an empty string for a missing address, one that does not parse, or one without a host.
// Callers compare the result with "localhost", so all three are refused. The host is copied before
// the parsed URI that owns it is released.
std::string request_host(WebKitURISchemeRequest* request) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  GUri* parsed = uri ? g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr) : nullptr;
  std::string host = parsed && g_uri_get_host(parsed) ? g_uri_get_host(parsed) : "";
  if (parsed) g_uri_unref(parsed);
  return host;
}

}  // namespace

// Widens the scope that serve_asset resolves every requested path against.
Status GtkApp::allow_asset_directory(const std::string& path, bool recursive) {
  scope.allow(path, recursive);
  return {};
}

// Runs one of the serve methods for a WebKit callback, whose user data is the GtkApp. The lambda
// gives true only after the method has returned; otherwise the fallback false leads to a 500, so
// the page's request does not stay unanswered.
void serve_guarded(const char* where, WebKitURISchemeRequest* request, gpointer app,
                   void (GtkApp::*serve)(WebKitURISchemeRequest*)) {
  bool served = guard_entry(where, false, [&] {
    (static_cast<GtkApp*>(app)->*serve)(request);
    return true;
  });
  if (!served) finish_with_text(request, 500, "Internal Server Error");
}

void GtkApp::serve_app(WebKitURISchemeRequest* request) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  // Tested before the assets, so an embedded file under this prefix would not be reached. What
  // follows the prefix is the answer's id: kAnswerPath plus "42" asks for "42".
  if (path && std::strncmp(path, kAnswerPath, std::strlen(kAnswerPath)) == 0) {
    serve_answer(request, path + std::strlen(kAnswerPath));
    return;
  }
  const UnpackedAssets::File* file = request_host(request) == "localhost" && path ? assets.get()->find(path) : nullptr;
  if (!file) {
    finish_with_text(request, 404, "Not Found");
    return;
  }
  // The comparison below is exact: a type with anything added, such as a charset, would be sent
  // without the policy.
  std::string type = mime_type_for(file->path);
  // Served from the unpacked copy, which lives as long as the program: nothing is copied.
  finish(request, 200, "OK", g_bytes_new_static(file->bytes.data(), file->bytes.size()), type,
         type == "text/html" ? context.content_security_policy : "");
}

// A long answer, to the window whose page it was made for and only once.
void GtkApp::serve_answer(WebKitURISchemeRequest* request, std::string_view id) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  std::shared_ptr<const std::string> text;
  if (view && request_host(request) == "localhost") {
    for (auto& [label, w] : windows_) {
      // The requesting view picks the window, and each window has its own store, so an id made for
      // another window's page finds nothing.
      if (w->view == view) {
        text = w->fetched_answers.take(id);
        break;
      }
    }
  }
  // An unknown id, one already taken and a wrong host all get the same 404.
  if (!text) {
    finish_with_text(request, 404, "Not Found");
    return;
  }
  // The bytes stay where they are until the web view has read them.
  auto* keep = new std::shared_ptr<const std::string>(std::move(text));
  // The GBytes points into the string without copying it. The heap-held shared_ptr keeps that
  // string alive and is deleted when the last reference to the bytes goes, which may be well after
  // this method returns.
  GBytes* body = g_bytes_new_with_free_func(
      (*keep)->data(), (*keep)->size(), [](gpointer p) { delete static_cast<std::shared_ptr<const std::string>*>(p); }, keep);
  finish(request, 200, "OK", body, "application/json", "");
}

// The URL path becomes a file path, the scope resolves it, and from there on only the resolved
// path is used, for the check, the read and the type.
void GtkApp::serve_asset(WebKitURISchemeRequest* request) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  std::optional<std::string> file = path && request_host(request) == "localhost" ? asset_path_from_url_path(path) : std::nullopt;
  std::optional<fs::path> allowed = file ? scope.resolve(*file) : std::nullopt;
  std::error_code ec;
  // With an error code the check does not throw: a failed lookup counts as no regular file. A
  // folder or a missing file therefore gets 403 like a path outside the scope, and 404 is left for
  // a file that cannot be read.
  if (!allowed || !fs::is_regular_file(*allowed, ec)) {
    finish_with_text(request, 403, "Forbidden");
    return;
  }
  gchar* data = nullptr;
  gsize size = 0;
  if (!g_file_get_contents(allowed->c_str(), &data, &size, nullptr)) {
    finish_with_text(request, 404, "Not Found");
    return;
  }
  // The bytes take over the buffer and free it with g_free, so it is not freed here.
  finish(request, 200, "OK", g_bytes_new_take(data, size), mime_type_for(allowed->string()), "");
}

}  // namespace platform::gtk
