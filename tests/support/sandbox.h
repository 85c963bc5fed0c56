// Test support: a temporary data folder per test, a fixed clock, a pinned time zone, and a
// platform double that records what the program asked of it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "lib/app_state.h"
#include "lib/clock.h"
#include "lib/dispatch.h"
#include "platform/platform.h"

namespace voded::testing {

// A clock the test moves by hand.
class FixedClock final : public TimeSource {
 public:
  explicit FixedClock(int64_t ms) : ms_(ms) {}
  int64_t now_ms() const override { return ms_; }
  void set(int64_t ms) { ms_ = ms; }
  void advance(int64_t ms) { ms_ += ms; }

 private:
  int64_t ms_;
};

// UTC ms of a UTC calendar time, for readable fixtures.
int64_t utc_ms(int y, unsigned m, unsigned d, int hh = 0, int mm = 0, int ss = 0, int ms = 0);

// Sets TZ for the lifetime of the guard.
class TzGuard {
 public:
  explicit TzGuard(const char* tz);
  ~TzGuard();

 private:
  std::string old_;
  bool had_old_;
};

// Sets or clears an environment variable for the lifetime of the guard.
class EnvGuard {
 public:
  EnvGuard(const char* name, const char* value);  // nullptr clears it
  ~EnvGuard();

 private:
  std::string name_, old_;
  bool had_old_;
};

// The platform double: records every call, events included, and can be told to fail a call.
class FakeApp : public platform::App {
 public:
  struct Event {
    std::string target, name;
    platform::Json payload;
  };

  platform::Status emit(const std::string& target, const std::string& event, const platform::Json& payload) override;
  platform::Status allow_asset_directory(const std::string& path, bool recursive) override;
  bool has_window(const std::string& label) const override;
  void post_to_main(std::function<void()> fn) override;

  // Fails every later call of this operation ("emit", "allow_asset_directory", ...) with the text.
  void fail(const std::string& operation, const std::string& text) { failures_[operation] = text; }
  void run_posted();

  std::vector<std::string> calls;
  std::vector<Event> events;
  std::set<std::string> windows{"main"};

 private:
  platform::Status record(const std::string& operation, const std::string& detail);
  std::map<std::string, std::string> failures_;
  std::vector<std::function<void()>> posted_;
};

// A fresh data folder per test, the storage opened on it as start-up does, a fixed clock at
// 2025-03-01 10:00 UTC in Europe/Moscow, and helpers to call commands by name.
class SandboxedTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Opens (or re-opens) the storage of the sandbox as a new run would.
  void open();
  Json ok(std::string_view cmd, const Json& args = Json::object());   // fails the test on an error
  std::string err(std::string_view cmd, const Json& args = Json::object());  // fails on success
  CommandResult call(std::string_view cmd, const Json& args = Json::object());
  Db& db();  // the run's connection, for arranging and inspecting rows (never while a command runs)

  std::filesystem::path dir;
  FixedClock clock{0};
  std::unique_ptr<TzGuard> tz;
  std::unique_ptr<FakeApp> app;
  std::shared_ptr<AppState> state;
};

}  // namespace voded::testing
