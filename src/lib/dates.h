// Calendar dates as "%Y-%m-%d" text. Due dates are compared as text in SQL, so only the exact form
// is accepted: four-two-two digits, a real calendar date, years 0001 to 9999.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace voded {

std::optional<std::chrono::sys_days> parse_date(std::string_view text);
std::string format_date(std::chrono::sys_days day);
// "%d.%m.%Y", the form of dates shown to people in exported text.
std::string format_date_dmy(std::chrono::sys_days day);
// 0 = Monday ... 6 = Sunday.
unsigned weekday_index(std::chrono::sys_days day);

}  // namespace voded
