/*
 * Runs the comment commands and checks their JSON answers, their error texts and the stored rows.
 * Unlike checklist items, deleted comments stay in the list with a flag, and deleting one again
 * renews its stamps. The fixture provides a single task, and tests move the clock themselves where
 * creation times matter, since the list is ordered by them.
 */
#include "commands/comments.h"

#include <optional>
#include <string>
#include <vector>

#include "support/rows.h"
#include "support/sandbox.h"

namespace voded {
namespace {

using testing::SandboxedTest;

constexpr const char* kEmptyText = "Комментарий не может быть пустым";

struct CommentRow {
  std::string body, created_at, updated_hlc;
  std::optional<std::string> deleted_hlc;
};

// Covers every field of CommentRow, so equal snapshots mean that body, creation time and both
// stamps are as they were.
bool operator==(const CommentRow& a, const CommentRow& b) {
  return a.body == b.body && a.created_at == b.created_at && a.updated_hlc == b.updated_hlc &&
         a.deleted_hlc == b.deleted_hlc;
}

class CommentsTest : public SandboxedTest {
 protected:
  void SetUp() override {
    SandboxedTest::SetUp();
    testing::insert_task(db(), "t1");
  }

  Json add(const std::string& body, const std::string& task = "t1") {
    return ok("comment_add", {{"taskId", task}, {"body", body}});
  }

  // Finds deleted comments too. The columns are read by position and must stay in the order of the
  // fields in CommentRow.
  CommentRow row(const std::string& id) {
    Stmt st = db().query("SELECT body, created_at, updated_hlc, deleted_hlc FROM comments WHERE id = ?1", id);
    EXPECT_TRUE(st.step()) << id;
    return {st.text(0), st.text(1), st.text(2), st.opt_text(3)};
  }
};

TEST_F(CommentsTest, AddAnswersTrimmedCommentWithCreationTime) {
  // Set before the add, so that the creation time in the answer can be compared as exact text.
  clock.set(testing::utc_ms(2025, 3, 1, 8, 15, 30, 250));
  // Only the ends are trimmed; the blank line between the two paragraphs belongs to the body and
  // stays.
  Json c = add(" \n\tпервая строка\n\nвторая\u00a0 \r\n");

  std::vector<std::string> keys;
  for (auto it = c.begin(); it != c.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "taskId", "authorId", "body", "createdAt", "deleted"}));
  EXPECT_EQ(c["id"].get<std::string>().size(), 36u);
  EXPECT_EQ(c["taskId"], "t1");
  // The call passes no author; the command fills this in itself.
  EXPECT_EQ(c["authorId"], "local");
  EXPECT_EQ(c["body"], "первая строка\n\nвторая");
  EXPECT_EQ(c["createdAt"], "2025-03-01T08:15:30.250Z");
  EXPECT_EQ(c["deleted"], false);

  CommentRow r = row(c["id"]);
  EXPECT_EQ(r.body, "первая строка\n\nвторая");
  EXPECT_FALSE(r.updated_hlc.empty());
  EXPECT_FALSE(r.deleted_hlc);
  EXPECT_EQ(db().query_text("SELECT author_id FROM comments"), "local");

  // The task row and its history stay untouched.
  EXPECT_EQ(db().query_text("SELECT updated_hlc FROM voded WHERE id = 't1'"), "hlc-0");
  EXPECT_EQ(db().query_int64("SELECT COUNT(*) FROM task_events"), 0);
  // The list must describe the comment exactly as the add did.
  EXPECT_EQ(ok("comments_list", {{"taskId", "t1"}}), Json::array({c}));
}

TEST_F(CommentsTest, BlankBodyIsRefusedAndChangesNothing) {
  std::string id = add("keep me")["id"];
  CommentRow before = row(id);
  // No-break, em and ideographic spaces count as blank too. Each body also goes to update with the
  // id of a live comment, so that a wrongly accepted one would show up in the row.
  for (const char* body : {"", "   ", "\t\n\r\n", "\u00a0\u2003\u3000"}) {
    EXPECT_EQ(err("comment_add", {{"taskId", "t1"}, {"body", body}}), kEmptyText);
    EXPECT_EQ(err("comment_update", {{"id", id}, {"body", body}}), kEmptyText);
  }
  EXPECT_EQ(db().query_int64("SELECT COUNT(*) FROM comments"), 1);
  EXPECT_EQ(row(id), before);
}

TEST_F(CommentsTest, LongBodyIsAccepted) {
  // 60000 letters and one of two bytes, far beyond the 500 characters that a checklist item may
  // have.
  std::string body(60000, 'x');
  body += "ё";
  EXPECT_EQ(add(body)["body"], body);
}

TEST_F(CommentsTest, ListAnswersDeletedCommentsFlaggedInTimeOrder) {
  std::string first = add("first")["id"];
  // Keeps the creation times a second apart, so the expected order does not depend on how ties are
  // resolved.
  clock.advance(1000);
  std::string second = add("second")["id"];
  clock.advance(1000);
  std::string third = add("third")["id"];
  ok("comment_delete", {{"id", second}});
  // An older comment written later still sorts by its creation time.
  db().exec("UPDATE comments SET created_at = '2025-03-01T09:59:59.999Z' WHERE id = ?1", third);

  Json listed = ok("comments_list", {{"taskId", "t1"}});
  ASSERT_EQ(listed.size(), 3u);
  // It was written last but now has the earliest creation time, so insertion order alone would put
  // it at the end.
  EXPECT_EQ(listed[0]["id"], third);
  EXPECT_EQ(listed[1]["id"], first);
  EXPECT_EQ(listed[2]["id"], second);
  // Deleting keeps the text, and the list still answers it beside the flag.
  EXPECT_EQ(listed[2]["body"], "second");
  EXPECT_EQ(listed[2]["deleted"], true);
  EXPECT_EQ(listed[1]["deleted"], false);

  EXPECT_EQ(ok("comments_list", {{"taskId", "nope"}}), Json::array());
}

TEST_F(CommentsTest, UpdateChangesBodyOfLiveCommentOnly) {
  std::string id = add("old")["id"];
  CommentRow before = row(id);
  // Five seconds pass, so an update that rewrote the creation time would be noticed.
  clock.advance(5000);
  EXPECT_EQ(ok("comment_update", {{"id", id}, {"body", "  new  "}}), nullptr);
  CommentRow after = row(id);
  EXPECT_EQ(after.body, "new");
  EXPECT_EQ(after.created_at, before.created_at);
  EXPECT_GT(after.updated_hlc, before.updated_hlc);

  ok("comment_delete", {{"id", id}});
  // Taken after the delete, so the late update must leave the body and the stamps of the tombstone
  // alone.
  CommentRow deleted = row(id);
  EXPECT_EQ(ok("comment_update", {{"id", id}, {"body", "too late"}}), nullptr);
  EXPECT_EQ(row(id), deleted);

  // An id that matches no comment is no error; the command answers null as it does on success.
  EXPECT_EQ(ok("comment_update", {{"id", "nope"}, {"body", "x"}}), nullptr);
}

TEST_F(CommentsTest, DeleteAgainMovesBothStamps) {
  std::string id = add("x")["id"];
  EXPECT_EQ(ok("comment_delete", {{"id", id}}), nullptr);
  CommentRow once = row(id);
  ASSERT_TRUE(once.deleted_hlc);
  EXPECT_EQ(*once.deleted_hlc, once.updated_hlc);

  EXPECT_EQ(ok("comment_delete", {{"id", id}}), nullptr);
  CommentRow twice = row(id);
  ASSERT_TRUE(twice.deleted_hlc);
  // The second delete does not skip a row that is already deleted: both columns get a newer common
  // stamp. checklist_delete differs here and leaves the tombstone as it is.
  EXPECT_GT(*twice.deleted_hlc, *once.deleted_hlc);
  EXPECT_EQ(*twice.deleted_hlc, twice.updated_hlc);
  EXPECT_EQ(twice.body, "x");

  EXPECT_EQ(ok("comment_delete", {{"id", "nope"}}), nullptr);
}

TEST_F(CommentsTest, TaskIsCheckedOnlyByForeignKey) {
  // The trashed task still exists as a row, so the foreign key accepts the comment.
  testing::TaskRow in_trash;
  in_trash.deleted_hlc = "hlc-1";
  testing::insert_task(db(), "trashed", in_trash);
  Json c = add("in the trash", "trashed");
  EXPECT_EQ(ok("comments_list", {{"taskId", "trashed"}}), Json::array({c}));

  // The refusal comes from the database, in SQLite's own words, and no comment is stored for the
  // unknown task.
  EXPECT_EQ(err("comment_add", {{"taskId", "nope"}, {"body", "x"}}), "FOREIGN KEY constraint failed");
  EXPECT_EQ(db().query_int64("SELECT COUNT(*) FROM comments"), 1);
}

}  // namespace
}  // namespace voded
