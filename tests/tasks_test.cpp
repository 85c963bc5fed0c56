/*
 * Checks the commands that read tasks, and the values they derive, against a sandboxed database.
 * Rows are mostly written directly with SQL or the row helpers, then a command is called through
 * ok() and its JSON compared, often as exact text, because the page depends on key order and on
 * null versus zero. One test skips the commands and feeds map_task_row hand-made rows. The last
 * two tests repeat the same calls while data and clock change, since answers are kept between
 * calls. The sandbox clock stands on 2025-03-01 until advanced, whereas time entries are judged by
 * SQLite's own date.
 */
#include "domain/task.h"

#include <sqlite3.h>

#include <string>
#include <vector>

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

class TasksTest : public SandboxedTest {
 protected:
  // Writes one history entry of a due date change. The counter is static, so ids stay unique
  // across calls. The time is the same for each event, so a result here cannot depend on it.
  void add_due_event(const std::string& task, const char* old_value, const char* new_value) {
    static int n = 0;
    db().exec("INSERT INTO task_events (id, task_id, type, field, old_value, new_value, at) "
              "VALUES (?1, ?2, 'due', 'срок', ?3, ?4, 'x')",
              "ev" + std::to_string(++n), task, old_value, new_value);
  }

  // Keeps the order of the answer, so comparing with a list also checks the sorting.
  std::vector<std::string> ids(const Json& tasks) {
    std::vector<std::string> out;
    for (const Json& t : tasks) out.push_back(t["id"]);
    return out;
  }
};

TEST_F(TasksTest, TaskWithoutDetailsReadsInPageShape) {
  insert_task(db(), "t", task_row([](TaskRow& r) {
                r.title = "Купить хлеб";
                r.due_date = "2025-03-02";
                r.priority = 3;
              }));
  Json task = ok("task_get", {{"id", "t"}});
  // Iterating yields the keys in the order they were added, so this checks the order as well as
  // the names.
  std::vector<std::string> keys;
  for (auto it = task.begin(); it != task.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "id", "title", "groupId", "priority", "dueDate", "contentHtml", "contentText", "status",
                      "createdAt", "completedAt", "rev", "pinned", "tags", "tagCount", "plannedMinutes",
                      "spentMinutes", "spentTodayMinutes", "dueMoves", "checklistTotal", "checklistDone",
                      "checklistTotalWeight", "checklistDoneWeight"}));
  // The text pins down what a comparison by key could miss: rev is a string holding "{}", not an
  // object, an unset plan is null, and time never spent is 0.
  EXPECT_EQ(to_json_text(task),
            R"({"id":"t","title":"Купить хлеб","groupId":null,"priority":3,"dueDate":"2025-03-02",)"
            R"("contentHtml":"","contentText":"","status":"active","createdAt":"2025-03-01T09:00:00.000Z",)"
            R"("completedAt":null,"rev":"{}","pinned":false,"tags":[],"tagCount":0,"plannedMinutes":null,)"
            R"("spentMinutes":0,"spentTodayMinutes":0,"dueMoves":0,"checklistTotal":0,"checklistDone":0,)"
            R"("checklistTotalWeight":0,"checklistDoneWeight":0})");
}

TEST_F(TasksTest, DerivedValuesCountOnlyLiveRowsOfTheirOwnTask) {
  insert_task(db(), "t");
  insert_task(db(), "other");
  // The engine's own local date decides what "today" means for time entries.
  const std::string today = db().query_text("SELECT date('now','localtime')");
  const std::string yesterday = db().query_text("SELECT date('now','localtime','-1 day')");
  // For task t the live entries give 30 + 45 = 75 minutes, of which 30 are today's. e3 is dated
  // today but deleted, so it would raise both sums by 60 if it were counted.
  const struct {
    const char* id;
    int minutes;
    std::string date;
    bool deleted;
  } entries[] = {{"e1", 30, today, false}, {"e2", 45, yesterday, false}, {"e3", 60, today, true}};
  for (const auto& e : entries) {
    db().exec("INSERT INTO time_entries (id, task_id, minutes, entry_date, created_at, created_hlc, deleted_hlc) "
              "VALUES (?1, 't', ?2, ?3, 'x', 'h', ?4)",
              e.id, e.minutes, e.date, e.deleted ? std::optional<std::string>("d") : std::nullopt);
  }
  // An entry of another task, large enough to be obvious if it leaked into the sums of t.
  db().exec("INSERT INTO time_entries (id, task_id, minutes, entry_date, created_at, created_hlc) "
            "VALUES ('e4', 'other', 500, ?1, 'x', 'h')", today);

  // Names of mixed case in no useful order. Sorted without regard to case they run a, b, C, d, E,
  // and the answer carries only the first three as chips.
  for (const char* name : {"b", "C", "a", "E", "d"}) {
    insert_tag(db(), name, name);
    insert_link(db(), "t", name);
  }
  // Sorted without case, "A0" would fall between "a" and "b", so a deleted tag that was not
  // filtered out would take a chip's place.
  insert_tag(db(), "gone", "A0", /*deleted=*/true);
  insert_link(db(), "t", "gone");  // a live link to a deleted tag: no chip, but counted
  // The tag is live but its link is deleted, so it gives no chip and no count. Its name "0" would
  // sort first if it slipped through. The count is thus five visible tags plus the link to the
  // deleted one, 6.
  insert_tag(db(), "unlinked", "0");
  insert_link(db(), "t", "unlinked", /*deleted=*/true);
  insert_link(db(), "other", "a");

  // Only a change from one real date to a different one counts as a move. Of the six events of t,
  // two set a first date, one removes it, one keeps the same date and one has a malformed old
  // date. That leaves 2024-03-01 to 2024-03-05.
  add_due_event("t", "без срока", "2024-03-01");
  add_due_event("t", "2024-03-01", "2024-03-05");
  add_due_event("t", "2024-03-05", "без срока");
  add_due_event("t", "без срока", "2024-03-07");
  add_due_event("t", "2024-03-07", "2024-03-07");
  add_due_event("t", "2024-3-07", "2024-03-09");
  add_due_event("other", "2024-03-01", "2024-03-02");

  // The live items are i1, i2 and i3: three in total, two done, with weights 1 + 2 + 5 = 8 and
  // done weights 2 + 5 = 7. i4 is done but deleted and counts nowhere.
  const struct {
    const char* id;
    int weight;
    bool done, deleted;
  } items[] = {{"i1", 1, false, false}, {"i2", 2, true, false}, {"i3", 5, true, false}, {"i4", 4, true, true}};
  for (const auto& i : items) {
    db().exec("INSERT INTO checklist_items (id, task_id, text, done, weight, created_hlc, updated_hlc, deleted_hlc) "
              "VALUES (?1, 't', 'x', ?2, ?3, 'h', 'h', ?4)",
              i.id, i.done, i.weight, i.deleted ? std::optional<std::string>("d") : std::nullopt);
  }

  Json task = ok("task_get", {{"id", "t"}});
  EXPECT_EQ(task["spentMinutes"], 75);
  EXPECT_EQ(task["spentTodayMinutes"], 30);
  EXPECT_EQ(task["tags"], Json::parse(R"([{"name":"a","color":"#a"},{"name":"b","color":"#b"},)"
                                      R"({"name":"C","color":"#C"}])"));
  EXPECT_EQ(task["tagCount"], 6);
  EXPECT_EQ(task["dueMoves"], 1);
  EXPECT_EQ(task["checklistTotal"], 3);
  EXPECT_EQ(task["checklistDone"], 2);
  EXPECT_EQ(task["checklistTotalWeight"], 8);
  EXPECT_EQ(task["checklistDoneWeight"], 7);

  // The same queries seen from the other task: it gets its own entry, link and move, and nothing
  // that belongs to t.
  Json other = ok("task_get", {{"id", "other"}});
  EXPECT_EQ(other["spentMinutes"], 500);
  EXPECT_EQ(other["tagCount"], 1);
  EXPECT_EQ(other["dueMoves"], 1);
  EXPECT_EQ(other["checklistTotal"], 0);
}

TEST_F(TasksTest, TaskGetAnswersNullForTrashedOrUnknownTask) {
  insert_task(db(), "trashed", task_row([](TaskRow& r) { r.deleted_hlc = "d"; }));
  // Both cases succeed with null and raise no error, so the caller has to check for null.
  EXPECT_EQ(ok("task_get", {{"id", "trashed"}}), nullptr);
  EXPECT_EQ(ok("task_get", {{"id", "nope"}}), nullptr);
}

TEST_F(TasksTest, RevisionMapIsAnsweredAsItsText) {
  insert_task(db(), "t");
  const std::string rev = R"({"dueDate":"000001:000000:d","title":"000002:000000:d"})";
  // pinned is stored as an integer, and any value other than 0 reads as true; 7 stands in for such
  // a value.
  db().exec("UPDATE voded SET rev = ?1, planned_minutes = 90, pinned = 7 WHERE id = 't'", rev);
  Json task = ok("task_get", {{"id", "t"}});
  // The map goes out as the stored string, unparsed. Parsing it and writing it again could change
  // the text.
  EXPECT_EQ(task["rev"], rev);
  EXPECT_EQ(task["plannedMinutes"], 90);
  EXPECT_EQ(task["pinned"], true);
}

// map_task_row on rows that TASK_SELECT cannot produce from a sound file: damaged chip lists give no
// chips, a wrong storage class fails the read.
TEST_F(TasksTest, RowMappingToleratesDamagedChipsAndRejectsWrongTypes) {
  // Stands in for TASK_SELECT with the same column names and three values left open: ?1 is the
  // chip list, ?2 the priority and ?3 the revision map.
  const std::string columns =
      "SELECT 'i' AS id, 't' AS title, NULL AS group_id, ?2 AS priority, NULL AS due_date, '' AS content_html, "
      "'' AS content_text, 'active' AS status, 'c' AS created_at, NULL AS completed_at, ?3 AS rev, 0 AS pinned, "
      "NULL AS planned_minutes, 0 AS spent_minutes, 0 AS spent_today_minutes, ?1 AS tags_json, 0 AS tag_count, "
      "0 AS due_moves, 0 AS checklist_total, 0 AS checklist_done, 0 AS checklist_total_weight, "
      "0 AS checklist_done_weight";
  // NULL, empty text, broken JSON, text after the array, an object in place of the array, a
  // missing or non-text field, and a good chip followed by a number. The last shows that one bad
  // element drops the whole list, not just itself.
  const std::optional<std::string> damaged[] = {std::nullopt, "", "nonsense", "[", R"([{"name":"a","color":"b"}] x)",
                                                R"({"name":"a","color":"b"})", R"([{"name":"a"}])",
                                                R"([{"name":1,"color":"b"}])", R"([{"name":"a","color":"b"},5])"};
  for (const auto& tags : damaged) {
    Stmt st = db().query(columns, tags, 2, "{}");
    ASSERT_TRUE(st.step());
    EXPECT_TRUE(map_task_row(st).tags.empty()) << tags.value_or("NULL");
  }
  {
    // Unknown keys in a chip are ignored, so a list with additional fields still reads.
    Stmt st = db().query(columns, R"([{"name":"a","color":"b","extra":1}])", 2, "{}");
    ASSERT_TRUE(st.step());
    ASSERT_EQ(map_task_row(st).tags.size(), 1u);
  }
  {
    // 2 to the power of 40 is a valid SQLite integer but does not fit in 32 bits. The read must
    // fail here, because cutting the value down would give a different priority.
    Stmt st = db().query(columns, "[]", int64_t{1} << 40, "{}");
    ASSERT_TRUE(st.step());
    EXPECT_THROW(map_task_row(st), DbError);
  }
  {
    // The revision map has no null form: a task without revisions holds "{}", so NULL is an error
    // and is not read as empty.
    Stmt st = db().query(columns, "[]", 2, nullptr);
    ASSERT_TRUE(st.step());
    EXPECT_THROW(map_task_row(st), DbError);
  }
}

TEST_F(TasksTest, PriorityNamesNeedNoData) {
  const Json labels = Json::parse(R"(["Низкий","Обычный","Высокий","Срочный","Критический"])");
  // Asked twice, with no task in the database, to show that the answer stays the same from call to
  // call.
  EXPECT_EQ(ok("priority_names"), labels);
  EXPECT_EQ(ok("priority_names"), labels);
}

TEST_F(TasksTest, CountersCountActiveAndDueExactlyToday) {
  // Active are the two due today, the overdue one, the three without a date and the pinned one: 7.
  // The overdue task does not count as due today, and neither do the done and the trashed task,
  // although both carry today's date.
  const struct {
    const char* id;
    std::optional<std::string> due;
    const char* status;
    bool pinned, deleted;
  } tasks[] = {
      {"today1", "2025-03-01", "active", false, false}, {"today2", "2025-03-01", "active", false, false},
      {"overdue", "2025-02-27", "active", false, false}, {"n1", std::nullopt, "active", false, false},
      {"n2", std::nullopt, "active", false, false},      {"n3", std::nullopt, "active", false, false},
      {"pinned", "2025-03-09", "active", true, false},    {"done", "2025-03-01", "done", false, false},
      {"trashed", "2025-03-01", "active", false, true},
  };
  for (const auto& t : tasks) {
    insert_task(db(), t.id, task_row([&](TaskRow& r) {
                  r.due_date = t.due;
                  r.status = t.status;
                  r.pinned = t.pinned;
                  if (t.deleted) r.deleted_hlc = "d";
                }));
  }
  EXPECT_EQ(to_json_text(ok("counters")), R"({"active":7,"today":2})");
}

TEST_F(TasksTest, RecentlyCompletedClampsItsWindow) {
  // Must be the sandbox clock's own time. The case with two hours depends on it, since h2 lies
  // exactly on the cutoff.
  const int64_t now = utc_ms(2025, 3, 1, 10, 0, 0);
  const struct {
    const char* id;
    // The ages sit on both sides of each limit: 23 and 25 hours around the default of one day, 719
    // and 721 hours around the longest window.
    int64_t ago_minutes;
  } done[] = {{"m30", 30}, {"h2", 120}, {"h23", 23 * 60}, {"h25", 25 * 60}, {"h719", 719 * 60}, {"h721", 721 * 60}};
  for (const auto& d : done) {
    insert_task(db(), d.id, task_row([&](TaskRow& r) {
                  r.status = "done";
                  r.completed_at = utc_time_text(now - d.ago_minutes * 60'000);
                }));
  }
  // A completion time alone is not enough: this task is still active and must not be listed.
  insert_task(db(), "active", task_row([&](TaskRow& r) { r.completed_at = utc_time_text(now); }));
  insert_task(db(), "trashed", task_row([&](TaskRow& r) {
                r.status = "done";
                r.completed_at = utc_time_text(now);
                r.deleted_hlc = "d";
              }));
  const struct {
    Json hours;
    std::vector<std::string> expected;
  } cases[] = {
      {nullptr, {"m30", "h2", "h23"}},
      {0, {"m30"}},
      {-5, {"m30"}},
      {2, {"m30", "h2"}},  // the cutoff itself is included
      {10000, {"m30", "h2", "h23", "h25", "h719"}},
  };
  for (const auto& c : cases) {
    Json args = Json::object();
    // A null in the table means the argument is left out of the call, not sent as null.
    if (!c.hours.is_null()) args["hours"] = c.hours;
    EXPECT_EQ(ids(ok("voded_recently_completed", args)), c.expected) << c.hours;
  }
}

TEST_F(TasksTest, OpenHistoryListsLiveTasksNewestFirstWithClampedLimit) {
  {
    // One transaction for all 240 inserts, so there is a single commit instead of one for each
    // row.
    Transaction tx(db());
    for (int i = 0; i < 120; ++i) {
      // Starting at 1000 gives each id the same length, t1000 to t1119. The openings are a minute
      // apart, so t1119 is the newest and must head each list below, whatever the limit.
      const std::string id = "t" + std::to_string(1000 + i);
      insert_task(db(), id);
      db().exec("INSERT INTO task_open_history (task_id, opened_at, changed, baseline) VALUES (?1, ?2, 0, 'b')", id,
                utc_time_text(utc_ms(2025, 1, 1) + i * 60'000));
    }
    tx.commit();
  }
  const struct {
    Json limit;
    size_t expected;
  } cases[] = {{nullptr, 30}, {0, 1}, {-3, 1}, {7, 7}, {500, 100}};
  for (const auto& c : cases) {
    Json args = Json::object();
    if (!c.limit.is_null()) args["limit"] = c.limit;
    Json rows = ok("voded_open_history", args);
    ASSERT_EQ(rows.size(), c.expected) << c.limit;
    EXPECT_EQ(rows[0]["taskId"], "t1119");
  }

  // Same opening time: the row written later comes first. A trashed task is skipped, not removed.
  insert_task(db(), "a", task_row([](TaskRow& r) {
                r.title = "Альфа";
                r.due_date = "2025-03-04";
                r.priority = 4;
              }));
  insert_task(db(), "b", task_row([](TaskRow& r) { r.status = "done"; }));
  insert_task(db(), "gone", task_row([](TaskRow& r) { r.deleted_hlc = "d"; }));
  // All three get the same time, later than the rows above, so only the order of writing can sort
  // them. "gone" is written last and would come first if it were not skipped.
  for (const char* id : {"a", "b", "gone"}) {
    db().exec("INSERT INTO task_open_history (task_id, opened_at, changed, baseline) VALUES (?1, ?2, ?3, 'b')", id,
              "2025-03-01T09:00:00.000Z", std::string(id) == "a" ? 5 : 0);
  }
  // With a limit of 2 the answer still holds two tasks: the trashed one is left out before the
  // limit applies and does not use up a place. The stored 5 in changed reads as true.
  Json rows = ok("voded_open_history", {{"limit", 2}});
  EXPECT_EQ(to_json_text(rows),
            R"([{"taskId":"b","title":"Задача","openedAt":"2025-03-01T09:00:00.000Z","changed":false,)"
            R"("status":"done","dueDate":null,"priority":2},)"
            R"({"taskId":"a","title":"Альфа","openedAt":"2025-03-01T09:00:00.000Z","changed":true,)"
            R"("status":"active","dueDate":"2025-03-04","priority":4}])");
  EXPECT_EQ(db().query_int64("SELECT COUNT(*) FROM task_open_history WHERE task_id = 'gone'"), 1);
}

// The list keeps its last answers while nothing changed: every kind of change must still show.
TEST_F(TasksTest, TaskListFollowsEveryChangeOfTheDataAndTheDay) {
  // Two argument sets whose answers are followed side by side. The calls just below give both a
  // first answer, so a stale one would show in the later steps.
  const Json all = {{"mode", "allActive"}, {"groupIds", Json::array({"all"})}};
  const Json today = {{"mode", "today"}, {"groupIds", Json::array({"all"})}};
  insert_task(db(), "a", task_row([](TaskRow& r) { r.due_date = "2025-03-01"; }));
  EXPECT_EQ(ids(ok("voded_list", all)), std::vector<std::string>{"a"});
  EXPECT_EQ(ids(ok("voded_list", today)), std::vector<std::string>{"a"});

  // A write through the program's own connection, by command and by plain SQL.
  ok("task_rename", {{"id", "a"}, {"title", "Новое имя"}});
  EXPECT_EQ(ok("voded_list", all)[0]["title"], "Новое имя");
  insert_task(db(), "b", task_row([](TaskRow& r) { r.due_date = "2025-03-05"; }));
  EXPECT_EQ(ids(ok("voded_list", all)).size(), 2u);

  // A commit by another connection to the same file (the command runner, a second tool).
  {
    // The inner scope closes this connection before the list is read again. SQLite counts changed
    // rows per connection, so the program's own count does not move here and cannot reveal this
    // write.
    Db other((dir / "brenvo-voded.db").string(), SQLITE_OPEN_READWRITE);
    other.exec("UPDATE voded SET title = 'снаружи' WHERE id = 'b'");
  }
  Json after = ok("voded_list", all);
  // The place of b in the list is not what is tested, so either position will do.
  EXPECT_TRUE(after[0]["title"] == "снаружи" || after[1]["title"] == "снаружи");

  // The next day: the task due on the first is no longer due "today".
  EXPECT_EQ(ids(ok("voded_list", today)), std::vector<std::string>{"a"});
  // Moves the clock by 24 hours, in milliseconds, without touching the database. Only the date
  // differs, so an answer kept by data version alone would still list a. Being overdue does not
  // make a task due today.
  clock.advance(24 * 3600 * 1000);
  EXPECT_TRUE(ok("voded_list", today).empty());

  // Arguments are part of the key: the same mode with another filter is its own answer.
  EXPECT_TRUE(ok("voded_list", {{"mode", "allActive"}, {"groupIds", Json::array({"none"})}, {"search", "снаружи"}})
                  .size() == 1);
}

// The counters are kept as the list is, and must follow the same changes.
TEST_F(TasksTest, CountersFollowEveryChangeOfTheDataAndTheDay) {
  auto counters = [&] { return to_json_text(ok("counters")); };
  insert_task(db(), "a", task_row([](TaskRow& r) { r.due_date = "2025-03-01"; }));
  EXPECT_EQ(counters(), R"({"active":1,"today":1})");
  ok("task_set_status", {{"id", "a"}, {"status", "done"}});
  EXPECT_EQ(counters(), R"({"active":0,"today":0})");
  // Due the day after the sandbox's first day, so it is active but not yet due. The clock step at
  // the end relies on this.
  insert_task(db(), "b", task_row([](TaskRow& r) { r.due_date = "2025-03-02"; }));
  EXPECT_EQ(counters(), R"({"active":1,"today":0})");
  {
    Db other((dir / "brenvo-voded.db").string(), SQLITE_OPEN_READWRITE);
    // Copies only the listed columns from b. Status and due date take the table's defaults, so c
    // counts as active but not as due.
    other.exec("INSERT INTO voded (id, title, created_at, created_hlc, updated_hlc, rev) "
               "SELECT 'c', title, created_at, created_hlc, updated_hlc, rev FROM voded WHERE id = 'b'");
  }
  EXPECT_EQ(counters(), R"({"active":2,"today":0})");
  clock.advance(24 * 3600 * 1000);
  // It is now 2 March: b becomes due without any write, while c has no date and raises only the
  // active count.
  EXPECT_EQ(counters(), R"({"active":2,"today":1})");
}

}  // namespace
}  // namespace voded
