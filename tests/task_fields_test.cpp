/*
 * Runs the commands that change one field of a task and checks the row, its change stamps, its
 * revision map and its history. A test inserts a task, sends a command through ok or err, and
 * reads the tables directly. Snapshot holds what a write leaves behind, so equal snapshots before
 * and after a call show that nothing was stamped or logged. Values are validated first, then the
 * row and its history are written together, and a failure in either leaves both as they were.
 */
#include "commands/task_fields.h"

#include <string>
#include <vector>

#include "support/rows.h"
#include "support/sandbox.h"

namespace voded {
namespace {

using testing::insert_task;
using testing::SandboxedTest;
using testing::task_row;
using testing::TaskRow;
using testing::TzGuard;

constexpr const char* kNoRows = "Query returned no rows";

// Holds the stamps, the revision map and the number of history rows, but not the field values. A
// test that must prove a value was left alone has to read that column as well.
struct Snapshot {
  std::string updated_hlc, created_hlc, rev;
  int64_t events;
  bool operator==(const Snapshot&) const = default;
};

class TaskFieldsTest : public SandboxedTest {
 protected:
  void SetUp() override {
    SandboxedTest::SetUp();
    // One live and one deleted group. Both rows exist, so a task can be moved to either without
    // breaking the foreign key.
    db().exec("INSERT INTO groups (id, name, created_hlc, updated_hlc) VALUES ('g1', 'Дом', 'h', 'h')");
    db().exec("INSERT INTO groups (id, name, created_hlc, updated_hlc, deleted_hlc) "
              "VALUES ('g-old', 'Архив', 'h', 'h', 'd')");
  }

  Snapshot snapshot(const std::string& id) {
    Stmt st = db().query("SELECT updated_hlc, created_hlc, rev FROM voded WHERE id = ?1", id);
    EXPECT_TRUE(st.step());
    return {st.text(0), st.text(1), st.text(2),
            db().query_int64("SELECT COUNT(*) FROM task_events WHERE task_id = ?1", id)};
  }

  std::vector<std::string> history(const std::string& id) { return testing::history_rows(db(), id); }

  // The key is joined into a JSON path inside SQL: "title" becomes "$.title", whose value is the
  // stamp of the last write to that field.
  std::string rev_entry(const std::string& id, const std::string& key) {
    return db().query_text("SELECT json_extract(rev, '$.' || ?2) FROM voded WHERE id = ?1", id, key);
  }
};

// Each field command on a value that differs from the stored one (it writes), on the stored value
// (it writes nothing unless it always writes), on a task in the trash (changed like any other) and
// on an unknown id.
struct FieldCase {
  const char* cmd;
  const char* rev_key;
  Json changed;    // arguments besides id
  Json unchanged;  // arguments that repeat what insert_task stored
  // True for rename and planned minutes, which stamp the row even when the value sent equals the
  // stored one.
  bool always_writes;
};

const FieldCase kFieldCases[] = {
    {"task_rename", "title", {{"title", "Новое"}}, {{"title", "Задача"}}, true},
    {"task_set_pinned", "pinned", {{"pinned", true}}, {{"pinned", false}}, false},
    {"task_set_due", "dueDate", {{"dueDate", "2025-03-05"}}, {{"dueDate", nullptr}}, false},
    {"task_set_group", "groupId", {{"groupId", "g1"}}, Json::object(), false},
    {"task_set_status", "status", {{"status", "done"}}, {{"status", "active"}}, false},
    {"task_set_priority", "priority", {{"priority", 4}}, {{"priority", 2}}, false},
    {"task_set_created", "createdAt", {{"createdAt", "2025-02-01T10:00:00.000Z"}},
     {{"createdAt", "2025-03-01T09:00:00.000Z"}}, false},
    {"task_set_planned", "plannedMinutes", {{"minutes", 90}}, {{"minutes", nullptr}}, true},
};

// Takes args by value, so adding the id does not alter the shared kFieldCases table and the same
// arguments can be sent to several tasks.
Json with_id(const char* id, Json args) {
  args["id"] = id;
  return args;
}

TEST_F(TaskFieldsTest, EveryFieldCommandWritesOnlyRealChangesAndReachesTrashedTasks) {
  for (const FieldCase& fc : kFieldCases) {
    SCOPED_TRACE(fc.cmd);
    // The ids are reused for each command, so the rows of the previous one must go first.
    db().exec("DELETE FROM voded");
    insert_task(db(), "live");
    insert_task(db(), "trashed", task_row([](TaskRow& r) { r.deleted_hlc = "d"; }));

    const Snapshot before = snapshot("live");
    EXPECT_EQ(ok(fc.cmd, with_id("live", fc.unchanged)), nullptr);
    const Snapshot after_same = snapshot("live");
    if (fc.always_writes) {
      EXPECT_NE(after_same.updated_hlc, before.updated_hlc);
      EXPECT_EQ(rev_entry("live", fc.rev_key), after_same.updated_hlc);
    } else {
      EXPECT_EQ(after_same, before);
    }

    EXPECT_EQ(ok(fc.cmd, with_id("live", fc.changed)), nullptr);
    const Snapshot changed = snapshot("live");
    // Compared with after_same rather than before: a command that always writes has already moved
    // the stamp once and must move it again.
    EXPECT_NE(changed.updated_hlc, after_same.updated_hlc);
    // One stamp per write: the row's change stamp and the field's map entry are the same.
    EXPECT_EQ(rev_entry("live", fc.rev_key), changed.updated_hlc);

    EXPECT_EQ(ok(fc.cmd, with_id("trashed", fc.changed)), nullptr);
    // The trashed row carries a deletion stamp, yet its change stamp still has to move.
    EXPECT_NE(snapshot("trashed").updated_hlc, "hlc-0");

    EXPECT_EQ(err(fc.cmd, with_id("nope", fc.changed)), kNoRows);
  }
}

// Eleven commands give nine history rows: the rename and the planned minutes at the end change the
// task without logging. A status change is logged as its own event type, with no field or values.
TEST_F(TaskFieldsTest, HistoryRowsCarryLabelsAndValues) {
  insert_task(db(), "t");
  ok("task_set_due", {{"id", "t"}, {"dueDate", "2024-03-01"}});
  ok("task_set_due", {{"id", "t"}, {"dueDate", nullptr}});
  ok("task_set_pinned", {{"id", "t"}, {"pinned", true}});
  ok("task_set_group", {{"id", "t"}, {"groupId", "g1"}});
  ok("task_set_group", {{"id", "t"}, {"groupId", "g-old"}});  // a deleted group is named too
  ok("task_set_priority", {{"id", "t"}, {"priority", 4}});
  ok("task_set_status", {{"id", "t"}, {"status", "done"}});
  ok("task_set_status", {{"id", "t"}, {"status", "active"}});
  // 10:00 at +03:00 is 07:00 UTC, and history shows that converted form rather than the text sent.
  ok("task_set_created", {{"id", "t"}, {"createdAt", "2025-02-01T10:00:00+03:00"}});
  ok("task_rename", {{"id", "t"}, {"title", "x"}});
  ok("task_set_planned", {{"id", "t"}, {"minutes", 5}});
  EXPECT_EQ(history("t"), (std::vector<std::string>{
                              "due|срок|без срока|2024-03-01",
                              "due|срок|2024-03-01|без срока",
                              "pinned|закрепление|нет|да",
                              "group|группа|Без группы|Дом",
                              "group|группа|Дом|Архив",
                              "priority|приоритет|Обычный|Срочный",
                              "completed|-|-|-",
                              "reopened|-|-|-",
                              "created_at|создана|2025-03-01T09:00:00.000Z|2025-02-01T07:00:00.000Z",
                          }));
}

TEST_F(TaskFieldsTest, StatusChangeSetsAndClearsCompletionTime) {
  insert_task(db(), "t");
  ok("task_set_status", {{"id", "t"}, {"status", "done"}});
  EXPECT_EQ(db().query_text("SELECT completed_at FROM voded WHERE id = 't'"), "2025-03-01T10:00:00.000Z");
  // A minute passes, so a completion time rewritten by the second "done" would read 10:01 instead
  // of 10:00.
  clock.advance(60'000);
  ok("task_set_status", {{"id", "t"}, {"status", "done"}});  // already done: the time stays
  EXPECT_EQ(db().query_text("SELECT completed_at FROM voded WHERE id = 't'"), "2025-03-01T10:00:00.000Z");
  ok("task_set_status", {{"id", "t"}, {"status", "active"}});
  // Asks for NULL explicitly, so that an empty string would not pass as a cleared time.
  Stmt st = db().query("SELECT completed_at FROM voded WHERE id = 't'");
  ASSERT_TRUE(st.step());
  EXPECT_TRUE(st.is_null(0));
}

TEST_F(TaskFieldsTest, ValuesAreBroughtToTheirStoredForm) {
  // Starts at the upper limit, so the 7 sent below clamps to the value already stored. The
  // comparison with the stored value must therefore follow the clamping, or a needless event would
  // appear.
  insert_task(db(), "t", task_row([](TaskRow& r) { r.priority = 5; }));
  auto priority = [&] { return db().query_int64("SELECT priority FROM voded WHERE id = 't'"); };
  auto planned = [&] {
    Stmt st = db().query("SELECT planned_minutes FROM voded WHERE id = 't'");
    EXPECT_TRUE(st.step());
    return st.opt_int64(0);
  };

  const int64_t events = snapshot("t").events;
  ok("task_set_priority", {{"id", "t"}, {"priority", 7}});  // clamped to the stored 5: nothing to do
  EXPECT_EQ(snapshot("t").events, events);
  ok("task_set_priority", {{"id", "t"}, {"priority", 0}});
  EXPECT_EQ(priority(), 1);
  ok("task_set_priority", {{"id", "t"}, {"priority", 99}});
  EXPECT_EQ(priority(), 5);
  // The smallest 32-bit integer is clamped to 1 like any other value that is too low.
  ok("task_set_priority", {{"id", "t"}, {"priority", -2147483648LL}});
  EXPECT_EQ(priority(), 1);

  // Zero, a negative number and null all clear the plan. Each round stores 90 first, so the
  // cleared value cannot be left over from the round before.
  for (const Json& minutes : {Json(0), Json(-5), Json(nullptr)}) {
    ok("task_set_planned", {{"id", "t"}, {"minutes", 90}});
    EXPECT_EQ(planned(), 90);
    ok("task_set_planned", {{"id", "t"}, {"minutes", minutes}});
    EXPECT_EQ(planned(), std::nullopt) << minutes;
  }

  // The title begins with a no-break space, which trimming limited to ASCII would leave in place.
  ok("task_rename", {{"id", "t"}, {"title", "\u00a0 Купить хлеб \t\n"}});
  EXPECT_EQ(db().query_text("SELECT title FROM voded WHERE id = 't'"), "Купить хлеб");
  std::string cyrillic;
  // 500 letters take 1000 bytes in UTF-8. Accepting them shows that the title limit counts
  // characters, not bytes.
  for (int i = 0; i < 500; ++i) cyrillic += "ж";
  ok("task_rename", {{"id", "t"}, {"title", cyrillic}});
  EXPECT_EQ(db().query_text("SELECT title FROM voded WHERE id = 't'"), cyrillic);

  // The due date is stored as sent.
  ok("task_set_due", {{"id", "t"}, {"dueDate", "2024-02-29"}});
  // 29 February exists in 2024, so the leap day passes the date check.
  EXPECT_EQ(db().query_text("SELECT due_date FROM voded WHERE id = 't'"), "2024-02-29");
}

TEST_F(TaskFieldsTest, PlannedMinutesWriteEvenWhenUnchanged) {
  insert_task(db(), "t");
  ok("task_set_planned", {{"id", "t"}, {"minutes", 90}});
  const Snapshot first = snapshot("t");
  ok("task_set_planned", {{"id", "t"}, {"minutes", 90}});
  const Snapshot second = snapshot("t");
  EXPECT_NE(second.updated_hlc, first.updated_hlc);
  // The row is stamped twice, but planned minutes never reach the history.
  EXPECT_EQ(second.events, 0);
}

TEST_F(TaskFieldsTest, RefusesBadValuesBeforeTouchingAnything) {
  insert_task(db(), "t");
  std::string long_title;
  // One character over the limit; together with the 500 letters accepted above, this fixes the
  // boundary exactly.
  for (int i = 0; i < 501; ++i) long_title += "ж";
  const std::string kTitle = "Название задачи должно быть от 1 до 500 символов";
  // Near misses that must be refused rather than repaired: a day February lacks, a one-digit
  // month, a leading space, a status in the wrong case, an hour of 25, and a time with no zone. A
  // refused date is quoted in the message exactly as sent, including its spaces.
  const struct {
    const char* cmd;
    Json args;
    std::string error;
  } cases[] = {
      {"task_rename", {{"title", " \u3000\t"}}, kTitle},
      {"task_rename", {{"title", long_title}}, kTitle},
      {"task_set_due", {{"dueDate", ""}}, "Некорректная дата: "},
      {"task_set_due", {{"dueDate", "2025-02-30"}}, "Некорректная дата: 2025-02-30"},
      {"task_set_due", {{"dueDate", "2025-3-01"}}, "Некорректная дата: 2025-3-01"},
      {"task_set_due", {{"dueDate", " 2025-03-01"}}, "Некорректная дата:  2025-03-01"},
      {"task_set_status", {{"status", "Done"}}, "Неизвестный статус"},
      {"task_set_status", {{"status", "done "}}, "Неизвестный статус"},
      {"task_set_created", {{"createdAt", "вчера"}}, "Некорректная дата: вчера"},
      {"task_set_created", {{"createdAt", "2025-03-01T25:00:00Z"}}, "Некорректная дата: 2025-03-01T25:00:00Z"},
      {"task_set_created", {{"createdAt", "2025-03-01T10:00:00"}}, "Некорректная дата: 2025-03-01T10:00:00"},
      {"task_set_group", {{"groupId", "missing"}}, "FOREIGN KEY constraint failed"},
  };
  const Snapshot before = snapshot("t");
  for (const auto& c : cases) {
    // Unknown ids would answer "no rows" if the check ran under the lock; the value check is first.
    EXPECT_EQ(err(c.cmd, with_id(c.cmd == std::string("task_set_group") ? "t" : "nope", c.args)), c.error)
        << c.cmd << " " << c.args;
  }
  EXPECT_EQ(snapshot("t"), before);
}

TEST_F(TaskFieldsTest, FailureInsideTheWriteRollsBackTheUpdate) {
  insert_task(db(), "t");
  // RAISE(ABORT) undoes only the failing insert and leaves an open transaction open. The task
  // update therefore disappears only if the command rolls its own transaction back.
  db().exec("CREATE TRIGGER no_history BEFORE INSERT ON task_events BEGIN SELECT RAISE(ABORT, 'history is full'); END");
  const Snapshot before = snapshot("t");
  EXPECT_EQ(err("task_set_due", {{"id", "t"}, {"dueDate", "2025-03-05"}}), "history is full");
  EXPECT_EQ(err("task_set_status", {{"id", "t"}, {"status", "done"}}), "history is full");
  EXPECT_EQ(snapshot("t"), before);
  // Snapshot does not hold these columns, so they are read separately.
  Stmt st = db().query("SELECT due_date, status, completed_at FROM voded WHERE id = 't'");
  ASSERT_TRUE(st.step());
  EXPECT_TRUE(st.is_null(0));
  EXPECT_EQ(st.text(1), "active");
  EXPECT_TRUE(st.is_null(2));
  // The connection is usable afterwards: no transaction was left open.
  db().exec("DROP TRIGGER no_history");
  ok("task_set_due", {{"id", "t"}, {"dueDate", "2025-03-05"}});
}

TEST_F(TaskFieldsTest, RevisionMapIsSortedCompactAndKeepsOtherMembers) {
  insert_task(db(), "t");
  // Surrounding spaces, unsorted keys and a member that is a number rather than a stamp.
  db().exec(R"(UPDATE voded SET rev = ' {"title":"a", "dueDate":"b", "x": 5} ' WHERE id = 't')");
  ok("task_set_pinned", {{"id", "t"}, {"pinned", true}});
  const std::string stamp = snapshot("t").updated_hlc;
  // The new entry lands between its neighbours in key order, spaces are dropped, and x keeps its
  // numeric value.
  EXPECT_EQ(snapshot("t").rev, R"({"dueDate":"b","pinned":")" + stamp + R"(","title":"a","x":5})");

  // A JSON null counts as an empty map, unlike the other non-object values in the next test.
  db().exec("UPDATE voded SET rev = 'null' WHERE id = 't'");
  ok("task_set_pinned", {{"id", "t"}, {"pinned", false}});
  EXPECT_EQ(snapshot("t").rev, R"({"pinned":")" + snapshot("t").updated_hlc + R"("})");
}

TEST_F(TaskFieldsTest, UnreadableRevisionMapIsAnErrorAndWritesNothing) {
  insert_task(db(), "t");
  // Broken JSON, text after a complete object, and valid JSON that is not an object: an array, a
  // number and a string.
  for (const char* rev : {"{not json", "{} x", "[1,2]", "42", "\"text\""}) {
    SCOPED_TRACE(rev);
    db().exec("UPDATE voded SET rev = ?1 WHERE id = 't'", rev);
    const Snapshot before = snapshot("t");
    // One command that always writes and one that compares first; both must stop at the unreadable
    // map.
    for (const auto& [cmd, args] : std::vector<std::pair<const char*, Json>>{
             {"task_rename", {{"title", "x"}}}, {"task_set_due", {{"dueDate", "2025-03-05"}}}}) {
      const std::string error = err(cmd, with_id("t", args));
      // rfind with position 0 matches only at the start, so this checks the prefix and leaves the
      // parser's own detail after it open.
      EXPECT_EQ(error.rfind("битая версия поля: ", 0), 0u) << error;
    }
    EXPECT_EQ(snapshot("t"), before);
  }
}

// The sandbox zone is three hours ahead of UTC, so a bare date means 12:00 local and is stored as
// 09:00 UTC. Noon keeps the calendar day the same in both.
TEST_F(TaskFieldsTest, CreatedDateIsNoonLocalTime) {
  insert_task(db(), "t");
  auto created = [&] { return db().query_text("SELECT created_at FROM voded WHERE id = 't'"); };
  ok("task_set_created", {{"id", "t"}, {"createdAt", "2024-03-10"}});
  EXPECT_EQ(created(), "2024-03-10T09:00:00.000Z");
  ok("task_set_created", {{"id", "t"}, {"createdAt", "2024-03-10T10:00:00+03:00"}});
  EXPECT_EQ(created(), "2024-03-10T07:00:00.000Z");
  // Changing the creation time renews created_hlc with the same stamp as the row, which the row
  // otherwise keeps apart.
  EXPECT_EQ(snapshot("t").created_hlc, snapshot("t").updated_hlc);
  const Snapshot before = snapshot("t");
  // Sending back the stored text is no change, so neither stamps nor history move.
  ok("task_set_created", {{"id", "t"}, {"createdAt", created()}});
  EXPECT_EQ(snapshot("t"), before);

  // Digits past the millisecond are cut and missing ones filled with zeros; lower-case t and z are
  // accepted. An offset is subtracted: 01:30 at -05:30 becomes 07:00 UTC, and 00:30 at +01:00
  // falls on the previous day, here also in the previous year.
  const struct {
    const char* sent;
    const char* stored;
  } instants[] = {
      {"2024-03-10T10:00:00.123456Z", "2024-03-10T10:00:00.123Z"},
      {"2024-03-10t10:00:00.5z", "2024-03-10T10:00:00.500Z"},
      {"2024-03-10T01:30:00-05:30", "2024-03-10T07:00:00.000Z"},
      {"2024-01-01T00:30:00+01:00", "2023-12-31T23:30:00.000Z"},
  };
  for (const auto& i : instants) {
    ok("task_set_created", {{"id", "t"}, {"createdAt", i.sent}});
    EXPECT_EQ(created(), i.stored) << i.sent;
  }
}

TEST_F(TaskFieldsTest, CreatedDateAroundClockChanges) {
  insert_task(db(), "t");
  auto created = [&] { return db().query_text("SELECT created_at FROM voded WHERE id = 't'"); };
  {
    // Ends with the inner block, before the next zone is set.
    TzGuard ny("America/New_York");
    ok("task_set_created", {{"id", "t"}, {"createdAt", "2024-07-04"}});
    // Noon in July is at UTC-4, hence 16:00 UTC.
    EXPECT_EQ(created(), "2024-07-04T16:00:00.000Z");
    ok("task_set_created", {{"id", "t"}, {"createdAt", "2024-03-10"}});  // the day the clocks go forward
    // The clocks move at 02:00, so noon that day is already at UTC-4. Using the offset in force at
    // midnight would give 17:00.
    EXPECT_EQ(created(), "2024-03-10T16:00:00.000Z");
  }
  // A zone whose clocks change at noon: UTC+3, summer time UTC+4 from the second Sunday of March
  // 12:00 to the first Sunday of November 13:00.
  TzGuard noon("XST-3XDT,M3.2.0/12,M11.1.0/13");
  ok("task_set_created", {{"id", "t"}, {"createdAt", "2024-06-01"}});
  // Summer time at UTC+4: noon is 08:00 UTC.
  EXPECT_EQ(created(), "2024-06-01T08:00:00.000Z");
  // At 13:00 the clocks return to 12:00, so noon occurs at 08:00 UTC and again at 09:00 UTC.
  ok("task_set_created", {{"id", "t"}, {"createdAt", "2024-11-03"}});  // noon happens twice: the earlier
  EXPECT_EQ(created(), "2024-11-03T08:00:00.000Z");
  // On this day 12:00 jumps straight to 13:00, so there is no noon to store. The command fails,
  // and this message does not quote the date.
  EXPECT_EQ(err("task_set_created", {{"id", "t"}, {"createdAt", "2024-03-10"}}), "Некорректная дата");
  EXPECT_EQ(created(), "2024-11-03T08:00:00.000Z");
}

TEST_F(TaskFieldsTest, GroupLabelNamesDeletedAndMissingGroups) {
  Db& d = db();
  EXPECT_EQ(group_label(d, std::nullopt), "Без группы");
  EXPECT_EQ(group_label(d, "g1"), "Дом");
  EXPECT_EQ(group_label(d, "g-old"), "Архив");
  // An id with no row gets the same label as no group at all, not an error.
  EXPECT_EQ(group_label(d, "missing"), "Без группы");
}

}  // namespace
}  // namespace voded
