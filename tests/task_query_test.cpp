#include "domain/task_query.h"

#include <algorithm>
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

std::vector<std::string> ids(const Json& tasks) {
  std::vector<std::string> out;
  for (const Json& t : tasks) out.push_back(t["id"]);
  return out;
}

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
  for (std::size_t i = 0; i < kListModeNames.size(); ++i) {
    const ListMode mode = static_cast<ListMode>(i);
    EXPECT_EQ(parse_list_mode(list_mode_name(mode)), mode) << kListModeNames[i];
  }
  for (const char* name : {"Today", " today", "today ", "", "COMPLETED", "all"}) {
    EXPECT_EQ(parse_list_mode(name), ListMode::TodayAndEarlier) << '"' << name << '"';
  }

  insert_task(db(), "due-today", task_row([](TaskRow& r) { r.due_date = "2025-03-01"; }));
  insert_task(db(), "tomorrow", task_row([](TaskRow& r) { r.due_date = "2025-03-02"; }));
  const std::vector<std::string> expected = {"due-today"};
  EXPECT_EQ(list(Json::object()), expected);
  EXPECT_EQ(list({{"mode", nullptr}}), expected);
  EXPECT_EQ(list_mode("Tomorrow"), expected);
  EXPECT_EQ(list_mode("tomorrow"), std::vector<std::string>{"tomorrow"});
}

// Active tasks due from yesterday to 15 days ahead, named by their distance from today.
TEST_F(TaskQueryTest, DueDateModesFollowTheCalendarWeek) {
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
    clock.set(utc_ms(w.y, w.m, w.d, 10, 0, 0));
    const auto today = std::chrono::sys_days{std::chrono::year{w.y} / std::chrono::month{w.m} / std::chrono::day{w.d}};
    for (int off = -1; off <= 15; ++off) {
      insert_task(db(), std::to_string(off), task_row([&](TaskRow& r) { r.due_date = format_date(today + std::chrono::days{off}); }));
    }
    for (const auto& [mode, offsets] : w.modes) {
      std::vector<std::string> expected;
      for (int off : offsets) expected.push_back(std::to_string(off));
      EXPECT_EQ(list_mode(mode), expected) << mode;
    }
    EXPECT_TRUE(list_mode("noDue").empty());
    EXPECT_EQ(list_mode("allActive").size(), 17u);
  }
}

TEST_F(TaskQueryTest, PinnedActiveTaskIsInEveryListAndPinnedDoneOnlyWhereDoneTasksAre) {
  insert_task(db(), "pinned", task_row([](TaskRow& r) {
                r.pinned = true;
                r.due_date = "2025-04-15";
              }));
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
                r.completed_at = "2025-02-28T21:30:00.000Z";
              }));
  insert_task(db(), "before", task_row([](TaskRow& r) {
                r.status = "done";
                r.completed_at = "2025-02-28T20:59:59.999Z";
              }));
  EXPECT_EQ(list_mode("today"), std::vector<std::string>{"late"});
  EXPECT_EQ(list_mode("todayAndEarlier"), std::vector<std::string>{"late"});
  EXPECT_EQ(list_mode("yesterday"), std::vector<std::string>{"before"});
  // 1 March 2025 is a Saturday: the week runs from 24 February to 2 March.
  EXPECT_EQ(sorted(list_mode("thisWeek")), (std::vector<std::string>{"before", "late"}));
  EXPECT_TRUE(list_mode("overdue").empty());
}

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
                  r.due_date = "2030-01-01";
                  if (std::string(t.status) == "done") r.completed_at = "2024-01-01T00:00:00.000Z";
                }));
  }
  db().exec("INSERT INTO comments (id, task_id, body, created_at, updated_hlc) VALUES ('c1', 'by-comment', 'ЗВОНОК', 'x', 'h')");
  db().exec("INSERT INTO comments (id, task_id, body, created_at, updated_hlc, deleted_hlc) "
            "VALUES ('c2', 'by-dead-comment', 'звонок', 'x', 'h', 'd')");
  insert_tag(db(), "t1", "Звонки");
  insert_tag(db(), "t2", "звонки-старые", /*deleted=*/true);
  insert_link(db(), "by-tag", "t1");
  insert_link(db(), "by-dead-link", "t1", /*deleted=*/true);
  insert_link(db(), "by-dead-tag", "t2");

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
  BuiltTaskQuery built = build_task_list_query(q, *parse_date("2025-03-05"));  // a Wednesday
  EXPECT_EQ(built.params, (std::vector<std::string>{"2025-03-05", "2025-03-09", "2025-03-03", "2025-03-09", "g1",
                                                    "t1", "t2"}));
  q.search = " ЯБЛОКО ";
  built = build_task_list_query(q, *parse_date("2025-03-05"));
  EXPECT_EQ(built.params, (std::vector<std::string>{"g1", "t1", "t2", "%яблоко%", "%яблоко%", "%яблоко%",
                                                    "%яблоко%"}));
}

TEST_F(TaskQueryTest, QueryRunsUnderCallersLockAndSkipsTrashedTasks) {
  insert_task(db(), "live");
  insert_task(db(), "trashed", task_row([](TaskRow& r) { r.deleted_hlc = "d"; }));
  TaskListQuery q;
  q.mode = "allActive";
  auto locked = state->lock();
  std::vector<Task> tasks = query_voded(locked.conn(), q);
  ASSERT_EQ(tasks.size(), 1u);
  EXPECT_EQ(tasks[0].id, "live");
  EXPECT_EQ(task_counters(locked.conn()).active, 1);
}

}  // namespace
}  // namespace voded
