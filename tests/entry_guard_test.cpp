#include "host/entry_guard.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

TEST(EntryGuardTest, NothingThrownReachesTheCallerWhoGetsTheFallbackAndALine) {
  struct Case {
    const char* what;
    int (*fn)();
    int want;
    const char* line;
  } cases[] = {
      {"a value", [] { return 7; }, 7, ""},
      {"a standard exception", []() -> int { throw std::runtime_error("disk gone"); }, -1,
       "internal error in a timer callback: disk gone\n"},
      {"anything else", []() -> int { throw 42; }, -1, "internal error in a timer callback: unknown exception\n"},
  };
  // Capturing has to start before the guarded call, and a normal return must leave stderr empty.
  for (const Case& c : cases) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(platform::guard_entry("a timer callback", -1, c.fn), c.want) << c.what;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line) << c.what;
  }
}

// Without a value there is no fallback to pass, and the count shows that a failed callback is not
// tried again.
TEST(EntryGuardTest, AnEntryPointWithoutAValueRunsOnceAndSwallowsWhatItThrows) {
  int runs = 0;
  ::testing::internal::CaptureStderr();
  platform::guard_entry("a tray callback", [&runs] {
    ++runs;
    throw std::logic_error("no menu");
  });
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "internal error in a tray callback: no menu\n");
}

}  // namespace
