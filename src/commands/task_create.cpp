#include "commands/task_create.h"

#include <algorithm>

#include "domain/content_html.h"
#include "domain/task_events.h"
#include "lib/clock.h"
#include "lib/command_args.h"
#include "lib/dates.h"
#include "lib/dispatch.h"
#include "lib/ids.h"
#include "lib/text.h"

namespace voded {

namespace {

struct DraftTag {
  std::string id, name, color;
};

void append_escaped(std::string& out, std::string_view line) {
  for (char ch : line) {
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += ch;
    }
  }
}

// The live tags of the draft in the given order, repeats dropped before they are looked up.
std::vector<DraftTag> draft_tags(Db& db, const std::vector<std::string>& ids) {
  std::vector<DraftTag> tags;
  for (const std::string& id : ids) {
    if (std::any_of(tags.begin(), tags.end(), [&](const DraftTag& t) { return t.id == id; })) continue;
    Stmt st = db.cached_query("SELECT name, color FROM tags WHERE id = ?1 AND deleted_hlc IS NULL", id);
    if (!st.step()) throw CommandError("Тег не найден");
    tags.push_back({id, st.text("name"), st.text("color")});
  }
  return tags;
}

std::string first_rev_map(const std::string& stamp, bool with_tags) {
  // Plain json keeps the keys sorted, which is the stored order of the map.
  nlohmann::json rev = nlohmann::json::object();
  for (const char* key : {"title", "priority", "dueDate", "groupId", "contentHtml", "status", "pinned"}) {
    rev[key] = stamp;
  }
  if (with_tags) rev["tags"] = stamp;
  return rev.dump();
}

[[noreturn]] void bad_item(const std::string& reason) {
  throw CommandError(invalid_args_text("voded_create_many", arg::items.name, reason));
}

// A field of an item is checked as an argument of its kind is.
std::optional<std::string> item_text(const Json* v, bool required, const char* field) {
  if (v == nullptr && required) bad_item(std::string("missing field `") + field + "`");
  if (v == nullptr || (v->is_null() && !required)) return std::nullopt;
  if (std::optional<std::string> problem = value_kind_problem(*v, ArgKind::Text)) bad_item(*problem);
  return v->get<std::string>();
}

std::optional<int32_t> item_priority(const Json* v) {
  if (v == nullptr || v->is_null()) return std::nullopt;
  if (std::optional<std::string> problem = value_kind_problem(*v, ArgKind::Int32)) bad_item(*problem);
  return static_cast<int32_t>(v->get<int64_t>());
}

}  // namespace

std::string paragraph_html(std::string_view content) {
  std::string out = "<p>";
  std::size_t start = 0;
  bool first = true;
  while (start < content.size()) {
    std::size_t nl = content.find('\n', start);
    std::size_t end = nl == std::string_view::npos ? content.size() : nl;
    std::size_t line_end = (nl != std::string_view::npos && end > start && content[end - 1] == '\r') ? end - 1 : end;
    if (!first) out += "<br>";
    first = false;
    append_escaped(out, content.substr(start, line_end - start));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
    // A line feed at the very end starts no further line.
  }
  out += "</p>";
  return out;
}

namespace {

// Reads one batch element; throws CommandError with the reason the argument reader would give.
BatchTaskInput read_batch_input(const Json& item) {
  BatchTaskInput in;
  if (item.is_object()) {
    auto field = [&](const char* key) -> const Json* {
      auto it = item.find(key);
      return it == item.end() ? nullptr : &*it;
    };
    in.title = *item_text(field(arg::title), true, arg::title);
    in.due_date = item_text(field(arg::due_date), false, arg::due_date);
    in.group_id = item_text(field(arg::group_id), false, arg::group_id);
    in.priority = item_priority(field(arg::priority));
  } else if (item.is_array()) {
    if (item.size() != 4) {
      bad_item("invalid length " + std::to_string(item.size()) + ", expected struct BatchTaskInput with 4 elements");
    }
    in.title = *item_text(&item[0], true, arg::title);
    in.due_date = item_text(&item[1], false, arg::due_date);
    in.group_id = item_text(&item[2], false, arg::group_id);
    in.priority = item_priority(&item[3]);
  } else {
    bad_item(invalid_type_text(item, "struct BatchTaskInput"));
  }
  return in;
}

// Checks the draft and writes the new task. The caller holds the data lock. Throws CommandError
// for a refused draft and DbError for a failed statement; either way nothing of the task remains.
Task create_task(DbState& state, const TaskDraft& draft) {
  Db& db = state.conn;

  std::string title = checked_task_title(draft.title);
  int32_t priority = std::clamp(draft.priority.value_or(kPriorityDefault), kPriorityMin, kPriorityMax);
  if (draft.due_date && !parse_date(*draft.due_date)) throw CommandError("Некорректная дата: " + *draft.due_date);
  const std::string content = draft.content.value_or("");
  if (char_count(content) > kContentLimit) throw CommandError(kContentTooLargeText);
  std::string paragraph;
  if (!is_blank(content)) {
    paragraph = paragraph_html(content);
    // Escaping can carry content within the limit past it, and the sanitiser answers such input
    // with the empty text: the task would keep its text but show nothing. Refuse it instead.
    if (char_count(paragraph) > kContentLimit) throw CommandError(kContentTooLargeText);
  }
  std::vector<DraftTag> tags = draft_tags(db, draft.tag_ids);

  std::string id = new_id();
  std::string stamp = state.stamp();
  std::string created_at = utc_now_text();

  // Blank content gives the sanitiser's answer to the empty text, which is the empty text.
  std::string html = sanitize_content_html(paragraph);
  if (char_count(html) > kContentLimit) throw CommandError(kContentTooLargeText);
  std::string rev = first_rev_map(stamp, !tags.empty());

  Transaction tx(db);
  db.cached_exec(
      "INSERT INTO voded (id, title, group_id, priority, due_date, content_html, content_text, status, created_at, "
      "created_hlc, updated_hlc, rev) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 'active', ?8, ?9, ?9, ?10)",
      id, title, draft.group_id, static_cast<int64_t>(priority), draft.due_date, html, content, created_at, stamp,
      rev);
  log_task_event(db, id, "created");
  if (!tags.empty()) {
    Stmt link = db.cached("INSERT INTO task_tags (task_id, tag_id, hlc) VALUES (?1, ?2, ?3)");
    std::string names;
    for (const DraftTag& t : tags) {
      link.bind_all(id, t.id, stamp);
      link.run();
      link.reset();
      if (!names.empty()) names += ", ";
      names += t.name;
    }
    log_task_event(db, id, "tags", std::string("теги"), std::nullopt, "+" + names);
  }

  tx.commit();

  // The answer is made from what was written: a new task has no time, checklist or history
  // counts yet, so reading it back would cost a full task read per task of a batch for nothing.
  Task task;
  task.id = std::move(id);
  task.title = std::move(title);
  task.group_id = draft.group_id;
  task.priority = priority;
  task.due_date = draft.due_date;
  task.content_html = std::move(html);
  task.content_text = content;
  task.status = "active";
  task.created_at = std::move(created_at);
  task.rev = std::move(rev);
  task.tag_count = static_cast<int64_t>(tags.size());
  // The new task's chips are its given tags sorted by the names' bytes, which is not the NOCASE
  // order of a later read.
  std::sort(tags.begin(), tags.end(), [](const DraftTag& a, const DraftTag& b) { return a.name < b.name; });
  for (std::size_t i = 0; i < tags.size() && i < 3; ++i) task.tags.push_back({tags[i].name, tags[i].color});
  return task;
}

}  // namespace

Json cmd_task_create(Call& c) {
  TaskDraft draft;
  draft.title = c.text(arg::title);
  draft.content = c.opt_text(arg::content);
  draft.priority = c.opt_int32(arg::priority);
  draft.due_date = c.opt_text(arg::due_date);
  draft.group_id = c.opt_text(arg::group_id);
  draft.tag_ids = c.opt_texts(arg::tag_ids).value_or(std::vector<std::string>{});
  auto db = c.state().lock();
  return task_json(create_task(*db, draft));
}

Json cmd_voded_create_many(Call& c) {
  // Every element is read before anything else, so a malformed one makes nothing.
  std::vector<BatchTaskInput> items;
  for (const Json& item : c.json(arg::items)) items.push_back(read_batch_input(item));
  if (items.empty()) throw CommandError("Список задач пуст");
  if (items.size() > kBatchLimit) throw CommandError("За один раз можно добавить не больше 500 задач");

  auto db = c.state().lock();
  Json out = Json::array();
  // Each task commits on its own: a failing item ends the batch and keeps the tasks before it.
  for (BatchTaskInput& in : items) {
    TaskDraft draft;
    draft.title = std::move(in.title);
    draft.due_date = std::move(in.due_date);
    draft.group_id = std::move(in.group_id);
    draft.priority = in.priority;
    write_task_json(out, create_task(*db, draft));
  }
  return out;
}

}  // namespace voded
