// The time report: per task, the minutes of its live time entries within a period, optionally
// limited to one group (or to tasks without one) and to tasks carrying every one of a set of
// tags; answered as JSON rows or exported as a CSV or SpreadsheetML 2003 file into `exports`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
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

// Checks the period (start, end, order: the first failure is thrown as CommandError) and answers
// the two dates in canonical form. Needs no database, so callers run it before taking the lock.
std::pair<std::string, std::string> check_time_report_period(const TimeReportFilter& filter);

// The report rows, most minutes first, equal sums by title. The caller holds the data lock.
// Throws CommandError for the period and DbError for the statement.
std::vector<TimeReportRow> query_time_report(Db& db, const TimeReportFilter& filter);

Json time_report_json(const std::vector<TimeReportRow>& rows);

// The whole text of each export file.
std::string time_report_csv(const std::vector<TimeReportRow>& rows);
std::string time_report_spreadsheet(const std::vector<TimeReportRow>& rows);

// Runs the report under the data lock, then, with the lock released, builds the file for `format`
// ("csv" or "excel") and writes it whole into `exports`. Answers the file's full path.
std::string export_time_report(AppState& state, const TimeReportFilter& filter, const std::string& format);

Json cmd_time_report(Call& c);
Json cmd_time_report_export(Call& c);

}  // namespace voded
