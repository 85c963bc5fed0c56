// The one time source of the program. Every reading of "now" goes through it, so tests can fix the
// clock; local dates come from it through localtime_r, which agrees with SQLite's 'localtime'.
#pragma once

#include <cstdint>
#include <string>

namespace voded {

class TimeSource {
 public:
  virtual ~TimeSource() = default;
  // UTC Unix time in whole milliseconds.
  virtual int64_t now_ms() const = 0;
  // UTC Unix time in nanoseconds, for names that must differ within one millisecond; a source
  // that only keeps milliseconds answers their start.
  virtual int64_t now_ns() const { return now_ms() * 1'000'000; }
};

// nullptr restores the system clock. The source must outlive its use.
void set_time_source(const TimeSource* source);
int64_t now_ms();
int64_t now_ns();

// "2025-03-01T08:15:30.250Z": RFC 3339 in UTC with exactly three decimals, so text order is time order.
std::string utc_time_text(int64_t ms);
std::string utc_now_text();

// The local calendar date of a moment as "%Y-%m-%d", and today's.
std::string local_date_text(int64_t ms);
std::string local_today();

std::string local_time_format(int64_t ms, const char* strftime_format);

}  // namespace voded
