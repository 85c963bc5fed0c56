#include "commands/recurrence.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "domain/task_events.h"
#include "lib/app_state.h"
#include "lib/clock.h"
#include "lib/command_args.h"
#include "lib/dates.h"
#include "lib/dispatch.h"
#include "lib/ids.h"
#include "platform/platform.h"

namespace voded {

namespace {

using std::chrono::days;
using std::chrono::sys_days;

constexpr const char* kBadRule = "Некорректное правило повторения";
constexpr const char* kUnknownType = "Неизвестный тип повторения";
constexpr const char* kNoWeekday = "Выберите хотя бы один день недели";
constexpr const char* kNoDate = "Не удалось вычислить дату повторения";

// After a long absence a daily rule would otherwise hold the data lock for as many copies as days
// have passed; the rest is made by the following passes.
constexpr int kMaxCopiesPerRule = 62;

constexpr std::chrono::seconds kWorkerPause{60};

// Dates are stored as four-digit years; a later date could not be written back as a due date.
const sys_days kLastDate = sys_days{std::chrono::year{9999} / 12 / 31};

// The rule's integers: JSON numbers without fraction or exponent. The JSON reader keeps
// non-negative ones as unsigned and turns anything that does not fit 64 bits into a float, so a
// float here is always "not an integer".
std::optional<int64_t> as_signed(const Json& v) {
  if (v.is_number_unsigned()) {
    uint64_t u = v.get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<int64_t>();
  return std::nullopt;
}

std::optional<uint64_t> as_non_negative(const Json& v) {
  if (v.is_number_unsigned()) return v.get<uint64_t>();
  if (v.is_number_integer()) {
    int64_t n = v.get<int64_t>();
    if (n >= 0) return static_cast<uint64_t>(n);
  }
  return std::nullopt;
}

const Json* member(const Json& rule, const char* key) {
  auto it = rule.find(key);
  return it == rule.end() ? nullptr : &*it;
}

int64_t read_interval_days(const Json& rule) {
  const Json* v = member(rule, "days");
  std::optional<int64_t> n = v ? as_signed(*v) : std::nullopt;
  if (!n) return 1;
  return std::clamp<int64_t>(*n, 1, 365);
}

unsigned read_month_day(const Json& rule) {
  const Json* v = member(rule, "day");
  std::optional<uint64_t> n = v ? as_non_negative(*v) : std::nullopt;
  if (!n || *n == 0) return 1;
  return *n > 31 ? 31 : static_cast<unsigned>(*n);
}

uint8_t read_weekdays(const Json& rule) {
  const Json* v = member(rule, "days");
  if (v == nullptr || !v->is_array()) throw CommandError(kNoWeekday);
  uint8_t mask = 0;
  for (const Json& e : *v) {
    std::optional<uint64_t> n = as_non_negative(e);
    if (!n) continue;
    mask |= static_cast<uint8_t>(1u << (static_cast<uint32_t>(*n) % 7));
  }
  if (mask == 0) throw CommandError(kNoWeekday);
  return mask;
}

sys_days evaluate(const RecurrenceRule& rule, sys_days base) {
  switch (rule.kind) {
    case RepeatKind::Interval: return base + days{rule.interval_days};
    case RepeatKind::Workdays: {
      sys_days d = base + days{1};
      while (weekday_index(d) >= 5) d += days{1};
      return d;
    }
    case RepeatKind::Monthday: {
      // The base's own month never counts, and a month without the day is skipped, not clamped.
      std::chrono::year_month_day ymd{base};
      std::chrono::year_month first = ymd.year() / ymd.month();
      for (int i = 1; i <= 24; ++i) {
        std::chrono::year_month_day candidate = (first + std::chrono::months{i}) / std::chrono::day{rule.month_day};
        if (candidate.ok()) return sys_days{candidate};
      }
      throw CommandError(kNoDate);
    }
    case RepeatKind::Weekdays:
      for (int i = 1; i <= 7; ++i) {
        sys_days d = base + days{i};
        if (rule.weekdays & (1u << weekday_index(d))) return d;
      }
      throw CommandError(kNoDate);
  }
  throw CommandError(kUnknownType);
}

// Compact JSON with the members of every object in ascending byte order: plain json keeps its
// objects sorted, so converting to it is the whole canonical form.
nlohmann::json canonical(const Json& value) { return nlohmann::json(value); }

Json recurrence_json(const nlohmann::json& rule, const std::string& next_date) {
  return Json{{"rule", Json(rule)}, {"nextDate", next_date}};
}

AppState& app_state(platform::App& app) {
  std::shared_ptr<AppState> state = app.try_state<AppState>();
  if (!state) throw CommandError("state not managed: AppState");
  return *state;
}

// The event goes through the main loop: a pass of the worker thread must not touch the windows.
// A failure to send is of no consequence to the pass; the panel reloads on the next change.
void emit_task_changed(platform::App& app) {
  app.post_to_main([&app] { (void)app.emit(platform::kAllWindows, "task-changed", nullptr); });
}

struct RuleRow {
  std::string id, task_id, rule, next_date;
};

struct Template {
  std::string title;
  std::optional<std::string> group_id;
  int64_t priority;
  std::string content_html, content_text;
};

std::optional<Template> read_template(Db& db, const std::string& task_id) {
  Stmt st = db.query(
      "SELECT title, group_id, priority, content_html, content_text FROM voded "
      "WHERE id = ?1 AND deleted_hlc IS NULL",
      task_id);
  if (!st.step()) return std::nullopt;
  return Template{st.text("title"), st.opt_text("group_id"), st.int64("priority"), st.text("content_html"),
                  st.text("content_text")};
}

bool live_task_exists(Db& db, const std::string& title, const std::string& due) {
  // A check that cannot run counts as "no such task": a copy too many can be deleted, a missing
  // one would go unnoticed.
  try {
    return db.query_int64(
               "SELECT EXISTS (SELECT 1 FROM voded WHERE title = ?1 AND due_date = ?2 AND deleted_hlc IS NULL)",
               title, due) != 0;
  } catch (const DbError&) {
    return false;
  }
}

void insert_copy(DbState& state, const Template& t, const std::string& due) {
  std::string id = new_id();
  std::string stamp = state.stamp();
  std::string created_at = utc_now_text();
  nlohmann::json rev = nlohmann::json::object();
  for (const char* key : {"title", "priority", "dueDate", "groupId", "contentHtml", "status"}) rev[key] = stamp;
  state.conn.exec(
      "INSERT INTO voded (id, title, group_id, priority, due_date, content_html, content_text, status, "
      "created_at, created_hlc, updated_hlc, rev) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 'active', ?8, ?9, ?9, ?10)",
      id, t.title, t.group_id, t.priority, due, t.content_html, t.content_text, created_at, stamp,
      rev.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  log_task_event(state.conn, id, "created");
}

// One rule: its copies up to today (at most kMaxCopiesPerRule), then its row re-stamped.
int64_t process_rule(DbState& state, const RuleRow& row, sys_days today) {
  Json rule = parse_stored_json(row.rule);
  std::optional<sys_days> parsed = parse_date(row.next_date);
  if (rule.is_discarded() || !parsed) return 0;

  int64_t created = 0;
  sys_days next = *parsed;
  for (int repetition = 1; next <= today; ++repetition) {
    std::optional<Template> t = read_template(state.conn, row.task_id);
    if (!t) break;
    std::string due = format_date(next);
    if (!live_task_exists(state.conn, t->title, due)) {
      insert_copy(state, *t, due);
      ++created;
    }
    try {
      next = next_occurrence(rule, next);
    } catch (const CommandError&) {
      break;  // the rule stays on the date just processed
    }
    if (repetition == kMaxCopiesPerRule) break;
  }
  state.conn.exec("UPDATE recurrences SET next_date = ?2, updated_hlc = ?3 WHERE id = ?1", row.id,
                  format_date(next), state.stamp());
  return created;
}

// Reads a rule object. Throws CommandError with the text the page shows when the rule cannot be
// evaluated (no object, no text type, an unknown type, a weekdays rule without a usable day).
RecurrenceRule read_recurrence_rule(const Json& rule) {
  if (!rule.is_object()) throw CommandError(kBadRule);
  const Json* type = member(rule, "type");
  if (type == nullptr || !type->is_string()) throw CommandError(kBadRule);
  const std::string& name = type->get_ref<const std::string&>();
  RecurrenceRule out;
  if (name == "interval") {
    out.kind = RepeatKind::Interval;
    out.interval_days = read_interval_days(rule);
  } else if (name == "workdays") {
    out.kind = RepeatKind::Workdays;
  } else if (name == "monthday") {
    out.kind = RepeatKind::Monthday;
    out.month_day = read_month_day(rule);
  } else if (name == "weekdays") {
    out.kind = RepeatKind::Weekdays;
    out.weekdays = read_weekdays(rule);
  } else {
    throw CommandError(kUnknownType);
  }
  return out;
}

}  // namespace

sys_days next_occurrence(const Json& rule, sys_days base) {
  sys_days next = evaluate(read_recurrence_rule(rule), base);
  if (next > kLastDate) throw CommandError(kNoDate);
  return next;
}

int64_t run_recurrence_pass(platform::App& app) {
  AppState& app_st = app_state(app);
  int64_t created = 0;
  {
    DbLock lock = app_st.lock();
    DbState& state = *lock;

    std::vector<RuleRow> rows;
    {
      Stmt st = state.conn.query(
          "SELECT r.id, r.task_id, r.rule, r.next_date FROM recurrences r "
          "JOIN voded t ON t.id = r.task_id WHERE t.deleted_hlc IS NULL");
      while (st.step()) rows.push_back({st.text("id"), st.text("task_id"), st.text("rule"), st.text("next_date")});
    }

    // One "today" for the whole pass, so a pass that runs across midnight treats all rules alike.
    std::optional<sys_days> today = parse_date(local_today());
    if (!today) throw CommandError(kNoDate);

    for (const RuleRow& row : rows) created += process_rule(state, row, *today);
  }
  if (created > 0) emit_task_changed(app);
  return created;
}

void recurrence_worker(platform::App& app) {
  for (;;) {
    std::this_thread::sleep_for(kWorkerPause);
    try {
      run_recurrence_pass(app);
    } catch (...) {
      // Nothing to tell anyone: the next pass starts again from the stored next dates.
    }
  }
}

// ---- commands ----

Json cmd_recurrence_get(Call& c) {
  const std::string& task_id = c.text(arg::task_id);
  auto lock = c.state().lock();
  Stmt st = lock.conn().query("SELECT rule, next_date FROM recurrences WHERE task_id = ?1", task_id);
  if (!st.step()) return nullptr;
  nlohmann::json rule = parse_stored_json<nlohmann::json>(st.text("rule"));
  if (rule.is_discarded()) rule = nullptr;
  return recurrence_json(rule, st.text("next_date"));
}

Json cmd_recurrence_set(Call& c) {
  const std::string& task_id = c.text(arg::task_id);
  const Json& rule = c.json(arg::rule);
  std::optional<std::string> base_text = c.opt_text(arg::base_date);

  sys_days base;
  if (base_text) {
    std::optional<sys_days> parsed = parse_date(*base_text);
    if (!parsed) throw CommandError("Некорректная базовая дата");
    base = *parsed;
  } else {
    std::optional<std::string> due;
    try {
      auto lock = c.state().lock();
      Stmt st = lock.conn().query("SELECT due_date FROM voded WHERE id = ?1 AND deleted_hlc IS NULL", task_id);
      if (!st.step()) throw DbError(kNoRowsText);
      due = st.opt_text("due_date");
    } catch (const std::exception&) {
      throw CommandError("Задача не найдена");
    }
    std::optional<sys_days> parsed = due ? parse_date(*due) : std::nullopt;
    if (!parsed) parsed = parse_date(local_today());
    if (!parsed) throw CommandError(kNoDate);
    base = *parsed;
  }

  // Evaluated without the lock: a pass may run in between, and the rule row is written afresh below.
  sys_days next = next_occurrence(rule, base);
  nlohmann::json stored = canonical(rule);
  std::string rule_text = stored.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::string next_text = format_date(next);

  {
    auto lock = c.state().lock();
    std::string stamp = lock.stamp();
    std::string id = new_id();
    lock.conn().exec(
        "INSERT INTO recurrences (id, task_id, rule, next_date, created_hlc, updated_hlc) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?5) "
        "ON CONFLICT(task_id) DO UPDATE SET rule = excluded.rule, next_date = excluded.next_date, "
        "updated_hlc = excluded.updated_hlc",
        id, task_id, rule_text, next_text, stamp);
  }
  return recurrence_json(stored, next_text);
}

Json cmd_recurrence_clear(Call& c) {
  const std::string& task_id = c.text(arg::task_id);
  auto lock = c.state().lock();
  lock.conn().exec("DELETE FROM recurrences WHERE task_id = ?1", task_id);
  return nullptr;
}

Json cmd_recurrences_run(Call& c) { return Json(run_recurrence_pass(c.app())); }

}  // namespace voded
