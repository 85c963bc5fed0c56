// The dispatcher: selection by name, argument reading for every kind, and the catch around bodies.
#include "lib/dispatch.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <stdexcept>

#include "app/command_table.h"
#include "app/setup.h"
#include "lib/data_dir.h"
#include "lib/json_text.h"
#include "lib/request_json.h"
#include "support/sandbox.h"

namespace voded {
namespace {

using testing::FakeApp;

// A table of its own, so every argument kind can be read without depending on real commands.
Json echo_body(Call& c) {
  // Each key is read with the accessor that matches its kind in kEcho, and in the same order as
  // the row lists them. A mismatched pair would answer the undeclared-kind error that
  // AccessorsRefuseKeysAndKindsTheRowDoesNotDeclare checks, so this body and the row have to
  // change together.
  Json out = Json::object();
  out["text"] = c.text(ArgKey{"text"});
  // An absent optional becomes JSON null in the answer, which lets a test tell "read as none" from
  // an empty string.
  out["optText"] = c.opt_text(ArgKey{"optText"}) ? Json(*c.opt_text(ArgKey{"optText"})) : Json(nullptr);
  out["flag"] = c.boolean(ArgKey{"flag"});
  out["n64"] = c.int64(ArgKey{"n64"});
  out["n32"] = c.int32(ArgKey{"n32"});
  out["u32"] = c.uint32(ArgKey{"u32"});
  out["bytes"] = c.bytes(ArgKey{"bytes"});
  out["texts"] = c.texts(ArgKey{"texts"});
  out["any"] = c.json(ArgKey{"any"});
  return out;
}

// The row pairs each key with the kind the dispatcher holds it to. The key and kind strings also
// appear in the expected error texts below, so renaming a key or the command breaks those
// literals.
const CommandDef kEcho{"echo",
                       {{"text", ArgKind::Text},
                        {"optText", ArgKind::OptText},
                        {"flag", ArgKind::Bool},
                        {"n64", ArgKind::Int64},
                        {"n32", ArgKind::Int32},
                        {"u32", ArgKind::UInt32},
                        {"bytes", ArgKind::Bytes},
                        {"texts", ArgKind::Texts},
                        {"any", ArgKind::Any}},
                       kSuppliesNothing,
                       echo_body};

// The numbers sit on the edges of their types: the lowest 64-bit value, 2^31-1 for n32, 2^32-1 for
// u32, and 0 and 255 for bytes. One step past any of these edges must be refused, which the next
// tables check. optText is left out on purpose, so the good request also covers an absent optional
// key.
Json good_args() {
  return Json::parse(R"({"text":" a ","flag":true,"n64":-9223372036854775808,"n32":2147483647,
                         "u32":4294967295,"bytes":[0,255],"texts":["x","у"],"any":null})");
}

// Calls run_command() with kEcho directly, so no lookup by name takes place and the real command
// table plays no part. Every call gets a fresh FakeApp, so no state carries over from one case to
// the next.
CommandResult run(const Json& args) {
  FakeApp app;
  CommandRequest req;
  req.name = "echo";
  req.args = args;
  return run_command(app, kEcho, req);
}

// The spaces around "a" must survive: trimming is left to command bodies and is not done while
// arguments are read. The null for optText comes from echo_body's own conversion of an absent
// value, while the null for any is the value that was sent.
TEST(DispatchTest, ReadsEveryKindAndPassesTextsUnchanged) {
  CommandResult r = run(good_args());
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value["text"], " a ");
  EXPECT_EQ(r.value["optText"], nullptr);
  EXPECT_EQ(r.value["n64"], INT64_MIN);
  EXPECT_EQ(r.value["bytes"], Json::parse("[0,255]"));
  EXPECT_EQ(r.value["any"], nullptr);
}

// Each case spoils one key of good_args(), so the error can come from that key alone. The wording
// has two families: "invalid type" when the JSON kind is wrong, and "invalid value" when an
// integer has the right kind but does not fit. For example, 2.5 for n64 is a wrong type, while
// 2147483648 for n32 is one past the largest 32-bit value. 1e3 counts as floating point although
// it is whole, and is shown as 1000.0.
TEST(DispatchTest, RefusesBadArgumentsWithTheShellTexts) {
  struct Case {
    const char* key;
    const char* value;  // nullptr: key removed
    const char* text;
  } cases[] = {
      {"text", nullptr, "invalid args `text` for command `echo`: command echo missing required key text"},
      {"text", "null", "invalid args `text` for command `echo`: invalid type: null, expected a string"},
      {"text", "5", "invalid args `text` for command `echo`: invalid type: integer `5`, expected a string"},
      {"optText", "false", "invalid args `optText` for command `echo`: invalid type: boolean `false`, expected a string"},
      {"flag", "\"yes\"", "invalid args `flag` for command `echo`: invalid type: string \"yes\", expected a boolean"},
      {"n64", "2.5", "invalid args `n64` for command `echo`: invalid type: floating point `2.5`, expected i64"},
      {"n64", "1e3", "invalid args `n64` for command `echo`: invalid type: floating point `1000.0`, expected i64"},
      {"n64", "9223372036854775808", "invalid args `n64` for command `echo`: invalid value: integer `9223372036854775808`, expected i64"},
      {"n32", "2147483648", "invalid args `n32` for command `echo`: invalid value: integer `2147483648`, expected i32"},
      {"n32", "-2147483649", "invalid args `n32` for command `echo`: invalid value: integer `-2147483649`, expected i32"},
      {"u32", "-1", "invalid args `u32` for command `echo`: invalid value: integer `-1`, expected u32"},
      {"bytes", "[1,256]", "invalid args `bytes` for command `echo`: invalid value: integer `256`, expected u8"},
      {"bytes", "[-1]", "invalid args `bytes` for command `echo`: invalid value: integer `-1`, expected u8"},
      {"bytes", "{}", "invalid args `bytes` for command `echo`: invalid type: map, expected a sequence"},
      {"texts", "[\"a\",1]", "invalid args `texts` for command `echo`: invalid type: integer `1`, expected a string"},
      {"texts", "\"a\"", "invalid args `texts` for command `echo`: invalid type: string \"a\", expected a sequence"},
      {"any", nullptr, "invalid args `any` for command `echo`: command echo missing required key any"},
  };
  for (const Case& c : cases) {
    Json args = good_args();
    if (c.value) {
      // The value column holds JSON text, not a plain string: 5 becomes a number, and only a value
      // with its own quotes becomes a string.
      args[c.key] = Json::parse(c.value);
    } else {
      // Removing the key differs from sending null: for text the first answers "missing required
      // key" and the second "invalid type: null".
      args.erase(c.key);
    }
    CommandResult r = run(args);
    // The literal "(absent)" stands in for a null value pointer, which must not be streamed as a C
    // string.
    EXPECT_FALSE(r.ok) << c.key << "=" << (c.value ? c.value : "(absent)");
    EXPECT_EQ(r.error, c.text);
  }
}

TEST(DispatchTest, IntegerWrittenBeyondSixtyFourBitsIsOutOfRangeAsWritten) {
  // The JSON reader keeps such a literal as a floating-point number; the answer names the
  // integer the request wrote. A number written with an exponent stays floating-point.
  struct Case {
    // The values lie just outside what the reader can hold as an integer, or far outside it.
    // 18446744073709551616 is 2^64, one past the largest unsigned 64-bit number, and
    // -9223372036854775809 is one below the smallest signed one. The text and texts rows show that
    // the digits as written are also quoted when a string was expected.
    const char* key;
    const char* value;
    const char* text;
  } cases[] = {
      {"n64", "99999999999999999999", "invalid value: integer `99999999999999999999`, expected i64"},
      {"n64", "-9223372036854775809", "invalid value: integer `-9223372036854775809`, expected i64"},
      {"n32", "18446744073709551616", "invalid value: integer `18446744073709551616`, expected i32"},
      {"u32", "-123456789012345678901234567890", "invalid value: integer `-123456789012345678901234567890`, expected u32"},
      {"bytes", "[0, 1, 300000000000000000000]", "invalid value: integer `300000000000000000000`, expected u8"},
      {"text", "99999999999999999999", "invalid type: integer `99999999999999999999`, expected a string"},
      {"texts", "[\"a\", 99999999999999999999]", "invalid type: integer `99999999999999999999`, expected a string"},
      {"n64", "1e20", "invalid type: floating point `1e+20`, expected i64"},
  };
  for (const Case& c : cases) {
    Json args = good_args();
    // The good value goes first, so that the literal inserted below is the sole entry for this key
    // in the request.
    args.erase(c.key);
    // A request as the pages send it, read as the shell reads it.
    std::string text = "{\"args\":" + to_json_text(args) + "}";
    // The literal is spliced in as text because a trip through Json would turn it into a
    // floating-point number and lose its digits. Offset 9 is just past the nine characters
    // {"args":{ and so lands inside the args object. The trailing comma is valid because
    // good_args() still leaves other keys behind it.
    text.insert(9, "\"" + std::string(c.key) + "\":" + c.value + ",");
    WideIntegers wide;
    // The reader fills wide with the place and the original digits of each integer that did not
    // fit, next to the tree it returns.
    Json request = parse_request_json(text, &wide);
    ASSERT_TRUE(request.is_object()) << text;
    FakeApp app;
    CommandRequest req;
    req.name = "echo";
    req.args = std::move(request["args"]);
    // The reader records places from the root of the request, but the dispatcher sees args as its
    // root. Cutting the "/args" prefix makes the two agree: "/args/n64" becomes "/n64". Without
    // this the error would have no original digits to quote.
    req.wide_integers = wide_integers_inside(wide, "/args");
    CommandResult r = run_command(app, kEcho, req);
    EXPECT_EQ(r.error, invalid_args_text("echo", c.key, c.text)) << c.value;
  }
}

// Places are written as JSON Pointers, where "/" inside a key becomes "~1" and "~" becomes "~0",
// so the key a/b~ appears as a~1b~0. Array steps are zero-based indexes: the number after 2 in x
// is /args/a~1b~0/1/x/1.
TEST(DispatchTest, WideIntegersAreFoundByTheirPlaceInTheRequest) {
  WideIntegers wide;
  // Arrays of bytes are read as byte strings until another value comes; the places still count.
  const char* text = R"({"args":{"a/b~":[1,{"x":[2,18446744073709551616]}],"data":[0,1,300000000000000000000],)"
                     R"("n":-99999999999999999999},"z":1e99})";
  Json v = parse_request_json(text, &wide);
  ASSERT_TRUE(v.is_object());
  // z is missing from the expected list because 1e99 was written with an exponent and is no
  // integer literal. For data the index is 2, so the two elements read before the wide one are
  // counted.
  EXPECT_EQ(wide, (WideIntegers{{"/args/a~1b~0/1/x/1", "18446744073709551616"},
                                {"/args/data/2", "300000000000000000000"},
                                {"/args/n", "-99999999999999999999"}}));
  // The prefix is removed from each place while the digits stay as they were, and the order is
  // kept.
  EXPECT_EQ(wide_integers_inside(wide, "/args"), (WideIntegers{{"/a~1b~0/1/x/1", "18446744073709551616"},
                                                               {"/data/2", "300000000000000000000"},
                                                               {"/n", "-99999999999999999999"}}));
  // Otherwise the reader's own result: the same tree, and no value for text that is no JSON.
  EXPECT_EQ(v, Json::parse(text));
  // Text after a complete value makes the whole request invalid, as does an empty request. Both
  // give a discarded value instead of an exception, so callers have to test is_discarded() before
  // using the result.
  EXPECT_TRUE(parse_request_json("{\"a\":1} x", &wide).is_discarded());
  EXPECT_TRUE(parse_request_json("", &wide).is_discarded());
}

TEST(DispatchTest, OptionalKeysAbsentOrNullReachTheBodyAsNone) {
  CommandDef opt{"opt",
                 {{"t", ArgKind::OptText},
                  {"b", ArgKind::OptBool},
                  {"n64", ArgKind::OptInt64},
                  {"n32", ArgKind::OptInt32},
                  {"list", ArgKind::OptTexts}},
                 kSuppliesNothing,
                 [](Call& c) -> Json {
                   // The body answers with has_value() flags and not with the values, so absent
                   // and null can be compared against one expected array for every optional kind
                   // at once.
                   return Json::array({c.opt_text(ArgKey{"t"}).has_value(), c.opt_bool(ArgKey{"b"}).has_value(),
                                       c.opt_int64(ArgKey{"n64"}).has_value(), c.opt_int32(ArgKey{"n32"}).has_value(),
                                       c.opt_texts(ArgKey{"list"}).has_value()});
                 }};
  const Json none = Json::array({false, false, false, false, false});
  // All four requests must look the same to the body. In the last one "T" differs from "t" by case
  // alone, so it does not fill the optional key t, and the extra key raises no error.
  const char* bodies[] = {
      "{}",
      R"({"t":null,"b":null,"n64":null,"n32":null,"list":null})",
      "[1,2]",                     // not an object: no keys at all
      R"({"T":"x","extra":true})",  // keys match exactly; unread keys change nothing
  };
  for (const char* body : bodies) {
    FakeApp app;
    CommandRequest req;
    req.name = "opt";
    req.args = Json::parse(body);
    CommandResult r = run_command(app, opt, req);
    ASSERT_TRUE(r.ok) << body << ": " << r.error;
    EXPECT_EQ(r.value, none) << body;
  }
}

// Two keys are bad at once: u32 has the wrong type and text is missing. Only text is reported,
// because it comes first in kEcho, although u32 was spoiled first here and the request holds its
// keys in an order of its own.
TEST(DispatchTest, ReportsOnlyTheFirstBadArgumentInReadingOrder) {
  Json args = good_args();
  args["u32"] = "x";
  args.erase("text");
  EXPECT_EQ(run(args).error, "invalid args `text` for command `echo`: command echo missing required key text");
}

// An array body is not rejected as such. Each lookup finds nothing in it, so the first required
// key is reported as missing, with the same text as for an object without that key.
TEST(DispatchTest, BodyThatIsNotAnObjectHasNoKeys) {
  Json args = Json::array({1, 2});
  EXPECT_EQ(run(args).error, "invalid args `text` for command `echo`: command echo missing required key text");
}

// An optional key normally turns into none when it is absent, but a raw payload has no keys to
// look in, so even an optional read is an error. This keeps a command from quietly running on its
// defaults when the caller sent bytes.
TEST(DispatchTest, RawBodyFailsEvenForOptionalKeys) {
  FakeApp app;
  CommandDef opt{"opt", {{"limit", ArgKind::OptInt64}}, kSuppliesNothing, [](Call&) -> Json { return 1; }};
  CommandRequest req;
  req.name = "opt";
  req.raw_body = true;
  EXPECT_EQ(run_command(app, opt, req).error,
            "invalid args `limit` for command `opt`: command opt expected a value for key limit but the IPC call "
            "used a bytes payload");
}

// An exception thrown by a body ends in the result, with its what() text as the error. The second
// command runs on the same app and the same request object, which shows that the failure leaves
// nothing behind that blocks the next call.
TEST(DispatchTest, FailuresInsideABodyBecomeTheAnswerAndTheNextCallWorks) {
  FakeApp app;
  CommandDef boom{"boom", {}, kSuppliesNothing, [](Call&) -> Json { throw std::out_of_range("vector index"); }};
  CommandDef fine{"fine", {}, kSuppliesNothing, [](Call&) -> Json { return "ok"; }};
  CommandRequest req;
  req.name = "boom";
  EXPECT_EQ(run_command(app, boom, req).error, "vector index");
  req.name = "fine";
  EXPECT_EQ(run_command(app, fine, req).value, "ok");
}

TEST(DispatchTest, MissingSharedStateIsNamed) {
  FakeApp app;  // nothing managed but the commands
  hand_over_command_table(app, command_table());
  CommandResult r = invoke_command(app, "task_events", {{"taskId", "x"}});
  EXPECT_EQ(r.error,
            "state not managed for field `state` on command `task_events`. You must call `.manage()` before using "
            "this command");
}

TEST(DispatchTest, NamesMatchByteForByte) {
  FakeApp app;
  hand_over_command_table(app, command_table());
  for (const char* name : {"task_events ", "Task_events", "task-events", ""}) {
    CommandRequest req;
    req.name = name;
    bool answered = false;
    req.reply = [&](CommandResult) { answered = true; };
    EXPECT_FALSE(dispatch_command(app, std::move(req))) << name;
    EXPECT_FALSE(answered);
    EXPECT_EQ(invoke_command(app, name, Json::object()).error, std::string("Command ") + name + " not found");
  }
}

TEST(DispatchTest, AnApplicationNeverHandedATableSaysSoForEveryName) {
  // Not "not found": that answer would pass a program assembled without its commands for one
  // whose commands are all unknown.
  FakeApp app;
  for (const char* name : {"counters", "task_window_open", "no_such_command"}) {
    CommandRequest req;
    req.name = name;
    std::optional<CommandResult> answer;
    req.reply = [&](CommandResult r) { answer = std::move(r); };
    EXPECT_TRUE(dispatch_command(app, std::move(req))) << name;
    ASSERT_TRUE(answer.has_value()) << name;
    EXPECT_FALSE(answer->ok);
    EXPECT_EQ(answer->error, std::string("command ") + name + " cannot run: no command table was handed to the application");
    EXPECT_EQ(invoke_command(app, name, Json::object()).error, answer->error);
  }
}

TEST(DispatchTest, TheHandedTableAnswersAndCannotBeReplaced) {
  FakeApp app;
  // A table that ends with this statement: the application keeps its own copy.
  hand_over_command_table(app, std::vector<CommandDef>{kEcho});
  CommandResult r = invoke_command(app, "echo", good_args());
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value["text"], " a ");
  EXPECT_EQ(invoke_command(app, "counters", Json::object()).error, "Command counters not found");

  EXPECT_THROW(hand_over_command_table(app, command_table()), std::logic_error);
  EXPECT_TRUE(invoke_command(app, "echo", good_args()).ok);
  EXPECT_EQ(invoke_command(app, "counters", Json::object()).error, "Command counters not found");
}

TEST(DispatchTest, AccessorsRefuseKeysAndKindsTheRowDoesNotDeclare) {
  // A body that reads what its row does not declare answers a clear error instead of reading
  // past the checked arguments (an optional key read with text() once crashed the process).
  struct Case {
    // The arguments are valid in every case, so the error can come only from the accessor. The
    // kind must match exactly: even reading a 32-bit key with int64() is refused, although the
    // value would fit. In the opt_text() case the error is raised before the result is
    // dereferenced.
    const char* what;
    Body body;
    const char* text;
  } cases[] = {
      {"an undeclared key", [](Call& c) -> Json { return c.text(ArgKey{"other"}); },
       "command `echo` reads argument `other`, which its row of the command table does not declare"},
      {"an optional key as required", [](Call& c) -> Json { return c.text(ArgKey{"optText"}); },
       "command `echo` reads argument `optText` with text(), which does not read the kind its row of the "
       "command table declares"},
      {"a required key as optional", [](Call& c) -> Json { return *c.opt_text(ArgKey{"text"}); },
       "command `echo` reads argument `text` with opt_text(), which does not read the kind its row of the "
       "command table declares"},
      {"a 32-bit key as 64-bit", [](Call& c) -> Json { return c.int64(ArgKey{"n32"}); },
       "command `echo` reads argument `n32` with int64(), which does not read the kind its row of the "
       "command table declares"},
  };
  for (const Case& c : cases) {
    // Copying kEcho keeps its name and declared arguments and swaps the body alone, so each case
    // differs from the working command in one thing.
    CommandDef def = kEcho;
    def.body = c.body;
    FakeApp app;
    CommandRequest req;
    req.name = "echo";
    req.args = good_args();
    CommandResult r = run_command(app, def, req);
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_EQ(r.error, c.text) << c.what;
  }
}

// insert() reports false in second for a name already in the set, which is how a duplicate row
// shows up. A row may carry a plain, an asynchronous or a text body; having one of the three is
// enough.
TEST(DispatchTest, TableNamesAreUniqueAndEveryBodyIsSet) {
  std::set<std::string_view> names;
  for (const CommandDef& def : command_table()) {
    EXPECT_TRUE(names.insert(def.name).second) << def.name;
    EXPECT_TRUE(def.body != nullptr || def.async_body != nullptr || def.text_body != nullptr) << def.name;
  }
}

TEST(DispatchTest, AnswersAreCompactUtf8WithInvalidBytesReplaced) {
  CommandResult ok = CommandResult::success(Json{{"b", "задача\n\x01"}, {"a", "x\xFFy"}});
  EXPECT_EQ(ok.envelope(), "{\"ok\":{\"b\":\"задача\\n\\u0001\",\"a\":\"x\xEF\xBF\xBDy\"}}");
  EXPECT_EQ(CommandResult::failure("Задача не найдена").envelope(), "{\"err\":\"Задача не найдена\"}");
}

}  // namespace
}  // namespace voded

namespace voded {
namespace {

// Every command the pages may call. The table may only hold names from this list.
const std::set<std::string_view> kAllCommands = {
    "backup_create", "checklist_add", "checklist_add_many", "checklist_delete", "checklist_list",
    "checklist_reorder", "checklist_toggle", "checklist_update", "clipboard_read", "clipboard_write",
    "comment_add", "comment_delete", "comment_update", "comments_list", "counters", "font_file_read",
    "group_create", "group_delete", "group_rename", "group_set_color", "groups_list", "groups_reorder",
    "health", "hotkey_capture_begin", "hotkey_capture_cancel", "media_store", "open_data_subdir",
    "open_external", "open_media", "panel_drag", "panel_hide", "panel_open_settings", "panel_pin",
    "panel_popup", "panel_resize", "panel_show", "panel_toggle", "priority_names", "recurrence_clear",
    "recurrence_get", "recurrence_set", "recurrences_run", "settings_get", "settings_set_auto_hide",
    "settings_set_autostart", "settings_set_context", "settings_set_edge", "settings_set_edge_zone",
    "settings_set_font", "settings_set_font_file", "settings_set_hotkey", "settings_set_task_autosave",
    "settings_set_theme", "settings_set_ui_scale", "settings_set_width", "tag_create", "tag_delete",
    "tag_rename", "tag_set_color", "tags_list", "task_create", "task_delete", "task_events", "task_get",
    "task_purge", "task_rename", "task_restore", "task_set_created", "task_set_due", "task_set_group",
    "task_set_pinned", "task_set_planned", "task_set_priority", "task_set_status", "task_set_tags",
    "task_tab_get", "task_tab_set", "task_tags", "task_update_content", "task_window_close",
    "task_window_minimize", "task_window_open", "task_window_ready", "task_window_set_icon",
    "task_window_toggle_maximize", "voded_create_many", "voded_deleted", "voded_export", "voded_list",
    "voded_open_history", "voded_recently_completed", "time_add", "time_delete", "time_entries",
    "time_report", "time_report_export", "time_update", "tray_refresh",
};

// A value of the declared kind, so every row's arguments pass the dispatcher's check.
Json value_of_kind(ArgKind kind) {
  // The value 1 fits every integer kind and an empty array suits every list kind, so one value
  // serves each group. There is no default label, which lets a compiler that checks enum switches
  // warn when a new kind is not handled here.
  switch (kind) {
    case ArgKind::Text:
    case ArgKind::OptText: return "x";
    case ArgKind::Bool:
    case ArgKind::OptBool: return false;
    case ArgKind::Int64:
    case ArgKind::OptInt64:
    case ArgKind::Int32:
    case ArgKind::OptInt32:
    case ArgKind::UInt32: return 1;
    case ArgKind::Bytes:
    case ArgKind::Texts:
    case ArgKind::OptTexts:
    case ArgKind::RecordList: return Json::array();
    case ArgKind::Any: return nullptr;
  }
  return nullptr;
}

// Adds nothing to the sandbox fixture except a suite name. The test below relies on the fixture's
// dir and app.
class CommandRowsTest : public testing::SandboxedTest {};

TEST_F(CommandRowsTest, EveryBodyReadsOnlyTheArgumentsOfItsRow) {
  // The program as start-up builds it, so each body gets past its supplied values to its reads.
  testing::EnvGuard env(kDataDirVariable, dir.c_str());
  FakeApp started;
  started.screens = app->screens;
  // By this point the data folder variable already points into the sandbox, so set-up must not be
  // moved above the guard. The guard also has to stay alive while the commands below run.
  setup_app(started);
  for (const CommandDef& def : command_table()) {
    // Rows with just an asynchronous body are skipped, so this test says nothing about which
    // arguments those bodies read.
    if (def.body == nullptr && def.text_body == nullptr) continue;
    // Once with every argument present and once with the optional ones left out.
    for (bool with_optional : {true, false}) {
      Json args = Json::object();
      for (const ArgSpec& spec : def.args) {
        // RecordList and Any are not in this list, so they count as required and are sent in both
        // passes. An optional kind added later has to be named here, or its absent form goes
        // untested.
        const bool optional = spec.kind == ArgKind::OptText || spec.kind == ArgKind::OptBool ||
                              spec.kind == ArgKind::OptInt64 || spec.kind == ArgKind::OptInt32 ||
                              spec.kind == ArgKind::OptTexts;
        if (with_optional || !optional) args[spec.key] = value_of_kind(spec.kind);
      }
      CommandRequest req;
      req.name = std::string(def.name);
      req.args = args;
      // The commands really run, one after another on the same app, so earlier rows may change
      // what later ones find. Many may fail for ordinary reasons, since "x" is no real id; that is
      // why r.ok is not checked.
      CommandResult r = run_command(started, def, req);
      // Only the two accessor messages count as failures here. They must stay in step with the
      // texts in AccessorsRefuseKeysAndKindsTheRowDoesNotDeclare, because a reworded message would
      // make these searches pass without finding anything.
      EXPECT_EQ(r.error.find("which its row of the command table does not declare"), std::string::npos) << r.error;
      EXPECT_EQ(r.error.find("which does not read the kind its row of the command table declares"),
                std::string::npos)
          << r.error;
    }
  }
}

// The comparison runs both ways: a registered name missing from the list fails in the first loop,
// and a listed name without a row fails in the second. The fixed size catches an entry dropped or
// repeated in the list itself, as a set silently merges duplicates. Adding a command means
// changing the table, the list and this number.
TEST(CommandTableTest, RegistersExactlyTheCommandsThePagesKnow) {
  EXPECT_EQ(kAllCommands.size(), 98u);
  std::set<std::string_view> registered;
  for (const CommandDef& def : command_table()) {
    EXPECT_TRUE(kAllCommands.count(def.name)) << def.name << " is not a command the pages know";
    registered.insert(def.name);
  }
  for (std::string_view name : kAllCommands) EXPECT_TRUE(registered.count(name)) << name << " is not registered";
}

TEST(DispatchTest, AnswerTextWrittenDirectlyMatchesTheJsonWriter) {
  const std::string cases[] = {
      "", "plain", "задача 🙂", "q\"b\\s/", std::string("nul\0x", 5), "\b\t\n\f\r\x01\x1f\x7f",
      "x\xFFy", "\xC3\x28", "\xE2\x82", "\xE2\x82\xAC\xE2", "\xED\xA0\x80", "\xC0\xAF", "\xF4\x90\x80\x80",
      "\xF0\x9F\x99", "\xF0\x9F\x99\x82\x80", "ok\xE2\x28\xA1" "end"};
  for (const std::string& s : cases) {
    std::string out;
    append_json_string(out, s);
    EXPECT_EQ(out, to_json_text(Json(s))) << ::testing::PrintToString(s);
  }
  std::mt19937 rng(7);
  for (int i = 0; i < 2000; ++i) {
    std::string s(rng() % 12, '\0');
    // Mostly bytes around the UTF-8 boundaries, where a writer is easiest to get wrong.
    for (char& c : s) c = static_cast<char>(rng() % 3 ? 0x70 + rng() % 0x90 : rng() % 256);
    std::string out;
    append_json_string(out, s);
    ASSERT_EQ(out, to_json_text(Json(s))) << ::testing::PrintToString(s);
  }
  // Long plain runs with one byte of every kind at any place of an eight-byte word, written after
  // text already in the answer, which a text that falls back to the library must keep.
  const char kinds[] = {'"', '\\', '\n', '\x01', '\x7f', '\xD0', '\xFF', '\xE2'};
  for (int i = 0; i < 2000; ++i) {
    std::string s(8 + rng() % 33, 'a');
    for (int k = 0, n = static_cast<int>(rng() % 3); k < n; ++k) s[rng() % s.size()] = kinds[rng() % std::size(kinds)];
    if (rng() % 4 == 0) s.replace(rng() % s.size(), 1, "\xD0\xB6");
    std::string out = "[1,";
    append_json_string(out, s);
    ASSERT_EQ(out, "[1," + to_json_text(Json(s))) << ::testing::PrintToString(s);
  }
  for (int64_t n : {int64_t{0}, int64_t{-1}, INT64_MIN, INT64_MAX}) {
    std::string out;
    append_json_int(out, n);
    EXPECT_EQ(out, to_json_text(Json(n)));
  }
}

// ---- byte arrays read straight into bytes ------------------------------------------------------

class ByteArrayRequestTest : public testing::SandboxedTest {};

// The table shows when args.data turns into a byte string: it needs at least one element, and each
// must be an integer from 0 to 255. One unfit element, such as 256, -1 or 2.0, makes the whole
// array stay numbers. In the case with data beside args, that outer array must remain an ordinary
// one, because only args is expanded before the comparison. With a repeated key the last value
// counts, as in the plain parser.
TEST_F(ByteArrayRequestTest, RequestReaderGivesTheSameValueWithArgumentBytesAsOneString) {
  const struct {
    const char* text;
    bool bytes;  // whether args.data is read as a byte string
  } cases[] = {
      {R"({"cmd":"x","args":{"data":[137,80,78,71,0,255]}})", true},
      {R"({"args":{"data":[1,2]},"cmd":"x"})", true},
      {R"({"cmd":"x","args":{"data":[]}})", false},
      {R"({"cmd":"x","args":{"data":[1,256]}})", false},
      {R"({"cmd":"x","args":{"data":[1,-1,2]}})", false},
      {R"({"cmd":"x","args":{"data":[1,2.0]}})", false},
      {R"({"cmd":"x","args":{"data":[1,"2",[3],{"a":4},null,true]}})", false},
      {R"({"cmd":"x","args":{"o":{"data":[1,2]}},"data":[3]})", false},
      {R"({"cmd":"x","args":{"data":[1,2],"data":[3]}})", true},
  };
  for (const auto& c : cases) {
    Json read = parse_request_json(c.text);
    ASSERT_FALSE(read.is_discarded()) << c.text;
    // contains() comes first because operator[] on a non-const object would insert a null data key
    // and spoil the comparison below.
    const Json* data = read["args"].contains("data") ? &read["args"]["data"] : nullptr;
    EXPECT_EQ(data != nullptr && data->is_binary(), c.bytes) << c.text;
    // Expanding changes args in place and turns byte strings back into number arrays, so it has to
    // come after the is_binary() check.
    expand_byte_strings(read["args"]);
    EXPECT_EQ(read, Json::parse(c.text)) << c.text;
  }
  for (const char* broken : {"", "{", R"({"args":{"data":[1,2})", R"({"args":{"data":[1,2]}} x)"}) {
    EXPECT_TRUE(parse_request_json(broken).is_discarded()) << broken;
  }
}

// Each request is run twice, once through the request reader with its byte strings and once
// through the plain parser with number arrays. Success flag, error and answer text must agree, so
// a page cannot notice the shortcut. The requests include valid and refused media data as well as
// small number arrays sent where a command expects text or another kind.
TEST_F(ByteArrayRequestTest, CommandsAnswerAsForTheNumbersThePageSent) {
  const char* const requests[] = {
      R"({"cmd":"media_store","args":{"data":[137,80,78,71,13,10,26,10,0,0,0,13]}})",
      R"({"cmd":"media_store","args":{"data":[]}})",
      R"({"cmd":"media_store","args":{"data":[66,77,256]}})",
      R"({"cmd":"media_store","args":{"data":[1,2,3]}})",
      // Byte strings where no byte array is read: the argument checks see numbers.
      R"({"cmd":"checklist_add_many","args":{"taskId":"t","texts":[1,2],"weight":1}})",
      R"({"cmd":"task_set_due","args":{"id":"t","dueDate":[50]}})",
      R"({"cmd":"recurrence_set","args":{"taskId":"t","rule":[1,2]}})",
  };
  for (const char* text : requests) {
    Json read = parse_request_json(text);
    const Json plain = Json::parse(text);
    // Both calls use the same sandbox, and this one goes first, so the second sees whatever it
    // stored. The answers must be equal even then, for example when the same media bytes are
    // stored twice.
    CommandResult got = call(read["cmd"].get<std::string>(), std::move(read["args"]));
    CommandResult want = call(plain["cmd"].get<std::string>(), plain["args"]);
    EXPECT_EQ(got.ok, want.ok) << text;
    EXPECT_EQ(got.error, want.error) << text;
    EXPECT_EQ(got.answer_text(), want.answer_text()) << text;
  }
}

}  // namespace
}  // namespace voded
