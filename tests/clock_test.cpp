/*
 * Checks stamps, UTC text, local dates and generated ids against a clock that moves only when a
 * test moves it. The fixture installs that clock as the time source, while the Hlc object carries
 * its state from one stamp to the next, so the order of stamps and clock changes within a test
 * matters.
 */
#include "lib/clock.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "lib/hlc.h"
#include "lib/ids.h"
#include "support/sandbox.h"

namespace voded {
namespace {

using testing::FixedClock;
using testing::TzGuard;
using testing::utc_ms;

class ClockTest : public ::testing::Test {
 protected:
  void SetUp() override { set_time_source(&clock); }
  // The source points at a member of the fixture, so it must be cleared before the fixture is
  // destroyed.
  void TearDown() override { set_time_source(nullptr); }
  FixedClock clock{utc_ms(2025, 3, 1, 8, 15, 30, 250)};
  Hlc hlc{"dev", 0, 0};
};

TEST_F(ClockTest, StampsCountUpWithinOneMillisecondAndRestartWhenItAdvances) {
  const int64_t ms = clock.now_ms();
  // The milliseconds have 13 digits here, so two zeros fill the field of 15.
  EXPECT_EQ(hlc_stamp(hlc), "00" + std::to_string(ms) + ":000000:dev");
  EXPECT_EQ(hlc_stamp(hlc), "00" + std::to_string(ms) + ":000001:dev");
  clock.advance(1);
  EXPECT_EQ(hlc_stamp(hlc), "00" + std::to_string(ms + 1) + ":000000:dev");
}

TEST_F(ClockTest, ClockSetBackKeepsStampsIncreasing) {
  std::string prev = hlc_stamp(hlc);
  clock.advance(-60'000);
  for (int i = 0; i < 5; ++i) {
    std::string next = hlc_stamp(hlc);
    EXPECT_LT(prev, next);
    prev = next;
  }
  // With the clock a minute behind, the stamps keep the old milliseconds and only count up: the
  // first had 0, the five in the loop have 1 to 5.
  EXPECT_NE(prev.find(":000005:"), std::string::npos);
  clock.advance(120'000);  // the wall clock passes the old time again
  std::string after = hlc_stamp(hlc);
  EXPECT_LT(prev, after);
  EXPECT_NE(after.find(":000000:"), std::string::npos);
}

TEST_F(ClockTest, StampHasFifteenAndSixDigitsAndTheDeviceId) {
  Hlc real{"0190a3b4-0000-7000-8000-000000000000", 0, 0};
  std::string stamp = hlc_stamp(real);
  // 15 + 1 + 6 + 1 + 36 characters.
  EXPECT_EQ(stamp.size(), 59u);
  EXPECT_TRUE(std::regex_match(stamp, std::regex(R"(\d{15}:\d{6}:0190a3b4-0000-7000-8000-000000000000)")));
}

TEST_F(ClockTest, UtcTextHasExactlyThreeDecimals) {
  EXPECT_EQ(utc_now_text(), "2025-03-01T08:15:30.250Z");
  EXPECT_EQ(utc_time_text(utc_ms(2025, 12, 31, 23, 59, 59, 0)), "2025-12-31T23:59:59.000Z");
  // Times before 1970 must round down to the second: -1 ms is 999 ms into the previous second.
  EXPECT_EQ(utc_time_text(-1), "1969-12-31T23:59:59.999Z");
}

TEST_F(ClockTest, LocalDateFollowsTheTimeZone) {
  // 22:30 UTC is 01:30 the next day in Moscow but 17:30 the same day in New York.
  clock.set(utc_ms(2025, 3, 1, 22, 30));
  {
    TzGuard tz("Europe/Moscow");  // UTC+3: already the next day
    EXPECT_EQ(local_today(), "2025-03-02");
  }
  {
    TzGuard tz("America/New_York");
    EXPECT_EQ(local_today(), "2025-03-01");
  }
}

TEST_F(ClockTest, IdsAreVersionSevenWithTheirMillisecondsUpFront) {
  // The clock stands still, so all the ids share their milliseconds and must differ in the
  // remaining digits.
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    std::string id = new_id();
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"))) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 100u);
  char hex[16];
  std::snprintf(hex, sizeof hex, "%012llx", static_cast<unsigned long long>(clock.now_ms()));
  std::string id = new_id();
  // The 48-bit time fills the first 12 hex digits; index 8 is the hyphen between them.
  EXPECT_EQ(id.substr(0, 8) + id.substr(9, 4), hex);
}

}  // namespace
}  // namespace voded
