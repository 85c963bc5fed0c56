/*
 * Drives the time entry commands through the sandbox and checks both the JSON answers and the rows
 * left in `time_entries`. Every test starts with the task `t1`, inserted by the fixture, and takes
 * its time from the sandbox clock, which some tests set or advance. Refusals are checked by their
 * exact text and, in several tests, by showing that the stored rows did not change. A few states,
 * such as a task in the trash, are written straight to the database rather than reached through a
 * command.
 */
#include "commands/time_entries.h"

#include <optional>
#include <string>
#include <vector>

#include "support/rows.h"
#include "support/sandbox.h"

namespace voded {
namespace {

using testing::SandboxedTest;

constexpr const char* kRangeText = "Время должно быть от 1 минуты до 24 часов";
constexpr const char* kBadDateText = "Некорректная дата";
constexpr const char* kNoEntryText = "Запись не найдена";

// A snapshot of one stored entry. The two optional stamps stand for nullable columns: no value
// means the entry was never edited or never deleted.
struct EntryRow {
  int64_t minutes;
  std::string entry_date, created_hlc;
  std::optional<std::string> updated_hlc, deleted_hlc;
};

// Compares every field of the snapshot, so a test can show in one check that a refused command
// left the row alone. A field added to `EntryRow` must be added here too, or its changes go
// unnoticed.
bool operator==(const EntryRow& a, const EntryRow& b) {
  return a.minutes == b.minutes && a.entry_date == b.entry_date && a.created_hlc == b.created_hlc &&
         a.updated_hlc == b.updated_hlc && a.deleted_hlc == b.deleted_hlc;
}

class TimeEntriesTest : public SandboxedTest {
 protected:
  // The base set-up runs first, so that the sandbox is prepared before a row is inserted through
  // `db()`.
  void SetUp() override {
    SandboxedTest::SetUp();
    testing::insert_task(db(), "t1");
  }

  Json add(int64_t minutes, const std::string& task = "t1") {
    return ok("time_add", {{"taskId", task}, {"minutes", minutes}});
  }

  EntryRow row(const std::string& id) {
    // The column numbers used below count from 0 in the order of this SELECT, and the values fill
    // `EntryRow` in its field order. All three must change together.
    Stmt st = db().query(
        "SELECT minutes, entry_date, created_hlc, updated_hlc, deleted_hlc FROM time_entries WHERE id = ?1", id);
    EXPECT_TRUE(st.step()) << id;
    return {st.int64(0), st.text(1), st.text(2), st.opt_text(3), st.opt_text(4)};
  }

  // Counts deleted entries too, since the query has no filter on `deleted_hlc`.
  int64_t entry_count() { return db().query_int64("SELECT COUNT(*) FROM time_entries"); }
};

TEST_F(TimeEntriesTest, AddAnswersEntryDatedByLocalDay) {
  // 22:30 UTC is already the next day in Moscow.
  clock.set(testing::utc_ms(2025, 3, 1, 22, 30, 0, 5));
  // Moscow is three hours ahead of UTC, so this entry is made at 01:30 on 2 March local time.
  // `entryDate` must follow the local day while `createdAt` stays in UTC.
  Json e = add(45);

  // Collects the keys in iteration order, because the order of the answer's fields is checked as
  // well as their names.
  std::vector<std::string> keys;
  for (auto it = e.begin(); it != e.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "taskId", "minutes", "entryDate", "createdAt"}));
  // 36 characters is the length of a UUID written with its hyphens.
  EXPECT_EQ(e["id"].get<std::string>().size(), 36u);
  EXPECT_EQ(e["taskId"], "t1");
  EXPECT_EQ(e["minutes"], 45);
  EXPECT_EQ(e["entryDate"], "2025-03-02");
  EXPECT_EQ(e["createdAt"], "2025-03-01T22:30:00.005Z");

  EntryRow r = row(e["id"]);
  EXPECT_EQ(r.entry_date, "2025-03-02");
  EXPECT_FALSE(r.created_hlc.empty());
  EXPECT_FALSE(r.updated_hlc);
  EXPECT_FALSE(r.deleted_hlc);
  EXPECT_EQ(db().query_text("SELECT created_at FROM time_entries"), "2025-03-01T22:30:00.005Z");

  // Logging time is not an edit of the task: its own stamp stays as it was and no event is
  // recorded.
  EXPECT_EQ(db().query_text("SELECT updated_hlc FROM voded WHERE id = 't1'"), "hlc-0");
  EXPECT_EQ(db().query_int64("SELECT COUNT(*) FROM task_events"), 0);
}

TEST_F(TimeEntriesTest, MinutesAndDatesAtTheirLimits) {
  // All the update cases below work on this one entry, so their order matters to the final checks.
  std::string id = add(30)["id"];
  struct Case {
    const char* cmd;
    Json args;
    std::optional<std::string> error;  // none: accepted
  };
  // 1440 minutes is 24 hours, the highest accepted value. The cases sit on both sides of each
  // limit: 1 and 1440 pass, 0 and 1441 do not.
  const std::vector<Case> cases = {
      {"time_add", {{"taskId", "t1"}, {"minutes", 1}}, std::nullopt},
      {"time_add", {{"taskId", "t1"}, {"minutes", 1440}}, std::nullopt},
      {"time_add", {{"taskId", "t1"}, {"minutes", 0}}, kRangeText},
      {"time_add", {{"taskId", "t1"}, {"minutes", 1441}}, kRangeText},
      {"time_add", {{"taskId", "t1"}, {"minutes", -30}}, kRangeText},
      // The range is checked before the task is looked up.
      {"time_add", {{"taskId", "nope"}, {"minutes", 0}}, kRangeText},
      {"time_add", {{"taskId", "t1"}, {"minutes", 1.5}},
       invalid_args_text("time_add", "minutes", invalid_type_text(Json(1.5), "i64"))},
      {"time_update", {{"entryId", id}, {"minutes", 1}, {"entryDate", "2025-03-01"}}, std::nullopt},
      {"time_update", {{"entryId", id}, {"minutes", 1440}, {"entryDate", "2031-12-31"}}, std::nullopt},
      {"time_update", {{"entryId", id}, {"minutes", 60}, {"entryDate", "2028-02-29"}}, std::nullopt},
      {"time_update", {{"entryId", id}, {"minutes", 0}, {"entryDate", "2025-03-01"}}, kRangeText},
      {"time_update", {{"entryId", id}, {"minutes", 1441}, {"entryDate", "2025-03-01"}}, kRangeText},
      // Minutes come before the date.
      {"time_update", {{"entryId", id}, {"minutes", -1}, {"entryDate", "junk"}}, kRangeText},
      {"time_update", {{"entryId", id}, {"minutes", 60}, {"entryDate", "2025-02-30"}}, kBadDateText},
      {"time_update", {{"entryId", id}, {"minutes", 60}, {"entryDate", "2025-02-29"}}, kBadDateText},
      {"time_update", {{"entryId", id}, {"minutes", 60}, {"entryDate", "2025-3-5"}}, kBadDateText},
      {"time_update", {{"entryId", id}, {"minutes", 60}, {"entryDate", "01.03.2025"}}, kBadDateText},
      {"time_update", {{"entryId", id}, {"minutes", 60}, {"entryDate", ""}}, kBadDateText},
      // Value checks come before the entry is looked up.
      {"time_update", {{"entryId", "nope"}, {"minutes", 60}, {"entryDate", "2025-13-01"}}, kBadDateText},
  };
  for (const Case& c : cases) {
    CommandResult r = call(c.cmd, c.args);
    if (c.error) {
      EXPECT_FALSE(r.ok) << c.cmd << " " << to_json_text(c.args);
      EXPECT_EQ(r.error, *c.error) << c.cmd << " " << to_json_text(c.args);
    } else {
      EXPECT_TRUE(r.ok) << c.cmd << " " << to_json_text(c.args) << ": " << r.error;
    }
  }
  // Three entries: the one added with 30 minutes before the table, and the two accepted adds of 1
  // and 1440. The refused adds stored nothing.
  EXPECT_EQ(entry_count(), 3);
  // The last accepted update holds.
  EXPECT_EQ(row(id).minutes, 60);
  // The refused updates that ran after the leap-day case changed neither field.
  EXPECT_EQ(row(id).entry_date, "2028-02-29");
}

TEST_F(TimeEntriesTest, AddNeedsLiveTaskOfAnyStatus) {
  testing::TaskRow in_trash;
  in_trash.deleted_hlc = "hlc-1";
  testing::insert_task(db(), "trashed", in_trash);
  testing::TaskRow completed;
  completed.status = "done";
  testing::insert_task(db(), "done", completed);
  // A task in the trash and an unknown id get the same answer, so the caller cannot tell them
  // apart.
  EXPECT_EQ(err("time_add", {{"taskId", "trashed"}, {"minutes", 10}}), "Задача не найдена");
  EXPECT_EQ(err("time_add", {{"taskId", "nope"}, {"minutes", 10}}), "Задача не найдена");
  EXPECT_EQ(entry_count(), 0);
  EXPECT_EQ(add(10, "done")["taskId"], "done");
}

TEST_F(TimeEntriesTest, ListShowsLiveEntriesNewestFirst) {
  std::string first = add(10)["id"];
  // The clock moves a minute between adds so that the creation times differ and the newest-first
  // order is settled.
  clock.advance(60'000);
  std::string second = add(20)["id"];
  clock.advance(60'000);
  std::string gone = add(30)["id"];
  ok("time_delete", {{"entryId", gone}});
  // The entry date plays no part in the order.
  ok("time_update", {{"entryId", first}, {"minutes", 10}, {"entryDate", "2030-01-01"}});

  Json listed = ok("time_entries", {{"taskId", "t1"}});
  // Stops the test here on a wrong size, since the lines below index both elements.
  ASSERT_EQ(listed.size(), 2u);
  // `second` was created a minute after `first`, so it leads even though `first` is now dated
  // 2030.
  EXPECT_EQ(listed[0]["id"], second);
  EXPECT_EQ(listed[0]["entryDate"], "2025-03-01");
  EXPECT_EQ(listed[1]["id"], first);
  EXPECT_EQ(listed[1]["entryDate"], "2030-01-01");
  EXPECT_EQ(listed[1]["minutes"], 10);

  // A task in the trash still lists its entries; an unknown task lists none.
  db().exec("UPDATE voded SET deleted_hlc = 'hlc-9' WHERE id = 't1'");
  EXPECT_EQ(ok("time_entries", {{"taskId", "t1"}}).size(), 2u);
  EXPECT_EQ(ok("time_entries", {{"taskId", "nope"}}), Json::array());
}

TEST_F(TimeEntriesTest, UpdateStampsEntryAndKeepsItsTaskState) {
  std::string id = add(30)["id"];
  // The entry's task is not looked at by an edit.
  db().exec("UPDATE voded SET deleted_hlc = 'hlc-9' WHERE id = 't1'");
  EXPECT_EQ(ok("time_update", {{"entryId", id}, {"minutes", 90}, {"entryDate", "2024-12-31"}}), nullptr);
  EntryRow r = row(id);
  EXPECT_EQ(r.minutes, 90);
  EXPECT_EQ(r.entry_date, "2024-12-31");
  ASSERT_TRUE(r.updated_hlc);
  // Stamps are compared as text, so a later one must also sort later as a string. The test does
  // not move the clock between the add and the update.
  EXPECT_GT(*r.updated_hlc, r.created_hlc);
  EXPECT_FALSE(r.deleted_hlc);

  // The minutes and date are valid here, so the command gets past its value checks and reaches the
  // lookup.
  EXPECT_EQ(err("time_update", {{"entryId", "nope"}, {"minutes", 5}, {"entryDate", "2025-03-01"}}), kNoEntryText);
}

TEST_F(TimeEntriesTest, DeletedEntryIsNeverChangedAgain) {
  std::string id = add(30)["id"];
  EXPECT_EQ(ok("time_delete", {{"entryId", id}}), nullptr);
  EntryRow deleted = row(id);
  // Checked first because two missing stamps would also compare equal on the next line.
  ASSERT_TRUE(deleted.deleted_hlc);
  // Deleting counts as the entry's last change: both columns receive the same stamp.
  EXPECT_EQ(deleted.updated_hlc, deleted.deleted_hlc);

  EXPECT_EQ(err("time_delete", {{"entryId", id}}), kNoEntryText);
  EXPECT_EQ(err("time_update", {{"entryId", id}, {"minutes", 5}, {"entryDate", "2025-03-01"}}), kNoEntryText);
  // The whole row is compared, so a refused delete must not renew the stamps, nor a refused update
  // alter the minutes or date.
  EXPECT_EQ(row(id), deleted);
  EXPECT_EQ(err("time_delete", {{"entryId", "nope"}}), kNoEntryText);
}

}  // namespace
}  // namespace voded
