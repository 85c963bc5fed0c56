/*
 * Turns one card edit into one UPDATE of the task row. Arguments are read and checked before the
 * lock is taken, so a refused value never waits for the database or touches it. Under the lock an
 * evented command reads the old value, leaves if it is equal, then draws a stamp, has
 * next_task_rev build the new revision map from the stored one, and writes field, map and history
 * row in a transaction. Rename and the planned minutes skip the comparison and the history, so
 * their single UPDATE needs no transaction. The middle part converts creation times to UTC.
 */
#include "commands/task_fields.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <set>

#include <nlohmann/json.hpp>

#include "commands/revision.h"
#include "domain/task.h"
#include "domain/task_events.h"
#include "lib/app_state.h"
#include "lib/clock.h"
#include "lib/command_args.h"
#include "lib/dates.h"

namespace voded {

namespace {

// Shown in history rows in place of a null; the task's own column keeps the null.
constexpr const char* kNoDue = "без срока";
constexpr const char* kNoGroup = "Без группы";

std::string bad_date(const std::string& text) { return "Некорректная дата: " + text; }

// The first row's first column of a one-row read by task id; no row is the binding's no-row text.
Stmt read_task_column(Db& db, const char* sql, const std::string& id) {
  // The statement comes back already stepped onto its row, so callers read column 0 at once. They
  // do so within one expression, which destroys the statement before the write begins.
  Stmt st = db.query(sql, id);
  if (!st.step()) throw DbError(kNoRowsText);
  return st;
}

// Seconds since the epoch of a calendar time read as if it were UTC.
int64_t naive_seconds(std::chrono::sys_days day, int h, int m, int s) {
  // The LL factors keep the sum in 64 bits. 1970-01-02 01:00:00 gives 86400 + 3600 = 90000.
  return day.time_since_epoch().count() * 86400LL + h * 3600LL + m * 60LL + s;
}

// Reads exactly n ASCII digits at `from`. Text that is too short answers false instead of being
// indexed, so callers need no length check of their own; after false, `out` must not be used.
bool digits(std::string_view t, std::size_t from, std::size_t n, int& out) {
  if (from + n > t.size()) return false;
  out = 0;
  for (std::size_t i = from; i < from + n; ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
    out = out * 10 + (t[i] - '0');
  }
  return true;
}

// "YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM)"; "t", "z" and a blank separator are read as
// RFC 3339 allows. The fraction is cut to milliseconds, the precision of every stored time.
std::optional<int64_t> parse_rfc3339_ms(std::string_view t) {
  // 19 characters up to the seconds plus "Z" make 20, which also makes the fixed indexes below
  // valid. A bare date stops here and is left to parse_created_at's second attempt.
  if (t.size() < 20) return std::nullopt;
  std::optional<std::chrono::sys_days> day = parse_date(t.substr(0, 10));
  if (!day) return std::nullopt;
  if (t[10] != 'T' && t[10] != 't' && t[10] != ' ') return std::nullopt;
  int hh, mm, ss;
  if (!digits(t, 11, 2, hh) || t[13] != ':' || !digits(t, 14, 2, mm) || t[16] != ':' || !digits(t, 17, 2, ss)) {
    return std::nullopt;
  }
  if (hh > 23 || mm > 59 || ss > 59) return std::nullopt;
  std::size_t i = 19;
  int millis = 0;
  if (i < t.size() && t[i] == '.') {
    ++i;
    std::size_t start = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
      // Digits after the third are stepped over without counting: ".1239" gives 123, not a rounded
      // 124.
      if (i - start < 3) millis = millis * 10 + (t[i] - '0');
      ++i;
    }
    if (i == start) return std::nullopt;
    // Short fractions are scaled up to milliseconds: ".5" is read as 5, then becomes 50 and 500.
    for (std::size_t k = i - start; k < 3; ++k) millis *= 10;
  }
  // A time with a fraction but no zone ends here: without an offset it names no definite moment.
  if (i >= t.size()) return std::nullopt;
  int64_t offset = 0;
  if (t[i] == 'Z' || t[i] == 'z') {
    ++i;
  } else if (t[i] == '+' || t[i] == '-') {
    int oh, om;
    // digits accepts text that ends right after the offset's hour, so i + 3 is compared with the
    // size before t[i + 3] is read.
    if (!digits(t, i + 1, 2, oh) || i + 3 >= t.size() || t[i + 3] != ':' || !digits(t, i + 4, 2, om)) {
      return std::nullopt;
    }
    if (oh > 23 || om > 59) return std::nullopt;
    offset = (oh * 3600LL + om * 60LL) * (t[i] == '-' ? -1 : 1);
    i += 6;
  } else {
    return std::nullopt;
  }
  // The zone must be the last thing in the text; trailing characters refuse the whole time.
  if (i != t.size()) return std::nullopt;
  // Local time is UTC plus the offset, so the offset is subtracted: 12:00:00.5+03:00 becomes
  // 09:00:00.500 UTC.
  return (naive_seconds(*day, hh, mm, ss) - offset) * 1000 + millis;
}

// 12:00 local time on a date. Around a change of the clocks that moment may occur twice (the
// earlier counts) or not at all (nullopt). Every offset in use within a day and a half of the date
// is tried, so no rule about the zone's transitions is assumed.
std::optional<int64_t> local_noon_ms(std::chrono::sys_days day) {
  const int64_t naive = naive_seconds(day, 12, 0, 0);
  std::set<long> offsets;
  // The real noon lies one zone offset away from `naive`, so the window reaches to both sides of
  // it. Half-hour steps make 145 probes, and the set reduces them to the few distinct offsets.
  for (int64_t probe = naive - 36 * 3600; probe <= naive + 36 * 3600; probe += 1800) {
    std::time_t t = static_cast<std::time_t>(probe);
    std::tm tm{};
    localtime_r(&t, &tm);
    offsets.insert(tm.tm_gmtoff);
  }
  std::optional<int64_t> best;
  for (long off : offsets) {
    const int64_t candidate = naive - off;
    std::time_t t = static_cast<std::time_t>(candidate);
    std::tm tm{};
    localtime_r(&t, &tm);
    // A candidate counts only if its offset is really in force at that moment. With offsets +1 and
    // +2 collected and +1 in force, 12:00 - 1 = 11:00 UTC reads back as 12:00 and stays, while
    // 10:00 UTC reads back as 11:00 and is dropped.
    if (candidate + tm.tm_gmtoff != naive) continue;
    // The set ascends, so candidates come latest first; the comparison is what makes the earlier
    // of two noons win.
    if (!best || candidate < *best) best = candidate;
  }
  if (!best) return std::nullopt;
  return *best * 1000;
}

}  // namespace

std::string group_label(Db& db, const std::optional<std::string>& group_id) {
  if (!group_id) return kNoGroup;
  Stmt st = db.query("SELECT name FROM groups WHERE id = ?1", *group_id);
  if (!st.step()) return kNoGroup;
  return st.text(0);
}

namespace {

// A creation time as the pages send it: an RFC 3339 time with "Z" or an offset, or a "%Y-%m-%d"
// date taken at 12:00 local time; answered as UTC text with milliseconds. Throws CommandError.
std::string parse_created_at(const std::string& text) {
  if (std::optional<int64_t> ms = parse_rfc3339_ms(text)) return utc_time_text(*ms);
  if (std::optional<std::chrono::sys_days> day = parse_date(text)) {
    std::optional<int64_t> noon = local_noon_ms(*day);
    // The date itself is valid here but has no 12:00 in the local zone, hence a text without the
    // date.
    if (!noon) throw CommandError("Некорректная дата");
    return utc_time_text(*noon);
  }
  throw CommandError(bad_date(text));
}

}  // namespace

// The old title is not read, so saving the same title again still takes a new stamp. An unknown id
// throws in next_task_rev, before the UPDATE.
Json cmd_task_rename(Call& c) {
  const std::string& id = c.text(arg::id);
  const std::string title = checked_task_title(c.text(arg::title));
  auto db = c.state().lock();
  const std::string stamp = db.stamp();
  const std::string rev = next_task_rev(db.conn(), id, "title", stamp);
  db.conn().exec("UPDATE voded SET title = ?2, updated_hlc = ?3, rev = ?4 WHERE id = ?1", id, title, stamp, rev);
  return nullptr;
}

Json cmd_task_set_planned(Call& c) {
  const std::string& id = c.text(arg::id);
  // Zero or less stores no plan.
  const int64_t given = c.opt_int64(arg::minutes).value_or(0);
  // 45 is stored as 45; 0, -5 and an absent argument all store null.
  const std::optional<int64_t> minutes = given > 0 ? std::optional<int64_t>(given) : std::nullopt;
  auto db = c.state().lock();
  const std::string stamp = db.stamp();
  const std::string rev = next_task_rev(db.conn(), id, "plannedMinutes", stamp);
  db.conn().exec("UPDATE voded SET planned_minutes = ?2, updated_hlc = ?3, rev = ?4 WHERE id = ?1", id, minutes,
                 stamp, rev);
  return nullptr;
}

Json cmd_task_set_pinned(Call& c) {
  const std::string& id = c.text(arg::id);
  const bool pinned = c.boolean(arg::pinned);
  auto db = c.state().lock();
  Db& conn = db.conn();
  const int64_t old = read_task_column(conn, "SELECT pinned FROM voded WHERE id = ?1", id).int64(0);
  // Leaving before the stamp is drawn keeps updated_hlc and the revision map as they were.
  if (old == (pinned ? 1 : 0)) return nullptr;
  const std::string stamp = db.stamp();
  const std::string rev = next_task_rev(conn, id, "pinned", stamp);
  // Should the history row fail, commit is not reached and the UPDATE is rolled back with it. The
  // lock is held from the first read, so `old` and `rev` still describe the row being written.
  Transaction tx(conn);
  conn.exec("UPDATE voded SET pinned = ?2, updated_hlc = ?3, rev = ?4 WHERE id = ?1", id, pinned ? 1 : 0, stamp, rev);
  log_task_event(conn, id, "pinned", "закрепление", old != 0 ? "да" : "нет", pinned ? "да" : "нет");
  tx.commit();
  return nullptr;
}

Json cmd_task_set_due(Call& c) {
  const std::string& id = c.text(arg::id);
  const std::optional<std::string> due = c.opt_text(arg::due_date);
  // Due dates are compared as text, so only the exact form may be stored; it is stored as sent.
  if (due && !parse_date(*due)) throw CommandError(bad_date(*due));
  auto db = c.state().lock();
  Db& conn = db.conn();
  const std::optional<std::string> old = read_task_column(conn, "SELECT due_date FROM voded WHERE id = ?1", id).opt_text(0);
  // Two absent dates compare equal, so clearing a task that has no due date writes nothing.
  if (old == due) return nullptr;
  const std::string stamp = db.stamp();
  const std::string rev = next_task_rev(conn, id, "dueDate", stamp);
  Transaction tx(conn);
  conn.exec("UPDATE voded SET due_date = ?2, updated_hlc = ?3, rev = ?4 WHERE id = ?1", id, due, stamp, rev);
  log_task_event(conn, id, "due", "срок", old.value_or(kNoDue), due.value_or(kNoDue));
  tx.commit();
  return nullptr;
}

Json cmd_task_set_group(Call& c) {
  const std::string& id = c.text(arg::id);
  const std::optional<std::string> group = c.opt_text(arg::group_id);
  auto db = c.state().lock();
  Db& conn = db.conn();
  const std::optional<std::string> old = read_task_column(conn, "SELECT group_id FROM voded WHERE id = ?1", id).opt_text(0);
  if (old == group) return nullptr;
  const std::string stamp = db.stamp();
  const std::string rev = next_task_rev(conn, id, "groupId", stamp);
  // Both names are looked up before the transaction opens; the history row is given names, not
  // ids.
  const std::string old_label = group_label(conn, old);
  const std::string new_label = group_label(conn, group);
  Transaction tx(conn);
  // An id without a group row fails here on the foreign key and the transaction rolls back.
  conn.exec("UPDATE voded SET group_id = ?2, updated_hlc = ?3, rev = ?4 WHERE id = ?1", id, group, stamp, rev);
  log_task_event(conn, id, "group", "группа", old_label, new_label);
  tx.commit();
  return nullptr;
}

Json cmd_task_set_status(Call& c) {
  const std::string& id = c.text(arg::id);
  const std::string& status = c.text(arg::status);
  if (status != "active" && status != "done") throw CommandError("Неизвестный статус");
  auto db = c.state().lock();
  Db& conn = db.conn();
  const std::string old = read_task_column(conn, "SELECT status FROM voded WHERE id = ?1", id).text(0);
  // Marking a done task done again stops here, which preserves its first completion time.
  if (old == status) return nullptr;
  const std::string stamp = db.stamp();
  const std::string rev = next_task_rev(conn, id, "status", stamp);
  const bool done = status == "done";
  // Reopening writes null over the old time, so completed_at is set only along with "done"; the
  // recently completed list filters on both.
  const std::optional<std::string> completed_at = done ? std::optional<std::string>(utc_now_text()) : std::nullopt;
  Transaction tx(conn);
  conn.exec("UPDATE voded SET status = ?2, completed_at = ?3, updated_hlc = ?4, rev = ?5 WHERE id = ?1", id, status,
            completed_at, stamp, rev);
  log_task_event(conn, id, done ? "completed" : "reopened");
  tx.commit();
  return nullptr;
}

Json cmd_task_set_priority(Call& c) {
  const std::string& id = c.text(arg::id);
  // Clamping precedes the comparison: 9 becomes 5, and a task already at 5 counts as unchanged.
  const int32_t priority = std::clamp(c.int32(arg::priority), kPriorityMin, kPriorityMax);
  auto db = c.state().lock();
  Db& conn = db.conn();
  const int64_t old = read_task_column(conn, "SELECT priority FROM voded WHERE id = ?1", id).int64(0);
  if (old == priority) return nullptr;
  const std::string stamp = db.stamp();
  const std::string rev = next_task_rev(conn, id, "priority", stamp);
  Transaction tx(conn);
  conn.exec("UPDATE voded SET priority = ?2, updated_hlc = ?3, rev = ?4 WHERE id = ?1", id, priority, stamp, rev);
  log_task_event(conn, id, "priority", "приоритет", priority_label(old), priority_label(priority));
  tx.commit();
  return nullptr;
}

Json cmd_task_set_created(Call& c) {
  const std::string& id = c.text(arg::id);
  const std::string created = parse_created_at(c.text(arg::created_at));
  auto db = c.state().lock();
  Db& conn = db.conn();
  const std::string old = read_task_column(conn, "SELECT created_at FROM voded WHERE id = ?1", id).text(0);
  // Both sides are UTC text, so the same moment sent with another offset, such as 12:00+03:00 for
  // 09:00Z, is no change.
  if (old == created) return nullptr;
  const std::string stamp = db.stamp();
  const std::string rev = next_task_rev(conn, id, "createdAt", stamp);
  Transaction tx(conn);
  // created_hlc moves together with created_at and shares its stamp with updated_hlc through ?3.
  conn.exec("UPDATE voded SET created_at = ?2, created_hlc = ?3, updated_hlc = ?3, rev = ?4 WHERE id = ?1", id,
            created, stamp, rev);
  log_task_event(conn, id, "created_at", "создана", old, created);
  tx.commit();
  return nullptr;
}

}  // namespace voded
