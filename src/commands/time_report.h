// The time report: per task, the minutes of its live time entries within a period, optionally
// limited to one group (or to tasks without one) and to tasks carrying every one of a set of
// tags; answered as JSON rows or exported as a CSV or SpreadsheetML 2003 file into `exports`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lib/call.h"
#include "lib/db.h"

namespace voded {

struct AppState;

struct TimeReportFilter {
  std::string from;  // first day, "%Y-%m-%d"
  std::string to;    // last day, included
  // Missing or "all": any group; "none": tasks without a group; else that group id, byte for byte.
  std::optional<std::string> group_id;
  // Every id must be linked to the task (live link, live tag).
  std::optional<std::vector<std::string>> tag_ids;
};

struct TimeReportRow {
  std::string task_id;
  std::string title;
  std::optional<std::string> group_name;
  int32_t priority = 0;
  std::optional<int64_t> planned_minutes;
  int64_t spent_minutes = 0;
  int64_t entry_count = 0;
};

// The whole text of the CSV export file.
std::string time_report_csv(const std::vector<TimeReportRow>& rows);

Json cmd_time_report(Call& c);
Json cmd_time_report_export(Call& c);

}  // namespace voded
