// The bridge's checks on page messages and its event bus, without a web view.
#include <gtest/gtest.h>

#include "app/app_context.h"
#include "host/bridge.h"

namespace {

using platform::EventBus;
using voded::Json;

const std::string kKey(64, 'a');

TEST(BridgeMessageTest, OnlyWellFormedMessagesWithThisRunsKeyAreTaken) {
  struct Case {
    std::string text;
    const char* error;  // nullptr: taken
  } cases[] = {
      {R"({"cmd":"health","args":{},"key":")" + kKey + R"("})", nullptr},
      {R"({"cmd":"health","key":")" + kKey + R"("})", nullptr},  // no args: an empty object
      {R"({"cmd":"health","args":{},"key":")" + std::string(64, 'b') + R"("})", platform::kInvalidKeyText},
      {R"({"cmd":"health","args":{},"key":")" + kKey.substr(1) + R"("})", platform::kInvalidKeyText},
      {R"({"cmd":"health","args":{}})", platform::kInvalidKeyText},
      {R"({"cmd":"health","args":{},"key":42})", platform::kInvalidKeyText},
      {R"({"args":{},"key":")" + kKey + R"("})", platform::kMalformedMessageText},
      {R"({"cmd":7,"key":")" + kKey + R"("})", platform::kMalformedMessageText},
      {R"(["health"])", platform::kMalformedMessageText},
      {"not json", platform::kMalformedMessageText},
      {"", platform::kMalformedMessageText},
  };
  for (const Case& c : cases) {
    platform::ParsedMessage p = platform::parse_bridge_message(c.text, kKey);
    if (c.error) {
      EXPECT_FALSE(p.message) << c.text;
      EXPECT_EQ(p.error, c.error) << c.text;
    } else {
      ASSERT_TRUE(p.message) << c.text << ": " << p.error;
      EXPECT_EQ(p.message->cmd, "health");
      EXPECT_EQ(p.message->args, Json::object());
    }
  }
}

TEST(BridgeMessageTest, NameAndArgumentsReachTheDispatcherUnchanged) {
  // The dispatcher owns name matching and argument checks: the bridge must not trim, fold or
  // reshape anything, not even a body that is no object.
  std::string text = R"({"cmd":"Counters ","args":[1,"x"],"key":")" + kKey + R"("})";
  platform::ParsedMessage p = platform::parse_bridge_message(text, kKey);
  ASSERT_TRUE(p.message);
  EXPECT_EQ(p.message->cmd, "Counters ");
  EXPECT_EQ(p.message->args, Json::parse(R"([1,"x"])"));

  // Byte arrays among the arguments come as one byte string for the dispatcher; the shell's own
  // event commands pass their payloads on to pages, so theirs stay numbers.
  platform::ParsedMessage image =
      platform::parse_bridge_message(R"({"cmd":"media_store","args":{"data":[66,77]},"key":")" + kKey + R"("})", kKey);
  ASSERT_TRUE(image.message);
  EXPECT_TRUE(image.message->args["data"].is_binary());
  platform::ParsedMessage event = platform::parse_bridge_message(
      R"({"cmd":"plugin:event|emit","args":{"event":"e","payload":[1,2]},"key":")" + kKey + R"("})", kKey);
  ASSERT_TRUE(event.message);
  EXPECT_EQ(event.message->args["payload"], Json::parse("[1,2]"));
}

TEST(BridgeMessageTest, ReuseIsTakenOnlyAsATagOfZeroOrMore) {
  const std::pair<const char*, std::optional<int64_t>> cases[] = {
      {R"("reuse":0,)", 0}, {R"("reuse":7,)", 7}, {"", std::nullopt}, {R"("reuse":-1,)", std::nullopt},
      {R"("reuse":"7",)", std::nullopt}, {R"("reuse":1.5,)", std::nullopt},
  };
  for (const auto& [member, reuse] : cases) {
    platform::ParsedMessage p =
        platform::parse_bridge_message(std::string(R"({"cmd":"counters",)") + member + R"("key":")" + kKey + R"("})", kKey);
    ASSERT_TRUE(p.message) << member;
    EXPECT_EQ(p.message->reuse, reuse) << member;
  }
}

// A body's answer as the JSON text it wrote itself, as the long lists answer.
voded::CommandResult answer(std::string text) {
  return voded::CommandResult::success_text(std::make_shared<const std::string>(std::move(text)));
}

// An answer goes out whole, with a tag, until the page holds it; then, while its text stays the
// same, only as that tag.

TEST(BridgeSharedAnswersTest, AnUnchangedAnswerGoesBackAsTheTagThePageHolds) {
  platform::SharedAnswers shared;
  const std::string list = "voded_list\n{\"mode\":\"today\"}";
  EXPECT_EQ(shared.reply(list, 0, answer("[1,2]")), R"({"tag":1,"ok":[1,2]})");
  EXPECT_EQ(shared.reply(list, 1, answer("[1,2]")), R"({"same":1})");
  // A page loaded again holds nothing: it gets the answer whole.
  EXPECT_EQ(shared.reply(list, 0, answer("[1,2]")), R"({"tag":2,"ok":[1,2]})");
  // A page that holds an older tag, or asks with the tag of another request's answer.
  EXPECT_EQ(shared.reply(list, 1, answer("[1,2]")), R"({"tag":3,"ok":[1,2]})");
  EXPECT_EQ(shared.reply("counters\n{}", 3, answer("[1,2]")), R"({"tag":4,"ok":[1,2]})");
  // A changed answer, then a failure, which passes unchanged and leaves the kept answer alone.
  EXPECT_EQ(shared.reply(list, 3, answer("[1]")), R"({"tag":5,"ok":[1]})");
  EXPECT_EQ(shared.reply(list, 5, voded::CommandResult::failure("Задача не найдена")), R"({"err":"Задача не найдена"})");
  EXPECT_EQ(shared.reply(list, 5, answer("[1]")), R"({"same":5})");
  // An answer given as a value is written out alike: the same text is the same answer.
  EXPECT_EQ(shared.reply(list, 5, voded::CommandResult::success(Json::array({1}))), R"({"same":5})");
  EXPECT_EQ(shared.reply(list, 5, voded::CommandResult::success(Json::array({2}))), R"({"tag":6,"ok":[2]})");
}

TEST(BridgeSharedAnswersTest, OnlyTheMostRecentlyAnsweredRequestsAreKept) {
  platform::SharedAnswers shared;
  EXPECT_EQ(shared.reply("first", 0, answer("0")), R"({"tag":1,"ok":0})");
  for (int i = 0; i < 23; ++i) shared.reply("other " + std::to_string(i), 0, answer("0"));  // tags 2..24
  // The 24 kept: the first is still among them, and asking for it makes it the most recent.
  EXPECT_EQ(shared.reply("first", 1, answer("0")), R"({"same":1})");
  shared.reply("one more", 0, answer("0"));  // tag 25
  EXPECT_EQ(shared.reply("first", 1, answer("0")), R"({"same":1})");
  // The least recently answered one made room.
  EXPECT_EQ(shared.reply("other 0", 2, answer("0")), R"({"tag":26,"ok":0})");
}

// A long answer waits under an id of its own until its page fetches it, is handed out once, and a
// page that never asks (loaded again meanwhile) leaves only the last few behind.
TEST(BridgeFetchedAnswersTest, AnAnswerIsHandedOutOnceByItsIdAndOnlyTheLastFewWait) {
  platform::FetchedAnswers answers;
  auto id_of = [](const std::string& reply) {
    voded::Json r = voded::Json::parse(reply);
    EXPECT_EQ(r.size(), 1u) << reply;
    return r.at("fetch").get<std::string>();
  };
  auto list = std::make_shared<const std::string>(R"({"ok":[1,2,3]})");
  const std::string id = id_of(answers.put(list));
  EXPECT_EQ(id.size(), 64u);
  EXPECT_EQ(answers.take(std::string(64, '0')), nullptr);
  EXPECT_EQ(answers.take(id.substr(0, 63)), nullptr);
  EXPECT_EQ(answers.take(id).get(), list.get());
  EXPECT_EQ(answers.take(id), nullptr);

  std::vector<std::string> ids;
  for (std::size_t i = 0; i <= platform::FetchedAnswers::kKept; ++i) {
    ids.push_back(id_of(answers.put(std::make_shared<const std::string>(std::to_string(i)))));
  }
  EXPECT_NE(ids[0], ids[1]);
  EXPECT_EQ(answers.take(ids[0]), nullptr);
  for (std::size_t i = 1; i < ids.size(); ++i) EXPECT_EQ(*answers.take(ids[i]), std::to_string(i));
}

TEST(BridgeMessageTest, DeeplyNestedMessagesAreRefusedWithoutBringingDownTheProcess) {
  // Copying or writing out a value nested this deep recursed past the main thread's stack; the
  // message is refused before a value is built.
  auto message = [](const std::string& args) {
    return R"({"cmd":"recurrence_set","args":)" + args + R"(,"key":")" + kKey + R"("})";
  };
  auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  platform::ParsedMessage deep = platform::parse_bridge_message(message(nested(100000)), kKey);
  EXPECT_FALSE(deep.message);
  EXPECT_EQ(deep.error, platform::kMalformedMessageText);
  EXPECT_FALSE(platform::parse_bridge_message(message(R"({"rule":)" + nested(200) + "}"), kKey).message);

  // Ordinary nesting passes, and brackets inside texts are no nesting at all.
  platform::ParsedMessage fine = platform::parse_bridge_message(message(R"({"rule":)" + nested(100) + "}"), kKey);
  ASSERT_TRUE(fine.message) << fine.error;
  Json copy = fine.message->args;
  EXPECT_EQ(copy["rule"].dump(), nested(100));
  // A backslash and a quote, both escaped in the message text, then brackets.
  std::string text = "\\\"" + std::string(100000, '[');
  platform::ParsedMessage texts = platform::parse_bridge_message(message(Json{{"title", text}}.dump()), kKey);
  ASSERT_TRUE(texts.message) << texts.error;
  EXPECT_EQ(texts.message->args["title"], text);
}

TEST(BridgeOriginTest, OnlyTheProgramsOwnOriginMayCall) {
  struct Case {
    const char* uri;
    bool ours;
  } cases[] = {
      {"voded://localhost/index.html", true},
      {"voded://localhost/index.html?view=task&id=1", true},
      {"voded://localhost", true},
      {"voded://localhost.example.com/index.html", false},
      {"voded://localhost:8080/index.html", false},
      {"voded://other/index.html", false},
      {"https://localhost/index.html", false},
      {"asset://localhost/%2Ftmp%2Fa.html", false},
      {"about:blank", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::is_app_origin(c.uri), c.ours) << c.uri;
}

TEST(BridgeCapabilityTest, ShellCommandsOnlyForMainAndTaskWindows) {
  Json config = voded::build_app_context().config;
  struct Case {
    const char* label;
    const char* command;
    bool allowed;
  } cases[] = {
      {"main", "plugin:event|listen", true},
      {"main", "plugin:event|emit", true},
      {"task-0193a1b2", "plugin:event|unlisten", true},
      {"task-0193a1b2", "plugin:window|start_dragging", true},
      {"task-0193a1b2", "plugin:window|internal_toggle_maximize", true},
      {"settings", "plugin:event|listen", false},
      {"task", "plugin:event|listen", false},
      {"Main", "plugin:event|listen", false},
      {"main", "plugin:window|destroy", false},
      {"main", "plugin:opener|open_path", false},
      {"main", "plugin:event", false},
      {"main", "event|listen", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::capability_allows(config, c.label, c.command), c.allowed) << c.label << " " << c.command;
  }
}

// A bus over three windows that records each delivery as "window event payload".
struct BridgeEventBusTest : ::testing::Test {
  std::vector<std::string> got;
  EventBus bus{[this](const std::string& w, const std::string& e, const Json& p) {
    got.push_back(w + " " + e + " " + p.dump());
  }};

  void listen(const std::string& window, const std::string& event, int64_t id) {
    auto r = bus.handle(window, "plugin:event|listen", Json{{"event", event}, {"handler", id}});
    ASSERT_TRUE(r && r->ok) << (r ? r->error : "not an event command");
    EXPECT_EQ(r->value, id);
  }
};

TEST_F(BridgeEventBusTest, PageEmitReachesEveryListeningWindowTheSenderToo) {
  listen("main", "task-changed", 1);
  listen("task-a", "task-changed", 1);
  listen("task-b", "theme-changed", 1);
  auto r = bus.handle("task-a", "plugin:event|emit",
                      Json{{"event", "task-changed"}, {"payload", {{"taskId", "a"}, {"source", "card-x"}}}});
  ASSERT_TRUE(r && r->ok);
  EXPECT_EQ(got, (std::vector<std::string>{R"(main task-changed {"taskId":"a","source":"card-x"})",
                                           R"(task-a task-changed {"taskId":"a","source":"card-x"})"}));
}

TEST_F(BridgeEventBusTest, EventForOneWindowReachesOnlyThatWindow) {
  listen("main", "task-close-requested", 1);
  listen("task-a", "task-close-requested", 3);
  listen("task-b", "task-close-requested", 2);
  bus.emit("task-b", "task-close-requested", nullptr);
  EXPECT_EQ(got, (std::vector<std::string>{"task-b task-close-requested null"}));
}

TEST_F(BridgeEventBusTest, UnlistenedAndForgottenWindowsHearNothingMore) {
  listen("main", "panel-shown", 1);
  listen("main", "panel-shown", 2);
  listen("task-a", "panel-shown", 1);
  auto r = bus.handle("main", "plugin:event|unlisten", Json{{"event", "panel-shown"}, {"eventId", 1}});
  ASSERT_TRUE(r && r->ok);
  bus.emit(platform::kAllWindows, "panel-shown", nullptr);
  EXPECT_EQ(got.size(), 2u) << "main still has listener 2";
  got.clear();
  bus.handle("main", "plugin:event|unlisten", Json{{"event", "panel-shown"}, {"eventId", 2}});
  bus.forget_window("task-a");
  bus.emit(platform::kAllWindows, "panel-shown", nullptr);
  EXPECT_TRUE(got.empty());
}

// A page loaded again (after its web process ended) must start in the panel's current look.
TEST_F(BridgeEventBusTest, PageThatStartsListeningHearsThePanelsLastLook) {
  bus.emit("main", "task-changed", nullptr);
  listen("main", "task-changed", 1);
  listen("main", "panel-shown", 2);
  EXPECT_TRUE(got.empty()) << "moments are not repeated, and no look was sent yet";

  bus.emit("main", "panel-shown", nullptr);
  got.clear();
  bus.forget_window("main");
  listen("main", "panel-hide", 1);
  listen("main", "panel-shown", 2);
  listen("task-a", "panel-shown", 1);
  EXPECT_EQ(got, (std::vector<std::string>{"main panel-shown null"})) << "only main's own page, only its last look";

  bus.emit("main", "panel-hide", nullptr);
  got.clear();
  bus.forget_window("main");
  listen("main", "panel-shown", 1);
  listen("main", "panel-hide", 2);
  EXPECT_EQ(got, (std::vector<std::string>{"main panel-hide null"}));
}

TEST_F(BridgeEventBusTest, BadEventCommandsAreRefusedAndOtherNamesLeftAlone) {
  struct Case {
    const char* cmd;
    Json args;
  } cases[] = {
      {"plugin:event|listen", Json{{"event", ""}, {"handler", 1}}},
      {"plugin:event|listen", Json{{"event", "a b"}, {"handler", 1}}},
      {"plugin:event|listen", Json{{"event", "x"}, {"handler", "1"}}},
      {"plugin:event|listen", Json::array()},
      {"plugin:event|unlisten", Json{{"event", "x"}}},
      {"plugin:event|emit", Json{{"payload", 1}}},
  };
  for (const Case& c : cases) {
    auto r = bus.handle("main", c.cmd, c.args);
    ASSERT_TRUE(r) << c.cmd;
    EXPECT_FALSE(r->ok) << c.cmd << " " << c.args.dump();
  }
  EXPECT_FALSE(bus.handle("main", "plugin:event|emit_to", Json::object()));
  EXPECT_FALSE(bus.handle("main", "counters", Json::object()));
  EXPECT_TRUE(bus.listeners_of("x").empty());
}

TEST(BridgeScriptTest, LabelAndKeyAreEmbeddedAsStringLiterals) {
  // A label is program data, but it lands inside script text: it must stay a string literal.
  std::string script = platform::bridge_script(kKey, "task-\"</script>\\");
  EXPECT_NE(script.find(voded::to_json_text(Json(kKey))), std::string::npos);
  EXPECT_NE(script.find(R"("task-\"</script>\\")"), std::string::npos);
  // Placeholder names of the script inside a label are the label's own text.
  script = platform::bridge_script(kKey, "task-__ASSET_ROOT____HANDLER____KEY__");
  EXPECT_NE(script.find(R"(const LABEL = "task-__ASSET_ROOT____HANDLER____KEY__";)"), std::string::npos);
}

}  // namespace
