/*
 * Takes a command request from its name to its answer. dispatch_command finds the row in the table
 * the application holds, then gives the request to the row's asynchronous body or lets run_command
 * check the arguments and call the body. A failed check travels as ArgFailure until
 * check_arguments wraps it into a CommandError, and run_command turns that into a failure result.
 * Bodies read arguments through Call, whose accessors rely on the checks having passed and do not
 * repeat them. invoke_command takes the same path for a caller that wants the result returned.
 */
#include "lib/dispatch.h"

#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>

#include <algorithm>

#include "lib/app_state.h"
#include "lib/request_json.h"
#include "platform/platform.h"

namespace voded {

namespace {

// A failure of argument reading, still without the wrapper that names key and command.
struct ArgFailure {
  // Becomes the part after the colon in invalid_args_text.
  std::string reason;
};

// `literal` is the text of an integer literal that no 64-bit integer holds, which the JSON reader
// keeps as a floating-point number; empty for every other value.
std::string describe(const Json& v, const std::string& literal = {}) {
  switch (v.type()) {
    case Json::value_t::string: return "string \"" + v.get_ref<const std::string&>() + "\"";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer `" + v.dump() + "`";
    case Json::value_t::number_float:
      // The page wrote an integer, so the message must say so: 99999999999999999999 is named by
      // its own digits, not as the floating-point number it was stored as.
      if (!literal.empty()) return "integer `" + literal + "`";
      return "floating point `" + v.dump() + "`";
    case Json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::null: return "null";
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    // A byte string ends up here, as JSON text itself has no such type.
    default: return "bytes";
  }
}

[[noreturn]] void fail_type(const Json& v, std::string_view expected, const std::string& literal = {}) {
  throw ArgFailure{"invalid type: " + describe(v, literal) + ", expected " + std::string(expected)};
}

// A lasting object, because literal() returns a reference and a temporary empty string would
// dangle.
const std::string kNoLiteral;

// Where a value lies in the arguments, for finding the text of a wide integer literal there.
struct Place {
  // Held by reference, so the map must outlive the Place and every Place made from it by
  // element().
  const WideIntegers& wide;
  std::string pointer;

  // The literal written for v when v is such a number; else the empty text.
  const std::string& literal(const Json& v) const {
    // With no wide integers the pointer is never looked at, which lets check_arguments leave it
    // empty in that case.
    if (!v.is_number_float() || wide.empty()) return kNoLiteral;
    auto it = wide.find(pointer);
    return it == wide.end() ? kNoLiteral : it->second;
  }
  // Extends the pointer by the index: "/ids" with element 2 gives "/ids/2".
  Place element(std::size_t i) const { return {wide, pointer + "/" + std::to_string(i)}; }
};

// Passes when lo <= v <= hi. The lower bound is signed and the upper unsigned, so one function
// serves every integer kind. With the bounds of u8, 300 fails as "invalid value: integer `300`,
// expected u8".
void check_integer(const Json& v, int64_t lo, uint64_t hi, std::string_view name, const std::string& literal) {
  // An integer written beyond 64 bits is out of every integer kind's range, not of another type.
  if (!literal.empty()) throw ArgFailure{"invalid value: integer `" + literal + "`, expected " + std::string(name)};
  // Must come before the is_number_integer test, which is true for unsigned numbers as well:
  // reading one above the signed maximum as int64_t would turn it negative. The lower bound needs
  // no test here, since callers pass zero or less.
  if (v.is_number_unsigned()) {
    if (v.get<uint64_t>() > hi) throw ArgFailure{"invalid value: " + describe(v) + ", expected " + std::string(name)};
    return;
  }
  if (v.is_number_integer()) {
    int64_t n = v.get<int64_t>();
    // The cast is guarded by n >= 0, as -1 cast to unsigned would be the largest 64-bit value and
    // fail against hi even where lo allows it.
    if (n < lo || (n >= 0 && static_cast<uint64_t>(n) > hi)) {
      throw ArgFailure{"invalid value: " + describe(v) + ", expected " + std::string(name)};
    }
    return;
  }
  // Floating-point numbers are refused even when whole, so 1.0 is a wrong type and not the integer
  // 1.
  fail_type(v, name, literal);
}

// Returns quietly when the value fits and throws ArgFailure otherwise. An optional kind is checked
// like its required twin, so null fails here; the caller has to skip a permitted null first.
void check_value(const Json& v, ArgKind kind, const Place& at) {
  const std::string& literal = at.literal(v);
  switch (kind) {
    case ArgKind::Text:
    case ArgKind::OptText:
      if (!v.is_string()) fail_type(v, "a string", literal);
      return;
    case ArgKind::Bool:
    case ArgKind::OptBool:
      if (!v.is_boolean()) fail_type(v, "a boolean", literal);
      return;
    case ArgKind::Int64:
    case ArgKind::OptInt64:
      check_integer(v, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), "i64", literal);
      return;
    case ArgKind::Int32:
    case ArgKind::OptInt32:
      check_integer(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), "i32", literal);
      return;
    case ArgKind::UInt32: check_integer(v, 0, std::numeric_limits<uint32_t>::max(), "u32", literal); return;
    case ArgKind::Bytes: {
      if (v.is_binary()) return;  // read from the request text already checked, 0 to 255 each
      if (!v.is_array()) fail_type(v, "a sequence", literal);
      std::size_t i = 0;
      for (const Json& e : v) {
        // An element's place is only worked out for a floating-point one, the rare case.
        check_integer(e, 0, 255, "u8", e.is_number_float() ? at.element(i).literal(e) : kNoLiteral);
        ++i;
      }
      return;
    }
    case ArgKind::Texts:
    case ArgKind::OptTexts: {
      if (!v.is_array()) fail_type(v, "a sequence", literal);
      std::size_t i = 0;
      for (const Json& e : v) {
        if (!e.is_string()) fail_type(e, "a string", at.element(i).literal(e));
        ++i;
      }
      return;
    }
    // Only the outer shape is checked; what the elements hold is left to the body that reads them
    // through json().
    case ArgKind::RecordList:
      if (!v.is_array()) fail_type(v, "a sequence", literal);
      return;
    case ArgKind::Any: return;
  }
}

// Any is not listed, so its key must be present, although check_arguments lets its value be null.
bool is_optional(ArgKind kind) {
  switch (kind) {
    case ArgKind::OptText:
    case ArgKind::OptBool:
    case ArgKind::OptInt64:
    case ArgKind::OptInt32:
    case ArgKind::OptTexts: return true;
    default: return false;
  }
}

// The pointer leads into the request's own arguments and holds only while they stay unchanged.
// Arguments that are not an object count as having no keys.
const Json* lookup(const CommandRequest& req, std::string_view key) {
  if (!req.args.is_object()) return nullptr;
  auto it = req.args.find(key);
  return it == req.args.end() ? nullptr : &*it;
}

// Reads every argument in table order; the first that cannot be had ends the call.
void check_arguments(const CommandDef& def, const CommandRequest& req) {
  for (const ArgSpec& spec : def.args) {
    try {
      // Tested per argument, so a command that declares none still runs when the call carried a
      // raw body.
      if (req.raw_body) {
        throw ArgFailure{"command " + std::string(def.name) + " expected a value for key " + spec.key +
                         " but the IPC call used a bytes payload"};
      }
      const Json* v = lookup(req, spec.key);
      if (v == nullptr) {
        if (is_optional(spec.kind)) continue;
        throw ArgFailure{"command " + std::string(def.name) + " missing required key " + spec.key};
      }
      // A null for an optional argument counts as absent. For the remaining kinds it goes on to
      // check_value and is refused there.
      if (v->is_null() && (is_optional(spec.kind) || spec.kind == ArgKind::Any)) continue;
      check_value(*v, spec.kind, Place{req.wide_integers, req.wide_integers.empty() ? std::string() : "/" + json_pointer_token(spec.key)});
    } catch (const ArgFailure& f) {
      throw CommandError(invalid_args_text(def.name, spec.key, f.reason));
    }
  }
}

std::string state_not_managed_text(std::string_view key, std::string_view command) {
  return "state not managed for field `" + std::string(key) + "` on command `" + std::string(command) +
         "`. You must call `.manage()` before using this command";
}

}  // namespace

// Keeps the literals lying below `pointer` and makes their places relative to it: "/task/size"
// under "/task" becomes "/size". The test for the slash keeps "/tasks/0" out, and an entry at
// `pointer` itself is dropped.
WideIntegers wide_integers_inside(const WideIntegers& wide, std::string_view pointer) {
  WideIntegers out;
  for (const auto& [at, literal] : wide) {
    if (at.size() > pointer.size() && at.compare(0, pointer.size(), pointer) == 0 && at[pointer.size()] == '/') {
      out.emplace(at.substr(pointer.size()), literal);
    }
  }
  return out;
}

// Compact output. Invalid UTF-8 in a string is replaced by the replacement character; with the
// default handler dump would throw on it.
std::string to_json_text(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string CommandResult::answer_text() const { return json_text ? *json_text : to_json_text(value); }

// Parsing throws if the body's ready-made text is not valid JSON.
Json CommandResult::answer() const { return json_text ? Json::parse(*json_text) : value; }

std::string CommandResult::envelope() const {
  // Written around the value's own text, so a long answer (a list of thousands of tasks) is not
  // deep-copied into a wrapper object first. The text is the same as the wrapper's dump.
  if (!ok) return "{\"err\":" + to_json_text(Json(error)) + "}";
  if (!json_text) return std::string(kOkOpen) + to_json_text(value) + std::string(kOkClose);
  std::string out;
  out.reserve(kOkOpen.size() + json_text->size() + kOkClose.size());
  out += kOkOpen;
  out += *json_text;
  out += kOkClose;
  return out;
}

std::string unknown_command_text(std::string_view name) { return "Command " + std::string(name) + " not found"; }

std::string no_command_table_text(std::string_view name) {
  return "command " + std::string(name) + " cannot run: no command table was handed to the application";
}

std::string invalid_args_text(std::string_view command, std::string_view key, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

std::string invalid_type_text(const Json& value, std::string_view expected) {
  return "invalid type: " + describe(value) + ", expected " + std::string(expected);
}

// Runs the argument check on a value from elsewhere and returns the bare reason, without key or
// command. No literals are known here, so an integer too wide for 64 bits is described as floating
// point, and null is a problem even for optional kinds.
std::optional<std::string> value_kind_problem(const Json& value, ArgKind kind) {
  static const WideIntegers no_wide_integers;
  try {
    check_value(value, kind, Place{no_wide_integers, ""});
    return std::nullopt;
  } catch (const ArgFailure& f) {
    return f.reason;
  }
}

// ---- Call ----

const std::string& Call::command() const { return req_.name; }

const std::string& Call::window() const { return req_.window; }

// The shared pointer is released on return, so the reference is good only while the application
// keeps the state. run_command has already refused rows flagged kSuppliesState when it is absent;
// the throw covers a body whose row lacks the flag.
AppState& Call::state() const {
  auto state = app_.try_state<AppState>();
  if (!state) throw CommandError(state_not_managed_text("state", def_.name));
  return *state;
}

// Finds the argument's row and returns its value, or nullptr when it is missing or null. The
// accessor must match the declared kind exactly: text() on an OptText argument throws even when a
// string was sent, so a mismatch between body and table shows on the first call.
const Json* Call::declared(ArgKey key, ArgKind kind, ArgKind other_kind, const char* accessor) const {
  for (const ArgSpec& spec : def_.args) {
    if (std::strcmp(spec.key, key.name) != 0) continue;
    if (spec.kind != kind && spec.kind != other_kind) {
      throw CommandError("command `" + std::string(def_.name) + "` reads argument `" + key.name + "` with " +
                         accessor + "(), which does not read the kind its row of the command table declares");
    }
    const Json* v = lookup(req_, key.name);
    return (v == nullptr || v->is_null()) ? nullptr : v;
  }
  throw CommandError("command `" + std::string(def_.name) + "` reads argument `" + key.name +
                     "`, which its row of the command table does not declare");
}

const Json* Call::declared(ArgKey key, ArgKind kind, const char* accessor) const {
  return declared(key, kind, kind, accessor);
}

const std::string& Call::text(ArgKey key) const {
  // Dereferenced without a test because check_arguments refuses a missing or null Text. The other
  // required accessors lean on the same rule. The reference points into the request and must not
  // outlive it.
  return declared(key, ArgKind::Text, "text")->get_ref<const std::string&>();
}

std::optional<std::string> Call::opt_text(ArgKey key) const {
  const Json* v = declared(key, ArgKind::OptText, "opt_text");
  if (v == nullptr) return std::nullopt;
  return v->get<std::string>();
}

bool Call::boolean(ArgKey key) const { return declared(key, ArgKind::Bool, "boolean")->get<bool>(); }

std::optional<bool> Call::opt_bool(ArgKey key) const {
  const Json* v = declared(key, ArgKind::OptBool, "opt_bool");
  if (v == nullptr) return std::nullopt;
  return v->get<bool>();
}

int64_t Call::int64(ArgKey key) const { return declared(key, ArgKind::Int64, "int64")->get<int64_t>(); }

std::optional<int64_t> Call::opt_int64(ArgKey key) const {
  const Json* v = declared(key, ArgKind::OptInt64, "opt_int64");
  if (v == nullptr) return std::nullopt;
  return v->get<int64_t>();
}

int32_t Call::int32(ArgKey key) const {
  // Nothing is lost in narrowing, as check_integer has already held the value to the 32-bit range.
  return static_cast<int32_t>(declared(key, ArgKind::Int32, "int32")->get<int64_t>());
}

std::optional<int32_t> Call::opt_int32(ArgKey key) const {
  const Json* v = declared(key, ArgKind::OptInt32, "opt_int32");
  if (v == nullptr) return std::nullopt;
  return static_cast<int32_t>(v->get<int64_t>());
}

uint32_t Call::uint32(ArgKey key) const {
  // Read through int64_t, which holds the whole unsigned 32-bit range up to 4294967295.
  return static_cast<uint32_t>(declared(key, ArgKind::UInt32, "uint32")->get<int64_t>());
}

std::vector<uint8_t> Call::bytes(ArgKey key) const {
  const Json& arr = *declared(key, ArgKind::Bytes, "bytes");
  // The argument arrives either as a byte string, copied out whole, or as an array of numbers,
  // each already checked to be 0 to 255 so that the cast below keeps its value.
  if (arr.is_binary()) return arr.get_binary();
  std::vector<uint8_t> out;
  out.reserve(arr.size());
  for (const Json& e : arr) out.push_back(static_cast<uint8_t>(e.get<uint64_t>()));
  return out;
}

namespace {

std::vector<std::string> text_list(const Json& arr) {
  std::vector<std::string> out;
  out.reserve(arr.size());
  for (const Json& e : arr) out.push_back(e.get<std::string>());
  return out;
}

}  // namespace

std::vector<std::string> Call::texts(ArgKey key) const { return text_list(*declared(key, ArgKind::Texts, "texts")); }

std::optional<std::vector<std::string>> Call::opt_texts(ArgKey key) const {
  const Json* v = declared(key, ArgKind::OptTexts, "opt_texts");
  if (v == nullptr) return std::nullopt;
  return text_list(*v);
}

const Json& Call::json(ArgKey key) const {
  // Static, so the reference returned for a null argument stays valid after the call.
  static const Json null_value = nullptr;
  const Json* v = declared(key, ArgKind::Any, ArgKind::RecordList, "json");
  return v ? *v : null_value;
}

// ---- dispatch ----

namespace {

// A linear scan that does not depend on the rows' order; if two rows shared a name, the first
// would win.
const CommandDef* find_command(const CommandTable& table, std::string_view name) {
  for (const CommandDef& def : table.commands) {
    if (def.name == name) return &def;
  }
  return nullptr;
}

}  // namespace

void hand_over_command_table(platform::App& app, std::vector<CommandDef> table) {
  // A second table is refused, which leaves the first, and the row pointers taken from it, in
  // place.
  if (app.try_state<CommandTable>()) throw std::logic_error("the application was handed a command table already");
  app.manage(std::make_shared<CommandTable>(CommandTable{std::move(table)}));
}

CommandResult run_command(platform::App& app, const CommandDef& def, const CommandRequest& req) {
  // The one boundary where a failure of any command becomes its answer: nothing a body throws
  // may end the process.
  try {
    // Comes before the argument check, so absent state is the failure reported even when the
    // arguments are wrong too.
    if ((def.supplied & kSuppliesState) && !app.try_state<AppState>()) {
      throw CommandError(state_not_managed_text("state", def.name));
    }
    // Has to precede the body, whose accessors convert values without testing them.
    check_arguments(def, req);
    Call call(app, def, req);
    // A row with a text body answers in ready-made JSON text, and its `body` is then not called.
    if (def.text_body != nullptr) return CommandResult::success_text(def.text_body(call));
    return CommandResult::success(def.body(call));
  } catch (const std::exception& e) {
    return CommandResult::failure(e.what());
  } catch (...) {
    // Reached by a thrown object not derived from std::exception, which has no message to pass on.
    return CommandResult::failure("internal error");
  }
}

// False means only that no row has this name, and then reply has not been called, so the caller
// must produce the answer. A missing table counts as handled, with the failure sent through reply.
bool dispatch_command(platform::App& app, CommandRequest req) {
  // The application keeps its table as long as it lives, so an asynchronous body's worker may
  // still read its row after this call has returned.
  const std::shared_ptr<CommandTable> table = app.try_state<CommandTable>();
  if (!table) {
    if (req.reply) req.reply(CommandResult::failure(no_command_table_text(req.name)));
    return true;
  }
  const CommandDef* def = find_command(*table, req.name);
  if (def == nullptr) return false;
  // Byte strings that the request reader made of number arrays stay so only where a byte array is
  // read; everywhere else the body and the argument checks see the numbers the page sent.
  if (req.args.is_object()) {
    for (auto& [key, value] : req.args.items()) {
      if (!value.is_binary()) continue;
      const bool bytes_arg = std::any_of(def->args.begin(), def->args.end(), [&](const ArgSpec& spec) {
        return spec.kind == ArgKind::Bytes && key == spec.key;
      });
      // For a list of texts sent as [1,2], the failure then names the element, "integer `1`",
      // where an unexpanded value would be reported as "bytes".
      if (!bytes_arg) expand_byte_string(value);
    }
  }
  if (def->async_body != nullptr) {
    // The request moves into the asynchronous body, reply included, so nothing after this may read
    // it.
    def->async_body(app, *def, std::move(req));
    return true;
  }
  // The request is only lent here, so its reply is still there to be called with the result.
  CommandResult result = run_command(app, *def, req);
  if (req.reply) req.reply(std::move(result));
  return true;
}

CommandResult invoke_command(platform::App& app, std::string_view name, Json args, const std::string& window,
                             WideIntegers wide_integers) {
  // An asynchronous command answers from its worker, possibly after this call has returned: its
  // answer must land in storage that outlives this frame, and is not waited for here.
  struct Answer {
    std::mutex mutex;
    std::optional<CommandResult> result;
  };
  auto answer = std::make_shared<Answer>();
  CommandRequest req;
  req.name = std::string(name);
  req.args = std::move(args);
  req.window = window;
  req.wide_integers = std::move(wide_integers);
  req.reply = [answer](CommandResult r) {
    std::lock_guard lock(answer->mutex);
    answer->result = std::move(r);
  };
  // No reply came for an unknown name, so the failure is made here.
  if (!dispatch_command(app, std::move(req))) return CommandResult::failure(unknown_command_text(name));
  // Needed even after dispatch has returned, since a worker may be storing its answer at this
  // moment.
  std::lock_guard lock(answer->mutex);
  // A worker that has finished by now has its answer returned like any other. Otherwise the caller
  // gets this failure while the command itself runs on, and its later answer is stored unread.
  if (!answer->result) return CommandResult::failure("command " + std::string(name) + " answers asynchronously");
  return *answer->result;
}

}  // namespace voded
