// The page bridge: messages from the pages' script (commands, event bus calls, window drags) and
// their answers, and events delivered into the pages.
#include "gtk/gtk_app.h"

#include "host/web_assets.h"

namespace platform::gtk {

namespace {

struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* js;
  std::atomic<bool> answered{false};

  PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
      : reply(webkit_script_message_reply_ref(r)), js(JSC_CONTEXT(g_object_ref(c))) {}
  ~PendingReply() {
    WebKitScriptMessageReply* r = reply;
    JSCContext* c = js;
    // A request dropped without an answer still releases the page's promise, on the main thread.
    run_on_main([r, c] {
      webkit_script_message_reply_unref(r);
      g_object_unref(c);
    });
  }
};

// Writes an answer as the text that goes to the page, in place of its envelope; on the main thread.
using ReplyShape = std::function<std::string(const CommandResult& result)>;

// Keeps a long answer for the page to fetch and gives the short reply that names it; null when
// the window is gone.
using ParkAnswer = std::function<std::optional<std::string>(std::shared_ptr<const std::string>)>;

// Answers the page once, from any thread: the envelope text (shaped, when `shape` is set) goes
// back as the promise's value, or for a long answer the id to fetch it by.
std::function<void(CommandResult)> reply_channel(std::shared_ptr<PendingReply> pending, ParkAnswer park,
                                                 ReplyShape shape = {}) {
  return [pending, park = std::move(park), shape = std::move(shape)](CommandResult result) {
    if (pending->answered.exchange(true)) return;
    // Shared, not copied: a long list's answer is tens of megabytes, and its text is written out
    // once, as what goes to the page.
    auto answer = std::make_shared<const CommandResult>(std::move(result));
    run_on_main([pending, answer, park, shape] {
      auto text = std::make_shared<const std::string>(shape ? shape(*answer) : answer->envelope());
      std::optional<std::string> fetch;
      if (text->size() >= kFetchedAnswerBytes && park) fetch = park(text);
      JSCValue* v = jsc_value_new_string(pending->js, fetch ? fetch->c_str() : text->c_str());
      webkit_script_message_reply_return_value(pending->reply, v);
      g_object_unref(v);
    });
  };
}

}  // namespace

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  return guard_entry("a page message", gboolean{TRUE}, [&]() -> gboolean {
    auto* w = static_cast<WindowRec*>(data);
    w->app->handle_message(*w, value, reply);
    return TRUE;
  });
}

Status GtkApp::emit(const std::string& target, const std::string& event, const Json& payload) {
  if (target != kAllWindows && !has_window(target)) return Status::failure(kNoWindow);
  run_on_main([this, target, event, payload] { bus.emit(target, event, payload); });
  return {};
}

void GtkApp::deliver(const std::string& label, const std::string& event, const Json& payload) {
  auto it = windows_.find(label);
  if (it == windows_.end()) return;
  std::string script = "window.__VODED__&&window.__VODED__._deliver(" + voded::to_json_text(Json(event)) + "," +
                       voded::to_json_text(payload) + ")";
  webkit_web_view_evaluate_javascript(it->second->view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

void GtkApp::handle_message(WindowRec& w, JSCValue* value, WebKitScriptMessageReply* reply) {
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
  // Looked up when the answer is ready: the window may be gone by then.
  auto park = [this, label = w.label](std::shared_ptr<const std::string> text) -> std::optional<std::string> {
    auto it = windows_.find(label);
    if (it == windows_.end()) return std::nullopt;
    return it->second->fetched_answers.put(std::move(text));
  };
  auto answer = reply_channel(pending, park);
  // The origin comes from the view itself, never from the message.
  const char* page = webkit_web_view_get_uri(w.view);
  if (!page || !is_app_origin(page)) {
    answer(CommandResult::failure(kForeignOriginText));
    return;
  }
  if (!jsc_value_is_string(value)) {
    answer(CommandResult::failure(kMalformedMessageText));
    return;
  }
  char* raw = jsc_value_to_string(value);
  ParsedMessage parsed = parse_bridge_message(raw ? raw : "", invoke_key);
  g_free(raw);
  if (!parsed.message) {
    answer(CommandResult::failure(parsed.error));
    return;
  }
  BridgeMessage& m = *parsed.message;
  const std::string label = w.label;

  if (m.cmd.rfind("plugin:", 0) == 0) {
    if (!capability_allows(context.config, label, m.cmd)) {
      answer(CommandResult::failure(m.cmd + " not allowed on window " + label));
      return;
    }
    if (std::optional<CommandResult> r = bus.handle(label, m.cmd, m.args)) {
      answer(*r);
      return;
    }
    if (m.cmd == "plugin:window|start_dragging") {
      GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
      int x = 0, y = 0;
      if (pointer) gdk_device_get_position(pointer, nullptr, &x, &y);
      gtk_window_begin_move_drag(w.window, 1, x, y, GDK_CURRENT_TIME);
      answer(CommandResult::success(nullptr));
      return;
    }
    if (m.cmd == "plugin:window|internal_toggle_maximize") {
      Status s = toggle_maximize(label);
      answer(s.ok() ? CommandResult::success(nullptr) : CommandResult::failure(s.error));
      return;
    }
    answer(CommandResult::failure(voded::unknown_command_text(m.cmd)));
    return;
  }

  CommandRequest request;
  request.name = m.cmd;
  request.args = std::move(m.args);
  request.wide_integers = std::move(m.wide_integers);
  request.window = label;
  request.reply = answer;
  if (m.reuse) {
    // Looked up again when the answer is ready: the window may be gone by then.
    request.reply = reply_channel(pending, park, [this, label, held = *m.reuse, key = m.cmd + '\n' + request.args.dump()](
                                               const CommandResult& result) {
      auto it = windows_.find(label);
      if (it == windows_.end()) return result.envelope();
      return it->second->shared_answers.reply(key, held, result);
    });
  }
  if (!command_cb || !command_cb(*this, std::move(request))) answer(CommandResult::failure(voded::unknown_command_text(m.cmd)));
}

}  // namespace platform::gtk
