// The changed-while-open fingerprint and the open-history rows it decides.
#include <gtest/gtest.h>

#include <functional>

#include "shell/open_history.h"
#include "support/rows.h"
#include "support/sandbox.h"

namespace voded {
namespace {

using testing::insert_link;
using testing::insert_tag;
using testing::insert_task;

// Gives access to the fingerprint as text and as hash, and to the history row that stores the
// hash. The id defaults to t1, the task the direct inserts use.
class OpenHistoryTest : public testing::SandboxedTest {
 protected:
  // Empty when the task has no row; a task in the trash still has one.
  std::optional<std::string> hash(const std::string& id = "t1") { return task_snapshot_hash(db(), id); }
  std::optional<std::string> text(const std::string& id = "t1") { return task_snapshot_text(db(), id); }
  // Used while the history row exists; rows() tells whether it does.
  int64_t changed(const std::string& id = "t1") {
    return db().query_int64("SELECT changed FROM task_open_history WHERE task_id = ?1", id);
  }
  int64_t rows(const std::string& id = "t1") {
    return db().query_int64("SELECT count(*) FROM task_open_history WHERE task_id = ?1", id);
  }
};

TEST_F(OpenHistoryTest, BareTaskIsOneLineWithEmptyNullableFieldsAndMinusOneForPlannedTime) {
  insert_task(db(), "t1");
  // The line starts with its kind and separates fields with "|". A null text field is empty, while
  // a null planned time is written as -1 so that it differs from a planned time of 0.
  EXPECT_EQ(text(), "task|Задача||2||||active|2025-03-01T09:00:00.000Z||-1||hlc-0|{}");
  std::optional<std::string> h = hash();
  ASSERT_TRUE(h);
  EXPECT_EQ(h->size(), 64u);
  // The hash is written in lower-case hexadecimal.
  EXPECT_EQ(h->find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST_F(OpenHistoryTest, MissingTaskHasNoFingerprintButATrashedOneHas) {
  EXPECT_FALSE(hash("nope"));
  // A trashed task must keep its fingerprint, or moving it to the trash while open could not be
  // compared with the baseline.
  insert_task(db(), "t1", testing::task_row([](auto& r) { r.deleted_hlc = "hlc-9"; }));
  EXPECT_TRUE(hash());
}

TEST_F(OpenHistoryTest, ChildLinesFollowTheirIdsWhateverTheWriteOrder) {
  insert_task(db(), "t1");
  // c2 goes in before c1, and g2 before g1 below, so output in insertion order would fail the
  // comparison. Sorting by id keeps the hash the same for the same rows.
  db().exec("INSERT INTO checklist_items (id, task_id, text, created_hlc, updated_hlc) VALUES ('c2', 't1', 'b', 'h', 'h')");
  db().exec("INSERT INTO checklist_items (id, task_id, text, created_hlc, updated_hlc, deleted_hlc)"
            " VALUES ('c1', 't1', 'a|\nb', 'h', 'h', 'gone')");
  insert_tag(db(), "g2", "two");
  insert_tag(db(), "g1", "one");
  insert_link(db(), "t1", "g2");
  // The last argument marks the link as deleted, which appears as the closing "d" of its line.
  insert_link(db(), "t1", "g1", true);
  db().exec("INSERT INTO comments (id, task_id, body, created_at, updated_hlc) VALUES ('m1', 't1', 'x', 'now', 'h')");
  db().exec("INSERT INTO time_entries (id, task_id, minutes, entry_date, created_at, created_hlc)"
            " VALUES ('e1', 't1', 30, '2025-03-01', 'now', 'h')");
  db().exec("INSERT INTO recurrences (id, task_id, rule, next_date, created_hlc, updated_hlc)"
            " VALUES ('r1', 't1', '{\"kind\":\"daily\"}', '2025-03-02', 'h', 'h')");
  std::optional<std::string> t = text();
  ASSERT_TRUE(t);
  // Text fields go in unescaped, deleted rows included, kinds in their fixed order.
  EXPECT_EQ(t->substr(t->find('\n') + 1),
            "check|c1|a|\nb|0|0|1|h|h|gone\n"
            "check|c2|b|0|0|1|h|h|\n"
            "comment|m1|local|x|now|h|\n"
            "time|e1|30|2025-03-01|now|h||\n"
            "recurrence|r1|{\"kind\":\"daily\"}|2025-03-02|h|h\n"
            "tag|g1|h|d\n"
            "tag|g2|h|");
}

// Each write below touches a covered column of the task or of one of its child rows.
TEST_F(OpenHistoryTest, FingerprintChangesWithEveryCoveredRowAndStamp) {
  // Several cases change a value and leave the stamp beside it alone, such as the title, the
  // checklist weight or the minutes. The values themselves must therefore be part of the
  // fingerprint, not just the stamps. Setting the planned time to 0 is seen because null was
  // written as -1.
  struct Case {
    const char* what;
    const char* sql;
  };
  const Case cases[] = {
      {"title", "UPDATE voded SET title = 'Другая' WHERE id = 't1'"},
      {"task stamp", "UPDATE voded SET updated_hlc = 'hlc-1' WHERE id = 't1'"},
      {"revision map", "UPDATE voded SET rev = '{\"title\":\"hlc-1\"}' WHERE id = 't1'"},
      {"planned time", "UPDATE voded SET planned_minutes = 0 WHERE id = 't1'"},
      {"trash", "UPDATE voded SET deleted_hlc = 'hlc-1' WHERE id = 't1'"},
      {"content", "UPDATE voded SET content_html = '<p>a</p>' WHERE id = 't1'"},
      {"checklist stamp", "UPDATE checklist_items SET updated_hlc = 'h2' WHERE id = 'c1'"},
      {"checklist weight", "UPDATE checklist_items SET weight = 3 WHERE id = 'c1'"},
      {"new checklist item",
       "INSERT INTO checklist_items (id, task_id, text, created_hlc, updated_hlc) VALUES ('c9', 't1', 'n', 'h', 'h')"},
      {"comment deleted", "UPDATE comments SET deleted_hlc = 'h2' WHERE id = 'm1'"},
      {"time entry stamp", "UPDATE time_entries SET updated_hlc = 'h2' WHERE id = 'e1'"},
      {"time entry minutes", "UPDATE time_entries SET minutes = 31 WHERE id = 'e1'"},
      {"rule", "UPDATE recurrences SET next_date = '2025-03-03' WHERE id = 'r1'"},
      {"rule removed", "DELETE FROM recurrences WHERE id = 'r1'"},
      {"tag link deleted", "UPDATE task_tags SET deleted_hlc = 'd' WHERE tag_id = 'g1'"},
      {"tag link stamp", "UPDATE task_tags SET hlc = 'h2' WHERE tag_id = 'g1'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Rebuilds the sandbox for each case, so the fixed ids can be inserted again and no earlier
    // change carries over. The framework's own SetUp and TearDown surround the test, so the calls
    // stay paired.
    TearDown();
    SetUp();
    insert_task(db(), "t1");
    db().exec("INSERT INTO checklist_items (id, task_id, text, created_hlc, updated_hlc) VALUES ('c1', 't1', 'a', 'h', 'h')");
    db().exec("INSERT INTO comments (id, task_id, body, created_at, updated_hlc) VALUES ('m1', 't1', 'x', 'now', 'h')");
    db().exec("INSERT INTO time_entries (id, task_id, minutes, entry_date, created_at, created_hlc)"
              " VALUES ('e1', 't1', 30, '2025-03-01', 'now', 'h')");
    db().exec("INSERT INTO recurrences (id, task_id, rule, next_date, created_hlc, updated_hlc)"
              " VALUES ('r1', 't1', '{}', '2025-03-02', 'h', 'h')");
    insert_tag(db(), "g1", "one");
    insert_link(db(), "t1", "g1");
    // Taken after all the rows are in, so that the case's statement is the one difference between
    // the two hashes.
    std::optional<std::string> before = hash();
    db().exec(c.sql);
    EXPECT_NE(hash(), before);
  }
}

TEST_F(OpenHistoryTest, PinAndCreationStampAndOtherTasksRowsAreNotPartOfIt) {
  insert_task(db(), "t1");
  insert_task(db(), "t2");
  std::optional<std::string> before = hash();
  // updated_hlc is left alone on purpose of the comparison: it is covered, and touching it would
  // change the hash by itself.
  db().exec("UPDATE voded SET pinned = 1, created_hlc = 'other' WHERE id = 't1'");
  db().exec("INSERT INTO comments (id, task_id, body, created_at, updated_hlc) VALUES ('m1', 't2', 'x', 'now', 'h')");
  EXPECT_EQ(hash(), before);
}

TEST_F(OpenHistoryTest, OpenRecordsBaselineAndCloseComparesWithIt) {
  const std::string id = ok("task_create", {{"title", "Купить"}})["id"];
  // The window label is "task-" followed by the id, and the close routine finds the task through
  // it.
  const std::string label = "task-" + id;
  Json item = ok("checklist_add", {{"taskId", id}, {"text", "хлеб"}, {"weight", 1}});

  // The checklist item is added before this call, so the baseline already includes it.
  record_task_open(db(), id);
  {
    // The block ends the statement before the commands below write to the same database.
    Stmt st = db().query("SELECT opened_at, changed, baseline FROM task_open_history WHERE task_id = ?1", id);
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.text("opened_at"), "2025-03-01T10:00:00.000Z");
    EXPECT_EQ(st.int64("changed"), 0);
    EXPECT_EQ(st.text("baseline"), *task_snapshot_hash(db(), id));
  }
  Json history = ok("voded_open_history");
  ASSERT_EQ(history.size(), 1u);
  // The table holds 0 or 1, while the command answers with a JSON boolean.
  EXPECT_EQ(history[0]["changed"], false);

  update_task_open_changed(label, *state);  // nothing written in between
  EXPECT_EQ(changed(id), 0);

  // Checked and unchecked again: the item's stamp still differs from the baseline.
  ok("checklist_toggle", {{"id", item["id"]}, {"done", true}});
  ok("checklist_toggle", {{"id", item["id"]}, {"done", false}});
  update_task_open_changed(label, *state);
  EXPECT_EQ(changed(id), 1);
  EXPECT_EQ(ok("voded_open_history")[0]["changed"], true);

  // A new window takes a new baseline and starts unchanged; the row stays the same row.
  const int64_t rowid = db().query_int64("SELECT rowid FROM task_open_history WHERE task_id = ?1", id);
  clock.advance(60'000);
  record_task_open(db(), id);
  EXPECT_EQ(changed(id), 0);
  EXPECT_EQ(db().query_text("SELECT opened_at FROM task_open_history WHERE task_id = ?1", id),
            "2025-03-01T10:01:00.000Z");
  EXPECT_EQ(db().query_int64("SELECT rowid FROM task_open_history WHERE task_id = ?1", id), rowid);

  // Purging the task takes its row; a later close finds nothing to update.
  ok("task_delete", {{"id", id}});
  update_task_open_changed(label, *state);
  EXPECT_EQ(changed(id), 1);  // the trash counts as a change
  ok("task_purge", {{"id", id}});
  EXPECT_EQ(rows(id), 0);
  // The close must not create the row again once the purge has removed it.
  update_task_open_changed(label, *state);
  EXPECT_EQ(rows(id), 0);
}

TEST_F(OpenHistoryTest, NothingIsWrittenForAMissingTaskOrALabelThatIsNoTaskWindow) {
  record_task_open(db(), "nope");
  EXPECT_EQ(db().query_int64("SELECT count(*) FROM task_open_history"), 0);

  insert_task(db(), "t1");
  record_task_open(db(), "t1");
  // The task now differs from its baseline, so a label wrongly taken for its window would set the
  // flag. "Task-t1" is refused because the prefix is case-sensitive, and the last call proves that
  // the change was there to be found.
  db().exec("UPDATE voded SET title = 'x' WHERE id = 't1'");
  update_task_open_changed("main", *state);
  update_task_open_changed("Task-t1", *state);
  EXPECT_EQ(changed(), 0);
  update_task_open_changed("task-t1", *state);
  EXPECT_EQ(changed(), 1);
}

}  // namespace
}  // namespace voded
