/*
 * Fills an open database with generated tasks and their dependent rows, all inside one
 * transaction. Groups and tags go in first because the task loop refers to their ids by number;
 * each task is then inserted ahead of its tag links, checklist items, time entries, comments and
 * history. Ids are computed from a row kind and a number, so a benchmark can name a row without
 * querying for it. Random choices share one seeded generator, while timestamps are counted back
 * from the clock at the time of the run.
 */
#include "support/seed.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "app/setup.h"
#include "lib/clock.h"
#include "lib/dates.h"

namespace voded::bench {

namespace {

// Fixed-width ids of the same length as the program's UUID texts, so index and comparison costs
// match real files.
std::string uuid_like(unsigned kind, int64_t n) {
  char buf[40];
  // The low 48 bits of n fill the last group and the next 16 the second, so kind 1 with n 10 gives
  // 01950001-0000-7000-8000-00000000000a.
  std::snprintf(buf, sizeof buf, "0195%04x-%04x-7000-8000-%012llx", kind, static_cast<unsigned>((n >> 48) & 0xffff),
                static_cast<unsigned long long>(n & 0xffffffffffffULL));
  return buf;
}

const char* const kWords[] = {"купить",  "позвонить", "отчёт",   "встреча", "проект", "молоко",  "банк",
                              "письмо",  "ремонт",    "договор", "счёт",    "планы",  "задача",  "review",
                              "release", "backup",    "дизайн",  "тесты",   "сервер", "клиент"};

std::string words(std::mt19937_64& rng, int count) {
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kWords) - 1);
  std::string out;
  for (int i = 0; i < count; ++i) {
    if (i) out += ' ';
    out += kWords[pick(rng)];
  }
  return out;
}

// Zero padding makes text order follow time first and counter second. The counter wraps to stay
// six digits wide: ms 1700000000000 with counter 1000001 gives
// 001700000000000:000001:bench-device.
std::string stamp(int64_t ms, int64_t counter) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%015lld:%06lld:bench-device", static_cast<long long>(ms),
                static_cast<long long>(counter % 1000000));
  return buf;
}

}  // namespace

std::string task_id(int64_t i) { return uuid_like(1, i); }
std::string group_id(int i) { return uuid_like(2, i); }
std::string tag_id(int i) { return uuid_like(3, i); }

SeedSummary seed_tasks(Db& db, const SeedShape& shape, const std::string& today_text) {
  using std::chrono::days;
  // value() throws on a date that does not parse, before the transaction starts.
  const std::chrono::sys_days today = parse_date(today_text).value();
  const int64_t now = now_ms();
  std::mt19937_64 rng(shape.random_seed);
  auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; };
  auto between = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng); };

  SeedSummary s;
  int64_t counter = 0;
  // Numbers the rows of the child tables together; the kind passed to uuid_like still keeps their
  // ids apart.
  int64_t child = 0;
  Transaction tx(db);
  {
    Stmt group = db.prepare(
        "INSERT INTO groups (id, name, color, sort_order, created_hlc, updated_hlc) VALUES (?1, ?2, '#6D5DF6', ?3, ?4, ?4)");
    for (int g = 0; g < shape.groups; ++g) {
      group.bind_all(group_id(g), "Группа " + std::to_string(g + 1), g, stamp(now, ++counter)).run();
      group.reset();
    }
    Stmt tag = db.prepare("INSERT INTO tags (id, name, color, created_hlc, updated_hlc) VALUES (?1, ?2, '#22AA88', ?3, ?3)");
    for (int t = 0; t < shape.tags; ++t) {
      tag.bind_all(tag_id(t), "тег-" + std::to_string(t + 1), stamp(now, ++counter)).run();
      tag.reset();
    }
  }

  Stmt task = db.prepare(
      "INSERT INTO voded (id, title, group_id, priority, due_date, content_html, content_text, status, created_at, "
      "completed_at, created_hlc, updated_hlc, rev, planned_minutes, pinned) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?11, ?12, ?13, ?14)");
  Stmt link = db.prepare("INSERT INTO task_tags (task_id, tag_id, hlc) VALUES (?1, ?2, ?3)");
  Stmt item = db.prepare(
      "INSERT INTO checklist_items (id, task_id, text, done, sort_order, created_hlc, updated_hlc, weight) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6, ?7)");
  Stmt entry = db.prepare(
      "INSERT INTO time_entries (id, task_id, minutes, entry_date, created_at, created_hlc) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  Stmt comment = db.prepare(
      "INSERT INTO comments (id, task_id, body, created_at, updated_hlc) VALUES (?1, ?2, ?3, ?4, ?5)");
  Stmt event = db.prepare(
      "INSERT INTO task_events (id, task_id, type, field, old_value, new_value, at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");

  for (int64_t i = 0; i < shape.tasks; ++i) {
    const std::string id = task_id(i);
    // Whole days plus a part of a day, so creation falls anywhere from now to one millisecond
    // short of 181 days ago.
    const int64_t created_ms = now - between(0, 180) * 86'400'000LL - between(0, 86'399'999);
    const std::string created = utc_time_text(created_ms);
    const std::string hlc = stamp(created_ms, ++counter);
    const bool done = chance(0.2);
    const bool pinned = chance(0.03);
    std::optional<std::string> due;
    if (!chance(0.25)) due = format_date(today + days{between(-30, 60)});
    std::optional<std::string> group;
    if (shape.groups > 0 && !chance(0.2)) group = group_id(static_cast<int>(between(0, shape.groups - 1)));
    std::optional<std::string> completed;
    if (done) completed = utc_time_text(now - between(0, 30 * 86'400'000LL));
    const std::string text = words(rng, static_cast<int>(between(0, 30)));
    // Zero drawn words leave both the text and the HTML empty, instead of storing an empty
    // paragraph.
    const std::string html = text.empty() ? std::string() : "<p>" + text + "</p>";
    std::optional<int64_t> planned;
    // Quarter-hour steps from 15 to 240 minutes; about 70 % of tasks keep a null plan.
    if (chance(0.3)) planned = between(1, 16) * 15;
    // The stamp is bound once as ?11 and fills both the created and updated columns. It is pasted
    // into the rev JSON unescaped, which works because stamp() yields no quotes or backslashes.
    task.bind_all(id, words(rng, static_cast<int>(between(2, 6))), group, between(1, 5), due, html, text,
                  done ? "done" : "active", created, completed, hlc, R"({"title":")" + hlc + R"("})", planned,
                  pinned ? 1 : 0)
        .run();
    task.reset();
    s.tasks++;
    s.done += done;
    s.pinned += pinned;

    // 0-3 distinct tags.
    const int tag_count = shape.tags > 0 ? static_cast<int>(between(0, std::min(3, shape.tags))) : 0;
    std::vector<int> chosen;
    // Redraws on a duplicate. The loop can end because tag_count never exceeds the number of tags:
    // with 2 tags at most 2 are asked for.
    while (static_cast<int>(chosen.size()) < tag_count) {
      int t = static_cast<int>(between(0, shape.tags - 1));
      if (std::find(chosen.begin(), chosen.end(), t) == chosen.end()) chosen.push_back(t);
    }
    for (int t : chosen) {
      link.bind_all(id, tag_id(t), hlc).run();
      link.reset();
      s.tag_links++;
    }
    // The count is drawn once, in the loop's initialiser; k also becomes the sort order, from 0.
    for (int64_t k = 0, n = between(0, 5); k < n; ++k) {
      item.bind_all(uuid_like(4, ++child), id, words(rng, 3), chance(0.5) ? 1 : 0, k, hlc, between(1, 3)).run();
      item.reset();
      s.checklist_items++;
    }
    for (int64_t k = 0, n = between(0, 3); k < n; ++k) {
      entry.bind_all(uuid_like(5, ++child), id, between(5, 120), format_date(today - days{between(0, 14)}), created,
                     hlc).run();
      entry.reset();
      s.time_entries++;
    }
    for (int64_t k = 0, n = between(0, 2); k < n; ++k) {
      comment.bind_all(uuid_like(6, ++child), id, words(rng, static_cast<int>(between(3, 12))), created, hlc).run();
      comment.reset();
      s.comments++;
    }
    event.bind_all(uuid_like(7, ++child), id, "created", nullptr, nullptr, nullptr, created).run();
    event.reset();
    s.history_rows++;
    for (int64_t k = 0, n = between(0, 3); k < n; ++k) {
      const std::string from = format_date(today + days{between(-30, 30)});
      const std::string to = format_date(today + days{between(-30, 30)});
      // Both dates are drawn independently of the task's own due date, and they can be equal.
      event.bind_all(uuid_like(7, ++child), id, "due", "срок", from, to, created).run();
      event.reset();
      s.history_rows++;
    }
  }
  tx.commit();
  return s;
}

SeededDataFolder::SeededDataFolder(const SeedShape& shape) {
  // The guard lives to the end of the constructor, so the whole seeding runs under the data lock.
  auto db = folder_.state()->lock();
  summary_ = seed_tasks(db.conn(), shape, local_today());
}

}  // namespace voded::bench
