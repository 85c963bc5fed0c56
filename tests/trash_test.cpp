/*
 * Checks the trash commands (delete, restore, purge and listing), the plain text export of tasks,
 * and the conversion of a stamp to a timestamp. The database tests arrange rows by direct SQL, run
 * a command by name through ok or err, then read the tables, the listing or the written file back.
 * Deletion stamps and export file names both come from the sandbox clock, which the tests move
 * with advance, so exact values can be expected. The export fixture builds on the trash fixture,
 * while the stamp conversion is tested without a sandbox.
 */
#include "commands/trash.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lib/clock.h"
#include "support/sandbox.h"

namespace voded {
namespace {

using testing::SandboxedTest;
using testing::utc_ms;

// Live and unknown tasks are refused with this same text, so a caller cannot tell from it whether
// the id exists.
constexpr const char* kNotInTrash = "Задача не найдена в удалённых";

class TrashTest : public SandboxedTest {
 protected:
  // Both stamps start as 'h0', a value no clock would give, so a test can see whether a command
  // restamped the row. deleted_hlc is left out, which makes the task live.
  void add_task(const std::string& id, const std::string& title) {
    db().exec(
        "INSERT INTO voded (id, title, created_at, created_hlc, updated_hlc) "
        "VALUES (?1, ?2, '2025-02-01T00:00:00.000Z', 'h0', 'h0')",
        id, title);
  }

  // One live and one deleted row of every kind of child, plus a repetition rule and an
  // open-history row, so that a purge has something of each to take away.
  void add_children(const std::string& task) {
    Db& d = db();
    // Tags are shared between tasks: when a test calls this for a second task, tag1 and tag2
    // already exist, and OR IGNORE keeps the insert from failing on the duplicate id.
    d.exec("INSERT OR IGNORE INTO tags (id, name, created_hlc, updated_hlc) VALUES ('tag1', 't1', 'h', 'h')");
    d.exec("INSERT OR IGNORE INTO tags (id, name, created_hlc, updated_hlc) VALUES ('tag2', 't2', 'h', 'h')");
    d.exec("INSERT INTO task_tags (task_id, tag_id, hlc) VALUES (?1, 'tag1', 'h')", task);
    d.exec("INSERT INTO task_tags (task_id, tag_id, hlc, deleted_hlc) VALUES (?1, 'tag2', 'h', 'd')", task);
    for (const char* deleted : {"", "d"}) {
      std::optional<std::string> del;
      if (*deleted) del = deleted;
      // The task id is part of each child id, giving for example "c-gone-del" and "c-kept-live",
      // so two tasks can have children side by side without key clashes.
      std::string suffix = task + (del ? "-del" : "-live");
      d.exec("INSERT INTO comments (id, task_id, body, created_at, updated_hlc, deleted_hlc) "
             "VALUES (?1, ?2, 'c', 'x', 'h', ?3)", "c-" + suffix, task, del);
      d.exec("INSERT INTO time_entries (id, task_id, minutes, entry_date, created_at, created_hlc, deleted_hlc) "
             "VALUES (?1, ?2, 30, '2025-03-01', 'x', 'h', ?3)", "e-" + suffix, task, del);
      d.exec("INSERT INTO checklist_items (id, task_id, text, created_hlc, updated_hlc, deleted_hlc) "
             "VALUES (?1, ?2, 'i', 'h', 'h', ?3)", "i-" + suffix, task, del);
      // History rows are inserted without a deletion stamp, so both passes of the loop add an
      // ordinary row. That is where the count of 2 in the restore test comes from.
      d.exec("INSERT INTO task_events (id, task_id, type, at) VALUES (?1, ?2, 'created', 'x')", "ev-" + suffix,
             task);
    }
    d.exec("INSERT INTO recurrences (id, task_id, rule, next_date, created_hlc, updated_hlc) "
           "VALUES (?1, ?2, '{}', '2025-03-02', 'h', 'h')", "r-" + task, task);
    d.exec("INSERT INTO task_open_history (task_id, opened_at, baseline) VALUES (?1, 'x', 'b')", task);
  }

  int64_t count(const std::string& table, const std::string& task) {
    // The task table is keyed by id and the child tables by task_id. Names are joined into the SQL
    // because a bound parameter cannot stand for a table or column; pass fixed names here, not
    // data.
    const std::string column = table == "voded" ? "id" : "task_id";
    return db().query_int64("SELECT COUNT(*) FROM " + table + " WHERE " + column + " = ?1", task);
  }

  // Keeps the order of the command's answer, so comparing with a list checks the sorting as well
  // as the membership.
  std::vector<std::string> trash_ids() {
    std::vector<std::string> ids;
    for (const Json& row : ok("voded_deleted")) ids.push_back(row["id"]);
    return ids;
  }

  std::optional<std::string> deleted_hlc(const std::string& id) {
    // EXPECT is used because the ASSERT macros need a function returning void. An id without a row
    // is reported as a failure here, while nullopt stands for a row that is not deleted.
    Stmt st = db().query("SELECT deleted_hlc FROM voded WHERE id = ?1", id);
    EXPECT_TRUE(st.step());
    return st.opt_text(0);
  }
};

// Tests store counts in a vector parallel to this list and compare them by index, so both loops
// must walk it in the same order. A new child table belongs here and in add_children, or purging
// it goes unchecked.
const std::vector<std::string> kChildTables = {"task_tags",       "comments",        "task_events",      "time_entries",
                                               "checklist_items", "recurrences",     "task_open_history"};

// Task a is deleted at 10:00:00, b at 10:00:01 and a again at 10:00:02. The order turns from b, a
// to a, b, and deletedAt shows the second deletion of a.
TEST_F(TrashTest, DeletingAgainRestampsTheTaskAndMovesItToTheTopOfTheTrash) {
  add_task("a", "A");
  add_task("b", "B");
  EXPECT_EQ(ok("task_delete", {{"id", "a"}}), nullptr);
  clock.advance(1000);
  ok("task_delete", {{"id", "b"}});
  EXPECT_EQ(trash_ids(), (std::vector<std::string>{"b", "a"}));

  clock.advance(1000);
  EXPECT_EQ(ok("task_delete", {{"id", "a"}}), nullptr);
  EXPECT_EQ(trash_ids(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(ok("voded_deleted")[0]["deletedAt"], "2025-03-01T10:00:02.000Z");
  // A deletion writes one stamp to both columns, so the change time of the row equals its deletion
  // time.
  EXPECT_EQ(db().query_text("SELECT updated_hlc FROM voded WHERE id = 'a'"), *deleted_hlc("a"));

  // An id without a task is not an error and changes nothing.
  EXPECT_EQ(ok("task_delete", {{"id", "missing"}}), nullptr);
  EXPECT_EQ(trash_ids().size(), 2u);
}

TEST_F(TrashTest, DeleteAndRestoreKeepEveryChildButTheRepetitionRule) {
  add_task("a", "A");
  add_children("a");
  // Gives rev a known value so that the check after restoring can show that neither command
  // rewrote it.
  db().exec("UPDATE voded SET rev = '{\"title\":\"h0\"}' WHERE id = 'a'");

  ok("task_delete", {{"id", "a"}});
  EXPECT_EQ(count("recurrences", "a"), 0);
  clock.advance(5000);
  EXPECT_EQ(ok("task_restore", {{"id", "a"}}), nullptr);

  EXPECT_EQ(deleted_hlc("a"), std::nullopt);
  // The first 15 characters of a stamp are the milliseconds padded with zeros. The clock starts at
  // 1740823200000 and moved by 5000, so restoring stamps the row with its own time and does not
  // bring back 'h0'.
  EXPECT_EQ(db().query_text("SELECT updated_hlc FROM voded WHERE id = 'a'").substr(0, 15), "001740823205000");
  EXPECT_EQ(db().query_text("SELECT rev FROM voded WHERE id = 'a'"), "{\"title\":\"h0\"}");
  // The rule was removed by the deletion itself, and restoring does not recreate it.
  EXPECT_EQ(count("recurrences", "a"), 0);
  EXPECT_EQ(count("task_tags", "a"), 2);
  EXPECT_EQ(count("comments", "a"), 2);
  EXPECT_EQ(count("time_entries", "a"), 2);
  EXPECT_EQ(count("checklist_items", "a"), 2);
  EXPECT_EQ(count("task_open_history", "a"), 1);
  // Neither deletion nor restoring writes history: only the two arranged rows are there.
  EXPECT_EQ(count("task_events", "a"), 2);
  EXPECT_TRUE(trash_ids().empty());
}

TEST_F(TrashTest, RestoreAndPurgeRefuseLiveAndUnknownTasks) {
  add_task("live", "Live");
  add_children("live");
  // Counts from before the four refused calls, to show afterwards that a refusal left the children
  // alone.
  std::vector<int64_t> before;
  for (const std::string& table : kChildTables) before.push_back(count(table, "live"));
  for (const char* cmd : {"task_restore", "task_purge"}) {
    for (const char* id : {"live", "missing"}) {
      SCOPED_TRACE(std::string(cmd) + " " + id);
      EXPECT_EQ(err(cmd, {{"id", id}}), kNotInTrash);
    }
  }
  EXPECT_EQ(count("voded", "live"), 1);
  EXPECT_EQ(deleted_hlc("live"), std::nullopt);
  EXPECT_EQ(db().query_text("SELECT updated_hlc FROM voded WHERE id = 'live'"), "h0");
  for (std::size_t i = 0; i < kChildTables.size(); ++i) EXPECT_EQ(count(kChildTables[i], "live"), before[i]);
}

TEST_F(TrashTest, PurgeRemovesEveryChildRowOfTheTaskAndNothingOfOthers) {
  add_task("gone", "Gone");
  add_task("kept", "Kept");
  add_children("gone");
  add_children("kept");
  ok("task_delete", {{"id", "kept"}});  // also in the trash, but not purged
  // Deleting the task took its repetition rule away, so the id r-kept is free again. Without this
  // row the count for recurrences would be 0 before and after, and could not show that the purge
  // spares other tasks.
  db().exec("INSERT INTO recurrences (id, task_id, rule, next_date, created_hlc, updated_hlc) "
            "VALUES ('r-kept', 'kept', '{}', '2025-03-02', 'h', 'h')");
  std::vector<int64_t> kept_before;
  for (const std::string& table : kChildTables) kept_before.push_back(count(table, "kept"));

  ok("task_delete", {{"id", "gone"}});
  EXPECT_EQ(ok("task_purge", {{"id", "gone"}}), nullptr);

  EXPECT_EQ(count("voded", "gone"), 0);
  for (std::size_t i = 0; i < kChildTables.size(); ++i) {
    EXPECT_EQ(count(kChildTables[i], "gone"), 0) << kChildTables[i];
    EXPECT_EQ(count(kChildTables[i], "kept"), kept_before[i]) << kChildTables[i];
  }
  // The purge removes the links in task_tags, not the tags themselves, which the other task still
  // uses.
  EXPECT_EQ(db().query_int64("SELECT COUNT(*) FROM tags"), 2);
  EXPECT_EQ(trash_ids(), (std::vector<std::string>{"kept"}));
  // A purged task cannot be purged or restored again.
  EXPECT_EQ(err("task_purge", {{"id", "gone"}}), kNotInTrash);
  EXPECT_EQ(err("task_restore", {{"id", "gone"}}), kNotInTrash);
}

// Task a has two entries of 30 minutes, one of them deleted, so spentMinutes is 30 and not 60.
// Task b gets an unreadable deletion stamp by SQL: it must still be listed, with the stamp text
// itself as deletedAt.
TEST_F(TrashTest, TrashRowsCarryTheirFieldsAndCountOnlyLiveTimeEntries) {
  db().exec("INSERT INTO groups (id, name, created_hlc, updated_hlc) VALUES ('g', 'G', 'h', 'h')");
  add_task("a", "A");
  add_children("a");
  db().exec("UPDATE voded SET group_id = 'g', priority = 4, due_date = '2025-03-07', planned_minutes = 90 "
            "WHERE id = 'a'");
  add_task("b", "B");
  ok("task_delete", {{"id", "a"}});
  // The group and the tags go after the deletion; the trash still lists the task.
  db().exec("UPDATE groups SET deleted_hlc = 'x'");
  db().exec("UPDATE tags SET deleted_hlc = 'x'");
  db().exec("UPDATE voded SET deleted_hlc = 'not-a-stamp' WHERE id = 'b'");

  Json expected = Json::array();
  // b comes before a, which agrees with descending text order of the stamps: 'n' sorts after the
  // digit that starts a real stamp.
  expected.push_back(Json{{"id", "b"},
                          {"title", "B"},
                          {"groupId", nullptr},
                          {"priority", 2},
                          {"dueDate", nullptr},
                          {"plannedMinutes", nullptr},
                          {"spentMinutes", 0},
                          {"deletedAt", "not-a-stamp"}});
  expected.push_back(Json{{"id", "a"},
                          {"title", "A"},
                          {"groupId", "g"},
                          {"priority", 4},
                          {"dueDate", "2025-03-07"},
                          {"plannedMinutes", 90},
                          {"spentMinutes", 30},
                          {"deletedAt", "2025-03-01T10:00:00.000Z"}});
  EXPECT_EQ(ok("voded_deleted"), expected);
}

// Adds tasks with the columns that decide export order and selection, and reads the exports folder
// back. The sandbox already provides that folder, so a test that needs it absent removes it first.
class ExportTest : public TrashTest {
 protected:
  // extra is a piece of SQL for the SET clause and is pasted in unescaped, so give it literals
  // written in the test.
  void add(const std::string& id, const std::string& title, int priority, std::optional<std::string> due,
           const char* extra = "") {
    add_task(id, title);
    db().exec("UPDATE voded SET priority = ?2, due_date = ?3 WHERE id = ?1", id, priority, due);
    if (*extra) db().exec(std::string("UPDATE voded SET ") + extra + " WHERE id = ?1", id);
  }

  std::filesystem::path exports() const { return dir / "exports"; }

  static std::string read(const std::filesystem::path& p) {
    // Binary mode avoids newline translation, so the comparison is on the exact bytes written.
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  std::vector<std::string> export_files() const {
    std::vector<std::string> out;
    // The order of a directory listing is unspecified, so sort the result before comparing more
    // than one name. The iterator throws if the folder does not exist.
    for (const auto& e : std::filesystem::directory_iterator(exports())) out.push_back(e.path().filename().string());
    return out;
  }
};

TEST_F(ExportTest, LinesFollowTheListOrderWithOrWithoutDueDates) {
  // The pinned task leads despite priority 1. Of the two live tasks with priority 5 the dated one
  // comes first, and priority 3 follows. The done and the trashed task are left out. 2025-02-30 is
  // no calendar date, so it is printed as stored instead of as day, month, year.
  add("low", "Низкий, но закреплён", 1, std::nullopt, "pinned = 1");
  add("nodue", "Без срока", 5, std::nullopt);
  add("due", "Отчёт", 5, "2025-03-07");
  add("odd", "Странная дата", 3, "2025-02-30");
  add("done", "Сделано", 5, "2025-03-01", "status = 'done', completed_at = '2025-03-01T08:00:00.000Z'");
  add("trashed", "В корзине", 5, "2025-03-01", "deleted_hlc = 'x'");

  struct Case {
    bool with_due;
    const char* text;
  };
  const Case cases[] = {
      {true,
       "Низкий, но закреплён\n"
       "Отчёт \u2014 07.03.2025\n"
       "Без срока\n"
       "Странная дата \u2014 2025-02-30\n"},
      {false, "Низкий, но закреплён\nОтчёт\nБез срока\nСтранная дата\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ok("voded_export", {{"withDue", c.with_due}, {"toFile", false}}), c.text) << c.with_due;
  }
}

TEST_F(ExportTest, ExportWithoutActiveTasksIsEmpty) {
  EXPECT_EQ(ok("voded_export", {{"withDue", true}, {"toFile", false}}), "");
  // Having nothing to export is not an error: the file is still created, with no content, and its
  // path is answered.
  std::string path = ok("voded_export", {{"withDue", true}, {"toFile", true}});
  EXPECT_TRUE(std::filesystem::is_regular_file(path));
  EXPECT_EQ(read(path), "");
}

TEST_F(ExportTest, FileIsWrittenWholeAndASecondExportInTheSameSecondReplacesIt) {
  // With the folder gone, the export has to create it before writing.
  std::filesystem::remove_all(exports());
  add("a", "Первая", 2, "2025-03-07");

  const std::string path = ok("voded_export", {{"withDue", true}, {"toFile", true}});
  // Local time in Moscow is three hours ahead of UTC.
  EXPECT_EQ(path, (exports() / "voded-20250301-130000.txt").string());
  EXPECT_EQ(read(path), "Первая \u2014 07.03.2025\n");

  add("b", "Вторая", 1, std::nullopt);
  // 10:00:00.999 is still the same second, so the file name repeats; one more millisecond would
  // change it to 130001. The listing below then shows one file, with neither a second copy nor a
  // temporary one beside it.
  clock.advance(999);
  EXPECT_EQ(ok("voded_export", {{"withDue", false}, {"toFile", true}}), path);
  EXPECT_EQ(read(path), "Первая\nВторая\n");
  EXPECT_EQ(export_files(), (std::vector<std::string>{"voded-20250301-130000.txt"}));
}

TEST_F(ExportTest, FailedWriteIsReportedLeavesNoPartialFileAndReleasesTheLock) {
  add("a", "Задача", 2, std::nullopt);
  const Json args = {{"withDue", false}, {"toFile", true}};

  // The target name is taken by a folder: the rename fails and the temporary file goes.
  std::filesystem::create_directory(exports() / "voded-20250301-130000.txt");
  EXPECT_EQ(err("voded_export", args), std::make_error_code(std::errc::is_a_directory).message());
  EXPECT_EQ(export_files(), (std::vector<std::string>{"voded-20250301-130000.txt"}));

  // The exports folder is a file.
  std::filesystem::remove_all(exports());
  // The temporary stream creates a regular file under the folder's name and closes it at the end
  // of this statement, before the export runs.
  std::ofstream(exports()) << "x";
  EXPECT_EQ(err("voded_export", args), std::make_error_code(std::errc::not_a_directory).message());

  // The data lock was let go: the next command runs.
  EXPECT_EQ(ok("voded_export", {{"withDue", false}, {"toFile", false}}), "Задача\n");
}

// A missing key and an explicit null are refused with different texts, and a string is not
// converted to a boolean.
TEST_F(ExportTest, BothFlagsAreRequiredBooleans) {
  struct Case {
    Json args;
    const char* expected;
  };
  const Case cases[] = {
      {Json{{"toFile", true}}, "invalid args `withDue` for command `voded_export`: command voded_export missing "
                               "required key withDue"},
      {Json{{"withDue", true}, {"toFile", nullptr}},
       "invalid args `toFile` for command `voded_export`: invalid type: null, expected a boolean"},
      {Json{{"withDue", "yes"}, {"toFile", true}},
       "invalid args `withDue` for command `voded_export`: invalid type: string \"yes\", expected a boolean"},
  };
  for (const Case& c : cases) EXPECT_EQ(err("voded_export", c.args), c.expected) << to_json_text(c.args);
  // The arguments are checked before anything is written.
  EXPECT_TRUE(export_files().empty());
}

// The number before the first colon is read as milliseconds since 1970; a stamp without a colon is
// read whole. 253402300799999 is the last millisecond of year 9999, and one more comes back
// unchanged. 9223372036854775808 is one above the largest signed 64-bit value, while its negative
// fits 64 bits but lies far outside the years the text can show.
TEST(HlcToTimestamp, ReadsTheMillisecondsOrAnswersTheStampUnchanged) {
  struct Case {
    const char* stamp;
    const char* expected;
  };
  const Case cases[] = {
      {"001740823200250:000003:dev", "2025-03-01T10:00:00.250Z"},
      {"1740823200250", "2025-03-01T10:00:00.250Z"},
      {"+5:0:dev", "1970-01-01T00:00:00.005Z"},
      {"-1:0:dev", "1969-12-31T23:59:59.999Z"},
      {"253402300799999:0:dev", "9999-12-31T23:59:59.999Z"},
      // Not a signed decimal, out of 64 bits, or a time the text form cannot show.
      {"", ""},
      {"+:0:dev", "+:0:dev"},
      {"12a:0:dev", "12a:0:dev"},
      {" 12:0:dev", " 12:0:dev"},
      {":0:dev", ":0:dev"},
      {"9223372036854775808:0:dev", "9223372036854775808:0:dev"},
      {"-9223372036854775808:0:dev", "-9223372036854775808:0:dev"},
      {"253402300800000:0:dev", "253402300800000:0:dev"},
  };
  for (const Case& c : cases) EXPECT_EQ(hlc_to_timestamp(c.stamp), c.expected) << "stamp " << c.stamp;
}

}  // namespace
}  // namespace voded
