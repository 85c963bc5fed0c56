// The page-to-native bridge without the web view: the script every page gets at document start,
// the checks on each message (invoke key, origin, shape) and the event bus between windows. The
// GTK layer hands messages in and carries answers and events out.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "lib/dispatch.h"

namespace platform {

// Name of the script message handler the page posts to.
inline constexpr const char* kBridgeHandlerName = "voded";

// A fresh random key for this run (64 hex digits); pages must send it with every call.
std::string new_invoke_key();

// The document-start script: defines window.__VODED__ with invoke, listen, emit, assetUrl and the
// window's label, and turns presses on elements marked data-voded-drag-region into window drags.
std::string bridge_script(const std::string& invoke_key, const std::string& window_label);

inline constexpr const char* kBenchMarkEvent = "bench-mark";

// True when the page at this URI is one of the program's own (scheme, host and port exact).
bool is_app_origin(std::string_view page_uri);

struct BridgeMessage {
  std::string cmd;
  voded::Json args = voded::Json::object();
  voded::WideIntegers wide_integers;  // of args
  // Set when the page keeps this command's answers to be handed out again (`reuse`): the tag of
  // the answer it holds for these arguments, 0 for none.
  std::optional<int64_t> reuse;
};

struct ParsedMessage {
  std::optional<BridgeMessage> message;
  std::string error;  // when there is no message
};

// Reads one posted message {"cmd": NAME, "args": {...}, "key": KEY}. A missing `args` is an empty
// object; a wrong or missing key refuses the message, and so does nesting far deeper than any page
// sends.
ParsedMessage parse_bridge_message(std::string_view text, std::string_view invoke_key);

// The answers of one window's page that it keeps to hand out again: the panel asks for the same
// lists every minute, and an answer of megabytes that has not changed since the page last got it
// goes back as {"same":TAG} instead, sparing its transfer, its parse and the page's render. An
// answer that the page is to keep goes out as {"tag":TAG,"ok":VALUE}. Only the digest of each
// answer is remembered, never its text.
class SharedAnswers {
 public:
  // The text to send for `result`, the answer to `request` (the command and its arguments as
  // text), where `held` is the tag of the answer the page holds for it. Failures go out as their
  // envelope, unchanged.
  std::string reply(const std::string& request, int64_t held, const voded::CommandResult& result);

 private:
  struct Kept {
    std::string request;
    std::array<unsigned char, 32> digest;
    int64_t tag;
  };
  std::vector<Kept> kept_;  // most recently answered first
  int64_t last_tag_ = 0;
};

// Whether a JSON text nests arrays and objects deeper than any message of ours: such a value is
// parsed without trouble, but copying or writing it out recurses once per level.
bool json_nested_too_deep(std::string_view text);

// Whether the configuration's capabilities let the window with this label call the shell command
// "plugin:MODULE|COMMAND". Window patterns are exact labels or a prefix followed by "*".
bool capability_allows(const voded::Json& config, const std::string& window_label, std::string_view command);

// Long answers reach the page by a fetch from the page scheme instead of in the message's reply:
// a reply becomes a script string in this process and crosses to the web process as UTF-16, where
// a fetched body crosses as its UTF-8 bytes and is parsed where it lands (a list of thousands of
// tasks arrives in about half the time). The reply then carries only {"fetch": ID}, the page asks
// for kAnswerPath + ID, and each answer is handed out once, to the window it was made for.
inline constexpr std::size_t kFetchedAnswerBytes = 64 * 1024;
inline constexpr const char* kAnswerPath = "/answer/";

// One window's answers waiting to be fetched. A page that never asks (it was loaded again
// meanwhile) leaves at most the last few behind, so memory stays bounded.
class FetchedAnswers {
 public:
  // Keeps the text; answers the small envelope that names it.
  std::string put(std::shared_ptr<const std::string> text);
  // The text kept under this id, handed out once; null for an id unknown or already taken.
  std::shared_ptr<const std::string> take(std::string_view id);
  void clear() { kept_.clear(); }

  static constexpr std::size_t kKept = 4;

 private:
  std::vector<std::pair<std::string, std::shared_ptr<const std::string>>> kept_;  // oldest first
};

inline constexpr const char* kInvalidKeyText = "invalid invoke key";
inline constexpr const char* kForeignOriginText = "commands may only be called from the program's own pages";
inline constexpr const char* kMalformedMessageText = "malformed bridge message";

// Which window listens to which event; pages keep their handlers, the bus knows where to send.
class EventBus {
 public:
  using Deliver = std::function<void(const std::string& window, const std::string& event, const voded::Json& payload)>;

  explicit EventBus(Deliver deliver) : deliver_(std::move(deliver)) {}

  // The event commands a page sends ("plugin:event|listen", "|unlisten", "|emit"); nothing for any
  // other name. The calling window is the one the message came from, never one named in it.
  std::optional<voded::CommandResult> handle(const std::string& window, const std::string& cmd, const voded::Json& args);

  // Sends to one window (by label) or to every window that listens (kAllWindows).
  void emit(const std::string& target, const std::string& event, const voded::Json& payload);
  // A window whose page is gone hears nothing more until its next page listens again.
  void forget_window(const std::string& window);

  std::vector<std::string> listeners_of(const std::string& event) const;

 private:
  Deliver deliver_;
  // window -> event -> listener ids
  std::map<std::string, std::map<std::string, std::set<int64_t>>> listeners_;
  // Events that tell the state a window is in rather than a moment: the side panel's shown or
  // hidden look. The last of them sent to a window is told again to a page of that window that
  // starts listening for it, so a page loaded again (after its web process ended) starts in the
  // state its window is in. target -> (event, payload)
  std::map<std::string, std::pair<std::string, voded::Json>> last_state_;
};

}  // namespace platform
