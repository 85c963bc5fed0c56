// The command runner: opens the data folder of BRENVO_DATA_DIR as the program's start-up does
// (storage steps only, no desktop), then reads one JSON request per line from standard input,
// {"cmd": NAME, "args": {...}}, and writes one line per request: {"ok": VALUE} or {"err": TEXT}.
// Events the commands emit are written before the answer as
// {"event": NAME, "target": LABEL or "*", "payload": VALUE}.
#include <cstdio>
#include <iostream>
#include <string>

#include "app/command_table.h"
#include "app/setup.h"
#include "headless/headless.h"
#include "host/bridge.h"
#include "lib/dispatch.h"
#include "lib/request_json.h"

int main() {
  platform::HeadlessApp app;
  app.set_event_sink([](const std::string& target, const std::string& event, const platform::Json& payload) {
    voded::Json line = {{"event", event}, {"target", target}, {"payload", payload}};
    std::cout << voded::to_json_text(line) << '\n';
  });
  try {
    voded::setup_storage(app);
    voded::hand_over_command_table(app, voded::command_table());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }

  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    voded::CommandResult result = voded::CommandResult::failure("");
    // A value nested that deep parses, but copying or writing it out recurses once per level.
    const bool too_deep = platform::json_nested_too_deep(line);
    voded::WideIntegers wide;
    voded::Json request = too_deep ? voded::Json() : voded::parse_request_json(line, &wide);
    // A request line can be a large image's bytes as numbers; they are read, the text can go.
    std::string().swap(line);
    if (too_deep) {
      result = voded::CommandResult::failure("request nests deeper than any command reads");
    } else if (request.is_discarded() || !request.is_object() || !request.contains("cmd") || !request["cmd"].is_string()) {
      result = voded::CommandResult::failure("request must be a JSON object {\"cmd\": NAME, \"args\": {...}}");
    } else {
      auto args = request.find("args");
      result = voded::invoke_command(app, request["cmd"].get<std::string>(),
                                     args == request.end() ? voded::Json::object() : std::move(*args), "main",
                                     voded::wide_integers_inside(wide, "/args"));
    }
    app.drain_posted();
    // A long answer text goes out around its envelope, not copied into one.
    if (result.ok && result.json_text) {
      std::cout << voded::CommandResult::kOkOpen << *result.json_text << voded::CommandResult::kOkClose;
    } else {
      std::cout << result.envelope();
    }
    std::cout << '\n' << std::flush;
  }
  return 0;
}
