/*
 * Checks recurrence rules at two levels: the date calculation by itself, then the commands that
 * store rules and turn them into task copies. The first tests pass a JSON rule and a base date
 * straight to next_occurrence. The others call the commands in a sandboxed app and compare the
 * answers with the rows left in the database, the history and the window events. Both fixture
 * classes share helpers that insert tasks and rules directly, so a test can also start from rule
 * text or dates that the set command would refuse. The pass tests depend on the sandbox clock,
 * whose current date is 2025-03-01.
 */
#include "commands/recurrence.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "lib/dates.h"
#include "support/rows.h"
#include "support/sandbox.h"

namespace voded {
namespace {

using testing::SandboxedTest;

// The date text of next_occurrence, or its error text.
std::string outcome(const std::string& rule_text, const std::string& base) {
  // Dates and refusals both come back as text, so one table can list either as the expected value.
  // Only CommandError is turned into text; any other exception escapes and fails the test.
  try {
    // The base is dereferenced without a check, so it must be a date that parse_date accepts.
    return format_date(next_occurrence(Json::parse(rule_text), *parse_date(base)));
  } catch (const CommandError& e) {
    return e.what();
  }
}

// One row of the table: rule as JSON text, base date, and either the resulting date or the exact
// error message.
struct NextCase {
  const char* rule;
  const char* base;
  const char* expected;
};

// Interval values that are not integers, such as 2.0, 1e3 or "3", count as 1 instead of being
// converted. 1000 is cut to 365, and 365 days after 2024-02-25 is 2025-02-24 because the leap day
// lies between. The value 18446744073709551615 shows a difference between rules: it does not fit a
// signed integer, so interval falls back to 1, while monthday clamps it to 31. For weekdays, 9
// modulo 7 is 2, a Wednesday, so Monday 2024-06-10 leads to 2024-06-12. A base that already
// matches moves on a full week.
const NextCase kNextCases[] = {
    // interval: days read as a signed 64-bit integer and clamped to 1..365
    {R"({"type":"interval","days":7})", "2024-02-25", "2024-03-03"},
    {R"({"type":"interval","days":0})", "2024-02-25", "2024-02-26"},
    {R"({"type":"interval","days":-5})", "2024-02-25", "2024-02-26"},
    {R"({"type":"interval","days":2.5})", "2024-02-25", "2024-02-26"},
    {R"({"type":"interval","days":2.0})", "2024-02-25", "2024-02-26"},
    {R"({"type":"interval","days":1e3})", "2024-02-25", "2024-02-26"},
    {R"({"type":"interval","days":"3"})", "2024-02-25", "2024-02-26"},
    {R"({"type":"interval"})", "2024-02-25", "2024-02-26"},
    {R"({"type":"interval","days":1000})", "2024-02-25", "2025-02-24"},
    {R"({"type":"interval","days":9223372036854775807})", "2024-02-25", "2025-02-24"},
    {R"({"type":"interval","days":18446744073709551615})", "2024-02-25", "2024-02-26"},
    {R"({"type":"interval","days":-9223372036854775808})", "2024-02-25", "2024-02-26"},
    {R"({"type":"interval","days":99999999999999999999})", "2024-02-25", "2024-02-26"},
    {R"({"type":"interval","days":7,"extra":[1,2]})", "2024-02-25", "2024-03-03"},
    // workdays: the next Monday to Friday
    {R"({"type":"workdays"})", "2024-06-07", "2024-06-10"},
    {R"({"type":"workdays"})", "2024-06-08", "2024-06-10"},
    {R"({"type":"workdays"})", "2024-06-09", "2024-06-10"},
    {R"({"type":"workdays"})", "2024-06-10", "2024-06-11"},
    // monthday: never the base's month; months without the day are skipped, not clamped
    {R"({"type":"monthday","day":15})", "2024-01-10", "2024-02-15"},
    {R"({"type":"monthday","day":31})", "2024-01-31", "2024-03-31"},
    {R"({"type":"monthday","day":31})", "2024-03-31", "2024-05-31"},
    {R"({"type":"monthday","day":29})", "2025-01-29", "2025-03-29"},
    {R"({"type":"monthday","day":29})", "2024-01-29", "2024-02-29"},
    {R"({"type":"monthday","day":1})", "2024-12-05", "2025-01-01"},
    {R"({"type":"monthday","day":0})", "2024-12-05", "2025-01-01"},
    {R"({"type":"monthday","day":-3})", "2024-12-05", "2025-01-01"},
    {R"({"type":"monthday","day":15.0})", "2024-12-05", "2025-01-01"},
    {R"({"type":"monthday","day":"15"})", "2024-12-05", "2025-01-01"},
    {R"({"type":"monthday"})", "2024-12-05", "2025-01-01"},
    {R"({"type":"monthday","day":40})", "2024-01-31", "2024-03-31"},
    {R"({"type":"monthday","day":18446744073709551615})", "2024-01-31", "2024-03-31"},
    // weekdays: 0 = Monday; non-negative integers taken (low 32 bits) modulo 7
    {R"({"type":"weekdays","days":[0]})", "2024-06-10", "2024-06-17"},
    {R"({"type":"weekdays","days":[4,0]})", "2024-06-07", "2024-06-10"},
    {R"({"type":"weekdays","days":[7]})", "2024-06-07", "2024-06-10"},
    {R"({"type":"weekdays","days":[4294967296]})", "2024-06-07", "2024-06-10"},
    {R"({"type":"weekdays","days":[9,9,-1,"x"]})", "2024-06-10", "2024-06-12"},
    {R"({"type":"weekdays","days":[6]})", "2024-06-09", "2024-06-16"},
    {R"({"type":"weekdays","days":[]})", "2024-06-10", "Выберите хотя бы один день недели"},
    {R"({"type":"weekdays","days":[-1,2.5,"3"]})", "2024-06-10", "Выберите хотя бы один день недели"},
    {R"({"type":"weekdays"})", "2024-06-10", "Выберите хотя бы один день недели"},
    {R"({"type":"weekdays","days":3})", "2024-06-10", "Выберите хотя бы один день недели"},
    // rules that cannot be read
    {R"({"type":"Interval","days":1})", "2024-06-10", "Неизвестный тип повторения"},
    {R"({"type":""})", "2024-06-10", "Неизвестный тип повторения"},
    {R"({"type":5})", "2024-06-10", "Некорректное правило повторения"},
    {R"({"days":1})", "2024-06-10", "Некорректное правило повторения"},
    {R"({})", "2024-06-10", "Некорректное правило повторения"},
    {R"([{"type":"interval"}])", "2024-06-10", "Некорректное правило повторения"},
    {R"("interval")", "2024-06-10", "Некорректное правило повторения"},
    {R"(null)", "2024-06-10", "Некорректное правило повторения"},
    // the last date a date text can hold
    {R"({"type":"interval","days":364})", "9999-01-01", "9999-12-31"},
    {R"({"type":"interval","days":365})", "9999-01-01", "Не удалось вычислить дату повторения"},
    {R"({"type":"interval"})", "9999-12-31", "Не удалось вычислить дату повторения"},
    {R"({"type":"workdays"})", "9999-12-31", "Не удалось вычислить дату повторения"},
    {R"({"type":"weekdays","days":[0,1,2,3,4,5,6]})", "9999-12-31", "Не удалось вычислить дату повторения"},
    {R"({"type":"monthday","day":1})", "9999-12-05", "Не удалось вычислить дату повторения"},
};

TEST(NextOccurrence, FollowsEachRuleAndItsClamps) {
  for (const NextCase& c : kNextCases) {
    // The rule and base are added to the message because all rows run in one test, and a failed
    // EXPECT lets the loop go on to the next row.
    EXPECT_EQ(outcome(c.rule, c.base), c.expected) << c.rule << " from " << c.base;
  }
}

// Complements the table with properties that must hold from every base date in a range, without
// spelling out the expected dates. A result equal to the base would leave a pass on the same date.
TEST(NextOccurrence, IsAfterTheBaseAndMonthdayLeavesTheBasesMonth) {
  using namespace std::chrono;
  const char* rules[] = {R"({"type":"interval","days":0})", R"({"type":"workdays"})",
                         R"({"type":"monthday","day":31})", R"({"type":"monthday","day":1})",
                         R"({"type":"weekdays","days":[0,1,2,3,4,5,6]})", R"({"type":"weekdays","days":[3]})"};
  for (const char* text : rules) {
    const Json rule = Json::parse(text);
    // The range covers 29 February 2024 and two year ends, where month lengths and the step from
    // December to January matter. The upper bound is excluded.
    for (sys_days base = sys_days{2023y / 12 / 25}; base < sys_days{2025y / 1 / 10}; base += days{1}) {
      const sys_days next = next_occurrence(rule, base);
      EXPECT_GT(next, base) << text << " from " << format_date(base);
      if (rule["type"] == "monthday") {
        // Comparing months without the year is enough here: the next month that has the day is at
        // most two months away, so it cannot be the same month a year later.
        EXPECT_NE(year_month_day{next}.month(), year_month_day{base}.month()) << text << " from " << format_date(base);
      }
    }
  }
}

// ---- shared arrangement ----

class RecurrenceFixture : public SandboxedTest {
 protected:
  // Inserts the row directly, without a command, so no history is written for it. A task has no
  // due date unless one is given, and a set deleted_hlc is what puts it in the trash.
  void add_task(const std::string& id, const std::string& title, std::optional<std::string> due = std::nullopt,
                bool deleted = false) {
    testing::insert_task(db(), id, testing::task_row([&](testing::TaskRow& r) {
                           r.title = title;
                           r.due_date = due;
                           if (deleted) r.deleted_hlc = "h-del";
                         }));
  }
  // Stores rule and date text unchecked, which lets tests plant broken values. The fixed stamps
  // 'c0' and 'u0' act as markers: if updated_hlc still reads 'u0' after a pass, the pass did not
  // write that row. The id is built from the task id, so call this once per task.
  void add_rule(const std::string& task_id, const std::string& rule, const std::string& next) {
    db().exec(
        "INSERT INTO recurrences (id, task_id, rule, next_date, created_hlc, updated_hlc) "
        "VALUES ('r-' || ?1, ?1, ?2, ?3, 'c0', 'u0')",
        task_id, rule, next);
  }
  std::string rule_column(const std::string& task_id, const char* column) {
    // A column name cannot be a bound parameter in SQL, so it is joined into the text and must be
    // a literal from the test; the task id is bound.
    return db().query_text(std::string("SELECT ") + column + " FROM recurrences WHERE task_id = ?1", task_id);
  }
  int64_t count(const std::string& sql) { return db().query_int64(sql); }
  // Due dates of the live tasks with this title other than the template, oldest first.
  std::vector<std::string> copy_dues(const std::string& title, const std::string& template_id) {
    // Matching is by title alone, so a task that a test added by hand under the same title is
    // listed along with the copies. Sorting the text gives date order because the dates are
    // written year first with padded numbers.
    std::vector<std::string> out;
    Stmt st = db().query(
        "SELECT due_date FROM voded WHERE title = ?1 AND id <> ?2 AND deleted_hlc IS NULL ORDER BY due_date", title,
        template_id);
    while (st.step()) out.push_back(st.text(0));
    return out;
  }
  // Runs one pass and returns the number of copies it made. An answer that is not an integer
  // becomes -1, which no expected count equals.
  int64_t run_pass() {
    Json n = ok("recurrences_run");
    return n.is_number_integer() ? n.get<int64_t>() : -1;
  }
  // Events are posted to the main loop and not sent during the pass, so the posted work has to run
  // before counting. Each matching event must also go to all windows with a null payload. The list
  // is not cleared here, so the count covers the test so far.
  size_t task_changed_events() {
    app->run_posted();
    size_t n = 0;
    for (const auto& e : app->events) {
      if (e.name == "task-changed") {
        EXPECT_EQ(e.target, platform::kAllWindows);
        EXPECT_TRUE(e.payload.is_null());
        ++n;
      }
    }
    return n;
  }
};

// ---- commands ----

class RecurrenceCommandsTest : public RecurrenceFixture {};

// Keys are sorted at every depth, including objects inside arrays, and unknown keys such as z are
// kept. The stored text, the answer of set and the answer of get must all agree. On the first save
// both stamps are equal.
TEST_F(RecurrenceCommandsTest, SetStoresTheRuleCanonicallyAndGetReadsItBack) {
  add_task("t1", "Полив");
  Json answer = ok("recurrence_set", {{"taskId", "t1"},
                                      {"rule", Json::parse(R"({"type":"interval","z":{"b":1,"a":[{"y":1,"x":2}]},"days":3})")},
                                      {"baseDate", "2025-02-10"}});
  const std::string sorted = R"({"days":3,"type":"interval","z":{"a":[{"x":2,"y":1}],"b":1}})";
  EXPECT_EQ(to_json_text(answer), R"({"rule":)" + sorted + R"(,"nextDate":"2025-02-13"})");
  EXPECT_EQ(rule_column("t1", "rule"), sorted);
  EXPECT_EQ(rule_column("t1", "next_date"), "2025-02-13");
  EXPECT_EQ(rule_column("t1", "created_hlc"), rule_column("t1", "updated_hlc"));
  EXPECT_EQ(to_json_text(ok("recurrence_get", {{"taskId", "t1"}})), to_json_text(answer));
}

// The second call replaces the rule in place: same row id and created_hlc, newer updated_hlc. Its
// base, Friday 2025-01-03, lies before the first one and gives Monday 2025-01-06, so the earlier
// next date is no lower limit.
TEST_F(RecurrenceCommandsTest, SettingAgainKeepsIdentityAndStartsFromTheNewBase) {
  add_task("t1", "Полив");
  ok("recurrence_set", {{"taskId", "t1"}, {"rule", {{"type", "interval"}, {"days", 7}}}, {"baseDate", "2025-02-10"}});
  const std::string id = rule_column("t1", "id"), created = rule_column("t1", "created_hlc"),
                    updated = rule_column("t1", "updated_hlc");
  Json again = ok("recurrence_set", {{"taskId", "t1"}, {"rule", {{"type", "workdays"}}}, {"baseDate", "2025-01-03"}});
  EXPECT_EQ(again["nextDate"], "2025-01-06");
  EXPECT_EQ(rule_column("t1", "id"), id);
  EXPECT_EQ(rule_column("t1", "created_hlc"), created);
  EXPECT_GT(rule_column("t1", "updated_hlc"), updated);
  EXPECT_EQ(rule_column("t1", "rule"), R"({"type":"workdays"})");
  EXPECT_EQ(count("SELECT COUNT(*) FROM recurrences"), 1);
  // The task itself is not touched by its rule.
  EXPECT_EQ(db().query_text("SELECT updated_hlc || rev FROM voded WHERE id = 't1'"), "hlc-0{}");
  // Setting a rule adds no entry to the task's history either.
  EXPECT_EQ(count("SELECT COUNT(*) FROM task_events"), 0);
}

// A null baseDate counts as absent. The stored due date is then the base, and a missing or
// unreadable one falls back to today: "10.03.2025" gives 2025-03-02, with no error. A malformed
// baseDate in the arguments is refused instead.
TEST_F(RecurrenceCommandsTest, WithoutBaseDateStartsFromTheLiveTasksDueDateOrToday) {
  // Today is 2025-03-01 in Moscow.
  add_task("due", "С датой", "2025-03-10");
  add_task("none", "Без даты");
  add_task("junk", "Кривая дата", "10.03.2025");
  const Json daily = {{"type", "interval"}, {"days", 1}};
  EXPECT_EQ(ok("recurrence_set", {{"taskId", "due"}, {"rule", daily}})["nextDate"], "2025-03-11");
  EXPECT_EQ(ok("recurrence_set", {{"taskId", "none"}, {"rule", daily}, {"baseDate", nullptr}})["nextDate"],
            "2025-03-02");
  EXPECT_EQ(ok("recurrence_set", {{"taskId", "junk"}, {"rule", daily}})["nextDate"], "2025-03-02");
}

// The task is looked up only when no base date is given. That is why an unknown id has two
// different errors: "Задача не найдена" without a date, and the database's foreign key message
// with one, when the insert fails. A date needs padded numbers and must exist in the calendar, so
// both 2025-3-1 and 2025-02-30 are refused.
TEST_F(RecurrenceCommandsTest, RefusesBadInputAndStoresNothing) {
  add_task("t1", "Живая");
  add_task("gone", "В корзине", "2025-03-10", true);
  // Without days the interval is 1, so this rule is valid and the error in each case that uses it
  // comes from the other arguments.
  const Json daily = {{"type", "interval"}};
  struct Case {
    Json args;
    std::string error;
  } cases[] = {
      {{{"taskId", "t1"}, {"rule", daily}, {"baseDate", ""}}, "Некорректная базовая дата"},
      {{{"taskId", "t1"}, {"rule", daily}, {"baseDate", "2025-3-1"}}, "Некорректная базовая дата"},
      {{{"taskId", "t1"}, {"rule", daily}, {"baseDate", "2025-02-30"}}, "Некорректная базовая дата"},
      {{{"taskId", "gone"}, {"rule", daily}}, "Задача не найдена"},
      {{{"taskId", "nobody"}, {"rule", daily}}, "Задача не найдена"},
      {{{"taskId", "t1"}, {"rule", nullptr}}, "Некорректное правило повторения"},
      {{{"taskId", "t1"}, {"rule", {{"type", "yearly"}}}}, "Неизвестный тип повторения"},
      {{{"taskId", "t1"}, {"rule", {{"type", "weekdays"}, {"days", Json::array()}}}},
       "Выберите хотя бы один день недели"},
      {{{"taskId", "t1"}, {"rule", {{"type", "monthday"}}}, {"baseDate", "9999-12-01"}},
       "Не удалось вычислить дату повторения"},
      {{{"taskId", "nobody"}, {"rule", daily}, {"baseDate", "2025-03-01"}}, "FOREIGN KEY constraint failed"},
      {{{"taskId", "t1"}}, "invalid args `rule` for command `recurrence_set`: command recurrence_set missing required key rule"},
  };
  for (const Case& c : cases) EXPECT_EQ(err("recurrence_set", c.args), c.error) << to_json_text(c.args);
  // All cases share one database, so a single count at the end proves that none of them left a row
  // behind.
  EXPECT_EQ(count("SELECT COUNT(*) FROM recurrences"), 0);
}

// With a base date the task's own row is not needed for the calculation, so its being in the trash
// does not matter; without one the same task is refused. 2025-03-01 is a Saturday, hence Monday
// 2025-03-03.
TEST_F(RecurrenceCommandsTest, GivenBaseDateAcceptsATaskInTheTrash) {
  add_task("gone", "В корзине", std::nullopt, true);
  Json answer = ok("recurrence_set", {{"taskId", "gone"}, {"rule", {{"type", "workdays"}}}, {"baseDate", "2025-03-01"}});
  EXPECT_EQ(answer["nextDate"], "2025-03-03");
}

// A plain null means there is no rule, while an object with a null rule means that a row exists
// but its text cannot be read. Its next date is still returned.
TEST_F(RecurrenceCommandsTest, GetAnswersNullWithoutRuleAndNullRuleForUnreadableText) {
  add_task("t1", "Задача");
  EXPECT_TRUE(ok("recurrence_get", {{"taskId", "t1"}}).is_null());
  add_rule("t1", "{not json", "2025-03-05");
  EXPECT_EQ(to_json_text(ok("recurrence_get", {{"taskId", "t1"}})), R"({"rule":null,"nextDate":"2025-03-05"})");
  add_task("t2", "С меткой порядка байтов");
  // A leading byte order mark makes the text unreadable even though valid JSON follows it.
  add_rule("t2", "\xEF\xBB\xBF{\"type\":\"workdays\"}", "2025-03-05");
  EXPECT_EQ(to_json_text(ok("recurrence_get", {{"taskId", "t2"}})), R"({"rule":null,"nextDate":"2025-03-05"})");
}

// Clearing answers null whether or not a row was there, so it can be repeated.
TEST_F(RecurrenceCommandsTest, ClearRemovesTheRuleAndIsQuietWithoutOne) {
  add_task("t1", "Задача");
  ok("recurrence_set", {{"taskId", "t1"}, {"rule", {{"type", "workdays"}}}, {"baseDate", "2025-03-01"}});
  EXPECT_TRUE(ok("recurrence_clear", {{"taskId", "t1"}}).is_null());
  EXPECT_EQ(count("SELECT COUNT(*) FROM recurrences"), 0);
  EXPECT_TRUE(ok("recurrence_clear", {{"taskId", "t1"}}).is_null());
  EXPECT_TRUE(ok("recurrence_get", {{"taskId", "t1"}}).is_null());
}

// ---- the pass ----

class RecurrencePassTest : public RecurrenceFixture {};

TEST_F(RecurrencePassTest, CatchesUpTenDaysInOnePass) {
  add_task("t", "Зарядка");
  add_rule("t", R"({"days":1,"type":"interval"})", "2025-02-19");
  // Today is included: 19 to 28 February gives ten dates and 1 March the eleventh. The next date
  // then lands on the first day after today.
  EXPECT_EQ(run_pass(), 11);
  std::vector<std::string> dues = copy_dues("Зарядка", "t");
  ASSERT_EQ(dues.size(), 11u);
  EXPECT_EQ(dues.front(), "2025-02-19");
  EXPECT_EQ(dues.back(), "2025-03-01");
  EXPECT_EQ(rule_column("t", "next_date"), "2025-03-02");
  // One event covers the whole pass, however many copies it made.
  EXPECT_EQ(task_changed_events(), 1u);
}

// The first pass stops after 62 dates, at 2025-01-21 (10 in November, 31 in December, 21 in
// January), and stores the following day. The second pass resumes there and needs 39 more to reach
// today, 101 in all. The third finds nothing due.
TEST_F(RecurrencePassTest, CapsEachRuleAtSixtyTwoCopiesPerPass) {
  add_task("t", "Дневник");  // no due date: nothing suppresses a copy
  add_rule("t", R"({"type":"interval"})", "2024-11-21");  // 100 days before 2025-03-01
  EXPECT_EQ(run_pass(), 62);
  EXPECT_EQ(rule_column("t", "next_date"), "2025-01-22");
  EXPECT_EQ(run_pass(), 39);
  EXPECT_EQ(rule_column("t", "next_date"), "2025-03-02");
  std::vector<std::string> dues = copy_dues("Дневник", "t");
  ASSERT_EQ(dues.size(), 101u);
  EXPECT_EQ(dues.front(), "2024-11-21");
  EXPECT_EQ(dues.back(), "2025-03-01");
  EXPECT_EQ(run_pass(), 0);
}

TEST_F(RecurrencePassTest, CopyCarriesTheTemplatesFieldsAndNothingElse) {
  db().exec("INSERT INTO groups (id, name, created_hlc, updated_hlc) VALUES ('g', 'Дом', 'h', 'h')");
  db().exec("INSERT INTO tags (id, name, created_hlc, updated_hlc) VALUES ('tag', 'Важно', 'h', 'h')");
  // The template is completed, pinned, planned, tagged and has a checklist item, so anything
  // wrongly carried over shows up in the copy. Its due date differs from the rule's date, so it
  // does not suppress the copy itself.
  db().exec(
      "INSERT INTO voded (id, title, group_id, priority, due_date, content_html, content_text, status, created_at, "
      "completed_at, created_hlc, updated_hlc, rev, planned_minutes, pinned) VALUES ('t', 'Счета', 'g', 4, "
      "'2025-02-01', '<p>Оплатить</p>', 'Оплатить', 'done', '2025-01-01T00:00:00.000Z', "
      "'2025-02-01T00:00:00.000Z', 'h0', 'h0', '{\"title\":\"h0\"}', 30, 1)");
  db().exec("INSERT INTO task_tags (task_id, tag_id, hlc) VALUES ('t', 'tag', 'h')");
  db().exec("INSERT INTO checklist_items (id, task_id, text, created_hlc, updated_hlc) VALUES ('c', 't', 'x', 'h', 'h')");
  add_rule("t", R"({"day":1,"type":"monthday"})", "2025-03-01");

  EXPECT_EQ(run_pass(), 1);
  Stmt st = db().query(
      "SELECT id, title, group_id, priority, due_date, content_html, content_text, status, created_at, completed_at, "
      "created_hlc, updated_hlc, deleted_hlc, rev, planned_minutes, pinned FROM voded WHERE id <> 't'");
  ASSERT_TRUE(st.step());
  const std::string id = st.text("id"), stamp = st.text("created_hlc");
  EXPECT_EQ(st.text("title"), "Счета");
  EXPECT_EQ(st.opt_text("group_id"), "g");
  EXPECT_EQ(st.int64("priority"), 4);
  EXPECT_EQ(st.text("due_date"), "2025-03-01");
  EXPECT_EQ(st.text("content_html"), "<p>Оплатить</p>");
  EXPECT_EQ(st.text("content_text"), "Оплатить");
  EXPECT_EQ(st.text("status"), "active");
  EXPECT_EQ(st.text("created_at"), "2025-03-01T10:00:00.000Z");
  EXPECT_TRUE(st.is_null("completed_at"));
  EXPECT_EQ(st.text("updated_hlc"), stamp);
  EXPECT_TRUE(st.is_null("deleted_hlc"));
  EXPECT_TRUE(st.is_null("planned_minutes"));
  EXPECT_EQ(st.int64("pinned"), 0);
  // The copy uses one stamp for its creation, its update and each of the six fields listed in rev,
  // whose keys are in sorted order.
  const std::string s = "\"" + stamp + "\"";
  EXPECT_EQ(st.text("rev"), R"({"contentHtml":)" + s + R"(,"dueDate":)" + s + R"(,"groupId":)" + s +
                                R"(,"priority":)" + s + R"(,"status":)" + s + R"(,"title":)" + s + "}");
  // No second row: only 2025-03-01 was due, and the next monthly date is past today.
  EXPECT_FALSE(st.step());

  // The copy has no rule of its own; otherwise later passes would make copies of copies.
  for (const char* table : {"task_tags", "checklist_items", "comments", "time_entries", "recurrences"}) {
    EXPECT_EQ(db().query_int64(std::string("SELECT COUNT(*) FROM ") + table + " WHERE task_id = ?1", id), 0) << table;
  }
  Json history = ok("task_events", {{"taskId", id}});
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0]["eventType"], "created");
  EXPECT_TRUE(history[0]["field"].is_null());
  EXPECT_TRUE(history[0]["oldValue"].is_null());
  EXPECT_TRUE(history[0]["newValue"].is_null());
  // The template is left as it was.
  EXPECT_EQ(db().query_text("SELECT status || updated_hlc || rev FROM voded WHERE id = 't'"),
            "doneh0{\"title\":\"h0\"}");
}

// The template counts as well: its own due date suppresses 2025-02-26, and the task "same"
// suppresses 2025-02-27. That leaves two copies. A suppressed date is passed over and the rule
// still advances to 2025-03-02.
TEST_F(RecurrencePassTest, ALiveTaskWithTheCurrentTitleSuppressesThatDatesCopy) {
  add_task("t", "Отчёт", "2025-02-26");
  add_task("same", "Отчёт", "2025-02-27");
  add_task("binned", "Отчёт", "2025-02-28", true);  // in the trash: does not count
  add_task("case", "отчёт", "2025-03-01");          // another title: does not count
  add_rule("t", R"({"type":"interval"})", "2025-02-26");
  EXPECT_EQ(run_pass(), 2);
  EXPECT_EQ(copy_dues("Отчёт", "t"), (std::vector<std::string>{"2025-02-27", "2025-02-28", "2025-03-01"}));
  EXPECT_EQ(rule_column("t", "next_date"), "2025-03-02");

  // After a rename the earlier copies carry the old title and no longer count.
  db().exec("UPDATE voded SET title = 'Сводка' WHERE id = 't'");
  // Moving the next date back makes the pass revisit two dates already copied under the old title.
  // Both are copied again, because the comparison uses the title the template has now.
  db().exec("UPDATE recurrences SET next_date = '2025-02-28' WHERE task_id = 't'");
  EXPECT_EQ(run_pass(), 2);
  EXPECT_EQ(copy_dues("Сводка", "t"), (std::vector<std::string>{"2025-02-28", "2025-03-01"}));
}

// A rule whose template is in the trash keeps its date and stamp. A completed template still
// recurs: 2025-02-27 is copied, and seven days later is 2025-03-06, past today, so one copy is
// enough.
TEST_F(RecurrencePassTest, TemplateInTheTrashIsLeftAloneAndCompletedOneRecurs) {
  add_task("binned", "Удалённая", std::nullopt, true);
  add_rule("binned", R"({"type":"interval"})", "2025-02-27");
  add_task("done", "Сделанная");
  db().exec("UPDATE voded SET status = 'done' WHERE id = 'done'");
  add_rule("done", R"({"type":"interval","days":7})", "2025-02-27");

  EXPECT_EQ(run_pass(), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM voded WHERE title = 'Удалённая'"), 1);
  EXPECT_EQ(rule_column("binned", "next_date") + rule_column("binned", "updated_hlc"), "2025-02-27u0");
  EXPECT_EQ(copy_dues("Сделанная", "done"), std::vector<std::string>{"2025-02-27"});
  EXPECT_EQ(rule_column("done", "next_date"), "2025-03-06");
}

// updated_hlc changes on each pass even if next_date does not, so a newer stamp is no sign that
// copies were made. The window event, in contrast, depends on at least one copy.
TEST_F(RecurrencePassTest, NothingDueMeansNoEventButTheRuleIsRestampedEachPass) {
  add_task("t", "Потом");
  add_rule("t", R"({"type":"interval"})", "2025-03-02");
  EXPECT_EQ(run_pass(), 0);
  const std::string first = rule_column("t", "updated_hlc");
  EXPECT_NE(first, "u0");
  clock.advance(60'000);
  EXPECT_EQ(run_pass(), 0);
  EXPECT_GT(rule_column("t", "updated_hlc"), first);
  EXPECT_EQ(rule_column("t", "next_date"), "2025-03-02");
  EXPECT_EQ(count("SELECT COUNT(*) FROM voded"), 1);
  EXPECT_EQ(task_changed_events(), 0u);
  EXPECT_TRUE(app->calls.empty());
}

// The emit failure is set up before the pass, yet the pass still answers 1, since sending happens
// later in posted work. The attempt is recorded when that work runs, and the error must not escape
// from there.
TEST_F(RecurrencePassTest, TheEventGoesThroughTheMainLoopAndItsFailureIsDropped) {
  add_task("t", "Событие");
  add_rule("t", R"({"type":"interval"})", "2025-03-01");
  app->fail("emit", "окно закрыто");
  EXPECT_EQ(run_pass(), 1);
  EXPECT_TRUE(app->calls.empty());  // nothing is sent while the pass runs
  app->run_posted();
  EXPECT_EQ(app->calls, std::vector<std::string>{"emit task-changed -> *"});
}

// One bad row does not stop the others: the third rule still gets its copy. Skipped rows keep the
// stamp 'u0', unlike a readable rule with nothing due, which is restamped.
TEST_F(RecurrencePassTest, UnreadableRowsAreSkippedWithoutTouchingThem) {
  add_task("a", "Битое правило");
  add_rule("a", "{oops", "2025-02-20");
  add_task("b", "Битая дата");
  add_rule("b", R"({"type":"interval"})", "20.02.2025");
  add_task("c", "Целая");
  add_rule("c", R"({"type":"interval"})", "2025-03-01");
  EXPECT_EQ(run_pass(), 1);
  EXPECT_EQ(rule_column("a", "next_date") + rule_column("a", "updated_hlc"), "2025-02-20u0");
  EXPECT_EQ(rule_column("b", "next_date") + rule_column("b", "updated_hlc"), "20.02.2025u0");
  EXPECT_EQ(copy_dues("Целая", "c"), std::vector<std::string>{"2025-03-01"});
}

// The copy for the stored date is made before the next date is worked out, so a rule with no
// following date still yields one copy. Failing to advance is no error for the pass; it leaves the
// date in place.
TEST_F(RecurrencePassTest, RuleThatCannotAdvanceStaysOnItsLastDate) {
  // Stored by hand: the commands never store a weekdays rule without a day.
  add_task("t", "Застряла");
  add_rule("t", R"({"days":[],"type":"weekdays"})", "2025-02-27");
  EXPECT_EQ(run_pass(), 1);
  EXPECT_EQ(rule_column("t", "next_date"), "2025-02-27");
  EXPECT_EQ(run_pass(), 0);  // the copy of that date now suppresses a second one
  EXPECT_EQ(copy_dues("Застряла", "t"), std::vector<std::string>{"2025-02-27"});
}

// Due date order is also creation order, so each later copy must have a greater stamp, and the
// rule's own update comes last. The stamps are compared as text, so their text order has to follow
// their time order.
TEST_F(RecurrencePassTest, StampsRiseAcrossCopiesAndTheRuleUpdate) {
  add_task("t", "Порядок");
  add_rule("t", R"({"type":"interval"})", "2025-02-25");
  EXPECT_EQ(run_pass(), 5);
  std::vector<std::string> stamps;
  Stmt st = db().query("SELECT created_hlc FROM voded WHERE id <> 't' ORDER BY due_date");
  while (st.step()) stamps.push_back(st.text(0));
  ASSERT_EQ(stamps.size(), 5u);
  for (size_t i = 1; i < stamps.size(); ++i) EXPECT_LT(stamps[i - 1], stamps[i]);
  EXPECT_LT(stamps.back(), rule_column("t", "updated_hlc"));
}

TEST_F(RecurrencePassTest, FailureKeepsWhatWasWrittenAndTheNextPassResumes) {
  add_task("t", "Сбой");
  add_rule("t", R"({"type":"interval"})", "2025-02-27");
  // The trigger rejects only the second of three due dates, so the pass fails after one copy is
  // already written.
  db().exec(
      "CREATE TRIGGER refuse BEFORE INSERT ON voded WHEN NEW.due_date = '2025-02-28' "
      "BEGIN SELECT RAISE(ABORT, 'диск полон'); END");
  EXPECT_EQ(err("recurrences_run"), "диск полон");
  EXPECT_EQ(copy_dues("Сбой", "t"), std::vector<std::string>{"2025-02-27"});
  // The rule row is written after its copies, so the failure leaves its old date and stamp. No
  // event is posted either, although one copy exists.
  EXPECT_EQ(rule_column("t", "next_date") + rule_column("t", "updated_hlc"), "2025-02-27u0");
  EXPECT_EQ(task_changed_events(), 0u);

  db().exec("DROP TRIGGER refuse");
  // The retry starts again from 2025-02-27. The copy left by the failed pass suppresses that date,
  // so only the other two are made.
  EXPECT_EQ(run_pass(), 2);
  EXPECT_EQ(copy_dues("Сбой", "t"), (std::vector<std::string>{"2025-02-27", "2025-02-28", "2025-03-01"}));
  // Three created entries for three copies: the failed insert left no history, and the retry did
  // not record the first copy twice.
  EXPECT_EQ(count("SELECT COUNT(*) FROM task_events WHERE type = 'created'"), 3);
}

}  // namespace
}  // namespace voded
