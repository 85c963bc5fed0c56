/*
 * Gives a test its own temporary data folder, pinned time zone, hand-moved clock and recording
 * application double. SetUp fixes the zone and the clock before open() creates the FakeApp and the
 * storage, so times taken at start-up are already predictable. TearDown releases both owners
 * before it deletes the folder. Commands go through call(), to which ok() and err() add the
 * expected outcome.
 */
#include "support/sandbox.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <random>

#include "app/command_table.h"
#include "app/setup.h"
#include "lib/data_dir.h"

namespace voded::testing {

int64_t utc_ms(int y, unsigned m, unsigned d, int hh, int mm, int ss, int ms) {
  using namespace std::chrono;
  sys_days date{year{y} / month{m} / day{d}};
  // 86400LL widens the sum to 64 bits before the milliseconds are reached. 1970-01-02 00:00:01.005
  // gives (86400 + 1) * 1000 + 5 = 86401005.
  return (date.time_since_epoch().count() * 86400LL + hh * 3600LL + mm * 60LL + ss) * 1000LL + ms;
}

TzGuard::TzGuard(const char* tz) {
  const char* old = std::getenv("TZ");
  had_old_ = old != nullptr;
  // The value is copied because the setenv below may invalidate the pointer getenv returned.
  // had_old_ keeps a variable set to "" apart from one that was not set.
  if (old) old_ = old;
  setenv("TZ", tz, 1);
  tzset();
}

TzGuard::~TzGuard() {
  if (had_old_) {
    setenv("TZ", old_.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

EnvGuard::EnvGuard(const char* name, const char* value) : name_(name) {
  const char* old = std::getenv(name);
  had_old_ = old != nullptr;
  if (old) old_ = old;
  if (value) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
}

EnvGuard::~EnvGuard() {
  if (had_old_) {
    setenv(name_.c_str(), old_.c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

FakeApp::FakeApp() {
  platform::WindowDefinition main;
  main.label = "main";
  main.visible = false;
  (void)create_window(main);  // the first window of an empty table cannot be refused
  // The configuration carries a default window icon, and start-up needs it for the tray.
  icon_rgba.assign(2 * 2 * 4, 0xff);
  icon_size = {2, 2};
  // The log starts empty, so what the constructor itself caused is not taken for a request of the
  // program.
  calls.clear();
}

platform::Status FakeApp::record(const std::string& operation, const std::string& detail) const {
  calls.push_back(detail.empty() ? operation : operation + " " + detail);
  // The lookup comes after the logging, so a call made to fail still appears in calls. It goes by
  // the operation alone, whatever the detail.
  auto it = failures_.find(operation);
  if (it != failures_.end()) return platform::Status::failure(it->second);
  return {};
}

std::vector<std::string> FakeApp::event_names() const {
  std::vector<std::string> names;
  for (const Event& e : events) names.push_back(e.name + " -> " + e.target);
  return names;
}

void FakeApp::deliver(const std::string& target, const std::string& event, const platform::Json& payload) {
  events.push_back({target, event, payload});
}

void SandboxedTest::SetUp() {
  // One generator serves the whole process, so successive tests draw different folder names.
  static std::mt19937_64 rng{std::random_device{}()};
  dir = std::filesystem::temp_directory_path() / ("voded-test-" + std::to_string(rng()));
  std::filesystem::create_directories(dir);
  tz = std::make_unique<TzGuard>("Europe/Moscow");
  clock.set(utc_ms(2025, 3, 1, 10, 0, 0));
  set_time_source(&clock);
  open();
}

void SandboxedTest::TearDown() {
  app.reset();
  state.reset();
  // The clock is a member of the fixture, so the global pointer to it must be gone before the
  // fixture is.
  set_time_source(nullptr);
  tz.reset();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

void SandboxedTest::open() {
  // On a re-open the test's share of the old state and then the old application go before the same
  // folder is opened again.
  state.reset();
  app = std::make_unique<FakeApp>();
  hand_over_command_table(*app, command_table());
  create_data_folders(dir);
  state = open_storage(dir);
  app->manage(state);
}

CommandResult SandboxedTest::call(std::string_view cmd, const Json& args) { return invoke_command(*app, cmd, args); }

Json SandboxedTest::ok(std::string_view cmd, const Json& args) {
  CommandResult r = call(cmd, args);
  EXPECT_TRUE(r.ok) << cmd << " " << to_json_text(args) << " failed: " << r.error;
  return r.answer();
}

std::string SandboxedTest::err(std::string_view cmd, const Json& args) {
  CommandResult r = call(cmd, args);
  EXPECT_FALSE(r.ok) << cmd << " " << to_json_text(args) << " answered " << r.answer_text();
  return r.error;
}

Db& SandboxedTest::db() { return (*state->lock()).conn; }

}  // namespace voded::testing
