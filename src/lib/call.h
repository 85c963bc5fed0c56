// What a command body is written against: the JSON type, the argument kinds and keys, the call
// through which a body reads its checked arguments and supplied values, and the table row that
// describes a command. The JSON library itself is only named here; the dispatcher (dispatch.h)
// and the bodies' own files include it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace platform {
class App;
}

namespace voded {

using Json = nlohmann::ordered_json;
struct AppState;
struct CommandRequest;
struct CommandDef;

// A body's own failure: the fixed text the page shows unchanged.
class CommandError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class ArgKind {
  Text, OptText, Bool, OptBool, Int64, OptInt64, Int32, OptInt32, UInt32, Bytes, Texts, OptTexts,
  Any,         // any JSON value, null included
  RecordList,  // a JSON array the body reads itself
};

// The key of one argument, by one of the names of lib/command_args.h.
struct ArgKey {
  const char* name;
  constexpr operator const char*() const { return name; }
};

struct ArgSpec {
  const char* key;
  ArgKind kind;
};

// Values the shell hands a body without a key from the page.
enum Supplied : unsigned {
  kSuppliesNothing = 0,
  kSuppliesApp = 1,
  kSuppliesWindow = 2,
  kSuppliesState = 4,
  kSuppliesGuard = 8,
};

// What a body sees: the supplied values and its checked arguments. Each accessor reads one
// argument its command's row declares, of the kind the row gives it (the opt_ forms for the
// optional kinds); any other key or kind is a fault of the body and answers a CommandError that
// names the command and the key.
class Call {
 public:
  Call(platform::App& app, const CommandDef& def, const CommandRequest& req) : app_(app), def_(def), req_(req) {}

  platform::App& app() const { return app_; }
  const std::string& window() const;
  const std::string& command() const;
  AppState& state() const;

  const std::string& text(ArgKey key) const;
  std::optional<std::string> opt_text(ArgKey key) const;
  bool boolean(ArgKey key) const;
  std::optional<bool> opt_bool(ArgKey key) const;
  int64_t int64(ArgKey key) const;
  std::optional<int64_t> opt_int64(ArgKey key) const;
  int32_t int32(ArgKey key) const;
  std::optional<int32_t> opt_int32(ArgKey key) const;
  uint32_t uint32(ArgKey key) const;
  std::vector<uint8_t> bytes(ArgKey key) const;
  std::vector<std::string> texts(ArgKey key) const;
  std::optional<std::vector<std::string>> opt_texts(ArgKey key) const;
  const Json& json(ArgKey key) const;  // an Any or RecordList argument; null when absent

 private:
  // The argument's value, or nullptr when it is absent or null, once the row is known to declare
  // the key with one of the kinds the accessor reads.
  const Json* declared(ArgKey key, ArgKind kind, const char* accessor) const;
  const Json* declared(ArgKey key, ArgKind kind, ArgKind other_kind, const char* accessor) const;
  platform::App& app_;
  const CommandDef& def_;
  const CommandRequest& req_;
};

using Body = Json (*)(Call&);
// A body that writes its answer as JSON text itself (see CommandResult::json_text).
using TextBody = std::shared_ptr<const std::string> (*)(Call&);
// A command that answers later (its work runs on another thread) takes the request itself.
using AsyncBody = void (*)(platform::App&, const CommandDef&, CommandRequest);

struct CommandDef {
  std::string_view name;
  std::vector<ArgSpec> args;
  unsigned supplied = kSuppliesNothing;
  Body body = nullptr;
  AsyncBody async_body = nullptr;
  TextBody text_body = nullptr;
};

}  // namespace voded
