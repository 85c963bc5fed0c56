/*
 * Answers "now" from a replaceable source and turns millisecond moments into UTC or local text. An
 * atomic pointer holds the source in use, at first the system clock, and each reading loads it
 * afresh, so a swap takes effect at the next call. UTC text comes from arithmetic alone, local
 * text from localtime_r and strftime.
 */
#include "lib/clock.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace voded {

namespace {

class SystemTimeSource final : public TimeSource {
 public:
  int64_t now_ms() const override {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  }
  int64_t now_ns() const override {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
  }
};

const SystemTimeSource system_source;
std::atomic<const TimeSource*> current{&system_source};

// Rounds down where plain division rounds towards zero, so moments before 1970 land in the right
// second and day: floor_div(-1, 1000) is -1, not 0.
int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

void set_time_source(const TimeSource* source) { current.store(source ? source : &system_source); }

int64_t now_ms() { return current.load()->now_ms(); }

int64_t now_ns() { return current.load()->now_ns(); }

std::string utc_time_text(int64_t ms) {
  using namespace std::chrono;
  int64_t secs = floor_div(ms, 1000);
  // Stays within 0 to 999 because secs was rounded down: ms = -1 gives secs = -1 and millis = 999,
  // hence 1969-12-31T23:59:59.999Z.
  int millis = static_cast<int>(ms - secs * 1000);
  sys_days day{days{floor_div(secs, 86400)}};
  int64_t rest = secs - floor_div(secs, 86400) * 86400;
  year_month_day ymd{day};
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60),
                static_cast<int>(rest % 60), millis);
  return buf;
}

std::string utc_now_text() { return utc_time_text(now_ms()); }

namespace {

// The local broken-down time of a moment (for file names built with strftime).
std::tm local_tm(int64_t ms) {
  std::time_t t = static_cast<std::time_t>(floor_div(ms, 1000));
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

}  // namespace

std::string local_time_format(int64_t ms, const char* strftime_format) {
  std::tm tm = local_tm(ms);
  char buf[128];
  std::size_t n = std::strftime(buf, sizeof buf, strftime_format, &tm);
  // strftime answers 0 and leaves the buffer unspecified when the result does not fit, so the
  // length decides: such a format gives empty text.
  return std::string(buf, n);
}

std::string local_date_text(int64_t ms) { return local_time_format(ms, "%Y-%m-%d"); }

std::string local_today() { return local_date_text(now_ms()); }

}  // namespace voded
