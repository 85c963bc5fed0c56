/*
 * Checks which tasks a list request returns, in what order and in what written form. The first
 * tests send requests through the voded_list command, or look at the parameters
 * build_task_list_query produces, to fix the rules for modes, search, groups and tags. The later
 * ones fill the database with generated data and compare the list statement with a slower
 * reference that computes the derived columns one task at a time. Both take the filter and order
 * from the same built query, so a difference points to the columns. Dates follow the test clock,
 * except the time spent today, which SQLite computes from its own date.
 */
#include "domain/task_query.h"

#include <sqlite3.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "lib/dates.h"
#include "support/rows.h"
#include "support/sandbox.h"

namespace voded {
namespace {

using testing::insert_link;
using testing::insert_tag;
using testing::insert_task;
using testing::SandboxedTest;
using testing::task_row;
using testing::TaskRow;
using testing::utc_ms;

// Keeps the answer's order, so comparing the result with a list also checks the sorting.
std::vector<std::string> ids(const Json& tasks) {
  std::vector<std::string> out;
  for (const Json& t : tasks) out.push_back(t["id"]);
  return out;
}

// For tests that care which tasks are found but not in what order. It sorts its own copy.
std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

class TaskQueryTest : public SandboxedTest {
 protected:
  std::vector<std::string> list(const Json& args) { return ids(ok("voded_list", args)); }
  std::vector<std::string> list_mode(const char* mode) { return list({{"mode", mode}}); }
};

TEST_F(TaskQueryTest, ListModeNamesParseExactlyAndFallBackToTodayAndEarlier) {
  // The cast relies on ListMode counting from zero in the same order as kListModeNames. A mode
  // added to only one of them, or at a different position, breaks this round trip.
  for (std::size_t i = 0; i < kListModeNames.size(); ++i) {
    const ListMode mode = static_cast<ListMode>(i);
    EXPECT_EQ(parse_list_mode(list_mode_name(mode)), mode) << kListModeNames[i];
  }
  // Wrong case, stray spaces, an empty name and an unknown word all fall back; names are neither
  // trimmed nor folded.
  for (const char* name : {"Today", " today", "today ", "", "COMPLETED", "all"}) {
    EXPECT_EQ(parse_list_mode(name), ListMode::TodayAndEarlier) << '"' << name << '"';
  }

  insert_task(db(), "due-today", task_row([](TaskRow& r) { r.due_date = "2025-03-01"; }));
  insert_task(db(), "tomorrow", task_row([](TaskRow& r) { r.due_date = "2025-03-02"; }));
  const std::vector<std::string> expected = {"due-today"};
  EXPECT_EQ(list(Json::object()), expected);
  EXPECT_EQ(list({{"mode", nullptr}}), expected);
  // "Tomorrow" with a capital letter is not a known mode, so the answer is the default list and
  // not the task due tomorrow.
  EXPECT_EQ(list_mode("Tomorrow"), expected);
  EXPECT_EQ(list_mode("tomorrow"), std::vector<std::string>{"tomorrow"});
}

// Active tasks due from yesterday to 15 days ahead, named by their distance from today.
TEST_F(TaskQueryTest, DueDateModesFollowTheCalendarWeek) {
  // The offsets are days from today. On Monday the 3rd this week runs to Sunday the 9th, giving 0
  // to 6, and next week is 7 to 13. On Sunday the 2nd this week has only that day left, next week
  // is 1 to 7, and the future starts at 8. The week starts on Monday in both cases.
  const struct {
    const char* day;  // a Monday, then a Sunday
    int y;
    unsigned m, d;
    std::vector<std::pair<const char*, std::vector<int>>> modes;
  } weeks[] = {
      {"Monday", 2025, 3, 3,
       {{"overdue", {-1}},
        {"yesterday", {-1}},
        {"todayAndEarlier", {-1, 0}},
        {"today", {0}},
        {"tomorrow", {1}},
        {"thisWeek", {0, 1, 2, 3, 4, 5, 6}},
        {"nextWeek", {7, 8, 9, 10, 11, 12, 13}},
        {"future", {14, 15}}}},
      {"Sunday", 2025, 3, 2,
       {{"thisWeek", {0}},
        {"nextWeek", {1, 2, 3, 4, 5, 6, 7}},
        {"future", {8, 9, 10, 11, 12, 13, 14, 15}},
        {"tomorrow", {1}}}},
  };
  for (const auto& w : weeks) {
    SCOPED_TRACE(w.day);
    db().exec("DELETE FROM voded");
    // 10:00 UTC is 13:00 in the sandbox zone, so both give the same date.
    clock.set(utc_ms(w.y, w.m, w.d, 10, 0, 0));
    const auto today = std::chrono::sys_days{std::chrono::year{w.y} / std::chrono::month{w.m} / std::chrono::day{w.d}};
    for (int off = -1; off <= 15; ++off) {
      // The offset serves as the task id, so a failing comparison shows directly which days were
      // wrongly included or left out.
      insert_task(db(), std::to_string(off), task_row([&](TaskRow& r) { r.due_date = format_date(today + std::chrono::days{off}); }));
    }
    for (const auto& [mode, offsets] : w.modes) {
      std::vector<std::string> expected;
      for (int off : offsets) expected.push_back(std::to_string(off));
      // Compared unsorted: these tasks differ only in due date, so they must come earliest first.
      EXPECT_EQ(list_mode(mode), expected) << mode;
    }
    EXPECT_TRUE(list_mode("noDue").empty());
    // The 17 days from -1 to 15, both ends included.
    EXPECT_EQ(list_mode("allActive").size(), 17u);
  }
}

TEST_F(TaskQueryTest, PinnedActiveTaskIsInEveryListAndPinnedDoneOnlyWhereDoneTasksAre) {
  // Due in the middle of April, outside the day and week modes, so only the pin can bring it into
  // them.
  insert_task(db(), "pinned", task_row([](TaskRow& r) {
                r.pinned = true;
                r.due_date = "2025-04-15";
              }));
  // Due today but completed in January. It stays out of today's list because a done task is placed
  // by its completion date, and its pin does not change that.
  insert_task(db(), "pinned-done", task_row([](TaskRow& r) {
                r.pinned = true;
                r.status = "done";
                r.due_date = "2025-03-01";
                r.completed_at = "2025-01-10T10:00:00.000Z";
              }));
  for (std::string_view mode : kListModeNames) {
    std::vector<std::string> expected = {"pinned"};
    if (mode == "completed") expected.push_back("pinned-done");
    EXPECT_EQ(list({{"mode", mode}}), expected) << mode;
  }
}

TEST_F(TaskQueryTest, CompletedListsPinnedActiveThenPinnedDoneThenNewestCompletion) {
  // Pinned active tasks have no completion time and go by creation, newest first, so pinned-b
  // precedes pinned-a. The pinned done task comes next although its completion is the oldest. Two
  // tasks share a completion time to show that the later creation then wins.
  const struct {
    const char* id;
    const char* status;
    bool pinned;
    std::optional<std::string> completed;
    const char* created;
  } tasks[] = {
      {"done-old", "done", false, "2025-02-01T10:00:00.000Z", "2025-01-01T00:00:00.000Z"},
      {"done-new", "done", false, "2025-02-20T10:00:00.000Z", "2025-01-01T00:00:00.000Z"},
      {"pinned-done", "done", true, "2025-01-01T10:00:00.000Z", "2025-01-01T00:00:00.000Z"},
      {"pinned-a", "active", true, std::nullopt, "2025-01-01T00:00:00.000Z"},
      {"pinned-b", "active", true, std::nullopt, "2025-01-05T00:00:00.000Z"},
      {"same-time-older", "done", false, "2025-02-10T10:00:00.000Z", "2025-01-01T00:00:00.000Z"},
      {"same-time-newer", "done", false, "2025-02-10T10:00:00.000Z", "2025-01-02T00:00:00.000Z"},
      {"active", "active", false, std::nullopt, "2025-01-01T00:00:00.000Z"},
  };
  for (const auto& t : tasks) {
    insert_task(db(), t.id, task_row([&](TaskRow& r) {
                  r.status = t.status;
                  r.pinned = t.pinned;
                  r.completed_at = t.completed;
                  r.created_at = t.created;
                }));
  }
  EXPECT_EQ(list_mode("completed"), (std::vector<std::string>{"pinned-b", "pinned-a", "pinned-done", "done-new",
                                                              "same-time-newer", "same-time-older", "done-old"}));
}

TEST_F(TaskQueryTest, CompletionCountsOnItsLocalDate) {
  // 00:30 in Moscow on 1 March is still 28 February in UTC.
  insert_task(db(), "late", task_row([](TaskRow& r) {
                r.status = "done";
                // With three hours added this is 00:30 on 1 March.
                r.completed_at = "2025-02-28T21:30:00.000Z";
              }));
  insert_task(db(), "before", task_row([](TaskRow& r) {
                r.status = "done";
                // One millisecond before local midnight, which is 21:00 UTC. Local time is
                // 23:59:59.999 on 28 February.
                r.completed_at = "2025-02-28T20:59:59.999Z";
              }));
  EXPECT_EQ(list_mode("today"), std::vector<std::string>{"late"});
  EXPECT_EQ(list_mode("todayAndEarlier"), std::vector<std::string>{"late"});
  EXPECT_EQ(list_mode("yesterday"), std::vector<std::string>{"before"});
  // 1 March 2025 is a Saturday: the week runs from 24 February to 2 March.
  EXPECT_EQ(sorted(list_mode("thisWeek")), (std::vector<std::string>{"before", "late"}));
  // A done task is never overdue, even though "before" was completed yesterday.
  EXPECT_TRUE(list_mode("overdue").empty());
}

// The keys apply in this order: pinned first, active before done, higher priority, earlier due
// date with undated tasks last, then older creation. This is why a pinned task of priority 1
// leads, and why done tasks of priority 5 follow an active one of priority 2. Done tasks go by
// completion, newest first. Creation runs the opposite way to the completed list, where newer
// comes first.
TEST_F(TaskQueryTest, OtherListsSortByPinStatusPriorityDueAndCreation) {
  const struct {
    const char* id;
    const char* status;
    bool pinned;
    int priority;
    std::optional<std::string> due, completed;
    const char* created;
  } tasks[] = {
      {"p2-none", "active", false, 2, std::nullopt, std::nullopt, "2025-01-01T00:00:00.000Z"},
      {"p2-due-late", "active", false, 2, "2025-02-20", std::nullopt, "2025-01-01T00:00:00.000Z"},
      {"p2-due-early-b", "active", false, 2, "2025-02-10", std::nullopt, "2025-01-02T00:00:00.000Z"},
      {"p2-due-early-a", "active", false, 2, "2025-02-10", std::nullopt, "2025-01-01T00:00:00.000Z"},
      {"p5", "active", false, 5, "2025-03-01", std::nullopt, "2025-01-01T00:00:00.000Z"},
      {"pinned-p1", "active", true, 1, std::nullopt, std::nullopt, "2025-01-01T00:00:00.000Z"},
      {"done-today", "done", false, 5, std::nullopt, "2025-03-01T08:00:00.000Z", "2025-01-01T00:00:00.000Z"},
      {"done-earlier", "done", false, 5, std::nullopt, "2025-03-01T07:00:00.000Z", "2025-01-01T00:00:00.000Z"},
  };
  for (const auto& t : tasks) {
    insert_task(db(), t.id, task_row([&](TaskRow& r) {
                  r.status = t.status;
                  r.pinned = t.pinned;
                  r.priority = t.priority;
                  r.due_date = t.due;
                  r.completed_at = t.completed;
                  r.created_at = t.created;
                }));
  }
  EXPECT_EQ(list_mode("todayAndEarlier"),
            (std::vector<std::string>{"pinned-p1", "p5", "p2-due-early-a", "p2-due-early-b", "p2-due-late", "p2-none",
                                      "done-today", "done-earlier"}));
}

TEST_F(TaskQueryTest, SearchIgnoresTheModeAndFoldsUnicodeCase) {
  const struct {
    const char* id;
    const char* title;
    const char* text;
    const char* status;
    bool pinned;
  } tasks[] = {
      {"milk", "Купить Молоко", "", "active", false},
      {"report", "ОТЧЁТ за март", "", "done", false},
      {"price", "Цена 500 рублей", "", "active", false},
      {"body", "Письмо", "написать в банк", "active", false},
      {"pinned", "Закреплённая", "", "active", true},
      {"by-comment", "A", "", "active", false},
      {"by-dead-comment", "B", "", "active", false},
      {"by-tag", "C", "", "active", false},
      {"by-dead-link", "D", "", "active", false},
      {"by-dead-tag", "E", "", "active", false},
  };
  for (const auto& t : tasks) {
    insert_task(db(), t.id, task_row([&](TaskRow& r) {
                  r.title = t.title;
                  r.content_text = t.text;
                  r.status = t.status;
                  r.pinned = t.pinned;
                  // Due in 2030, with done tasks completed in 2024, so apart from the pinned one
                  // no task belongs to the overdue list. Whatever the cases below find comes from
                  // the search alone.
                  r.due_date = "2030-01-01";
                  if (std::string(t.status) == "done") r.completed_at = "2024-01-01T00:00:00.000Z";
                }));
  }
  // The body is in capitals and the search term in small letters, so a match needs Unicode case
  // folding; SQLite's own LIKE folds ASCII letters only.
  db().exec("INSERT INTO comments (id, task_id, body, created_at, updated_hlc) VALUES ('c1', 'by-comment', 'ЗВОНОК', 'x', 'h')");
  db().exec("INSERT INTO comments (id, task_id, body, created_at, updated_hlc, deleted_hlc) "
            "VALUES ('c2', 'by-dead-comment', 'звонок', 'x', 'h', 'd')");
  // Three ways for a tag to be involved: a live tag with a live link, the same tag with a deleted
  // link, and a deleted tag with a live link. Only the first may be found.
  insert_tag(db(), "t1", "Звонки");
  insert_tag(db(), "t2", "звонки-старые", /*deleted=*/true);
  insert_link(db(), "by-tag", "t1");
  insert_link(db(), "by-dead-link", "t1", /*deleted=*/true);
  insert_link(db(), "by-dead-tag", "t2");

  // The term is trimmed and folded before use. The % and _ characters act as LIKE wildcards, so
  // both "50%" and "5_0" find the price of 500. The pinned task appears in none of these answers:
  // a pin brings a task into the modes, not into search results.
  const struct {
    const char* search;
    std::vector<std::string> expected;
  } cases[] = {
      {"МОЛОКО", {"milk"}},
      {"  молоко\t", {"milk"}},
      {"отчёт", {"report"}},  // a done task, with the overdue mode asking for active ones
      {"50%", {"price"}},
      {"5_0", {"price"}},
      {"БАНК", {"body"}},
      {"звон", {"by-comment", "by-tag"}},
      {"нет такого", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sorted(list({{"mode", "overdue"}, {"search", c.search}})), sorted(c.expected)) << c.search;
  }
  // A blank search is no search: the mode's own list, here only the pinned task.
  EXPECT_EQ(list({{"mode", "overdue"}, {"search", " \u00a0 "}}), std::vector<std::string>{"pinned"});
}

TEST_F(TaskQueryTest, GroupFilterCases) {
  for (const char* g : {"g1", "g2"}) {
    db().exec("INSERT INTO groups (id, name, created_hlc, updated_hlc) VALUES (?1, ?1, 'h', 'h')", g);
  }
  insert_task(db(), "none");
  insert_task(db(), "a", task_row([](TaskRow& r) { r.group_id = "g1"; }));
  insert_task(db(), "b", task_row([](TaskRow& r) { r.group_id = "g2"; }));
  const std::vector<std::string> all = {"a", "b", "none"};
  // "none" stands for tasks without a group and adds no parameter. "all" anywhere in the list
  // lifts the filter, and so do null, an empty list and a list holding only a blank. Duplicates
  // and blanks are dropped while the first order is kept, so none, g1, g1, "" binds just g1. Ids
  // are bound as values, so one containing a quote is compared as text and matches nothing.
  const struct {
    Json group_ids;
    std::vector<std::string> expected;
    std::vector<std::string> params;
  } cases[] = {
      {{"none", "g1", "g1", ""}, {"a", "none"}, {"g1"}},
      {{"g1", "all"}, all, {}},
      {{"all", "none"}, all, {}},
      {Json::array(), all, {}},
      {{""}, all, {}},
      {nullptr, all, {}},
      {{"g2", "g1"}, {"a", "b"}, {"g2", "g1"}},
      {{"none"}, {"none"}, {}},
      {{"missing"}, {}, {"missing"}},
      {{"g1') OR 1=1 --"}, {}, {"g1') OR 1=1 --"}},
  };
  const auto today = *parse_date("2025-03-01");
  for (const auto& c : cases) {
    Json args = {{"mode", "allActive"}, {"groupIds", c.group_ids}};
    EXPECT_EQ(sorted(list(args)), c.expected) << c.group_ids;
    // The same filter is built directly, because the command's answer does not reveal how many
    // parameters were bound.
    TaskListQuery q;
    q.mode = "allActive";
    if (!c.group_ids.is_null()) q.group_ids = c.group_ids.get<std::vector<std::string>>();
    EXPECT_EQ(build_task_list_query(q, today).params, c.params) << c.group_ids;
  }
}

TEST_F(TaskQueryTest, EveryListedTagMustBeLinked) {
  insert_tag(db(), "ta", "a");
  insert_tag(db(), "tb", "b", /*deleted=*/true);  // the tag row itself is not consulted
  insert_task(db(), "both");
  insert_task(db(), "only-a");
  insert_task(db(), "b-unlinked");
  insert_task(db(), "none");
  insert_link(db(), "both", "ta");
  insert_link(db(), "both", "tb");
  insert_link(db(), "only-a", "ta");
  insert_link(db(), "b-unlinked", "ta");
  insert_link(db(), "b-unlinked", "tb", /*deleted=*/true);
  // A repeated tag id counts once; otherwise "ta" twice could ask for two links and find nothing.
  // A blank id is kept as a tag that no task has, unlike a blank group id, which is ignored. A
  // deleted link does not count, so b-unlinked fails the pair.
  const struct {
    Json tag_ids;
    std::vector<std::string> expected;
  } cases[] = {
      {{"ta", "tb"}, {"both"}},
      {{"ta"}, {"b-unlinked", "both", "only-a"}},
      {{"ta", "ta"}, {"b-unlinked", "both", "only-a"}},
      {{""}, {}},
      {Json::array(), {"b-unlinked", "both", "none", "only-a"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sorted(list({{"mode", "allActive"}, {"tagIds", c.tag_ids}})), c.expected) << c.tag_ids;
  }
}

TEST_F(TaskQueryTest, ParametersFollowDueCompletionGroupTagAndSearchOrder) {
  TaskListQuery q;
  q.mode = "thisWeek";
  q.group_ids = std::vector<std::string>{"none", "g1"};
  q.tag_ids = {"t1", "t2"};
  // For Wednesday 5 March the due range starts today and ends on Sunday the 9th, while the
  // completion range covers the whole week from Monday the 3rd. Then come the group, without a
  // parameter for "none", and the two tags.
  BuiltTaskQuery built = build_task_list_query(q, *parse_date("2025-03-05"));  // a Wednesday
  EXPECT_EQ(built.params, (std::vector<std::string>{"2025-03-05", "2025-03-09", "2025-03-03", "2025-03-09", "g1",
                                                    "t1", "t2"}));
  q.search = " ЯБЛОКО ";
  built = build_task_list_query(q, *parse_date("2025-03-05"));
  // A search replaces the mode, so its four dates disappear. The trimmed, lower-cased pattern is
  // bound four times at the end, after the group and the tags.
  EXPECT_EQ(built.params, (std::vector<std::string>{"g1", "t1", "t2", "%яблоко%", "%яблоко%", "%яблоко%",
                                                    "%яблоко%"}));
}

TEST_F(TaskQueryTest, QueryRunsUnderCallersLockAndSkipsTrashedTasks) {
  insert_task(db(), "live");
  insert_task(db(), "trashed", task_row([](TaskRow& r) { r.deleted_hlc = "d"; }));
  TaskListQuery q;
  q.mode = "allActive";
  // The test holds the lock itself and passes on the connection, as a command does that reads the
  // list as part of a larger step.
  auto locked = state->lock();
  std::vector<Task> tasks = query_voded(locked.conn(), q);
  ASSERT_EQ(tasks.size(), 1u);
  EXPECT_EQ(tasks[0].id, "live");
  // The counter leaves out the trashed task just as the list does.
  EXPECT_EQ(task_counters(locked.conn()).active, 1);
}


// ---- the list statement against the derived columns as plain per-task sub-selects ----------------

namespace list_equivalence {

// The column list as the task record's definition states it: nine correlated sub-selects.
constexpr std::string_view kReferenceSelect =
    "SELECT t.id, t.title, t.group_id, t.priority, t.due_date, t.content_html, t.content_text, t.status, "
    "t.created_at, t.completed_at, t.rev, t.pinned, t.planned_minutes, "
    "COALESCE((SELECT SUM(te.minutes) FROM time_entries te WHERE te.task_id = t.id AND te.deleted_hlc IS NULL), 0) "
    "AS spent_minutes, "
    "COALESCE((SELECT SUM(te.minutes) FROM time_entries te WHERE te.task_id = t.id AND te.deleted_hlc IS NULL "
    "AND te.entry_date = date('now','localtime')), 0) AS spent_today_minutes, "
    "COALESCE((SELECT json_group_array(json_object('name', x.name, 'color', x.color)) FROM "
    "(SELECT tg.name AS name, tg.color AS color FROM task_tags tt JOIN tags tg ON tg.id = tt.tag_id "
    "WHERE tt.task_id = t.id AND tt.deleted_hlc IS NULL AND tg.deleted_hlc IS NULL ORDER BY tg.name LIMIT 3) x), "
    "'[]') AS tags_json, "
    "COALESCE((SELECT COUNT(*) FROM task_tags tt WHERE tt.task_id = t.id AND tt.deleted_hlc IS NULL), 0) AS tag_count, "
    "COALESCE((SELECT COUNT(*) FROM task_events ev WHERE ev.task_id = t.id AND ev.type = 'due' "
    "AND ev.old_value GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]' "
    "AND ev.new_value GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]' AND ev.old_value <> ev.new_value), 0) "
    "AS due_moves, "
    "COALESCE((SELECT COUNT(*) FROM checklist_items ci WHERE ci.task_id = t.id AND ci.deleted_hlc IS NULL), 0) "
    "AS checklist_total, "
    "COALESCE((SELECT COUNT(*) FROM checklist_items ci WHERE ci.task_id = t.id AND ci.deleted_hlc IS NULL "
    "AND ci.done <> 0), 0) AS checklist_done, "
    "COALESCE((SELECT SUM(ci.weight) FROM checklist_items ci WHERE ci.task_id = t.id AND ci.deleted_hlc IS NULL), 0) "
    "AS checklist_total_weight, "
    "COALESCE((SELECT SUM(ci.weight) FROM checklist_items ci WHERE ci.task_id = t.id AND ci.deleted_hlc IS NULL "
    "AND ci.done <> 0), 0) AS checklist_done_weight "
    "FROM voded t";

// Every row of a statement, each value written with its storage class.
std::vector<std::string> rows_of(Db& db, const std::string& sql, const std::vector<std::string>& params) {
  Stmt st = db.prepare(sql);
  // SQLite numbers parameters from 1, the vector from 0.
  for (std::size_t i = 0; i < params.size(); ++i) st.bind(static_cast<int>(i + 1), params[i]);
  std::vector<std::string> out;
  while (st.step()) {
    std::string row;
    for (int i = 0; i < sqlite3_column_count(st.raw()); ++i) {
      // The storage class is asked for before the text is read, because converting a value to text
      // can change what sqlite3_column_type reports. With it in the row, the integer 1 and the
      // text "1" compare as different.
      row += std::string(sqlite3_column_name(st.raw(), i)) + "=" + std::to_string(sqlite3_column_type(st.raw(), i)) +
             ":";
      // NULL adds no text, but its storage class still sets it apart from an empty string.
      if (!st.is_null(i)) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st.raw(), i));
        // The length is taken after the conversion to text, and copying by length keeps zero bytes
        // that a C string would cut off.
        row.append(p, static_cast<std::size_t>(sqlite3_column_bytes(st.raw(), i)));
      }
      row += '|';
    }
    out.push_back(std::move(row));
  }
  return out;
}

// A folder with children of every kind, live and tombstoned: tags that sort by letter case,
// deleted tags still linked, due history with dates, blanks and broken values, time entries of
// today (the engine's own local date) and of other days, checklist items done and not.
void generate(Db& db) {
  // A fixed seed, so the random numbers are the same in each run. The helpers below draw from this
  // one engine: adding, removing or moving a draw shifts all data generated after it, and with it
  // which queries find anything.
  std::mt19937 rng(20251227);
  // Gives 0 to n - 1. The divisor is made unsigned to match the engine's output, and n must not be
  // zero.
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  auto chance = [&](int percent) { return pick(100) < percent; };
  // Capital and small letters mixed, quotes, a backslash and a tab that JSON must escape, and one
  // name with a byte that is not valid UTF-8.
  const char* const tag_names[] = {"b", "C", "a", "E", "d", "Ёж", "ёлка", "z\"q\\", "tab\there", "bad\xFFname"};
  const int kTags = static_cast<int>(std::size(tag_names));
  for (int g = 0; g < 3; ++g) {
    // Only g2 is deleted, and tasks may still belong to it.
    db.exec("INSERT INTO groups (id, name, created_hlc, updated_hlc, deleted_hlc) VALUES (?1, ?2, 'h', 'h', ?3)",
            "g" + std::to_string(g), "Группа " + std::to_string(g), g == 2 ? std::optional<std::string>("h") : std::nullopt);
  }
  for (int i = 0; i < kTags; ++i) {
    // Every fourth tag is deleted, which here means tag3 and tag7. Links to them are still made
    // below, so a look-up that ignores the tag's own deletion stamp gives extra chips.
    db.exec("INSERT INTO tags (id, name, color, created_hlc, updated_hlc, deleted_hlc) VALUES (?1, ?2, ?3, 'h', 'h', ?4)",
            "tag" + std::to_string(i), tag_names[i], "#00000" + std::to_string(i),
            i % 4 == 3 ? std::optional<std::string>("h") : std::nullopt);
  }
  // spent_today_minutes compares entry_date with this same expression. The test clock's date would
  // not match it, and the column would stay at zero.
  const std::string today = db.query_text("SELECT date('now','localtime')");
  const char* const words[] = {"Купить", "молоко", "отчёт", "50%", "500", "Review", "ЁЖИК", "a_b"};
  // due_moves counts a change only between two different values of the form 0000-00-00. The label,
  // the one-digit month and the empty string are there to be left out, as are pairs that happen to
  // be equal.
  const char* const due_values[] = {"2025-02-27", "2025-02-28", "2025-03-01", "2025-03-02", "2025-03-05", "без срока",
                                    "2025-3-1", ""};
  for (int i = 0; i < 120; ++i) {
    const std::string id = "task" + std::to_string(100 + i);
    std::optional<std::string> due;
    if (!chance(25)) due = "2025-" + std::string(chance(50) ? "02-2" : "03-0") + std::to_string(pick(9) + 1);
    std::optional<std::string> group;
    if (!chance(30)) group = "g" + std::to_string(pick(3));
    const bool done = chance(30);
    std::optional<std::string> completed;
    // Only done tasks get a completion time, in the first nine days of February or March.
    if (done) completed = "2025-0" + std::to_string(2 + pick(2)) + "-0" + std::to_string(1 + pick(9)) + "T0" +
                          std::to_string(pick(10)) + ":30:00.000Z";
    std::optional<int64_t> planned;
    if (chance(30)) planned = 15 * (1 + pick(8));
    // Every 17th title ends in bytes that are not valid UTF-8, so the search and the JSON writer
    // meet them too.
    const std::string title = std::string(words[pick(8)]) + " " + words[pick(8)] + (i % 17 == 0 ? " \xC3\x28" : "");
    const std::string text = chance(50) ? std::string(words[pick(8)]) : std::string();
    db.exec(
        "INSERT INTO voded (id, title, group_id, priority, due_date, content_html, content_text, status, created_at, "
        "completed_at, created_hlc, updated_hlc, deleted_hlc, rev, pinned, planned_minutes) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, 'h', 'h', ?11, ?12, ?13, ?14)",
        id, title, group, 1 + pick(5), due, "<p>" + text + "</p>", text, done ? "done" : "active",
        "2025-01-" + std::to_string(10 + pick(20)) + "T10:00:00.000Z", completed,
        chance(10) ? std::optional<std::string>("h") : std::nullopt, R"({"title":"h"})", chance(10) ? 1 : 0, planned);
    // Each of the ten tags is linked with a chance of one in four, so some tasks exceed the three
    // chips a list shows. tag_count must still count the links beyond those.
    for (int k = 0; k < kTags; ++k) {
      if (!chance(25)) continue;
      db.exec("INSERT INTO task_tags (task_id, tag_id, hlc, deleted_hlc) VALUES (?1, ?2, 'h', ?3)", id,
              "tag" + std::to_string(k), chance(20) ? std::optional<std::string>("h") : std::nullopt);
    }
    // From none to five items. done may be 0, 1 or 2, so a look-up testing for exactly 1 would
    // differ from the reference, which takes anything but 0 as done.
    for (int k = 0, n = pick(6); k < n; ++k) {
      db.exec(
          "INSERT INTO checklist_items (id, task_id, text, done, sort_order, created_hlc, updated_hlc, deleted_hlc, "
          "weight) VALUES (?1, ?2, 'x', ?3, ?4, 'h', 'h', ?5, ?6)",
          id + "-c" + std::to_string(k), id, pick(3), k, chance(20) ? std::optional<std::string>("h") : std::nullopt,
          1 + pick(5));
    }
    // From none to three entries, about half of them dated today, so the total and today's share
    // differ for many tasks.
    for (int k = 0, n = pick(4); k < n; ++k) {
      db.exec(
          "INSERT INTO time_entries (id, task_id, minutes, entry_date, created_at, created_hlc, deleted_hlc) "
          "VALUES (?1, ?2, ?3, ?4, 'c', 'h', ?5)",
          id + "-t" + std::to_string(k), id, 5 * (1 + pick(24)), chance(50) ? today : std::string("2025-02-20"),
          chance(20) ? std::optional<std::string>("h") : std::nullopt);
    }
    // About a fifth of the events have another type but the same kinds of values, so due_moves
    // goes wrong if the type is not checked.
    for (int k = 0, n = pick(5); k < n; ++k) {
      db.exec(
          "INSERT INTO task_events (id, task_id, type, field, old_value, new_value, at) VALUES (?1, ?2, ?3, 'срок', ?4, "
          "?5, 'a')",
          id + "-e" + std::to_string(k), id, chance(80) ? "due" : "priority",
          chance(10) ? std::nullopt : std::optional<std::string>(due_values[pick(8)]),
          std::optional<std::string>(due_values[pick(8)]));
    }
    for (int k = 0, n = pick(3); k < n; ++k) {
      db.exec("INSERT INTO comments (id, task_id, body, created_at, updated_hlc, deleted_hlc) VALUES (?1, ?2, ?3, 'c', "
              "'h', ?4)",
              id + "-m" + std::to_string(k), id, words[pick(8)],
              chance(30) ? std::optional<std::string>("h") : std::nullopt);
    }
  }
}

// Every list mode, and the search and filters that change the statement's shape.
std::vector<TaskListQuery> queries() {
  std::vector<TaskListQuery> out;
  for (std::string_view mode : kListModeNames) out.push_back({std::string(mode), std::nullopt, std::nullopt, {}});
  // No mode at all, together with a group list that holds a duplicate and a blank.
  out.push_back({std::nullopt, std::vector<std::string>{"none", "g1", "g1", ""}, std::nullopt, {}});
  // "all" cancels the group filter, which leaves only the tag to narrow the list.
  out.push_back({"allActive", std::vector<std::string>{"g0", "all"}, std::nullopt, {"tag1"}});
  // A deleted group and a deleted tag, both of which still select tasks.
  out.push_back({"completed", std::vector<std::string>{"g2"}, std::nullopt, {"tag0", "tag3"}});
  for (const char* search : {"молоко", "ёж", "50%", "a_b", "review", "z\"q"}) {
    out.push_back({"overdue", std::nullopt, std::string(search), {}});
  }
  out.push_back({"today", std::vector<std::string>{"g0"}, std::string("купить"), {"tag2"}});
  return out;
}

// The tasks of a statement with the reference's columns, as the list's answer writes them.
std::string reference_answer(Db& db, const std::string& sql, const std::vector<std::string>& params) {
  Stmt st = db.prepare(sql);
  for (std::size_t i = 0; i < params.size(); ++i) st.bind(static_cast<int>(i + 1), params[i]);
  return to_json_text(tasks_json(collect_tasks(st)));
}

// Names the failing query in messages, where an index into queries() would say little.
std::string describe(const TaskListQuery& q) {
  std::string s = "mode=" + q.mode.value_or("(none)") + " search=" + q.search.value_or("(none)") + " tags=";
  for (const auto& t : q.tag_ids) s += t + ",";
  if (q.group_ids) {
    s += " groups=";
    for (const auto& g : *q.group_ids) s += g + ",";
  }
  return s;
}

}  // namespace list_equivalence

class TaskListStatementTest : public SandboxedTest {
 protected:
  void SetUp() override {
    SandboxedTest::SetUp();
    list_equivalence::generate(db());
  }
};

TEST_F(TaskListStatementTest, GivesTheTasksOfThePerTaskSubSelectsInEveryModeWithSearchAndFilters) {
  int non_empty = 0;
  for (const TaskListQuery& q : list_equivalence::queries()) {
    // The filter has to be built for the same day that query_voded_json and query_voded use below,
    // so it takes local_today rather than a fixed date.
    BuiltTaskQuery built = build_task_list_query(q, *parse_date(local_today()));
    // Confirms that the statement is fully made from the filter and the order. The comparison
    // depends on this, since it attaches the same two parts to other selects.
    ASSERT_EQ(built.sql, task_list_statement(built.filter, built.order));
    const std::string rest = built.filter + built.order;
    const std::string reference = std::string(list_equivalence::kReferenceSelect) + rest;
    const std::vector<std::string> want = list_equivalence::rows_of(db(), reference, built.params);
    // The full task read gives the reference's rows value for value, storage classes included.
    EXPECT_EQ(list_equivalence::rows_of(db(), std::string(TASK_SELECT) + rest, built.params), want)
        << list_equivalence::describe(q);
    // The list's packed look-ups read back as the same tasks, in the same order.
    const std::string tasks = list_equivalence::reference_answer(db(), reference, built.params);
    // The answer is compared as text, so key order, number format and escaping count as well as
    // the values.
    EXPECT_EQ(query_voded_json(db(), q), tasks) << list_equivalence::describe(q);
    EXPECT_EQ(to_json_text(tasks_json(query_voded(db(), q))), tasks) << list_equivalence::describe(q);
    non_empty += !want.empty();
  }
  // The fixture must reach the interesting rows, or the comparison proves little.
  EXPECT_GT(non_empty, 15);
  // At least one task must combine a counted due move, time spent today and more links than there
  // are chips.
  EXPECT_GT(db().query_int64("SELECT COUNT(*) FROM (" + std::string(list_equivalence::kReferenceSelect) +
                             ") WHERE due_moves > 0 AND spent_today_minutes > 0 AND tag_count > 3"),
            0);
}

TEST_F(TaskListStatementTest, DamagedChildValuesFailTheListWithTheTextsOfThePerTaskSubSelects) {
  struct Case {
    const char* damage;
    const char* error;  // a part of the failure's text
  };
  // The error text carries the column index and name, so the faster statement must keep both where
  // the reference has them. In the first case the done weight at index 21 is a real number too,
  // but index 20 is the one reported. The largest 64-bit integer makes the sum overflow as soon as
  // a task has two items.
  const Case cases[] = {
      // A sum that is not an integer is read as the wrong storage class, named by its column.
      {"UPDATE checklist_items SET weight = 2.5 WHERE done <> 0", "Real at index: 20, name: checklist_total_weight"},
      {"UPDATE time_entries SET minutes = 7.5", "Real at index: 13, name: spent_minutes"},
      // Failures of the engine and of the chips' function come through unchanged.
      {"UPDATE checklist_items SET weight = 9223372036854775807", "integer overflow"},
      {"UPDATE tags SET name = x'00ff' WHERE id = 'tag0'", "JSON cannot hold BLOB values"},
  };
  const TaskListQuery all{"allActive", std::nullopt, std::nullopt, {}};
  const BuiltTaskQuery built = build_task_list_query(all, *parse_date(local_today()));
  const std::string reference = std::string(list_equivalence::kReferenceSelect) + built.filter + built.order;
  // Returns the text of a DbError, or a marker when the read succeeds, so a missing failure
  // appears as a difference in text. Other exceptions pass through and fail the test.
  auto failure = [](auto&& read) {
    try {
      read();
    } catch (const DbError& e) {
      return std::string(e.what());
    }
    return std::string("(no failure)");
  };
  // Lets the damaged values past the tables' own CHECK constraints.
  db().exec("PRAGMA ignore_check_constraints = 1");
  for (const Case& c : cases) {
    // Each damage is undone before the next. ROLLBACK TO restores the data but leaves the
    // savepoint open, so RELEASE has to follow to close it.
    db().exec("SAVEPOINT damage");
    db().exec(c.damage);
    const std::string want = failure([&] { list_equivalence::reference_answer(db(), reference, built.params); });
    // First the reference must fail for the intended reason; then both list functions must give
    // its complete text, not only this part.
    EXPECT_NE(want.find(c.error), std::string::npos) << c.damage << ": " << want;
    EXPECT_EQ(failure([&] { query_voded_json(db(), all); }), want) << c.damage;
    EXPECT_EQ(failure([&] { query_voded(db(), all); }), want) << c.damage;
    db().exec("ROLLBACK TO damage");
    db().exec("RELEASE damage");
  }
}

TEST_F(TaskListStatementTest, AnswerTextIsTheTextOfTheMappedTasks) {
  // Texts that need escaping, and invalid UTF-8 in texts and in a chip name: a chip list that does
  // not parse as JSON reads as no chips, whichever way the answer is written.
  db().exec("UPDATE voded SET content_text = 'line\nnext\t\"q\" \\ \x01\x7f', content_html = '\xE2\x82' WHERE id = 'task101'");
  // query_voded_json and the mapped tasks are two ways to the same text, and any difference in
  // escaping or in handling broken bytes shows here.
  for (const TaskListQuery& q : list_equivalence::queries()) {
    EXPECT_EQ(query_voded_json(db(), q), to_json_text(tasks_json(query_voded(db(), q)))) << list_equivalence::describe(q);
  }
  // A damaged row fails both ways with the same text.
  db().exec("PRAGMA ignore_check_constraints = 1");
  // 4294967296 is 2 to the power 32. Cut to 32 bits it would become 0 and pass unnoticed, so the
  // read has to refuse it. The damaged task is live and active, which puts it in the allActive
  // list.
  db().exec("UPDATE voded SET priority = 4294967296 WHERE id = (SELECT id FROM voded WHERE deleted_hlc IS NULL "
            "AND status = 'active' ORDER BY id LIMIT 1 OFFSET 5)");
  const TaskListQuery all{"allActive", std::nullopt, std::nullopt, {}};
  std::string old_error, new_error;
  try {
    query_voded(db(), all);
  } catch (const DbError& e) {
    old_error = e.what();
  }
  try {
    query_voded_json(db(), all);
  } catch (const DbError& e) {
    new_error = e.what();
  }
  // Without this check the test would also pass if neither read failed.
  EXPECT_FALSE(old_error.empty());
  EXPECT_EQ(new_error, old_error);
}

}  // namespace
}  // namespace voded
