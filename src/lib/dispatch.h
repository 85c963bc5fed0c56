// The command interface: every page request names a command and carries a JSON object of
// camelCase arguments. The program's command table (app/command_table.cpp) lists each command with
// the arguments it reads, in reading order, and the values the shell supplies; each program hands
// it to its application where it assembles itself. The dispatcher reads and checks the arguments
// before the body runs and turns anything a body throws into the call's error text. Bodies are
// written against lib/call.h.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/call.h"

namespace voded {

struct CommandResult {
  bool ok = true;
  Json value;         // when ok, unless the body wrote its answer as text
  std::string error;  // when not
  // When ok and set: the answer as JSON text, written by the body itself (long lists that would
  // cost several times their size as a JSON tree) and shared with the memo that keeps it. It
  // stands in for `value`.
  std::shared_ptr<const std::string> json_text;

  static CommandResult success(Json v) { return {true, std::move(v), {}, {}}; }
  static CommandResult success_text(std::shared_ptr<const std::string> text) {
    return {true, nullptr, {}, std::move(text)};
  }
  static CommandResult failure(std::string text) { return {false, nullptr, std::move(text), {}}; }
  // The answer's JSON text (the value written out, or the body's text).
  std::string answer_text() const;
  // The answer as a JSON value (the body's text parsed back, for tests and scripted checks).
  Json answer() const;
  // {"ok": value} or {"err": text}, compact, invalid UTF-8 replaced.
  std::string envelope() const;
  // The two parts around the answer text: what comes before it and after it.
  static constexpr std::string_view kOkOpen = "{\"ok\":";
  static constexpr std::string_view kOkClose = "}";
};

// Compact JSON text as the pages receive it; invalid UTF-8 becomes U+FFFD, never an exception.
std::string to_json_text(const Json& value);

// Integer literals of a request that no 64-bit integer holds, as written, by the JSON pointer of
// their place ("/minutes", "/data/3"). The JSON reader keeps such a number as a floating-point one;
// the argument reader still names it as the integer the page wrote.
using WideIntegers = std::map<std::string, std::string>;

// The entries of `wide` inside the member at `pointer` ("/args"), counted from that member.
WideIntegers wide_integers_inside(const WideIntegers& wide, std::string_view pointer);

// A JSON text the program stored itself (a settings list, a repetition rule), or a discarded value.
// Unlike the JSON reader, which skips a leading byte-order mark, this takes such a text as no JSON.
template <class J = Json>
J parse_stored_json(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") return J(J::value_t::discarded);
  return J::parse(text, nullptr, false);
}

struct CommandRequest {
  std::string name;
  Json args = Json::object();
  WideIntegers wide_integers;   // of args
  bool raw_body = false;        // the page sent raw bytes instead of JSON
  std::string window = "main";  // label of the calling window
  std::function<void(CommandResult)> reply;
};

// The commands one application answers, kept in its store of shared state.
struct CommandTable {
  std::vector<CommandDef> commands;
};

// Hands the application the commands it answers: once, where a program assembles itself (its
// start-up, the command runner, a test's fixture), before its first request. The table is kept
// by value, so what the caller passed need not outlive the call. A second hand-over throws
// std::logic_error: the commands an application answers never change under running requests.
void hand_over_command_table(platform::App& app, std::vector<CommandDef> table);

// Takes one page request. False when the name is no command: nothing was answered, and the shell
// answers with unknown_command_text. An application that was never handed a table answers every
// request with no_command_table_text, so a program assembled without one cannot pass for one whose
// commands are all unknown.
bool dispatch_command(platform::App& app, CommandRequest req);

// Reads the arguments and runs the body of one command, catching every failure.
CommandResult run_command(platform::App& app, const CommandDef& def, const CommandRequest& req);

// One request answered in place: the path the command runner and the tests take.
CommandResult invoke_command(platform::App& app, std::string_view name, Json args,
                             const std::string& window = "main", WideIntegers wide_integers = {});

std::string unknown_command_text(std::string_view name);
std::string no_command_table_text(std::string_view name);
// "invalid args `K` for command `C`: REASON".
std::string invalid_args_text(std::string_view command, std::string_view key, std::string_view reason);
// The JSON reader's description of a value that is not of the wanted kind.
std::string invalid_type_text(const Json& value, std::string_view expected);

// Why a value is not of the kind, in the words of the argument check, or nothing when it is. A
// body that reads records of its own (RecordList) checks their fields with it.
std::optional<std::string> value_kind_problem(const Json& value, ArgKind kind);

}  // namespace voded
