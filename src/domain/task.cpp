#include "domain/task.h"

#include <algorithm>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "lib/json_text.h"
#include "lib/text.h"

namespace voded {

namespace {

// Columns of TASK_SELECT by name, found once per statement rather than once per row.
struct TaskColumns {
  int id, title, group_id, priority, due_date, content_html, content_text, status, created_at, completed_at, rev,
      pinned, planned_minutes, spent_minutes, spent_today_minutes, tags_json, tag_count, due_moves, checklist_total,
      checklist_done, checklist_total_weight, checklist_done_weight;

  explicit TaskColumns(const Stmt& s)
      : id(s.column_index("id")),
        title(s.column_index("title")),
        group_id(s.column_index("group_id")),
        priority(s.column_index("priority")),
        due_date(s.column_index("due_date")),
        content_html(s.column_index("content_html")),
        content_text(s.column_index("content_text")),
        status(s.column_index("status")),
        created_at(s.column_index("created_at")),
        completed_at(s.column_index("completed_at")),
        rev(s.column_index("rev")),
        pinned(s.column_index("pinned")),
        planned_minutes(s.column_index("planned_minutes")),
        spent_minutes(s.column_index("spent_minutes")),
        spent_today_minutes(s.column_index("spent_today_minutes")),
        tags_json(s.column_index("tags_json")),
        tag_count(s.column_index("tag_count")),
        due_moves(s.column_index("due_moves")),
        checklist_total(s.column_index("checklist_total")),
        checklist_done(s.column_index("checklist_done")),
        checklist_total_weight(s.column_index("checklist_total_weight")),
        checklist_done_weight(s.column_index("checklist_done_weight")) {}
};

// A chip list that is not exactly an array of objects with text name and colour reads as no chips:
// a damaged row still shows, only without its chips.
std::vector<TaskTag> parse_tags(const std::optional<std::string>& text) {
  std::vector<TaskTag> tags;
  if (!text || text->empty()) return tags;
  nlohmann::json parsed = nlohmann::json::parse(*text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_array()) return tags;
  for (const auto& el : parsed) {
    if (!el.is_object()) return {};
    auto name = el.find("name");
    auto color = el.find("color");
    if (name == el.end() || color == el.end() || !name->is_string() || !color->is_string()) return {};
    tags.push_back({name->get<std::string>(), color->get<std::string>()});
  }
  return tags;
}

Task map_row(const Stmt& s, const TaskColumns& c) {
  Task t;
  t.id = s.text(c.id);
  t.title = s.text(c.title);
  t.group_id = s.opt_text(c.group_id);
  t.priority = column_int32(s, c.priority);
  t.due_date = s.opt_text(c.due_date);
  t.content_html = s.text(c.content_html);
  t.content_text = s.text(c.content_text);
  t.status = s.text(c.status);
  t.created_at = s.text(c.created_at);
  t.completed_at = s.opt_text(c.completed_at);
  t.rev = s.text(c.rev);
  t.pinned = s.int64(c.pinned) != 0;
  // A non-text chip column (it is always text or NULL) is a mapping failure like any other.
  t.tags = parse_tags(s.opt_text(c.tags_json));
  t.tag_count = s.int64(c.tag_count);
  t.planned_minutes = s.opt_int64(c.planned_minutes);
  t.spent_minutes = s.int64(c.spent_minutes);
  t.spent_today_minutes = s.int64(c.spent_today_minutes);
  t.due_moves = s.int64(c.due_moves);
  t.checklist_total = s.int64(c.checklist_total);
  t.checklist_done = s.int64(c.checklist_done);
  t.checklist_total_weight = s.int64(c.checklist_total_weight);
  t.checklist_done_weight = s.int64(c.checklist_done_weight);
  return t;
}

// Whether a chip column holds exactly the text that writing its chips anew would give: an array
// of objects with a "name" and a "color" string, in that order, written compactly with the
// escapes of our JSON writer and nothing but valid UTF-8. json_group_array writes just that, so
// the text goes into the answer as it is; anything else takes the parse-and-write path.
bool canonical_chips(std::string_view s) {
  if (!is_valid_utf8(s)) return false;
  std::size_t i = 0;
  auto eat = [&](std::string_view lit) {
    if (s.substr(i, lit.size()) != lit) return false;
    i += lit.size();
    return true;
  };
  auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
  auto string = [&] {
    if (!eat("\"")) return false;
    while (i < s.size()) {
      const unsigned char c = static_cast<unsigned char>(s[i++]);
      if (c == '"') return true;
      if (c < 0x20) return false;
      if (c != '\\') continue;
      if (i >= s.size()) return false;
      const char e = s[i++];
      if (e == '"' || e == '\\' || e == 'b' || e == 't' || e == 'n' || e == 'f' || e == 'r') continue;
      // \u00XX only for the control characters that have no short escape.
      if (e != 'u' || i + 4 > s.size() || s[i] != '0' || s[i + 1] != '0' || (s[i + 2] != '0' && s[i + 2] != '1') ||
          !hex(s[i + 3])) {
        return false;
      }
      const int v = (s[i + 2] - '0') * 16 + (s[i + 3] <= '9' ? s[i + 3] - '0' : s[i + 3] - 'a' + 10);
      if (v == '\b' || v == '\t' || v == '\n' || v == '\f' || v == '\r') return false;
      i += 4;
    }
    return false;
  };
  if (!eat("[")) return false;
  if (eat("]")) return i == s.size();
  do {
    if (!eat("{\"name\":") || !string() || !eat(",\"color\":") || !string() || !eat("}")) return false;
  } while (eat(","));
  return eat("]") && i == s.size();
}

void append_opt_text(std::string& out, const std::optional<std::string_view>& text) {
  if (text) {
    append_json_string(out, *text);
  } else {
    out += "null";
  }
}

// One row as the Task's JSON object, read column by column in the order map_row reads them, so a
// damaged row fails with the same text.
void append_task_row(std::string& out, const Stmt& s, const TaskColumns& c) {
  auto member = [&](std::string_view key_and_colon) { out += key_and_colon; };
  auto number = [&](std::string_view key, int64_t v) {
    member(key);
    append_json_int(out, v);
  };
  auto text = [&](std::string_view key, int col) {
    member(key);
    append_json_string(out, s.text_view(col));
  };
  auto opt_text = [&](std::string_view key, int col) {
    member(key);
    append_opt_text(out, s.opt_text_view(col));
  };
  text("{\"id\":", c.id);
  text(",\"title\":", c.title);
  opt_text(",\"groupId\":", c.group_id);
  number(",\"priority\":", column_int32(s, c.priority));
  opt_text(",\"dueDate\":", c.due_date);
  text(",\"contentHtml\":", c.content_html);
  text(",\"contentText\":", c.content_text);
  text(",\"status\":", c.status);
  text(",\"createdAt\":", c.created_at);
  opt_text(",\"completedAt\":", c.completed_at);
  text(",\"rev\":", c.rev);
  member(s.int64(c.pinned) != 0 ? ",\"pinned\":true" : ",\"pinned\":false");
  member(",\"tags\":");
  const std::optional<std::string_view> chips = s.opt_text_view(c.tags_json);
  if (chips && canonical_chips(*chips)) {
    out += *chips;
  } else {
    out += '[';
    bool first = true;
    for (const TaskTag& tag : parse_tags(chips ? std::optional<std::string>(*chips) : std::nullopt)) {
      out += first ? "{\"name\":" : ",{\"name\":";
      first = false;
      append_json_string(out, tag.name);
      out += ",\"color\":";
      append_json_string(out, tag.color);
      out += '}';
    }
    out += ']';
  }
  number(",\"tagCount\":", s.int64(c.tag_count));
  member(",\"plannedMinutes\":");
  if (auto planned = s.opt_int64(c.planned_minutes)) {
    append_json_int(out, *planned);
  } else {
    out += "null";
  }
  number(",\"spentMinutes\":", s.int64(c.spent_minutes));
  number(",\"spentTodayMinutes\":", s.int64(c.spent_today_minutes));
  number(",\"dueMoves\":", s.int64(c.due_moves));
  number(",\"checklistTotal\":", s.int64(c.checklist_total));
  number(",\"checklistDone\":", s.int64(c.checklist_done));
  number(",\"checklistTotalWeight\":", s.int64(c.checklist_total_weight));
  number(",\"checklistDoneWeight\":", s.int64(c.checklist_done_weight));
  out += '}';
}

}  // namespace

const std::string_view TASK_SELECT =
    "SELECT t.id, t.title, t.group_id, t.priority, t.due_date, t.content_html, t.content_text, t.status, "
    "t.created_at, t.completed_at, t.rev, t.pinned, t.planned_minutes, "
    "COALESCE((SELECT SUM(te.minutes) FROM time_entries te "
    "WHERE te.task_id = t.id AND te.deleted_hlc IS NULL), 0) AS spent_minutes, "
    // The unary plus keeps the planner on the task's own entries: left to itself it picks the index
    // on entry_date and reads every entry of the day once per task.
    "COALESCE((SELECT SUM(te.minutes) FROM time_entries te "
    "WHERE te.task_id = t.id AND te.deleted_hlc IS NULL AND +te.entry_date = date('now','localtime')), 0) "
    "AS spent_today_minutes, "
    // No ORDER BY inside json_group_array before SQLite 3.44: the chips come from an ordered,
    // limited sub-select. The name column's NOCASE collation orders them.
    "COALESCE((SELECT json_group_array(json_object('name', x.name, 'color', x.color)) FROM "
    "(SELECT tg.name AS name, tg.color AS color FROM task_tags tt JOIN tags tg ON tg.id = tt.tag_id "
    "WHERE tt.task_id = t.id AND tt.deleted_hlc IS NULL AND tg.deleted_hlc IS NULL "
    "ORDER BY tg.name LIMIT 3) x), '[]') AS tags_json, "
    "COALESCE((SELECT COUNT(*) FROM task_tags tt WHERE tt.task_id = t.id AND tt.deleted_hlc IS NULL), 0) "
    "AS tag_count, "
    "COALESCE((SELECT COUNT(*) FROM task_events ev WHERE ev.task_id = t.id AND ev.type = 'due' "
    "AND ev.old_value GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]' "
    "AND ev.new_value GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]' "
    "AND ev.old_value <> ev.new_value), 0) AS due_moves, "
    "COALESCE((SELECT COUNT(*) FROM checklist_items ci "
    "WHERE ci.task_id = t.id AND ci.deleted_hlc IS NULL), 0) AS checklist_total, "
    "COALESCE((SELECT COUNT(*) FROM checklist_items ci "
    "WHERE ci.task_id = t.id AND ci.deleted_hlc IS NULL AND ci.done <> 0), 0) AS checklist_done, "
    "COALESCE((SELECT SUM(ci.weight) FROM checklist_items ci "
    "WHERE ci.task_id = t.id AND ci.deleted_hlc IS NULL), 0) AS checklist_total_weight, "
    "COALESCE((SELECT SUM(ci.weight) FROM checklist_items ci "
    "WHERE ci.task_id = t.id AND ci.deleted_hlc IS NULL AND ci.done <> 0), 0) AS checklist_done_weight "
    "FROM voded t";

// The same columns with the same values, for statements that read many tasks: each child table is
// aggregated once, in one pass over its task index, and joined, where TASK_SELECT looks up every
// child table once per task for each value. The chips stay a per-task sub-select: ordering and
// limiting them per task in one pass costs more than the look-up.
const std::string_view TASK_LIST_SELECT =
    "SELECT t.id, t.title, t.group_id, t.priority, t.due_date, t.content_html, t.content_text, t.status, "
    "t.created_at, t.completed_at, t.rev, t.pinned, t.planned_minutes, "
    "COALESCE(te.spent_minutes, 0) AS spent_minutes, "
    "COALESCE(te.spent_today_minutes, 0) AS spent_today_minutes, "
    "COALESCE((SELECT json_group_array(json_object('name', x.name, 'color', x.color)) FROM "
    "(SELECT tg.name AS name, tg.color AS color FROM task_tags tt JOIN tags tg ON tg.id = tt.tag_id "
    "WHERE tt.task_id = t.id AND tt.deleted_hlc IS NULL AND tg.deleted_hlc IS NULL "
    "ORDER BY tg.name LIMIT 3) x), '[]') AS tags_json, "
    "COALESCE(tl.tag_count, 0) AS tag_count, "
    "COALESCE(ev.due_moves, 0) AS due_moves, "
    "COALESCE(ci.checklist_total, 0) AS checklist_total, "
    "COALESCE(ci.checklist_done, 0) AS checklist_done, "
    "COALESCE(ci.checklist_total_weight, 0) AS checklist_total_weight, "
    "COALESCE(ci.checklist_done_weight, 0) AS checklist_done_weight "
    "FROM voded t "
    "LEFT JOIN (SELECT task_id, SUM(minutes) AS spent_minutes, "
    "SUM(CASE WHEN entry_date = date('now','localtime') THEN minutes END) AS spent_today_minutes "
    "FROM time_entries WHERE deleted_hlc IS NULL GROUP BY task_id) te ON te.task_id = t.id "
    "LEFT JOIN (SELECT task_id, COUNT(*) AS tag_count FROM task_tags WHERE deleted_hlc IS NULL GROUP BY task_id) tl "
    "ON tl.task_id = t.id "
    "LEFT JOIN (SELECT task_id, COUNT(*) AS due_moves FROM task_events WHERE type = 'due' "
    "AND old_value GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]' "
    "AND new_value GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]' "
    "AND old_value <> new_value GROUP BY task_id) ev ON ev.task_id = t.id "
    "LEFT JOIN (SELECT task_id, COUNT(*) AS checklist_total, COUNT(CASE WHEN done <> 0 THEN 1 END) AS checklist_done, "
    "SUM(weight) AS checklist_total_weight, SUM(CASE WHEN done <> 0 THEN weight END) AS checklist_done_weight "
    "FROM checklist_items WHERE deleted_hlc IS NULL GROUP BY task_id) ci ON ci.task_id = t.id";

std::string priority_label(int64_t value) {
  if (value >= kPriorityMin && value <= kPriorityMax) return std::string(kPriorityLabels[value - 1]);
  return std::to_string(value);
}

Json opt_text_json(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

int32_t column_int32(const Stmt& row, int index) {
  const int64_t value = row.int64(index);
  if (value < INT32_MIN || value > INT32_MAX) {
    throw DbError("Integer " + std::to_string(value) + " out of range at index " + std::to_string(index));
  }
  return static_cast<int32_t>(value);
}

std::string checked_task_title(std::string_view title) {
  std::string trimmed = trim_ws(title);
  const std::size_t n = char_count(trimmed);
  if (n < 1 || n > kTitleLimit) throw CommandError("Название задачи должно быть от 1 до 500 символов");
  return trimmed;
}

Task map_task_row(const Stmt& row) { return map_row(row, TaskColumns(row)); }

std::vector<Task> collect_tasks(Stmt& st) {
  std::vector<Task> out;
  if (!st.step()) return out;
  TaskColumns cols(st);
  do {
    out.push_back(map_row(st, cols));
  } while (st.step());
  return out;
}

void write_task_rows_json(Stmt& st, std::string& out) {
  out += '[';
  if (st.step()) {
    TaskColumns cols(st);
    append_task_row(out, st, cols);
    while (st.step()) {
      out += ',';
      append_task_row(out, st, cols);
    }
  }
  out += ']';
}

void write_planned_minutes(Json& object, const std::optional<int64_t>& minutes) {
  object["plannedMinutes"] = minutes ? Json(*minutes) : Json(nullptr);
}

namespace {

// Members are appended in their fixed order without the lookup that operator[] makes for every key;
// a long list spends a good part of its time building these objects.
template <class TaskRef>
Json build_task_json(TaskRef&& t) {
  constexpr bool movable = !std::is_const_v<std::remove_reference_t<TaskRef>> && std::is_rvalue_reference_v<TaskRef&&>;
  auto take = [](auto& field) -> decltype(auto) {
    if constexpr (movable) {
      return std::move(field);
    } else {
      return static_cast<const std::remove_reference_t<decltype(field)>&>(field);
    }
  };
  Json tags = Json::array();
  for (auto& tag : t.tags) {
    Json chip = Json::object();
    auto& members = chip.template get_ref<Json::object_t&>();
    members.reserve(2);
    members.emplace_back("name", take(tag.name));
    members.emplace_back("color", take(tag.color));
    tags.push_back(std::move(chip));
  }
  Json o = Json::object();
  auto& m = o.template get_ref<Json::object_t&>();
  m.reserve(22);
  m.emplace_back("id", take(t.id));
  m.emplace_back("title", take(t.title));
  m.emplace_back("groupId", opt_text_json(t.group_id));
  m.emplace_back("priority", t.priority);
  m.emplace_back("dueDate", opt_text_json(t.due_date));
  m.emplace_back("contentHtml", take(t.content_html));
  m.emplace_back("contentText", take(t.content_text));
  m.emplace_back("status", take(t.status));
  m.emplace_back("createdAt", take(t.created_at));
  m.emplace_back("completedAt", opt_text_json(t.completed_at));
  m.emplace_back("rev", take(t.rev));
  m.emplace_back("pinned", t.pinned);
  m.emplace_back("tags", std::move(tags));
  m.emplace_back("tagCount", t.tag_count);
  write_planned_minutes(o, t.planned_minutes);
  m.emplace_back("spentMinutes", t.spent_minutes);
  m.emplace_back("spentTodayMinutes", t.spent_today_minutes);
  m.emplace_back("dueMoves", t.due_moves);
  m.emplace_back("checklistTotal", t.checklist_total);
  m.emplace_back("checklistDone", t.checklist_done);
  m.emplace_back("checklistTotalWeight", t.checklist_total_weight);
  m.emplace_back("checklistDoneWeight", t.checklist_done_weight);
  return o;
}

}  // namespace

Json task_json(const Task& t) { return build_task_json(t); }

Json task_json(Task&& t) { return build_task_json(std::move(t)); }

void write_task_json(Json& array, const Task& task) { array.push_back(task_json(task)); }

Json tasks_json(const std::vector<Task>& tasks) {
  Json out = Json::array();
  out.get_ref<Json::array_t&>().reserve(tasks.size());
  for (const Task& t : tasks) write_task_json(out, t);
  return out;
}

Json tasks_json(std::vector<Task>&& tasks) {
  Json out = Json::array();
  out.get_ref<Json::array_t&>().reserve(tasks.size());
  for (Task& t : tasks) out.push_back(task_json(std::move(t)));
  tasks.clear();
  return out;
}

}  // namespace voded
