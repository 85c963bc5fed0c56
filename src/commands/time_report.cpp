#include "commands/time_report.h"

#include <filesystem>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "domain/task.h"
#include "lib/app_state.h"
#include "lib/clock.h"
#include "lib/command_args.h"
#include "lib/dates.h"
#include "lib/files.h"
#include "lib/text.h"

namespace voded {

namespace fs = std::filesystem;

namespace {

// Stands in for a missing group name in both file formats; the JSON answer keeps null instead.
constexpr std::string_view kNoGroupText = "Без группы";

// The inner join leaves out tasks with no live entry in the period, while the LEFT JOIN keeps
// tasks that have no group. Conditions are appended straight after the WHERE clause, so each must
// begin with " AND", and ?1 and ?2 stay reserved for the two dates.
constexpr std::string_view kReportHead =
    "SELECT t.id, t.title, g.name AS group_name, t.priority, t.planned_minutes, "
    "SUM(te.minutes) AS spent_minutes, COUNT(te.id) AS entry_count "
    "FROM time_entries te JOIN voded t ON t.id = te.task_id LEFT JOIN groups g ON g.id = t.group_id "
    "WHERE te.deleted_hlc IS NULL AND t.deleted_hlc IS NULL AND te.entry_date BETWEEN ?1 AND ?2";

// Both the link and the tag itself must be live for a tag to count.
constexpr std::string_view kTagCondition =
    " AND EXISTS (SELECT 1 FROM task_tags tt JOIN tags tg ON tg.id = tt.tag_id "
    "WHERE tt.task_id = t.id AND tt.tag_id = ?{} AND tt.deleted_hlc IS NULL AND tg.deleted_hlc IS NULL)";

constexpr std::string_view kReportTail = " GROUP BY t.id ORDER BY spent_minutes DESC, t.title ASC";

// Column titles shared by both file formats. Each row writer emits its values by hand in this
// order, spent before planned, so a change here must be repeated in both.
const char* const kHeader[] = {"Задача", "Группа", "Приоритет", "Потрачено, мин", "План, мин", "Записей"};

// Puts a parameter number into the template's single "{}": n = 4 gives "tt.tag_id = ?4".
std::string tag_condition(int n) {
  std::string out(kTagCondition);
  out.replace(out.find("{}"), 2, std::to_string(n));
  return out;
}

// ---- CSV ----

void append_csv_field(std::string& out, std::string_view text) {
  // Quotes are added only when the text holds the separator, a quote or a line break; a comma
  // needs none. Inside quotes each quote is doubled, so a;"b" is written as "a;""b""".
  if (text.find_first_of(";\"\r\n") == std::string_view::npos) {
    out += text;
    return;
  }
  out += '"';
  for (char ch : text) {
    if (ch == '"') out += '"';
    out += ch;
  }
  out += '"';
}

// ---- SpreadsheetML ----

// A title may hold any bytes the database accepted, but the workbook must stay well-formed XML:
// invalid UTF-8 becomes U+FFFD, and the characters XML 1.0 cannot carry at all (the C0 controls
// other than tab, line feed and carriage return, and U+FFFE / U+FFFF) are dropped. The rest is
// escaped; the ampersand is handled in the same pass, so no entity is escaped twice.
void append_xml_text(std::string& out, std::string_view raw) {
  const std::string text = to_valid_utf8(raw);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x20 && b != '\t' && b != '\n' && b != '\r') continue;
    // U+FFFE and U+FFFF are the byte sequences EF BF BE and EF BF BF. Skipping two here plus the
    // loop's own step passes all three bytes; other characters starting with EF fall through and
    // are kept.
    if (b == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
        (static_cast<unsigned char>(text[i + 2]) == 0xBE || static_cast<unsigned char>(text[i + 2]) == 0xBF)) {
      i += 2;
      continue;
    }
    switch (b) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      // Bytes of multi-byte characters are copied one at a time, which keeps the sequence intact.
      default: out += text[i];
    }
  }
}

void append_text_cell(std::string& out, std::string_view text) {
  out += "<Cell><Data ss:Type=\"String\">";
  append_xml_text(out, text);
  out += "</Data></Cell>";
}

void append_number_cell(std::string& out, int64_t n) {
  out += "<Cell><Data ss:Type=\"Number\">";
  out += std::to_string(n);
  out += "</Data></Cell>";
}

TimeReportFilter read_filter(Call& c) {
  TimeReportFilter f;
  f.from = c.text(arg::from);
  f.to = c.text(arg::to);
  f.group_id = c.opt_text(arg::group_id);
  f.tag_ids = c.opt_texts(arg::tag_ids);
  return f;
}

// Checks the period (start, end, order: the first failure is thrown as CommandError) and answers
// the two dates in canonical form. Needs no database, so callers run it before taking the lock.
std::pair<std::string, std::string> check_time_report_period(const TimeReportFilter& filter) {
  auto from = parse_date(filter.from);
  if (!from) throw CommandError("Некорректная начальная дата");
  auto to = parse_date(filter.to);
  if (!to) throw CommandError("Некорректная конечная дата");
  // Equal dates pass and give a one-day report.
  if (*to < *from) throw CommandError("Конец периода раньше начала");
  // The query compares entry_date with these as text, so they are formatted anew rather than
  // passed on as the caller typed them.
  return {format_date(*from), format_date(*to)};
}

// The report rows, most minutes first, equal sums by title. The caller holds the data lock.
// Throws CommandError for the period and DbError for the statement.
std::vector<TimeReportRow> query_time_report(Db& db, const TimeReportFilter& filter) {
  auto [from, to] = check_time_report_period(filter);

  // Every outside value is a bound parameter; only parameter numbers go into the text.
  std::string sql(kReportHead);
  // A value's position in this list is its parameter number, so each push comes before the size is
  // read. With a group id and two tags the numbers are ?3, ?4 and ?5; with "none" nothing is
  // pushed and the first tag takes ?3.
  std::vector<std::string> params{from, to};
  if (filter.group_id && *filter.group_id != "all") {
    if (*filter.group_id == "none") {
      sql += " AND t.group_id IS NULL";
    } else {
      params.push_back(*filter.group_id);
      sql += " AND t.group_id = ?" + std::to_string(params.size());
    }
  }
  if (filter.tag_ids) {
    // One condition per tag, joined by AND, so a task must carry them all. An empty list adds no
    // limit, and a repeated id merely repeats its condition.
    for (const std::string& tag : *filter.tag_ids) {
      params.push_back(tag);
      sql += tag_condition(static_cast<int>(params.size()));
    }
  }
  sql += kReportTail;

  Stmt st = db.prepare(sql);
  // SQLite numbers parameters from 1, hence the shift from the list's index.
  for (std::size_t i = 0; i < params.size(); ++i) st.bind(static_cast<int>(i + 1), params[i]);

  std::vector<TimeReportRow> rows;
  while (st.step()) {
    TimeReportRow r;
    // Read by position: the indexes follow the SELECT list of kReportHead and must move with it.
    r.task_id = st.text(0);
    r.title = st.text(1);
    r.group_name = st.opt_text(2);
    r.priority = column_int32(st, 3);
    r.planned_minutes = st.opt_int64(4);
    r.spent_minutes = st.int64(5);
    r.entry_count = st.int64(6);
    rows.push_back(std::move(r));
  }
  return rows;
}

Json time_report_json(const std::vector<TimeReportRow>& rows) {
  Json out = Json::array();
  for (const TimeReportRow& r : rows) {
    Json row = Json::object();
    row["taskId"] = r.task_id;
    row["title"] = r.title;
    row["groupName"] = opt_text_json(r.group_name);
    row["priority"] = r.priority;
    write_planned_minutes(row, r.planned_minutes);
    row["spentMinutes"] = r.spent_minutes;
    row["entryCount"] = r.entry_count;
    out.push_back(std::move(row));
  }
  return out;
}

}  // namespace

std::string time_report_csv(const std::vector<TimeReportRow>& rows) {
  // The UTF-8 byte order mark, by which spreadsheet programs recognise the encoding of the
  // Cyrillic text.
  std::string out = "\xEF\xBB\xBF";
  for (std::size_t i = 0; i < std::size(kHeader); ++i) {
    if (i > 0) out += ';';
    out += kHeader[i];
  }
  out += '\n';
  for (const TimeReportRow& r : rows) {
    append_csv_field(out, r.title);
    out += ';';
    append_csv_field(out, r.group_name ? std::string_view(*r.group_name) : kNoGroupText);
    out += ';';
    out += std::to_string(r.priority);
    out += ';';
    out += std::to_string(r.spent_minutes);
    out += ';';
    // A task without a plan shows 0 in the files, where the JSON rows carry null.
    out += std::to_string(r.planned_minutes.value_or(0));
    out += ';';
    out += std::to_string(r.entry_count);
    out += '\n';
  }
  return out;
}

namespace {

std::string time_report_spreadsheet(const std::vector<TimeReportRow>& rows) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<?mso-application progid=\"Excel.Sheet\"?>\n"
      "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
      "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\"><Worksheet ss:Name=\"Время\"><Table>";
  out += "<Row>";
  for (const char* h : kHeader) append_text_cell(out, h);
  out += "</Row>";
  for (const TimeReportRow& r : rows) {
    out += "<Row>";
    append_text_cell(out, r.title);
    append_text_cell(out, r.group_name ? std::string_view(*r.group_name) : kNoGroupText);
    append_number_cell(out, r.priority);
    append_number_cell(out, r.spent_minutes);
    append_number_cell(out, r.planned_minutes.value_or(0));
    append_number_cell(out, r.entry_count);
    out += "</Row>";
  }
  out += "</Table></Worksheet></Workbook>";
  return out;
}

// Runs the report under the data lock, then, with the lock released, builds the file for `format`
// ("csv" or "excel") and writes it whole into `exports`. Answers the file's full path.
std::string export_time_report(AppState& state, const TimeReportFilter& filter, const std::string& format) {
  // Only the check matters here, so the dates are dropped: a bad period fails before the lock is
  // taken. query_time_report repeats the check to get the canonical dates.
  check_time_report_period(filter);
  std::vector<TimeReportRow> rows;
  {
    // The lock covers the query alone: the file work below must not hold up other commands.
    auto db = state.lock();
    rows = query_time_report(db.conn(), filter);
  }

  std::string text, ext;
  if (format == "excel") {
    text = time_report_spreadsheet(rows);
    ext = "xml";
  } else if (format == "csv") {
    text = time_report_csv(rows);
    ext = "csv";
  } else {
    // Reached after the query has run but before the folder is created, so an unknown format
    // leaves nothing on disk.
    throw CommandError("Неизвестный формат экспорта");
  }

  const fs::path folder = state.data_path / "exports";
  std::error_code ec;
  // An existing folder is not an error. The error_code overload lets a failure be reported as a
  // CommandError instead of a filesystem exception.
  fs::create_directories(folder, ec);
  if (ec) throw CommandError(ec.message());

  // Named after the text is built; two exports within one second share the name, the later wins.
  const fs::path file = folder / ("time-report-" + local_time_format(now_ms(), "%Y%m%d-%H%M%S") + "." + ext);
  write_file_whole(file, text);
  return to_valid_utf8(file.native());
}

}  // namespace

Json cmd_time_report(Call& c) {
  TimeReportFilter f = read_filter(c);
  check_time_report_period(f);
  auto db = c.state().lock();
  // The lock is held until the return, so the JSON is built under it too, unlike the export's
  // text.
  return time_report_json(query_time_report(db.conn(), f));
}

Json cmd_time_report_export(Call& c) {
  TimeReportFilter f = read_filter(c);
  const std::string& format = c.text(arg::format);
  return export_time_report(c.state(), f, format);
}

}  // namespace voded
