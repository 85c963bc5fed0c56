/*
 * Connects the pages to the native side, from the script a page runs to the events sent back to
 * it. bridge_script fills a JavaScript template for one window; the calls that script posts come
 * in as JSON text, and parse_bridge_message turns them into a command once depth, shape and invoke
 * key have passed. capability_allows decides whether a window may use a plugin command, and
 * EventBus answers the event commands and passes events to windows that listen. SharedAnswers and
 * FetchedAnswers shorten replies: one says "same" for an answer the page still holds, the other
 * parks a long text under a one-time id. The script and the native code must agree on envelope
 * keys, tags and the number of answers kept, so a change to one side needs the matching change to
 * the other.
 */
#include "host/bridge.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <climits>
#include <stdexcept>

#include "host/web_assets.h"
#include "lib/request_json.h"
#include "platform/ascii.h"
#include "platform/platform.h"

namespace platform {

using voded::CommandResult;
using voded::Json;

// Answers 64 lowercase hex digits made from 32 random bytes, so the key can stand in JSON or a URL
// without escaping. FetchedAnswers::put draws its ids here too. When OpenSSL has no randomness to
// give, this throws instead of answering a predictable key.
std::string new_invoke_key() {
  unsigned char bytes[32];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random source for the invoke key");
  static const char* kHex = "0123456789abcdef";
  std::string key;
  for (unsigned char b : bytes) {
    // The high half of the byte goes first: 0x3f becomes "3f".
    key += kHex[b >> 4];
    key += kHex[b & 15];
  }
  return key;
}

namespace {

// Enough for the answers of one reload (groups, tags, counters and a list per chosen mode) with
// room to spare; a page that asks for more keeps working, it only gets whole answers more often.
constexpr std::size_t kSharedAnswersPerWindow = 24;

// The double-underscore names between the code are placeholders that bridge_script replaces, so
// the text is no valid program until then. The page's `listen` stores its handler before it posts
// the command, because EventBus::handle may deliver a remembered event before it answers; if the
// call fails, the handler is taken out again. A shared call sends `reuse` with the tag it holds,
// or 0 when it holds none, and SharedAnswers::reply reads that number as `held`. The check at the
// top makes a second run in the same page do nothing.
const char* const kScript = R"JS((() => {
  if (window.__VODED__) return;
  const KEY = __KEY__;
  const LABEL = __LABEL__;
  const ASSET_ROOT = __ASSET_ROOT__;
  const ANSWER_ROOT = __ANSWER_ROOT__;
  const BENCH_MARKS = __BENCH_MARKS__;
  const channel = window.webkit.messageHandlers.__HANDLER__;

  const has = (o, key) => Object.prototype.hasOwnProperty.call(o, key);

  // Answers kept to be handed out again, by command and arguments: { tag, value }, the most
  // recently used last and as many as the native side remembers. Each value is frozen before it is
  // handed out a second time, since every caller that asks again gets the very same one.
  const kept = new Map();
  function keep(id, entry) {
    kept.delete(id);
    kept.set(id, entry);
    if (kept.size > __KEPT__) kept.delete(kept.keys().next().value);
    return entry.value;
  }
  function freeze(v) {
    if (v !== null && typeof v === "object" && !Object.isFrozen(v)) {
      Object.freeze(v);
      for (const k of Object.keys(v)) freeze(v[k]);
    }
    return v;
  }
  // Freezing a list of thousands of tasks takes tens of milliseconds, so a new value is frozen once
  // the frame that shows it has been painted (a second frame callback runs only after that paint),
  // or when it is handed out again, if that comes first.
  function freezeLater(v) {
    requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(() => freeze(v), 0)));
    return v;
  }

  const errorText = (error) => String(error && error.message ? error.message : error);

  // A long answer is fetched from the page scheme by the id its reply names.
  function envelopeOf(text) {
    const envelope = JSON.parse(text);
    if (!has(envelope, "fetch")) return envelope;
    return fetch(ANSWER_ROOT + envelope.fetch, { cache: "no-store" }).then(
      (response) => {
        if (!response.ok) throw "the answer could not be read (" + response.status + ")";
        return response.json();
      }).catch((error) => { throw errorText(error); });
  }

  // Every answer is an envelope, so a failed call rejects with the plain error text. With
  // { shared: true } the answer is kept, and an unchanged answer comes back as the value kept.
  function invoke(cmd, args, options) {
    const message = { cmd, args: args === undefined ? {} : args, key: KEY };
    const shared = !!(options && options.shared);
    let id;
    if (shared) {
      id = JSON.stringify([cmd, message.args]);
      const held = kept.get(id);
      message.reuse = held ? held.tag : 0;
    }
    return channel.postMessage(JSON.stringify(message)).then(envelopeOf, (error) => { throw errorText(error); }).then(
      (envelope) => {
        if (has(envelope, "err")) throw envelope.err;
        if (!shared) return envelope.ok;
        if (has(envelope, "same")) {
          const held = kept.get(id);
          if (held && held.tag === envelope.same) return freeze(keep(id, held));
          // Not the answer kept here (it cannot happen while answers arrive in order): ask afresh.
          kept.delete(id);
          return invoke(cmd, args, options);
        }
        const value = freezeLater(envelope.ok);
        return has(envelope, "tag") ? keep(id, { tag: envelope.tag, value }) : value;
      });
  }

  const handlers = new Map();
  let nextId = 1;

  function unlisten(event, id) {
    const forEvent = handlers.get(event);
    if (forEvent) forEvent.delete(id);
    return invoke("plugin:event|unlisten", { event, eventId: id });
  }

  function listen(event, handler) {
    const id = nextId++;
    let forEvent = handlers.get(event);
    if (!forEvent) handlers.set(event, (forEvent = new Map()));
    forEvent.set(id, handler);
    return invoke("plugin:event|listen", { event, target: { kind: "Window", label: LABEL }, handler: id }).then(
      () => () => unlisten(event, id),
      (error) => { forEvent.delete(id); throw error; });
  }

  function emit(event, payload) {
    return invoke("plugin:event|emit", { event, payload: payload === undefined ? null : payload });
  }

  function deliver(event, payload) {
    const forEvent = handlers.get(event);
    if (!forEvent) return;
    for (const [id, handler] of [...forEvent]) {
      try { handler({ event, id, payload }); } catch (e) { console.error(e); }
    }
  }

  function assetUrl(path) { return ASSET_ROOT + encodeURIComponent(path); }

  // Window dragging: a press on an element marked data-voded-drag-region moves the window, a
  // double click toggles maximise. Controls inside such a region keep their own clicks.
  document.addEventListener("mousedown", (e) => {
    if (e.button !== 0 || !(e.target instanceof Element)) return;
    const region = e.target.closest("[data-voded-drag-region]");
    if (!region) return;
    if (e.target.closest("button, input, textarea, select, a, [contenteditable='true']") &&
        !e.target.hasAttribute("data-voded-drag-region")) return;
    e.preventDefault();
    invoke(e.detail === 2 ? "plugin:window|internal_toggle_maximize" : "plugin:window|start_dragging", {})
      .catch(() => {});
  }, true);

  Object.defineProperty(window, "__VODED__", {
    value: Object.freeze({ invoke, listen, emit, assetUrl, label: LABEL, benchMarks: BENCH_MARKS, _deliver: deliver }),
    writable: false,
    configurable: false,
  });
})();
)JS";

// The search goes on behind the inserted text, so a replacement that contains `from` is not
// replaced again and the loop ends. `from` must not be empty, since an empty text is found at each
// position.
void replace_all(std::string& s, std::string_view from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
}

// Accepts ASCII letters, digits and - / : _ in a name of at least one character: "panel-shown"
// passes, "panel shown" and "" do not. The three event commands check names here before they touch
// the listener table or send anything.
bool valid_event_name(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name) {
    if (!(is_ascii_alnum(c) || c == '-' || c == '/' || c == ':' || c == '_')) return false;
  }
  return true;
}

// The pointer leads into `args` itself, so it holds only as long as that value is neither changed
// nor destroyed. A missing member, a member of another type and `args` that is no object all
// answer null, which spares callers separate checks.
const std::string* text_member(const Json& args, const char* key) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  if (it == args.end() || !it->is_string()) return nullptr;
  return &it->get_ref<const std::string&>();
}

// Answers nothing for a missing member, a text or a number written with a fraction, such as 1.0.
std::optional<int64_t> int_member(const Json& args, const char* key) {
  if (!args.is_object()) return std::nullopt;
  auto it = args.find(key);
  if (it == args.end() || !(it->is_number_integer() || it->is_number_unsigned())) return std::nullopt;
  // The JSON library stores non-negative integers as unsigned. Without this check
  // 9223372036854775808, one above the largest int64_t, would come out of the conversion below as
  // a negative number.
  if (it->is_number_unsigned() && it->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
  return it->get<int64_t>();
}

}  // namespace

// Deeper than anything a page sends (the deepest, a batch of tasks with their tag lists, is five
// levels). A value nested thousands deep is parsed without trouble, but copying it (an event's
// payload) or writing it out again recurses once per level and overflows the main thread's stack,
// which would end the process: such a message is refused before it is built.
constexpr int kMaxMessageDepth = 128;

// Finds the depth in one pass over the bytes without recursion, so the check itself cannot run out
// of stack. It does not judge whether the text is valid JSON; unbalanced brackets are left to the
// parser, which therefore has to run after it.
bool json_nested_too_deep(std::string_view text) {
  int depth = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      // A character behind a backslash never ends the string. In "a\"[" the inner quote is
      // skipped, so the bracket after it still counts as text and adds no level.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // The count is raised before it is compared: 128 open brackets pass and the 129th refuses
      // the message.
      if (++depth > kMaxMessageDepth) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}


namespace {

// Benchmark mode, on when BRENVO_BENCH_MARKS is set and not empty: pages then see
// window.__VODED__.benchMarks true and send `bench-mark` events at the moments a benchmark (or a
// test that cannot look into the page) times: the panel's first list and first shown look, each
// card ready; the payload names the moment. The bus writes each as "bench-mark NAME MICROSECONDS"
// (wall clock) to standard error. Off, the event is an ordinary one that nobody listens to.
bool bench_marks_enabled() {
  // The environment is read at the first call and the answer kept, so setting the variable later
  // in the process has no effect.
  static const bool on = [] {
    const char* v = std::getenv("BRENVO_BENCH_MARKS");
    return v && *v;
  }();
  return on;
}

}  // namespace

// Builds the text anew for each call, since the label differs by window and the template itself
// stays unchanged.
std::string bridge_script(const std::string& invoke_key, const std::string& window_label) {
  std::string s = kScript;
  // JSON string literals are valid JavaScript literals, whatever the label holds. The label goes in
  // last, so a placeholder name inside it stays text instead of being replaced in turn.
  replace_all(s, "__KEY__", voded::to_json_text(Json(invoke_key)));
  replace_all(s, "__ASSET_ROOT__", voded::to_json_text(Json(std::string(kAssetOrigin) + "/")));
  replace_all(s, "__ANSWER_ROOT__", voded::to_json_text(Json(std::string(kAppOrigin) + kAnswerPath)));
  // Goes in without quotes because the template uses it as a property name after a dot; it has to
  // be a valid JavaScript identifier.
  replace_all(s, "__HANDLER__", kBridgeHandlerName);
  // The same limit that SharedAnswers::reply applies, so page and native side drop their least
  // recently used answer at the same count.
  replace_all(s, "__KEPT__", std::to_string(kSharedAnswersPerWindow));
  replace_all(s, "__BENCH_MARKS__", bench_marks_enabled() ? "true" : "false");
  replace_all(s, "__LABEL__", voded::to_json_text(Json(window_label)));
  return s;
}

bool is_app_origin(std::string_view uri) {
  std::string_view origin = kAppOrigin;
  if (uri.substr(0, origin.size()) != origin) return false;
  if (uri.size() == origin.size()) return true;
  char next = uri[origin.size()];
  return next == '/' || next == '?' || next == '#';
}

// The steps go from cheap refusal to use: depth before parsing, the key before the command is
// looked at. A failure carries no message, only one of two fixed texts, so a wrong key is told
// apart from a malformed message but no detail of the input is repeated.
ParsedMessage parse_bridge_message(std::string_view text, std::string_view invoke_key) {
  if (json_nested_too_deep(text)) return {std::nullopt, kMalformedMessageText};
  voded::WideIntegers wide;
  Json m = voded::parse_request_json(text, &wide);
  if (m.is_discarded() || !m.is_object()) return {std::nullopt, kMalformedMessageText};
  const std::string* key = text_member(m, "key");
  // The lengths must be equal before the comparison, which reads key->size() bytes from both
  // sides. CRYPTO_memcmp takes the same time wherever the first difference lies, so timing does
  // not tell how much of a key was right.
  if (!key || key->size() != invoke_key.size() || CRYPTO_memcmp(key->data(), invoke_key.data(), key->size()) != 0) {
    return {std::nullopt, kInvalidKeyText};
  }
  const std::string* cmd = text_member(m, "cmd");
  if (!cmd) return {std::nullopt, kMalformedMessageText};
  BridgeMessage msg;
  msg.cmd = *cmd;
  if (auto it = m.find("args"); it != m.end()) msg.args = std::move(*it);
  msg.wide_integers = voded::wide_integers_inside(wide, "/args");
  // A negative number or one of another type is ignored and the message stays valid. Zero is kept,
  // as the script sends it with a shared call for which it holds no answer.
  if (std::optional<int64_t> reuse = int_member(m, "reuse"); reuse && *reuse >= 0) msg.reuse = reuse;
  // The shell's own event commands pass their values on to pages as they came.
  if (msg.cmd.rfind("plugin:", 0) == 0) voded::expand_byte_strings(msg.args);
  return {std::move(msg), {}};
}

// Answers a shared call either in full under a new tag or, when the page still holds this very
// answer, by its tag alone. With tag 5 held and an unchanged text the reply is {"same":5}; after a
// change it is {"tag":N,"ok":...} with the next number. A failed result goes out as it is and
// leaves the remembered entry alone, so the next success can still be "same". `kept_` runs from
// the most to the least recently used request.
std::string SharedAnswers::reply(const std::string& request, int64_t held, const CommandResult& result) {
  if (!result.ok) return result.envelope();
  // The answer's own text is hashed where it lies, and an envelope is written only for an answer
  // that goes out: a list of megabytes is neither copied to be compared nor written when unchanged.
  std::string written;
  // Both branches name an existing string, so `value` refers to it without a copy. `written` is
  // declared outside because it has to live as long as that reference.
  const std::string& value = result.json_text ? *result.json_text : (written = voded::to_json_text(result.value));
  Kept now{request, {}, 0};
  SHA256(reinterpret_cast<const unsigned char*>(value.data()), value.size(), now.digest.data());
  auto it = std::find_if(kept_.begin(), kept_.end(), [&](const Kept& k) { return k.request == request; });
  if (it != kept_.end()) {
    // An equal digest alone would not do: a reloaded page holds nothing and sends 0, and another
    // tag means it holds a different answer. Either way it needs the full text.
    if (held != 0 && it->tag == held && it->digest == now.digest) {
      // Moves the entry found to the front and keeps the order of the others: with a, b, c and a
      // hit on c the list becomes c, a, b.
      std::rotate(kept_.begin(), it, it + 1);
      return "{\"same\":" + std::to_string(held) + "}";
    }
    // The old entry goes before the new one is inserted, so a request is never listed twice and
    // replacing it pushes out no other request.
    kept_.erase(it);
  }
  now.tag = ++last_tag_;
  std::string out = "{\"tag\":" + std::to_string(now.tag) + ",\"ok\":";
  out.reserve(out.size() + value.size() + 1);
  out += value;
  out += '}';
  if (kept_.size() == kSharedAnswersPerWindow) kept_.pop_back();
  kept_.insert(kept_.begin(), std::move(now));
  return out;
}

// Keeps the text and answers the short envelope that the script's envelopeOf follows with a fetch.
// At the limit the oldest text is dropped, fetched or not, and a later request for it finds
// nothing. The id is plain hex, so it needs no JSON escaping.
std::string FetchedAnswers::put(std::shared_ptr<const std::string> text) {
  std::string id = new_invoke_key();
  if (kept_.size() == kKept) kept_.erase(kept_.begin());
  kept_.emplace_back(id, std::move(text));
  return "{\"fetch\":\"" + id + "\"}";
}

// Hands a text out once: the entry is removed with it, and a second request for the same id gets
// null, as does an unknown id.
std::shared_ptr<const std::string> FetchedAnswers::take(std::string_view id) {
  for (auto it = kept_.begin(); it != kept_.end(); ++it) {
    if (it->first.size() == id.size() && CRYPTO_memcmp(it->first.data(), id.data(), id.size()) == 0) {
      // The text is moved out before the erase, which destroys the entry that holds it.
      std::shared_ptr<const std::string> text = std::move(it->second);
      kept_.erase(it);
      return text;
    }
  }
  return nullptr;
}

// Refuses unless some entry of the configuration grants the command to this window.
// "plugin:window|start_dragging" is split into module "window" and name "start_dragging", which
// must be listed under commands.window of an entry that matches the label. Entries add up: one
// that does not match or lacks a member is passed over, and none can take back what another
// grants. A command without the "plugin:" prefix or without a bar is refused here.
bool capability_allows(const Json& config, const std::string& window_label, std::string_view command) {
  constexpr std::string_view kPrefix = "plugin:";
  if (command.substr(0, kPrefix.size()) != kPrefix) return false;
  command.remove_prefix(kPrefix.size());
  size_t bar = command.find('|');
  if (bar == std::string_view::npos) return false;
  std::string module(command.substr(0, bar)), name(command.substr(bar + 1));
  const Json* caps = nullptr;
  if (config.is_object() && config.contains("security") && config["security"].is_object() &&
      config["security"].contains("capabilities")) {
    caps = &config["security"]["capabilities"];
  }
  if (!caps || !caps->is_array()) return false;
  for (const Json& cap : *caps) {
    if (!cap.is_object() || !cap.contains("windows") || !cap.contains("commands")) continue;
    bool window_matches = false;
    for (const Json& pattern : cap["windows"]) {
      if (!pattern.is_string()) continue;
      const std::string& p = pattern.get_ref<const std::string&>();
      // A star counts as a wildcard only at the end: "card-*" matches "card-7" and also "card-",
      // and "*" alone matches any label. Elsewhere it is an ordinary character, and a pattern
      // without a final star must equal the whole label.
      if (!p.empty() && p.back() == '*' ? window_label.compare(0, p.size() - 1, p, 0, p.size() - 1) == 0 &&
                                              window_label.size() >= p.size() - 1
                                        : window_label == p) {
        window_matches = true;
        break;
      }
    }
    if (!window_matches) continue;
    const Json& commands = cap["commands"];
    if (!commands.is_object() || !commands.contains(module)) continue;
    for (const Json& c : commands[module]) {
      if (c.is_string() && c.get_ref<const std::string&>() == name) return true;
    }
  }
  return false;
}

// Answers nothing for a command that is not one of the three event commands, which leaves it to
// the caller; bad arguments to one of the three are a failure instead.
std::optional<CommandResult> EventBus::handle(const std::string& window, const std::string& cmd, const Json& args) {
  if (cmd == "plugin:event|listen") {
    const std::string* event = text_member(args, "event");
    std::optional<int64_t> id = int_member(args, "handler");
    if (!event || !valid_event_name(*event)) return CommandResult::failure("invalid event name");
    if (!id) return CommandResult::failure("invalid listener id");
    listeners_[window][*event].insert(*id);
    // A page may begin to listen after the panel event was sent, so the last one is delivered now,
    // first that for this window and then that for all windows. If the last one was "panel-hide",
    // a new listener for "panel-shown" gets nothing.
    for (const std::string& target : {window, std::string(kAllWindows)}) {
      auto state = last_state_.find(target);
      if (state != last_state_.end() && state->second.first == *event) deliver_(window, *event, state->second.second);
    }
    return CommandResult::success(*id);
  }
  if (cmd == "plugin:event|unlisten") {
    const std::string* event = text_member(args, "event");
    std::optional<int64_t> id = int_member(args, "eventId");
    if (!event || !valid_event_name(*event)) return CommandResult::failure("invalid event name");
    if (!id) return CommandResult::failure("invalid listener id");
    auto w = listeners_.find(window);
    // Unlistening twice, or from a window that never listened, finds nothing to remove and still
    // succeeds.
    if (w != listeners_.end()) {
      auto e = w->second.find(*event);
      if (e != w->second.end()) {
        e->second.erase(*id);
        // emit and listeners_of look only at whether the event has an entry, not at how many ids
        // it holds. An empty set left here would make the window count as listening.
        if (e->second.empty()) w->second.erase(e);
      }
    }
    return CommandResult::success(nullptr);
  }
  if (cmd == "plugin:event|emit") {
    const std::string* event = text_member(args, "event");
    if (!event || !valid_event_name(*event)) return CommandResult::failure("invalid event name");
    Json payload = args.is_object() && args.contains("payload") ? args["payload"] : Json(nullptr);
    // Writing the mark does not replace the event, which is emitted below like any other.
    if (*event == kBenchMarkEvent && bench_marks_enabled() && payload.is_string()) {
      // Wall-clock microseconds, so a benchmark can subtract the time it started the process.
      std::fprintf(stderr, "bench-mark %s %lld\n", payload.get_ref<const std::string&>().c_str(),
                   static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                              std::chrono::system_clock::now().time_since_epoch())
                                              .count()));
      std::fflush(stderr);
    }
    // An event from a page goes to all listening windows, the sender included if it listens.
    emit(kAllWindows, *event, payload);
    return CommandResult::success(nullptr);
  }
  return std::nullopt;
}

// Sends the event once to each matching window that listens, however many handlers it has; the
// page's script calls those itself.
void EventBus::emit(const std::string& target, const std::string& event, const Json& payload) {
  // One slot per target holds both events, so a hide replaces the show before it. It is filled
  // even when no window listens yet, for handle to deliver later.
  if (event == "panel-shown" || event == "panel-hide") last_state_[target] = {event, payload};
  // Collect first: a delivery may run page code that listens or unlistens.
  std::vector<std::string> to;
  for (const auto& [window, events] : listeners_) {
    if ((target == kAllWindows || target == window) && events.count(event)) to.push_back(window);
  }
  // A window that stops listening during this loop may still be sent the event; the script drops
  // an event for which it has no handler.
  for (const std::string& w : to) deliver_(w, event, payload);
}

// The remembered panel events stay, so a window that listens later under the same label still gets
// the last one.
void EventBus::forget_window(const std::string& window) { listeners_.erase(window); }

std::vector<std::string> EventBus::listeners_of(const std::string& event) const {
  std::vector<std::string> out;
  for (const auto& [window, events] : listeners_) {
    if (events.count(event)) out.push_back(window);
  }
  return out;
}

}  // namespace platform
