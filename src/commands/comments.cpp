/*
 * Comment texts are trimmed and refused when blank before the state lock is taken; the lock is
 * then held to the end of the command. Adding answers the new comment in the same JSON shape as
 * the list, while changing and deleting answer null even for an unknown id. Deleting only sets
 * stamps, so the row and its body stay and the list can still show its place.
 */
#include "commands/comments.h"

#include <string>

#include <nlohmann/json.hpp>

#include "lib/app_state.h"
#include "lib/clock.h"
#include "lib/command_args.h"
#include "lib/ids.h"
#include "lib/text.h"

namespace voded {

namespace {

constexpr const char* kEmptyBodyText = "Комментарий не может быть пустым";

std::string checked_body(const std::string& raw) {
  // Only the ends are trimmed; blanks and line breaks inside stay. There is no upper limit on
  // length here.
  std::string body = trim_ws(raw);
  if (body.empty()) throw CommandError(kEmptyBodyText);
  return body;
}

Json comment_json(const std::string& id, const std::string& task_id, const std::string& author_id,
                  const std::string& body, const std::string& created_at, bool deleted) {
  return Json{{"id", id},     {"taskId", task_id},         {"authorId", author_id},
              {"body", body}, {"createdAt", created_at}, {"deleted", deleted}};
}

}  // namespace

Json cmd_comments_list(Call& c) {
  const std::string& task_id = c.text(arg::task_id);
  auto db = c.state().lock();
  // Every created_at has one fixed width, so text order is time order.
  Stmt st = db.conn().query(
      "SELECT id, task_id, author_id, body, created_at, deleted_hlc IS NOT NULL AS deleted "
      "FROM comments WHERE task_id = ?1 ORDER BY created_at ASC",
      task_id);
  Json out = Json::array();
  while (st.step()) {
    // A deleted comment is sent with its stored body; the flag alone tells the reader that it is
    // deleted.
    out.push_back(comment_json(st.text("id"), st.text("task_id"), st.text("author_id"), st.text("body"),
                               st.text("created_at"), st.int64("deleted") != 0));
  }
  return out;
}

Json cmd_comment_add(Call& c) {
  const std::string& task_id = c.text(arg::task_id);
  const std::string& raw_body = c.text(arg::body);
  std::string body = checked_body(raw_body);

  auto db = c.state().lock();
  std::string id = new_id();
  std::string stamp = db.stamp();
  std::string created_at = utc_now_text();
  db.conn().exec(
      "INSERT INTO comments (id, task_id, author_id, body, created_at, updated_hlc) "
      "VALUES (?1, ?2, 'local', ?3, ?4, ?5)",
      id, task_id, body, created_at, stamp);
  // The author is a literal here and in the insert above; the two must stay equal, or the answer
  // would differ from what the list gives later.
  return comment_json(id, task_id, "local", body, created_at, false);
}

Json cmd_comment_update(Call& c) {
  const std::string& id = c.text(arg::id);
  const std::string& raw_body = c.text(arg::body);
  std::string body = checked_body(raw_body);

  auto db = c.state().lock();
  std::string stamp = db.stamp();
  // A deleted comment keeps the body it had; trying to change it is no error.
  db.conn().exec("UPDATE comments SET body = ?2, updated_hlc = ?3 WHERE id = ?1 AND deleted_hlc IS NULL", id, body,
                 stamp);
  return nullptr;
}

Json cmd_comment_delete(Call& c) {
  const std::string& id = c.text(arg::id);
  auto db = c.state().lock();
  std::string stamp = db.stamp();
  // No live condition: deleting again moves both stamps to this write.
  db.conn().exec("UPDATE comments SET deleted_hlc = ?2, updated_hlc = ?2 WHERE id = ?1", id, stamp);
  return nullptr;
}

}  // namespace voded
