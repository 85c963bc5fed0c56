/*
 * Converts between calendar days and fixed-width date text, and numbers weekdays from Monday.
 * Parsing checks the shape first, then the digits, then the calendar, and answers nullopt at the
 * first failure.
 */
#include "lib/dates.h"

#include <cstdio>

namespace voded {

std::optional<std::chrono::sys_days> parse_date(std::string_view t) {
  if (t.size() != 10 || t[4] != '-' || t[7] != '-') return std::nullopt;
  // Gives -1 for any non-digit, so signs and spaces are refused.
  auto digits = [&](std::size_t from, std::size_t n) -> int {
    int v = 0;
    for (std::size_t i = from; i < from + n; ++i) {
      if (t[i] < '0' || t[i] > '9') return -1;
      v = v * 10 + (t[i] - '0');
    }
    return v;
  };
  int y = digits(0, 4), m = digits(5, 2), d = digits(8, 2);
  // Year 0000 is refused here; month or day 00 passes and is caught by ok() below, as is
  // 2023-02-29.
  if (y < 1 || m < 0 || d < 0) return std::nullopt;
  std::chrono::year_month_day ymd{std::chrono::year{y}, std::chrono::month{static_cast<unsigned>(m)},
                                  std::chrono::day{static_cast<unsigned>(d)}};
  if (!ymd.ok()) return std::nullopt;
  return std::chrono::sys_days{ymd};
}

std::string format_date(std::chrono::sys_days day) {
  std::chrono::year_month_day ymd{day};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  return buf;
}

std::string format_date_dmy(std::chrono::sys_days day) {
  std::chrono::year_month_day ymd{day};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02u.%02u.%04d", static_cast<unsigned>(ymd.day()),
                static_cast<unsigned>(ymd.month()), static_cast<int>(ymd.year()));
  return buf;
}

unsigned weekday_index(std::chrono::sys_days day) {
  // ISO numbering runs from Monday 1 to Sunday 7, so subtracting one gives 0 to 6.
  return std::chrono::weekday{day}.iso_encoding() - 1;
}

}  // namespace voded
