/*
 * Checks that task history is written by log_task_event and read back through the task_events
 * command. Tests insert a task first, since an event must refer to an existing one, then log
 * directly on the sandbox database and compare the command's JSON. The answers depend on the test
 * clock, which moves only when a test advances it.
 */
#include "domain/task_events.h"

#include "support/rows.h"
#include "support/sandbox.h"

namespace voded {
namespace {

class TaskEventsTest : public testing::SandboxedTest {
 protected:
  void add_task(const std::string& id) { testing::insert_task(db(), id); }
};

TEST_F(TaskEventsTest, AnswersNewestFirstAndEqualTimesLatestInsertionFirst) {
  add_task("t1");
  log_task_event(db(), "t1", "created");
  clock.advance(5);
  log_task_event(db(), "t1", "pinned", "закрепление", "нет", "да");
  log_task_event(db(), "t1", "due", "срок", "без срока", "2025-03-02");  // same millisecond as "pinned"

  Json events = ok("task_events", {{"taskId", "t1"}});
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0]["eventType"], "due");
  EXPECT_EQ(events[1]["eventType"], "pinned");
  EXPECT_EQ(events[2]["eventType"], "created");

  const Json& pinned = events[1];
  std::vector<std::string> keys;
  for (auto it = pinned.begin(); it != pinned.end(); ++it) keys.push_back(it.key());
  // The expected keys are not in alphabetical order, so this also fixes the order in which the
  // command writes them.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "taskId", "eventType", "field", "oldValue", "newValue", "actorId", "at"}));
  EXPECT_EQ(pinned["field"], "закрепление");
  EXPECT_EQ(pinned["oldValue"], "нет");
  EXPECT_EQ(pinned["actorId"], "local");
  // The 5 ms advance on top of the 10:00:00.000 start.
  EXPECT_EQ(pinned["at"], "2025-03-01T10:00:00.005Z");
  EXPECT_EQ(events[2]["field"], nullptr);
  EXPECT_EQ(events[2]["newValue"], nullptr);
}

TEST_F(TaskEventsTest, HistoryOfUnknownOrDeletedTaskIsAnswered) {
  EXPECT_EQ(ok("task_events", {{"taskId", "nope"}}), Json::array());
  add_task("t2");
  log_task_event(db(), "t2", "created");
  // Only the deletion stamp is set; the row stays, and so does its one event.
  db().exec("UPDATE voded SET deleted_hlc = 'x' WHERE id = 't2'");
  EXPECT_EQ(ok("task_events", {{"taskId", "t2"}}).size(), 1u);
}

TEST_F(TaskEventsTest, EventJoinsTheCallersTransaction) {
  add_task("t3");
  {
    Transaction tx(db());
    log_task_event(db(), "t3", "created");
    // rolled back on scope exit
  }
  EXPECT_EQ(ok("task_events", {{"taskId", "t3"}}), Json::array());
  EXPECT_THROW(log_task_event(db(), "no-such-task", "created"), DbError);  // the foreign key
}

TEST_F(TaskEventsTest, MissingArgumentIsRefusedBeforeTheBody) {
  // Called with no arguments at all.
  EXPECT_EQ(err("task_events"), "invalid args `taskId` for command `task_events`: command task_events missing required key taskId");
}

}  // namespace
}  // namespace voded
