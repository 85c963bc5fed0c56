/*
 * Each command reads and checks its arguments first, then takes the state lock and holds it until
 * it returns, so bad input is refused before the database is touched. Texts pass one
 * trim-and-length check and weights one range check. A stamp taken under the lock goes into each
 * written row. Deleting only fills deleted_hlc, and the list and the changes by id skip such rows.
 * The two adding commands answer items in the same JSON shape as the list; the other writes answer
 * null, even when no row matched.
 */
#include "commands/checklist.h"

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/app_state.h"
#include "lib/command_args.h"
#include "lib/ids.h"
#include "lib/text.h"

namespace voded {

namespace {

constexpr const char* kTextLengthText = "Пункт должен быть от 1 до 500 символов";
constexpr const char* kEmptyBatchText = "Список пунктов пуст";
constexpr const char* kBatchTooLargeText = "За один раз можно добавить не больше 500 пунктов";

// The next position counts tombstoned items too, so a deleted item's position is never handed out
// again by an addition.
constexpr const char* kNextPositionSql =
    "SELECT COALESCE(MAX(sort_order), -1) + 1 FROM checklist_items WHERE task_id = ?1";

// ?6 fills both stamps, so a new item starts with equal creation and update stamps. The single and
// the batch addition both bind in this order.
constexpr const char* kInsertSql =
    "INSERT INTO checklist_items (id, task_id, text, done, sort_order, weight, created_hlc, updated_hlc) "
    "VALUES (?1, ?2, ?3, 0, ?4, ?5, ?6, ?6)";

std::string weight_text() {
  return "Вес пункта должен быть от " + std::to_string(kChecklistMinWeight) + " до " +
         std::to_string(kChecklistMaxWeight);
}

// Answers the trimmed text, or throws the length message.
std::string checked_text(const std::string& raw) {
  std::string text = trim_ws(raw);
  // Counted after trimming: blanks around a text do not use up the limit, and a text of blanks
  // only counts 0 and is refused.
  std::size_t n = char_count(text);
  if (n == 0 || n > kChecklistMaxTextChars) throw CommandError(kTextLengthText);
  return text;
}

void check_weight(int64_t weight) {
  // Both ends are allowed: 1 and 1000 pass, 0 and 1001 throw.
  if (weight < kChecklistMinWeight || weight > kChecklistMaxWeight) throw CommandError(weight_text());
}

Json item_json(const std::string& id, const std::string& task_id, const std::string& text, bool done,
               int64_t sort_order, int64_t weight) {
  return Json{{"id", id},       {"taskId", task_id},       {"text", text},
              {"done", done},   {"sortOrder", sort_order}, {"weight", weight}};
}

}  // namespace

Json cmd_checklist_list(Call& c) {
  const std::string& task_id = c.text(arg::task_id);
  auto db = c.state().lock();
  // Positions can tie: with A, B, C at 0, 1, 2, reordering with only C in the list puts C at 0
  // beside A. The creation stamp then decides.
  Stmt st = db.conn().query(
      "SELECT id, task_id, text, done, sort_order, weight FROM checklist_items "
      "WHERE task_id = ?1 AND deleted_hlc IS NULL ORDER BY sort_order ASC, created_hlc ASC",
      task_id);
  Json out = Json::array();
  while (st.step()) {
    out.push_back(item_json(st.text("id"), st.text("task_id"), st.text("text"), st.int64("done") != 0,
                            st.int64("sort_order"), st.int64("weight")));
  }
  return out;
}

Json cmd_checklist_add(Call& c) {
  const std::string& task_id = c.text(arg::task_id);
  const std::string& raw_text = c.text(arg::text);
  int64_t weight = c.int64(arg::weight);
  std::string text = checked_text(raw_text);
  check_weight(weight);

  auto db = c.state().lock();
  // Read under the same lock as the insert, so two additions cannot get the same position. A task
  // without items starts at 0; one whose highest position is 4 gets 5.
  int64_t position = db.conn().query_int64(kNextPositionSql, task_id);
  std::string id = new_id();
  std::string stamp = db.stamp();
  db.conn().exec(kInsertSql, id, task_id, text, position, weight, stamp);
  return item_json(id, task_id, text, false, position, weight);
}

Json cmd_checklist_add_many(Call& c) {
  const std::string& task_id = c.text(arg::task_id);
  std::vector<std::string> texts = c.texts(arg::texts);
  int64_t weight = c.int64(arg::weight);
  // The count is checked before any text, so an oversized batch of blanks gets the count message.
  if (texts.empty()) throw CommandError(kEmptyBatchText);
  if (texts.size() > kChecklistMaxBatch) throw CommandError(kBatchTooLargeText);
  // One bad text refuses the whole batch, since nothing has been written yet.
  for (std::string& t : texts) t = checked_text(t);
  check_weight(weight);

  auto db = c.state().lock();
  // Read once for the batch; each item adds its index, so a base of 3 and three texts give 3, 4
  // and 5.
  int64_t base = db.conn().query_int64(kNextPositionSql, task_id);
  std::string stamp = db.stamp();
  Json out = Json::array();
  Transaction tx(db.conn());
  Stmt insert = db.conn().prepare(kInsertSql);
  for (std::size_t k = 0; k < texts.size(); ++k) {
    std::string id = new_id();
    int64_t position = base + static_cast<int64_t>(k);
    // SQLite refuses new bindings on a statement that has run until it is reset, so the reset must
    // come before the bind.
    insert.reset();
    insert.bind_all(id, task_id, texts[k], position, weight, stamp);
    insert.run();
    out.push_back(item_json(id, task_id, texts[k], false, position, weight));
  }
  tx.commit();
  return out;
}

// Stores the given value instead of flipping the old one, so a repeated call leaves the same
// state.
Json cmd_checklist_toggle(Call& c) {
  const std::string& id = c.text(arg::id);
  bool done = c.boolean(arg::done);
  auto db = c.state().lock();
  std::string stamp = db.stamp();
  db.conn().exec("UPDATE checklist_items SET done = ?2, updated_hlc = ?3 WHERE id = ?1 AND deleted_hlc IS NULL",
                 id, done, stamp);
  return nullptr;
}

Json cmd_checklist_update(Call& c) {
  const std::string& id = c.text(arg::id);
  const std::string& raw_text = c.text(arg::text);
  int64_t weight = c.int64(arg::weight);
  std::string text = checked_text(raw_text);
  check_weight(weight);

  auto db = c.state().lock();
  std::string stamp = db.stamp();
  // Text and weight are written together, so a caller changing one must also send the current
  // value of the other.
  db.conn().exec(
      "UPDATE checklist_items SET text = ?2, weight = ?3, updated_hlc = ?4 WHERE id = ?1 AND deleted_hlc IS NULL",
      id, text, weight, stamp);
  return nullptr;
}

Json cmd_checklist_reorder(Call& c) {
  const std::string& task_id = c.text(arg::task_id);
  std::vector<std::string> ids = c.texts(arg::ids);
  auto db = c.state().lock();
  std::string stamp = db.stamp();
  Transaction tx(db.conn());
  // The task condition keeps a foreign item's id from being moved. A repeated id ends with its
  // later index: A, B, A leaves B at 1 and A at 2.
  Stmt update = db.conn().prepare(
      "UPDATE checklist_items SET sort_order = ?3, updated_hlc = ?4 "
      "WHERE id = ?1 AND task_id = ?2 AND deleted_hlc IS NULL");
  // An entry's position is its index whether or not it matched, so the pages' order is kept even
  // when some ids no longer name a live item of this task.
  for (std::size_t p = 0; p < ids.size(); ++p) {
    update.reset();
    update.bind_all(ids[p], task_id, static_cast<int64_t>(p), stamp);
    update.run();
  }
  tx.commit();
  return nullptr;
}

Json cmd_checklist_delete(Call& c) {
  const std::string& id = c.text(arg::id);
  auto db = c.state().lock();
  std::string stamp = db.stamp();
  // The live condition keeps the first deletion's stamp when an item is deleted again.
  db.conn().exec(
      "UPDATE checklist_items SET deleted_hlc = ?2, updated_hlc = ?2 WHERE id = ?1 AND deleted_hlc IS NULL", id,
      stamp);
  return nullptr;
}

}  // namespace voded
