/*
 * Runs the checklist commands from JSON arguments to stored rows: a test names a command, then
 * checks the JSON answer or error text and what checklist_items holds afterwards. The fixture
 * gives every test two tasks, and its helpers add items through the command but read rows by plain
 * SQL, so deleted items and stamps that the answers leave out can be compared too. Some tests
 * first change rows directly or install a temporary trigger, to see how a command handles ties,
 * odd values or a failure half way.
 */
#include "commands/checklist.h"

#include <optional>
#include <string>
#include <vector>

#include "support/rows.h"
#include "support/sandbox.h"

namespace voded {
namespace {

using testing::SandboxedTest;

// Errors are compared as whole strings, so a change of wording in the commands has to be made here
// too.
constexpr const char* kLengthText = "Пункт должен быть от 1 до 500 символов";
constexpr const char* kWeightText = "Вес пункта должен быть от 1 до 1000";

// Holds the stamps that the JSON answers lack, so that comparing two snapshots shows whether a
// command touched the row at all.
struct ItemRow {
  std::string task_id, text;
  int64_t done, sort_order, weight;
  std::string created_hlc, updated_hlc;
  std::optional<std::string> deleted_hlc;
};

// Covers every field. A field added to ItemRow must be added here too, or the tests for unchanged
// rows would stop noticing changes to it.
bool operator==(const ItemRow& a, const ItemRow& b) {
  return a.task_id == b.task_id && a.text == b.text && a.done == b.done && a.sort_order == b.sort_order &&
         a.weight == b.weight && a.created_hlc == b.created_hlc && a.updated_hlc == b.updated_hlc &&
         a.deleted_hlc == b.deleted_hlc;
}

// Takes a string because a Cyrillic letter is two bytes in UTF-8: repeat("я", 501) gives 501
// characters in 1002 bytes.
std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

class ChecklistTest : public SandboxedTest {
 protected:
  // Items refer to their task by a foreign key, so both tasks must exist before the first add. The
  // second one serves to show that positions and reorders stay within one task.
  void SetUp() override {
    SandboxedTest::SetUp();
    testing::insert_task(db(), "t1");
    testing::insert_task(db(), "t2");
  }

  Json add(const std::string& text, const std::string& task = "t1", int64_t weight = 1) {
    return ok("checklist_add", {{"taskId", task}, {"text", text}, {"weight", weight}});
  }

  // Does not filter on deleted_hlc, so tombstones can be read as well. The result is filled by
  // position: the order of the selected columns must match the order of the fields in ItemRow.
  ItemRow row(const std::string& id) {
    Stmt st = db().query(
        "SELECT task_id, text, done, sort_order, weight, created_hlc, updated_hlc, deleted_hlc "
        "FROM checklist_items WHERE id = ?1",
        id);
    EXPECT_TRUE(st.step()) << id;
    return {st.text(0),  st.text(1), st.int64(2), st.int64(3), st.int64(4),
            st.text(5),  st.text(6), st.opt_text(7)};
  }

  // Counts deleted rows too, so an unchanged count means that nothing was inserted, not even a row
  // that was tombstoned later.
  int64_t item_count() { return db().query_int64("SELECT COUNT(*) FROM checklist_items"); }

  // Keeps the order of the answer, so one comparison checks both the sorting and which items are
  // left out.
  std::vector<std::string> listed_texts(const std::string& task = "t1") {
    std::vector<std::string> out;
    for (const Json& item : ok("checklist_list", {{"taskId", task}})) out.push_back(item["text"]);
    return out;
  }
};

TEST_F(ChecklistTest, AddAnswersTrimmedItemAndLeavesTaskRowAlone) {
  // The tab and the no-break space at the ends must go, while the space between the two words
  // stays.
  Json item = add("  \t Купить молоко\u00a0 ", "t1", 3);

  // The expected order is not alphabetical, so the check also pins the order in which the answer's
  // keys are written.
  std::vector<std::string> keys;
  for (auto it = item.begin(); it != item.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "taskId", "text", "done", "sortOrder", "weight"}));
  EXPECT_EQ(item["id"].get<std::string>().size(), 36u);
  EXPECT_EQ(item["taskId"], "t1");
  EXPECT_EQ(item["text"], "Купить молоко");
  EXPECT_EQ(item["done"], false);
  EXPECT_EQ(item["sortOrder"], 0);
  EXPECT_EQ(item["weight"], 3);

  ItemRow r = row(item["id"]);
  EXPECT_EQ(r.text, "Купить молоко");
  EXPECT_EQ(r.done, 0);
  EXPECT_EQ(r.created_hlc, r.updated_hlc);
  EXPECT_FALSE(r.deleted_hlc);

  // The task still carries the stamp it was inserted with, so adding an item neither restamps the
  // task nor writes to its history.
  EXPECT_EQ(db().query_text("SELECT updated_hlc FROM voded WHERE id = 't1'"), "hlc-0");
  EXPECT_EQ(db().query_int64("SELECT COUNT(*) FROM task_events"), 0);
  EXPECT_EQ(ok("checklist_list", {{"taskId", "t1"}}), Json::array({item}));
}

TEST_F(ChecklistTest, ValueChecksRunInOrderAndWriteNothing) {
  // One more than a batch may hold. The texts of the second batch are valid, so only its size can
  // be refused.
  std::vector<std::string> blank_batch(501, " ");
  std::vector<std::string> full_batch(501, "пункт");
  struct Case {
    const char* cmd;
    Json args;
    std::string expected;
  };
  // The checklist_update cases name an item that does not exist and still expect a value error, so
  // the values are checked even when no row would match.
  const std::vector<Case> cases = {
      {"checklist_add", {{"taskId", "t1"}, {"text", ""}, {"weight", 1}}, kLengthText},
      {"checklist_add", {{"taskId", "t1"}, {"text", " \t\u00a0\u3000\n"}, {"weight", 1}}, kLengthText},
      {"checklist_add", {{"taskId", "t1"}, {"text", repeat("я", 501)}, {"weight", 1}}, kLengthText},
      {"checklist_add", {{"taskId", "t1"}, {"text", "ok"}, {"weight", 0}}, kWeightText},
      {"checklist_add", {{"taskId", "t1"}, {"text", "ok"}, {"weight", -7}}, kWeightText},
      {"checklist_add", {{"taskId", "t1"}, {"text", "ok"}, {"weight", 1001}}, kWeightText},
      // Both wrong: the text is checked first.
      {"checklist_add", {{"taskId", "t1"}, {"text", "  "}, {"weight", 0}}, kLengthText},
      {"checklist_add_many", {{"taskId", "t1"}, {"texts", Json::array()}, {"weight", 1}}, "Список пунктов пуст"},
      // The count is checked before any text is looked at.
      {"checklist_add_many", {{"taskId", "t1"}, {"texts", blank_batch}, {"weight", 1}},
       "За один раз можно добавить не больше 500 пунктов"},
      {"checklist_add_many", {{"taskId", "t1"}, {"texts", full_batch}, {"weight", 1}},
       "За один раз можно добавить не больше 500 пунктов"},
      {"checklist_add_many", {{"taskId", "t1"}, {"texts", {"a", " ", "c"}}, {"weight", 1}}, kLengthText},
      {"checklist_add_many", {{"taskId", "t1"}, {"texts", {"a", "b"}}, {"weight", 1001}}, kWeightText},
      {"checklist_update", {{"id", "x"}, {"text", "\t"}, {"weight", 1}}, kLengthText},
      {"checklist_update", {{"id", "x"}, {"text", "ok"}, {"weight", 0}}, kWeightText},
      // Argument reading comes before every check of the body.
      {"checklist_add", {{"taskId", "t1"}, {"text", " "}, {"weight", 1.5}},
       invalid_args_text("checklist_add", "weight", invalid_type_text(Json(1.5), "i64"))},
      {"checklist_add_many", {{"taskId", "t1"}, {"texts", {"a", 1}}, {"weight", 0}},
       invalid_args_text("checklist_add_many", "texts", invalid_type_text(Json(1), "a string"))},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(err(c.cmd, c.args), c.expected) << c.cmd << " " << to_json_text(c.args);
  }
  // Also covers the batch "a", " ", "c": its valid first text must not have been stored before the
  // blank one was found.
  EXPECT_EQ(item_count(), 0);
}

TEST_F(ChecklistTest, LimitsAreInclusiveAndCountCodePoints) {
  // 500 characters, one of them outside the Basic Multilingual Plane (4 bytes, 2 UTF-16 units).
  std::string longest = repeat("ж", 499) + "\U0001F600";
  // The four spaces bring the input to 504 characters, so it passes only if trimming comes before
  // the length check. The text itself is 499 * 2 + 4 = 1002 bytes or 501 UTF-16 units, so counting
  // either of those would refuse it.
  EXPECT_EQ(add("  " + longest + "  ", "t1", 1)["text"], longest);
  EXPECT_EQ(add("light", "t1", 1)["weight"], 1);
  EXPECT_EQ(add("heavy", "t1", 1000)["weight"], 1000);

  // Update must accept the same upper limits as add.
  Json id = add("edit me")["id"];
  EXPECT_EQ(ok("checklist_update", {{"id", id}, {"text", longest}, {"weight", 1000}}), nullptr);
  EXPECT_EQ(row(id).text, longest);
  EXPECT_EQ(row(id).weight, 1000);
}

TEST_F(ChecklistTest, NextPositionCountsDeletedItems) {
  std::vector<std::string> ids;
  for (int i = 0; i < 5; ++i) {
    Json item = add("item " + std::to_string(i));
    EXPECT_EQ(item["sortOrder"], i);
    ids.push_back(item["id"]);
  }
  // The five rows stay in the table as tombstones at positions 0 to 4, which makes the next
  // position 5. Looking at live items only would start again at 0.
  for (const std::string& id : ids) ok("checklist_delete", {{"id", id}});
  EXPECT_EQ(add("after deletes")["sortOrder"], 5);
  // Positions are per task.
  EXPECT_EQ(add("other task", "t2")["sortOrder"], 0);
}

TEST_F(ChecklistTest, AdditionAfterReorderStaysAboveDeletedPosition) {
  std::vector<std::string> ids;
  for (int i = 0; i < 8; ++i) ids.push_back(add("item " + std::to_string(i))["id"]);
  // Leaves items 1, 4 and 6 live; the others become tombstones that keep their old positions.
  for (int i = 0; i < 8; ++i) {
    if (i != 1 && i != 4 && i != 6) ok("checklist_delete", {{"id", ids[i]}});
  }
  // The deleted item at position 7 still counts once the live ones are renumbered 0, 1, 2.
  ok("checklist_reorder", {{"taskId", "t1"}, {"ids", {ids[6], ids[1], ids[4]}}});
  EXPECT_EQ(listed_texts(), (std::vector<std::string>{"item 6", "item 1", "item 4"}));
  // The live items end at position 2, so they alone would give 3, below the tombstone at 7.
  EXPECT_EQ(add("new")["sortOrder"], 8);
}

TEST_F(ChecklistTest, TaskIsCheckedOnlyByForeignKey) {
  // A task in the trash is still a row, so the foreign key is satisfied and both add and list work
  // on it.
  testing::TaskRow in_trash;
  in_trash.deleted_hlc = "hlc-1";
  testing::insert_task(db(), "trashed", in_trash);
  EXPECT_EQ(add("still works", "trashed")["sortOrder"], 0);
  EXPECT_EQ(listed_texts("trashed"), std::vector<std::string>{"still works"});

  // The text is SQLite's own message, passed on unchanged, because the command has no task check
  // that would word it differently.
  EXPECT_EQ(err("checklist_add", {{"taskId", "nope"}, {"text", "a"}, {"weight", 1}}),
            "FOREIGN KEY constraint failed");
  EXPECT_EQ(err("checklist_add_many", {{"taskId", "nope"}, {"texts", {"a", "b"}}, {"weight", 1}}),
            "FOREIGN KEY constraint failed");
  EXPECT_EQ(ok("checklist_list", {{"taskId", "nope"}}), Json::array());
  // The one row is the item of the trashed task; the refused batch left none behind.
  EXPECT_EQ(item_count(), 1);
}

TEST_F(ChecklistTest, AddManyAddsFullBatchWithConsecutivePositionsAndOneStamp) {
  // Takes position 0, so item i of the batch must land at i + 1.
  add("existing");
  std::vector<std::string> texts;
  for (int i = 0; i < 500; ++i) texts.push_back(" t" + std::to_string(i) + " ");
  Json items = ok("checklist_add_many", {{"taskId", "t1"}, {"texts", texts}, {"weight", 7}});

  ASSERT_EQ(items.size(), 500u);
  // The stamp of the first item is the measure for the whole batch: both stamp columns of all 500
  // rows must equal it.
  std::string stamp = row(items[0]["id"]).created_hlc;
  for (int i = 0; i < 500; ++i) {
    EXPECT_EQ(items[i]["text"], "t" + std::to_string(i));
    EXPECT_EQ(items[i]["sortOrder"], i + 1);
    EXPECT_EQ(items[i]["weight"], 7);
    EXPECT_EQ(items[i]["done"], false);
    ItemRow r = row(items[i]["id"]);
    EXPECT_EQ(r.created_hlc, stamp);
    EXPECT_EQ(r.updated_hlc, stamp);
  }
  Json listed = ok("checklist_list", {{"taskId", "t1"}});
  ASSERT_EQ(listed.size(), 501u);
  // Compares whole objects, so the batch answer and the list must describe an item in the same
  // way.
  EXPECT_EQ(listed[500], items[499]);
}

TEST_F(ChecklistTest, AddManyFailingOnLaterItemLeavesNothing) {
  add("existing");
  // A fault on the third insert only, after two rows of the batch were written.
  db().exec_script(
      "CREATE TEMP TRIGGER fail_third BEFORE INSERT ON checklist_items WHEN NEW.text = 'third' "
      "BEGIN SELECT RAISE(ABORT, 'disk said no'); END");
  // RAISE(ABORT) undoes only the statement that failed. The rows "first" and "second" disappear
  // only if the whole batch runs in one transaction that is rolled back.
  EXPECT_EQ(err("checklist_add_many", {{"taskId", "t1"}, {"texts", {"first", "second", "third", "fourth"}}, {"weight", 1}}),
            "disk said no");
  EXPECT_EQ(listed_texts(), std::vector<std::string>{"existing"});
  EXPECT_EQ(item_count(), 1);
}

TEST_F(ChecklistTest, ReorderUsesListIndexesAndTouchesOnlyMatchingLiveItems) {
  // The items of t1 start at positions 0 to 3 in the order they are added here.
  std::string a = add("a")["id"], b = add("b")["id"], c = add("c")["id"], gone = add("gone")["id"];
  std::string foreign = add("foreign", "t2")["id"];
  ok("checklist_delete", {{"id", gone}});
  // Taken after the delete, so the snapshot of the deleted item already includes its tombstone
  // stamp.
  ItemRow c_before = row(c), gone_before = row(gone), foreign_before = row(foreign);

  // x names no item; the foreign item and the deleted one keep everything; c is left out.
  EXPECT_EQ(ok("checklist_reorder", {{"taskId", "t1"}, {"ids", {b, "x", a, foreign, gone}}}), nullptr);
  // An id that matches nothing still uses up its index: b gets 0, x stands at 1 and a gets 2. As c
  // is left out and keeps its 2, a and c now share a position.
  EXPECT_EQ(row(b).sort_order, 0);
  EXPECT_EQ(row(a).sort_order, 2);
  EXPECT_NE(row(a).updated_hlc, row(a).created_hlc);
  // One reorder call writes a single stamp to all the items it moves.
  EXPECT_EQ(row(a).updated_hlc, row(b).updated_hlc);
  EXPECT_EQ(row(c), c_before);
  EXPECT_EQ(row(gone), gone_before);
  EXPECT_EQ(row(foreign), foreign_before);

  // An id given twice ends at its later index.
  ok("checklist_reorder", {{"taskId", "t1"}, {"ids", {c, a, c}}});
  // c is first given 0 and then 2, while a gets 1 in between.
  EXPECT_EQ(row(c).sort_order, 2);
  EXPECT_EQ(row(a).sort_order, 1);

  EXPECT_EQ(ok("checklist_reorder", {{"taskId", "t1"}, {"ids", Json::array()}}), nullptr);
}

TEST_F(ChecklistTest, ReorderFailingHalfWayChangesNoPosition) {
  std::string a = add("a")["id"], b = add("b")["id"], c = add("c")["id"];
  db().exec_script(
      "CREATE TEMP TRIGGER fail_c BEFORE UPDATE OF sort_order ON checklist_items WHEN NEW.text = 'c' "
      "BEGIN SELECT RAISE(ABORT, 'no room'); END");
  // c comes last in the list, so b and a have already been moved when the trigger fires, and both
  // must be put back.
  EXPECT_EQ(err("checklist_reorder", {{"taskId", "t1"}, {"ids", {b, a, c}}}), "no room");
  EXPECT_EQ(listed_texts(), (std::vector<std::string>{"a", "b", "c"}));
  // b would be at 0 if its update had survived. Its stamp must be rolled back together with its
  // position.
  EXPECT_EQ(row(b).sort_order, 1);
  EXPECT_EQ(row(b).updated_hlc, row(b).created_hlc);
}

TEST_F(ChecklistTest, ListOrdersBySortOrderThenCreationAndLeavesOutDeleted) {
  std::string first = add("first")["id"], second = add("second")["id"], third = add("third")["id"];
  std::string gone = add("gone")["id"];
  ok("checklist_delete", {{"id", gone}});
  // Makes all positions equal, so only the order of creation can decide. The deleted item is
  // changed too and must still not be listed.
  db().exec("UPDATE checklist_items SET sort_order = 0");
  EXPECT_EQ(listed_texts(), (std::vector<std::string>{"first", "second", "third"}));
  db().exec("UPDATE checklist_items SET sort_order = 9 WHERE id = ?1", first);
  // Any non-zero value is done.
  db().exec("UPDATE checklist_items SET done = 5 WHERE id = ?1", second);
  Json listed = ok("checklist_list", {{"taskId", "t1"}});
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0]["text"], "second");
  EXPECT_EQ(listed[0]["done"], true);
  EXPECT_EQ(listed[1]["text"], "third");
  EXPECT_EQ(listed[2]["text"], "first");
  EXPECT_EQ(listed[2]["sortOrder"], 9);
  (void)third;
}

TEST_F(ChecklistTest, ToggleAndUpdateChangeOnlyTheirColumns) {
  add("before");
  // The item added before this one takes position 0, so this one sits at 1, a value that the later
  // update could not leave there by resetting it to zero.
  std::string id = add("  x ", "t1", 4)["id"];
  ItemRow before = row(id);

  EXPECT_EQ(ok("checklist_toggle", {{"id", id}, {"done", true}}), nullptr);
  ItemRow toggled = row(id);
  EXPECT_EQ(toggled.done, 1);
  // The numbers in a stamp are padded with zeros, so comparing the strings also compares their
  // age.
  EXPECT_GT(toggled.updated_hlc, before.updated_hlc);
  EXPECT_EQ(toggled.created_hlc, before.created_hlc);

  EXPECT_EQ(ok("checklist_update", {{"id", id}, {"text", " новый текст "}, {"weight", 9}}), nullptr);
  ItemRow updated = row(id);
  EXPECT_EQ(updated.text, "новый текст");
  EXPECT_EQ(updated.weight, 9);
  // The item was ticked before its text changed, and update must not clear that.
  EXPECT_EQ(updated.done, 1);
  EXPECT_EQ(updated.sort_order, 1);
  EXPECT_GT(updated.updated_hlc, toggled.updated_hlc);

  ok("checklist_toggle", {{"id", id}, {"done", false}});
  EXPECT_EQ(row(id).done, 0);
}

TEST_F(ChecklistTest, DeleteTombstonesOnceAndDeletedItemsStayUnchanged) {
  std::string id = add("x")["id"];
  EXPECT_EQ(ok("checklist_delete", {{"id", id}}), nullptr);
  ItemRow deleted = row(id);
  ASSERT_TRUE(deleted.deleted_hlc);
  // The delete writes the same stamp to both columns.
  EXPECT_EQ(*deleted.deleted_hlc, deleted.updated_hlc);
  EXPECT_EQ(listed_texts(), std::vector<std::string>{});

  EXPECT_EQ(ok("checklist_toggle", {{"id", id}, {"done", true}}), nullptr);
  EXPECT_EQ(ok("checklist_update", {{"id", id}, {"text", "changed"}, {"weight", 5}}), nullptr);
  EXPECT_EQ(ok("checklist_delete", {{"id", id}}), nullptr);
  // Compares the whole row, stamps included, so toggle, update and a second delete must all pass
  // over a tombstone without restamping it.
  EXPECT_EQ(row(id), deleted);

  // Ids that name no item are no error either.
  EXPECT_EQ(ok("checklist_toggle", {{"id", "nope"}, {"done", true}}), nullptr);
  EXPECT_EQ(ok("checklist_update", {{"id", "nope"}, {"text", "a"}, {"weight", 1}}), nullptr);
  EXPECT_EQ(ok("checklist_delete", {{"id", "nope"}}), nullptr);
  // Commands given an unknown id must not create a row for it.
  EXPECT_EQ(item_count(), 1);
}

}  // namespace
}  // namespace voded
