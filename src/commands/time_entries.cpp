/*
 * Records time spent on tasks as rows of time_entries and lists, corrects and removes them.
 * Arguments are checked before the data lock is taken; under it each write draws a stamp. Removal
 * only marks a row through deleted_hlc, and the other statements on entries skip marked rows, so a
 * removed entry can be neither listed nor edited.
 */
#include "commands/time_entries.h"

#include <string>

#include <nlohmann/json.hpp>

#include "lib/app_state.h"
#include "lib/clock.h"
#include "lib/command_args.h"
#include "lib/dates.h"
#include "lib/ids.h"

namespace voded {

namespace {

constexpr const char* kMinutesRangeText = "Время должно быть от 1 минуты до 24 часов";
constexpr const char* kBadDateText = "Некорректная дата";
constexpr const char* kTaskNotFoundText = "Задача не найдена";
constexpr const char* kEntryNotFoundText = "Запись не найдена";

// Both bounds are inclusive. Adding and updating share this check, so an entry cannot be edited
// into a length that could not have been added.
void check_minutes(int64_t minutes) {
  if (minutes < kTimeEntryMinMinutes || minutes > kTimeEntryMaxMinutes) throw CommandError(kMinutesRangeText);
}

// Shared by the add and list commands, so a page gets a new entry in the same shape as a listed
// one.
Json entry_json(const std::string& id, const std::string& task_id, int64_t minutes, const std::string& entry_date,
                const std::string& created_at) {
  return Json{{"id", id},
              {"taskId", task_id},
              {"minutes", minutes},
              {"entryDate", entry_date},
              {"createdAt", created_at}};
}

}  // namespace

Json cmd_time_add(Call& c) {
  const std::string& task_id = c.text(arg::task_id);
  int64_t minutes = c.int64(arg::minutes);
  check_minutes(minutes);

  std::string id, entry_date, created_at;
  {
    auto db = c.state().lock();
    // The check and the insert share one hold of the lock, so the task cannot go to the trash
    // between them. Its status is not looked at: a completed task takes time too.
    if (db.conn().query_int64("SELECT EXISTS(SELECT 1 FROM voded WHERE id = ?1 AND deleted_hlc IS NULL)",
                              task_id) == 0) {
      // Thrown before a stamp or an id is made, so a refused entry uses up neither.
      throw CommandError(kTaskNotFoundText);
    }
    std::string stamp = db.stamp();
    id = new_id();
    // One reading of now for both, so the entry date is the local date of its creation time.
    int64_t now = now_ms();
    // The two texts may show different days: at UTC+3, an entry made at 00:30 gets the new local
    // date, while its creation time is 21:30 UTC of the day before.
    entry_date = local_date_text(now);
    created_at = utc_time_text(now);
    db.conn().exec(
        "INSERT INTO time_entries (id, task_id, minutes, entry_date, created_at, created_hlc) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
        id, task_id, minutes, entry_date, created_at, stamp);
  }
  // Built from the values just inserted, after the lock's scope has closed.
  return entry_json(id, task_id, minutes, entry_date, created_at);
}

Json cmd_time_entries(Call& c) {
  const std::string& task_id = c.text(arg::task_id);
  Json out = Json::array();
  auto db = c.state().lock();
  // Declared after the lock, so the statement is destroyed first and never outlives the hold on
  // the data.
  Stmt st = db.conn().query(
      "SELECT id, task_id, minutes, entry_date, created_at FROM time_entries "
      "WHERE task_id = ?1 AND deleted_hlc IS NULL ORDER BY created_at DESC",
      task_id);
  while (st.step()) {
    out.push_back(entry_json(st.text("id"), st.text("task_id"), st.int64("minutes"), st.text("entry_date"),
                             st.text("created_at")));
  }
  return out;
}

Json cmd_time_update(Call& c) {
  const std::string& entry_id = c.text(arg::entry_id);
  int64_t minutes = c.int64(arg::minutes);
  const std::string& entry_date = c.text(arg::entry_date);
  check_minutes(minutes);
  auto day = parse_date(entry_date);
  if (!day) throw CommandError(kBadDateText);
  // The date is stored as rewritten from the parsed day, not as sent.
  std::string canonical = format_date(*day);

  auto db = c.state().lock();
  std::string stamp = db.stamp();
  int64_t changed = db.conn().exec(
      "UPDATE time_entries SET minutes = ?2, entry_date = ?3, updated_hlc = ?4 WHERE id = ?1 AND deleted_hlc IS NULL",
      entry_id, minutes, canonical, stamp);
  // No changed row means the id is unknown or the entry is already deleted; both give the same
  // answer.
  if (changed == 0) throw CommandError(kEntryNotFoundText);
  return nullptr;
}

Json cmd_time_delete(Call& c) {
  const std::string& entry_id = c.text(arg::entry_id);
  auto db = c.state().lock();
  std::string stamp = db.stamp();
  // One stamp marks both the deletion and the update. The deleted_hlc condition makes a second
  // delete fail below, so the first deletion's stamp is not overwritten.
  int64_t changed = db.conn().exec(
      "UPDATE time_entries SET deleted_hlc = ?2, updated_hlc = ?2 WHERE id = ?1 AND deleted_hlc IS NULL", entry_id,
      stamp);
  if (changed == 0) throw CommandError(kEntryNotFoundText);
  return nullptr;
}

}  // namespace voded
