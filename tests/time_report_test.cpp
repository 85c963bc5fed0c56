// The time report and its two export files, on a real database and through the real dispatcher.
#include "commands/time_report.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "support/rows.h"
#include "support/sandbox.h"

namespace voded {
namespace {

namespace fs = std::filesystem;
using testing::SandboxedTest;

// `VODED_TEST_DATA_DIR` is a macro that must be defined when the tests are compiled.
const fs::path kGolden = fs::path(VODED_TEST_DATA_DIR) / "time_report";
// 2025-03-01 10:00 UTC is 13:00 in Moscow, the sandbox's zone.
constexpr const char* kStamp = "20250301-130000";
constexpr const char* kFormatText = "Неизвестный формат экспорта";

std::string read_bytes(const fs::path& p) {
  // Binary mode prevents any newline translation, which would spoil the byte-for-byte comparisons.
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs a command and answers its exit status and standard output (for xmllint).
std::pair<int, std::string> run_capture(const std::string& command) {
  // Error output is merged into standard output, so a failed check can print what the tool
  // complained about.
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  // A pipe that cannot be opened gives -1, which fails the callers' checks for status 0.
  if (pipe == nullptr) return {-1, {}};
  std::string out;
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
  // The output has been read to its end by now, so the command is not cut off while writing. The
  // status comes from `pclose` in its raw wait form; 0 means a normal exit with code 0.
  return {::pclose(pipe), out};
}

// The helpers write rows directly to the database instead of using commands. This lets a test pick
// exact ids and dates, and build states such as a deleted group that still has tasks.
class TimeReportTest : public SandboxedTest {
 protected:
  void group(const std::string& id, const std::string& name, bool deleted = false) {
    db().exec(
        "INSERT INTO groups (id, name, created_hlc, updated_hlc, deleted_hlc) VALUES (?1, ?2, 'h', 'h', ?3)", id,
        name, deleted ? std::optional<std::string>("d") : std::nullopt);
  }
  void task(const std::string& id, const std::string& title, std::optional<std::string> group_id = std::nullopt,
            int priority = 2, std::optional<int64_t> planned = std::nullopt) {
    // The callback changes only the fields a test cares about; the rest keep the values that
    // `task_row` supplies.
    testing::insert_task(db(), id, testing::task_row([&](testing::TaskRow& r) {
                           r.title = title;
                           r.group_id = group_id;
                           r.priority = priority;
                         }));
    // The plan is written by a separate update after the insert. Without a plan this stores NULL,
    // which the report must answer as null rather than 0.
    db().exec("UPDATE voded SET planned_minutes = ?2 WHERE id = ?1", id, planned);
  }
  // Ids run `e1`, `e2` and so on, so one test can add many entries without a clash. The creation
  // time is the same for all of them, leaving the entry date as the only date that varies.
  void entry(const std::string& task_id, int64_t minutes, const std::string& date, bool deleted = false) {
    db().exec(
        "INSERT INTO time_entries (id, task_id, minutes, entry_date, created_at, created_hlc, deleted_hlc) "
        "VALUES (?1, ?2, ?3, ?4, '2025-01-01T00:00:00.000Z', 'h', ?5)",
        "e" + std::to_string(++entries_), task_id, minutes, date,
        deleted ? std::optional<std::string>("d") : std::nullopt);
  }
  // The id is passed twice, so a tag needs no separate name in these tests.
  void tag(const std::string& id, bool deleted = false) { testing::insert_tag(db(), id, id, deleted); }
  void link(const std::string& task_id, const std::string& tag_id, bool deleted = false) {
    testing::insert_link(db(), task_id, tag_id, deleted);
  }

  // The small report of the golden files: a grouped task with a plan, one without group or plan
  // whose title needs quoting and escaping, and a tie on minutes decided by title byte order.
  void golden_fixture() {
    // `task-a` totals 60 + 45 = 105 minutes and comes first. `task-c` and `task-b` tie at 30, and
    // `Z` (byte 0x5A) sorts before the Cyrillic `С` (first byte 0xD0), so `task-c` is second.
    // Changing any value here means changing the golden files and the JSON expected by the first
    // test.
    group("g1", "Работа");
    task("task-a", "Квартальный отчёт", "g1", 3, 120);
    task("task-b", "Счёт \"A&B\"; <срочно>", std::nullopt, 5);
    task("task-c", "Zeta's plan", "g1", 1, 30);
    entry("task-a", 60, "2025-02-10");
    entry("task-a", 45, "2025-02-12");
    entry("task-b", 30, "2025-02-11");
    entry("task-c", 30, "2025-02-15");
  }

  // The default is the whole of February 2025, the month in which most fixtures date their
  // entries.
  static Json period(const std::string& from = "2025-02-01", const std::string& to = "2025-02-28") {
    return Json{{"from", from}, {"to", to}};
  }

  // Task ids of the report, in report order.
  std::vector<std::string> ids(const Json& args) {
    std::vector<std::string> out;
    for (const Json& row : ok("time_report", args)) out.push_back(row["taskId"].get<std::string>());
    return out;
  }

  // Format and extension are separate arguments because they differ for the spreadsheet: `excel`
  // writes an `.xml` file. The expected name uses `kStamp`, so the sandbox clock must still be
  // within that second when this is called.
  fs::path export_file(const char* format, const char* ext) {
    Json args = period();
    args["format"] = format;
    Json path = ok("time_report_export", args);
    // A non-fatal check, since GoogleTest's ASSERT macros cannot be used in a function that
    // returns a value. If the answer is not a string, an empty path is returned.
    EXPECT_EQ(path, (dir / "exports" / (std::string("time-report-") + kStamp + "." + ext)).string());
    return path.is_string() ? fs::path(path.get<std::string>()) : fs::path();
  }

  // Starts from 0 in every test, because GoogleTest builds a new fixture object for each one.
  int entries_ = 0;
};

TEST_F(TimeReportTest, AnswersRowsWithKeysInOrderAndNullsForMissingGroupAndPlan) {
  golden_fixture();
  Json rows = ok("time_report", period());
  // The comparison is made on the serialized text, so it also fixes the key order and the
  // difference between null and a missing key.
  EXPECT_EQ(to_json_text(rows),
            R"([{"taskId":"task-a","title":"Квартальный отчёт","groupName":"Работа","priority":3,)"
            R"("plannedMinutes":120,"spentMinutes":105,"entryCount":2},)"
            R"({"taskId":"task-c","title":"Zeta's plan","groupName":"Работа","priority":1,)"
            R"("plannedMinutes":30,"spentMinutes":30,"entryCount":1},)"
            R"({"taskId":"task-b","title":"Счёт \"A&B\"; <срочно>","groupName":null,"priority":5,)"
            R"("plannedMinutes":null,"spentMinutes":30,"entryCount":1}])");
  EXPECT_EQ(ok("time_report", period("2024-01-01", "2024-12-31")), Json::array());
}

TEST_F(TimeReportTest, ExportsMatchTheGoldenFilesByteForByte) {
  golden_fixture();
  EXPECT_EQ(read_bytes(export_file("csv", "csv")), read_bytes(kGolden / "report.csv"));
  fs::path xml = export_file("excel", "xml");
  EXPECT_EQ(read_bytes(xml), read_bytes(kGolden / "report.xml"));
  // With `--noout`, xmllint only parses the file and reports errors. This confirms that the golden
  // file itself is well-formed XML, which a byte comparison cannot show.
  auto [status, out] = run_capture("xmllint --noout '" + xml.string() + "'");
  EXPECT_EQ(status, 0) << out;
}

TEST_F(TimeReportTest, EmptyReportStillWritesHeadAndHeaderRow) {
  // The golden files' header parts, without their data rows.
  std::string csv = read_bytes(kGolden / "report.csv");
  // The expected empty outputs are cut from the golden files, so a changed header needs updating
  // in one place only.
  std::string xml = read_bytes(kGolden / "report.xml");
  const std::string header_end = "Записей</Data></Cell></Row>";
  // Keeps everything through the end of the header row and then closes the open elements. Adding
  // the marker's size is what keeps the marker itself in the result.
  std::string empty_xml = xml.substr(0, xml.find(header_end) + header_end.size()) + "</Table></Worksheet></Workbook>";

  // The `+ 1` keeps the line feed that ends the header line.
  EXPECT_EQ(read_bytes(export_file("csv", "csv")), csv.substr(0, csv.find('\n') + 1));
  EXPECT_EQ(read_bytes(export_file("excel", "xml")), empty_xml);
}

TEST_F(TimeReportTest, PeriodChecksRunInOrderAndTheFirstFailureIsAnswered) {
  // The first case has two bad dates and must name the start. The last has two good dates in the
  // wrong order, which is only noticed once both have been read.
  struct Case {
    const char *from, *to, *text;
  } cases[] = {
      {"2025-13-01", "garbage", "Некорректная начальная дата"},
      {"2025-2-01", "2025-02-28", "Некорректная начальная дата"},  // only the exact form reads
      {"2025-02-01", "2025-02-30", "Некорректная конечная дата"},
      {"2025-02-01", "", "Некорректная конечная дата"},
      {"2025-02-02", "2025-02-01", "Конец периода раньше начала"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " .. " + c.to);
    EXPECT_EQ(err("time_report", period(c.from, c.to)), c.text);
    // The export answers the period first, whatever the format says.
    Json args = period(c.from, c.to);
    // `pdf` is not a known format either, so getting the period's text shows which check ran
    // first.
    args["format"] = "pdf";
    EXPECT_EQ(err("time_report_export", args), c.text);
  }
  EXPECT_FALSE(fs::exists(dir / "exports" / (std::string("time-report-") + kStamp + ".csv")));
}

TEST_F(TimeReportTest, CountsLiveEntriesWithinThePeriodBothEndsIncluded) {
  task("open", "open");
  task("done", "done");
  task("trashed", "trashed");
  db().exec("UPDATE voded SET status = 'done', completed_at = '2025-02-01T00:00:00.000Z' WHERE id = 'done'");
  db().exec("UPDATE voded SET deleted_hlc = 'd' WHERE id = 'trashed'");
  // The amounts double from entry to entry, so any wrong total reveals which entries were counted.
  // Only 10 + 20 = 30 is right: 40 and 80 fall one day outside the period and 160 is deleted.
  entry("open", 10, "2025-02-01");
  entry("open", 20, "2025-02-28");
  entry("open", 40, "2025-01-31");
  entry("open", 80, "2025-03-01");
  entry("open", 160, "2025-02-10", /*deleted=*/true);
  entry("done", 5, "2025-02-15");
  entry("trashed", 500, "2025-02-15");

  Json rows = ok("time_report", period());
  // Two rows, not three: a task in the trash is left out even with 500 minutes inside the period,
  // while a completed one stays.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["taskId"], "open");
  EXPECT_EQ(rows[0]["spentMinutes"], 30);
  EXPECT_EQ(rows[0]["entryCount"], 2);
  EXPECT_EQ(rows[1]["taskId"], "done");

  // A single day: entries dated that day only.
  EXPECT_EQ(ok("time_report", period("2025-02-28", "2025-02-28"))[0]["spentMinutes"], 20);
}

TEST_F(TimeReportTest, GroupFilterMatchesByteForByte) {
  group("g1", "Работа");
  group("gone", "Старая", /*deleted=*/true);
  task("in-g1", "a", "g1");
  task("no-group", "b");
  task("in-gone", "c", "gone");
  // Equal minutes for every task leave the title to decide the order, which makes the expected
  // lists predictable.
  for (const char* id : {"in-g1", "no-group", "in-gone"}) entry(id, 10, "2025-02-10");

  using Ids = std::vector<std::string>;
  const Ids all{"in-g1", "no-group", "in-gone"};  // by title: a, b, c
  struct Case {
    // Three different inputs are kept apart: a missing key, a null and a string. The first two and
    // the exact word `all` mean no filter, `none` means tasks without a group, and any other
    // string is matched as a group id.
    Json group_id;  // a discarded value leaves the key out
    Ids expected;
  } cases[] = {
      {Json(Json::value_t::discarded), all},
      {nullptr, all},
      {"all", all},
      {"none", {"no-group"}},
      {"g1", {"in-g1"}},
      {"gone", {"in-gone"}},  // a deleted group still filters and names its tasks
      {"ALL", {}},
      {" all", {}},
      {"None", {}},
      {"", {}},
      {"G1", {}},
      {"g1' OR '1'='1", {}},
  };
  for (const Case& c : cases) {
    Json args = period();
    // A discarded value only marks the case and must not be put into the arguments.
    if (!c.group_id.is_discarded()) args["groupId"] = c.group_id;
    SCOPED_TRACE(to_json_text(args));
    EXPECT_EQ(ids(args), c.expected);
  }
  Json args = period();
  args["groupId"] = "gone";
  EXPECT_EQ(ok("time_report", args)[0]["groupName"], "Старая");
}

TEST_F(TimeReportTest, TagFilterRequiresEveryLiveTagOnALiveLink) {
  group("g1", "g");
  // Each task below tests one condition: `both` has two live tags, `red-only` lacks one,
  // `unlinked` has a deleted link to `blue`, and `dead-tag` has a live link to a deleted tag.
  // `no-group` repeats `both` outside the group, to combine the tag filter with the group filter.
  tag("red");
  tag("blue");
  tag("dead", /*deleted=*/true);
  task("both", "both", "g1");
  task("red-only", "red-only", "g1");
  task("unlinked", "unlinked", "g1");
  task("dead-tag", "dead-tag", "g1");
  task("no-group", "no-group");
  link("both", "red");
  link("both", "blue");
  link("red-only", "red");
  link("unlinked", "red");
  link("unlinked", "blue", /*deleted=*/true);
  link("dead-tag", "red");
  link("dead-tag", "dead");
  link("no-group", "red");
  link("no-group", "blue");
  for (const char* id : {"both", "red-only", "unlinked", "dead-tag", "no-group"}) entry(id, 10, "2025-02-10");

  using Ids = std::vector<std::string>;
  // An empty list does not filter. `blue` given twice must act like `blue` once: a task has one
  // such link, so comparing its matches with the raw list length of 2 would wrongly drop it. A
  // deleted or unknown tag matches no task.
  struct Case {
    Json group_id, tag_ids;
    Ids expected;
  } cases[] = {
      {nullptr, Json::array(), {"both", "dead-tag", "no-group", "red-only", "unlinked"}},
      {nullptr, {"red"}, {"both", "dead-tag", "no-group", "red-only", "unlinked"}},
      {nullptr, {"red", "blue"}, {"both", "no-group"}},
      {nullptr, {"blue", "blue"}, {"both", "no-group"}},
      {nullptr, {"dead"}, {}},
      {nullptr, {"red", "nope"}, {}},
      // Tag parameters follow the group's: with a group id they start one place later.
      {"g1", {"red", "blue"}, {"both"}},
      {"none", {"red", "blue"}, {"no-group"}},
  };
  for (const Case& c : cases) {
    Json args = period();
    args["groupId"] = c.group_id;
    args["tagIds"] = c.tag_ids;
    SCOPED_TRACE(to_json_text(args));
    EXPECT_EQ(ids(args), c.expected);
  }
}

TEST_F(TimeReportTest, OrdersByMinutesThenTitleBytes) {
  // In byte order capitals come before small letters and Cyrillic after both: `B` is 0x42, `Z`
  // 0x5A, `a` 0x61, and `я` starts with 0xD1. A locale-aware or case-blind sort would put `apple`
  // before `Banana`.
  const char* titles[] = {"яблоко", "apple", "Zeta", "Banana"};
  for (const char* t : titles) {
    task(t, t);
    entry(t, 30, "2025-02-10");
  }
  task("most", "most");
  entry("most", 31, "2025-02-10");
  EXPECT_EQ(ids(period()), (std::vector<std::string>{"most", "Banana", "Zeta", "apple", "яблоко"}));
}

TEST_F(TimeReportTest, CsvQuotesOnlyFieldsThatNeedIt) {
  struct Case {
    // Fields are separated by semicolons, so a comma or outer spaces need no quotes. A semicolon,
    // a quote, a line feed or a carriage return does, and inner quotes are doubled.
    const char *text, *field;
  } cases[] = {
      {"plain, text", "plain, text"},
      {"  spaced  ", "  spaced  "},
      {"a;b", "\"a;b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"line\nbreak", "\"line\nbreak\""},
      {"carriage\rreturn", "\"carriage\rreturn\""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The same text is used for two fields, so both are checked for quoting. The row takes 15
    // before 10 while the CSV line writes 10 before 15, so the numbers also catch swapped columns.
    TimeReportRow row{"id", c.text, c.text, 4, 15, 10, 3};
    // The output for no rows is just the header, so cutting off its length leaves only the data
    // line.
    EXPECT_EQ(time_report_csv({row}).substr(time_report_csv({}).size()),
              std::string(c.field) + ";" + c.field + ";4;10;15;3\n");
  }
}

// Titles may hold bytes that XML 1.0 cannot carry; the workbook must still parse, with those
// characters dropped and everything else intact.
TEST_F(TimeReportTest, SpreadsheetStaysWellFormedWhateverTheTitleHolds) {
  group("g1", "Bell\x07 & <Co>");
  // The length of 9 keeps the zero byte, at which a plain C string would end. The literals are
  // split because the letters after the escapes are hex digits. Control bytes and U+FFFF (`ef bf
  // bf`) are dropped, the tab stays, and the invalid byte `ff` becomes U+FFFD (`ef bf bd`).
  task("t1", std::string("a\x01" "b\x1f" "c\x0b" "d\x00" "e", 9) + "\t&<>\"'\xef\xbf\xbf" "f\xff" "g", "g1");
  entry("t1", 10, "2025-02-10");
  fs::path xml = export_file("excel", "xml");
  std::string bytes = read_bytes(xml);
  EXPECT_NE(bytes.find("<Data ss:Type=\"String\">abcde\t&amp;&lt;&gt;&quot;&apos;f\xef\xbf\xbdg</Data>"),
            std::string::npos);
  EXPECT_NE(bytes.find("<Data ss:Type=\"String\">Bell &amp; &lt;Co&gt;</Data>"), std::string::npos);

  auto [status, out] = run_capture("xmllint --noout '" + xml.string() + "'");
  EXPECT_EQ(status, 0) << out;
  // Reads the title back through a real XML parser, which shows that the escapes decode to the
  // original characters. Row 2 is the first data row after the header, and `local-name()` avoids
  // having to declare the workbook's namespace.
  auto [xstatus, title] = run_capture(
      "xmllint --xpath 'string((//*[local-name()=\"Row\"])[2]/*[local-name()=\"Cell\"][1])' '" + xml.string() + "'");
  EXPECT_EQ(xstatus, 0) << title;
  EXPECT_EQ(title, "abcde\t&<>\"'f\xef\xbf\xbdg\n");  // xmllint ends its answer with a line feed
}

TEST_F(TimeReportTest, FormatIsComparedExactlyAndARefusalCreatesNothing) {
  // The folder is removed first, so its absence after the loop proves that a refused format is
  // caught before anything is created.
  fs::remove_all(dir / "exports");
  for (const char* format : {"CSV", "Excel", "xml", "csv ", ""}) {
    SCOPED_TRACE(format);
    Json args = period();
    args["format"] = format;
    EXPECT_EQ(err("time_report_export", args), kFormatText);
  }
  EXPECT_FALSE(fs::exists(dir / "exports"));
  // The folder is made again when it is missing.
  export_file("csv", "csv");
}

TEST_F(TimeReportTest, ExportWithinTheSameSecondReplacesTheFileAndLeavesNoTemporaries) {
  task("t", "first");
  entry("t", 10, "2025-02-10");
  fs::path first = export_file("csv", "csv");
  db().exec("UPDATE voded SET title = 'second' WHERE id = 't'");
  // 900 ms later is still within the same second, so the file name repeats and the second export
  // must overwrite the first.
  clock.advance(900);
  fs::path second = export_file("csv", "csv");
  EXPECT_EQ(first, second);
  EXPECT_NE(read_bytes(second).find("second;"), std::string::npos);
  // Exactly one directory entry means that the file was replaced and no temporary file remains
  // beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "exports"), fs::directory_iterator{}), 1);
}

TEST_F(TimeReportTest, FileSystemFailuresAnswerTheirTextAndLeaveNothingBehind) {
  // `exports` taken by a plain file: the folder cannot be made.
  fs::remove_all(dir / "exports");
  // The unnamed stream is closed at the end of this statement, so the file exists before the
  // export runs.
  std::ofstream(dir / "exports") << "x";
  Json args = period();
  args["format"] = "csv";
  // This is the system's text for ENOTDIR, and the one further down is that for EISDIR, as worded
  // on Linux.
  EXPECT_EQ(err("time_report_export", args), "Not a directory");

  // The target name taken by a folder: the write cannot land, and its temporary file is gone.
  fs::remove(dir / "exports");
  fs::create_directories(dir / "exports" / (std::string("time-report-") + kStamp + ".csv"));
  EXPECT_EQ(err("time_report_export", args), "Is a directory");
  // The one remaining entry is the folder that blocks the name, so the temporary file has been
  // removed.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "exports"), fs::directory_iterator{}), 1);
}

}  // namespace
}  // namespace voded
