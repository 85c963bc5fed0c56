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

#include "headless/simulated.h"
#include "lib/app_state.h"
#include "lib/clock.h"
#include "lib/dispatch.h"

namespace voded::testing {

// A clock the test moves by hand, in milliseconds or, where names must differ within one,
// in nanoseconds.
class FixedClock final : public TimeSource {
 public:
  explicit FixedClock(int64_t ms) : ns_(ms * 1'000'000) {}
  int64_t now_ms() const override { return ns_ / 1'000'000; }
  int64_t now_ns() const override { return ns_; }
  void set(int64_t ms) { ns_ = ms * 1'000'000; }
  void advance(int64_t ms) { ns_ += ms * 1'000'000; }
  void advance_ns(int64_t ns) { ns_ += ns; }

 private:
  int64_t ns_;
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

// The platform double: the simulated desktop of headless/simulated.h (window table, scripted
// monitors and cursor, timers, tray, ...), plus a log of every call and event and failure injection.
class FakeApp : public platform::SimulatedApp {
 public:
  struct Event {
    std::string target, name;
    platform::Json payload;
  };

  FakeApp();

  // Fails every later call of this operation ("emit", "allow_asset_directory", "set_position", ...)
  // with the text.
  void fail(const std::string& operation, const std::string& text) { failures_[operation] = text; }
  void heal(const std::string& operation) { failures_.erase(operation); }

  mutable std::vector<std::string> calls;
  std::vector<Event> events;
  // The events so far as "name -> target", in the order they were sent.
  std::vector<std::string> event_names() const;

 protected:
  platform::Status record(const std::string& operation, const std::string& detail) const override;
  void deliver(const std::string& target, const std::string& event, const platform::Json& payload) override;

 private:
  std::map<std::string, std::string> failures_;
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
