#include "domain/task.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/json_text.h"
#include "lib/text.h"

namespace voded {

namespace {

// A value the task list derives from the task's children: a column of its own (TASK_SELECT), or
// one slot of a column that packs the values of one look-up (task_list_statement).
struct Derived {
  int column = -1;
  int slot = -1;  // -1: the column holds the value itself
  int index = 0;  // the value's column in TASK_SELECT, which failures name
  const char* name = "";
};

// The derived values in TASK_SELECT's order, after its thirteen columns of the task's own.
enum DerivedValue {
  kSpentMinutes,
  kSpentTodayMinutes,
  kTagsJson,
  kTagCount,
  kDueMoves,
  kChecklistTotal,
  kChecklistDone,
  kChecklistTotalWeight,
  kChecklistDoneWeight,
  kDerivedValues
};
constexpr std::array<const char*, kDerivedValues> kDerivedNames = {
    "spent_minutes", "spent_today_minutes", "tags_json", "tag_count", "due_moves", "checklist_total",
    "checklist_done", "checklist_total_weight", "checklist_done_weight"};
constexpr int kOwnColumns = 13;

// The packed columns of the task list and the derived values each carries, slot by slot.
struct PackedColumn {
  const char* name;
  std::vector<DerivedValue> values;
};
const std::array<PackedColumn, 3> kPackedColumns = {
    {{"time_values", {kSpentMinutes, kSpentTodayMinutes}},
     {"tag_values", {kTagsJson, kTagCount}},
     {"checklist_values", {kChecklistTotal, kChecklistDone, kChecklistTotalWeight, kChecklistDoneWeight}}}};

int find_column(const Stmt& s, std::string_view name) {
  for (int i = 0, n = sqlite3_column_count(s.raw()); i < n; ++i) {
    if (name == sqlite3_column_name(s.raw(), i)) return i;
  }
  return -1;
}

// One slot of a task_values BLOB: its storage class and its bytes (eight for a number).
struct PackedValue {
  int type = SQLITE_NULL;
  std::string_view bytes;
};

// The packing, shared by task_values and its readers: per value a storage class byte, then eight
// bytes of an integer or a real, or a 32-bit length and the bytes of a text or a BLOB.
void append_packed(std::string& out, sqlite3_value* v) {
  const int type = sqlite3_value_type(v);
  out += static_cast<char>(type);
  char number[8];
  if (type == SQLITE_INTEGER) {
    const sqlite3_int64 x = sqlite3_value_int64(v);
    std::memcpy(number, &x, sizeof number);
    out.append(number, sizeof number);
  } else if (type == SQLITE_FLOAT) {
    const double x = sqlite3_value_double(v);
    std::memcpy(number, &x, sizeof number);
    out.append(number, sizeof number);
  } else if (type != SQLITE_NULL) {
    const void* p = type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_value_text(v)) : sqlite3_value_blob(v);
    const auto n = static_cast<uint32_t>(sqlite3_value_bytes(v));
    out.append(reinterpret_cast<const char*>(&n), sizeof n);
    if (n) out.append(static_cast<const char*>(p), n);
  }
}

PackedValue packed_value(const Stmt& s, int column, int slot) {
  const int type = sqlite3_column_type(s.raw(), column);
  if (type != SQLITE_BLOB) throw column_type_error(type, column, sqlite3_column_name(s.raw(), column));
  const auto* p = static_cast<const char*>(sqlite3_column_blob(s.raw(), column));
  const auto size = static_cast<std::size_t>(sqlite3_column_bytes(s.raw(), column));
  std::size_t at = 0;
  for (int i = 0; at < size; ++i) {
    PackedValue v;
    v.type = static_cast<unsigned char>(p[at++]);
    std::size_t n = 0;
    if (v.type == SQLITE_INTEGER || v.type == SQLITE_FLOAT) {
      n = 8;
    } else if (v.type != SQLITE_NULL) {
      uint32_t len = 0;
      if (size - at < sizeof len) break;
      std::memcpy(&len, p + at, sizeof len);
      at += sizeof len;
      n = len;
    }
    if (size - at < n) break;
    v.bytes = std::string_view(p + at, n);
    if (i == slot) return v;
    at += n;
  }
  throw DbError(std::string("Malformed packed values at index: ") + std::to_string(column));
}

int64_t derived_int64(const Stmt& s, const Derived& d) {
  if (d.slot < 0) return s.int64(d.column);
  const PackedValue v = packed_value(s, d.column, d.slot);
  if (v.type != SQLITE_INTEGER) throw column_type_error(v.type, d.index, d.name);
  int64_t x;
  std::memcpy(&x, v.bytes.data(), sizeof x);
  return x;
}

std::optional<std::string_view> derived_opt_text(const Stmt& s, const Derived& d) {
  if (d.slot < 0) return s.opt_text_view(d.column);
  const PackedValue v = packed_value(s, d.column, d.slot);
  if (v.type == SQLITE_NULL) return std::nullopt;
  if (v.type != SQLITE_TEXT) throw column_type_error(v.type, d.index, d.name);
  return v.bytes;
}

// Columns of a task read by name, found once per statement rather than once per row.
struct TaskColumns {
  int id, title, group_id, priority, due_date, content_html, content_text, status, created_at, completed_at, rev,
      pinned, planned_minutes;
  std::array<Derived, kDerivedValues> derived;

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
        planned_minutes(s.column_index("planned_minutes")) {
    for (std::size_t i = 0; i < derived.size(); ++i) {
      derived[i].index = kOwnColumns + static_cast<int>(i);
      derived[i].name = kDerivedNames[i];
      derived[i].column = find_column(s, kDerivedNames[i]);
    }
    for (const PackedColumn& packed : kPackedColumns) {
      const int column = find_column(s, packed.name);
      if (column < 0) continue;
      for (std::size_t slot = 0; slot < packed.values.size(); ++slot) {
        derived[packed.values[slot]].column = column;
        derived[packed.values[slot]].slot = static_cast<int>(slot);
      }
    }
    for (const Derived& v : derived) {
      if (v.column < 0) throw DbError("Invalid column name: " + std::string(v.name));
    }
  }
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
  const std::optional<std::string_view> chips = derived_opt_text(s, c.derived[kTagsJson]);
  t.tags = parse_tags(chips ? std::optional<std::string>(*chips) : std::nullopt);
  t.tag_count = derived_int64(s, c.derived[kTagCount]);
  t.planned_minutes = s.opt_int64(c.planned_minutes);
  t.spent_minutes = derived_int64(s, c.derived[kSpentMinutes]);
  t.spent_today_minutes = derived_int64(s, c.derived[kSpentTodayMinutes]);
  t.due_moves = derived_int64(s, c.derived[kDueMoves]);
  t.checklist_total = derived_int64(s, c.derived[kChecklistTotal]);
  t.checklist_done = derived_int64(s, c.derived[kChecklistDone]);
  t.checklist_total_weight = derived_int64(s, c.derived[kChecklistTotalWeight]);
  t.checklist_done_weight = derived_int64(s, c.derived[kChecklistDoneWeight]);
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
  const std::optional<std::string_view> chips = derived_opt_text(s, c.derived[kTagsJson]);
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
  number(",\"tagCount\":", derived_int64(s, c.derived[kTagCount]));
  member(",\"plannedMinutes\":");
  if (auto planned = s.opt_int64(c.planned_minutes)) {
    append_json_int(out, *planned);
  } else {
    out += "null";
  }
  number(",\"spentMinutes\":", derived_int64(s, c.derived[kSpentMinutes]));
  number(",\"spentTodayMinutes\":", derived_int64(s, c.derived[kSpentTodayMinutes]));
  number(",\"dueMoves\":", derived_int64(s, c.derived[kDueMoves]));
  number(",\"checklistTotal\":", derived_int64(s, c.derived[kChecklistTotal]));
  number(",\"checklistDone\":", derived_int64(s, c.derived[kChecklistDone]));
  number(",\"checklistTotalWeight\":", derived_int64(s, c.derived[kChecklistTotalWeight]));
  number(",\"checklistDoneWeight\":", derived_int64(s, c.derived[kChecklistDoneWeight]));
  out += '}';
}

}  // namespace

// The tasks' own columns, as every full task read selects them.
#define VODED_TASK_OWN_COLUMNS                                                                           \
  "t.id, t.title, t.group_id, t.priority, t.due_date, t.content_html, t.content_text, t.status, "       \
  "t.created_at, t.completed_at, t.rev, t.pinned, t.planned_minutes, "
// The moves of the due date from one date to another, from the task's history.
#define VODED_TASK_DUE_MOVES                                                                             \
  "COALESCE((SELECT COUNT(*) FROM task_events ev WHERE ev.task_id = t.id AND ev.type = 'due' "           \
  "AND ev.old_value GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]' "                                  \
  "AND ev.new_value GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]' "                                  \
  "AND ev.old_value <> ev.new_value), 0) AS due_moves, "

const std::string_view TASK_SELECT = "SELECT " VODED_TASK_OWN_COLUMNS
    "COALESCE((SELECT SUM(te.minutes) FROM time_entries te "
    "WHERE te.task_id = t.id AND te.deleted_hlc IS NULL), 0) AS spent_minutes, "
    // The unary plus keeps the planner on the task's own entries: left to itself it picks the index
    // on entry_date and reads every entry of the day once per task.
    "COALESCE((SELECT SUM(te.minutes) FROM time_entries te "
    "WHERE te.task_id = t.id AND te.deleted_hlc IS NULL AND +te.entry_date = date('now','localtime')), 0) "
    "AS spent_today_minutes, "
    // The first three chips by name: task_chips (registered with the search's functions) orders
    // them with the name column's NOCASE collation and writes what json_group_array would.
    "COALESCE((SELECT task_chips(tg.name, tg.color) FROM task_tags tt JOIN tags tg ON tg.id = tt.tag_id "
    "WHERE tt.task_id = t.id AND tt.deleted_hlc IS NULL AND tg.deleted_hlc IS NULL), '[]') AS tags_json, "
    "COALESCE((SELECT COUNT(*) FROM task_tags tt WHERE tt.task_id = t.id AND tt.deleted_hlc IS NULL), 0) "
    "AS tag_count, "
    VODED_TASK_DUE_MOVES
    "COALESCE((SELECT COUNT(*) FROM checklist_items ci "
    "WHERE ci.task_id = t.id AND ci.deleted_hlc IS NULL), 0) AS checklist_total, "
    "COALESCE((SELECT COUNT(*) FROM checklist_items ci "
    "WHERE ci.task_id = t.id AND ci.deleted_hlc IS NULL AND ci.done <> 0), 0) AS checklist_done, "
    "COALESCE((SELECT SUM(ci.weight) FROM checklist_items ci "
    "WHERE ci.task_id = t.id AND ci.deleted_hlc IS NULL), 0) AS checklist_total_weight, "
    "COALESCE((SELECT SUM(ci.weight) FROM checklist_items ci "
    "WHERE ci.task_id = t.id AND ci.deleted_hlc IS NULL AND ci.done <> 0), 0) AS checklist_done_weight "
    "FROM voded t";

// The task list: TASK_SELECT's columns and values, with one look-up per child table and task where
// TASK_SELECT makes nine. The values of one look-up come packed in one column (task_values), which
// the row readers take apart; the due history is one value and keeps its column.
namespace {
constexpr std::string_view kListColumns =
    "SELECT " VODED_TASK_OWN_COLUMNS
    "(SELECT task_values(COALESCE(SUM(te.minutes), 0), "
    "COALESCE(SUM(CASE WHEN te.entry_date = date('now','localtime') THEN te.minutes END), 0)) "
    "FROM time_entries te WHERE te.task_id = t.id AND te.deleted_hlc IS NULL) AS time_values, "
    // The chips from the live tags, the count from every live link (its tag deleted or not).
    "(SELECT task_values(task_chips(tg.name, tg.color) FILTER (WHERE tg.id IS NOT NULL AND tg.deleted_hlc IS NULL), "
    "COUNT(*)) FROM task_tags tt LEFT JOIN tags tg ON tg.id = tt.tag_id "
    "WHERE tt.task_id = t.id AND tt.deleted_hlc IS NULL) AS tag_values, "
    VODED_TASK_DUE_MOVES
    "(SELECT task_values(COUNT(*), COUNT(CASE WHEN ci.done <> 0 THEN 1 END), COALESCE(SUM(ci.weight), 0), "
    "COALESCE(SUM(CASE WHEN ci.done <> 0 THEN ci.weight END), 0)) "
    "FROM checklist_items ci WHERE ci.task_id = t.id AND ci.deleted_hlc IS NULL) AS checklist_values "
    "FROM voded t";

void sql_task_values(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  try {
    std::string out;
    for (int i = 0; i < argc; ++i) append_packed(out, argv[i]);
    sqlite3_result_blob64(ctx, out.data(), out.size(), SQLITE_TRANSIENT);
  } catch (const std::exception& e) {
    sqlite3_result_error(ctx, e.what(), -1);
  }
}
}  // namespace

std::string task_list_statement(std::string_view filter, std::string_view order) {
  std::string sql;
  sql.reserve(kListColumns.size() + filter.size() + order.size());
  sql += kListColumns;
  sql += filter;
  sql += order;
  return sql;
}

void register_task_values(Db& db) {
  const int rc = sqlite3_create_function_v2(db.raw(), "task_values", -1,
                                            SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                            sql_task_values, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) throw DbError(db_error_text(db.raw(), rc));
}

#undef VODED_TASK_OWN_COLUMNS
#undef VODED_TASK_DUE_MOVES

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
    // Room for a long list, taken once: it is address space, not memory, as an allocation this
    // large is mapped and its pages are backed only as rows are written into them. The answer then
    // grows in place instead of being copied, and its pages touched anew, at every doubling.
    constexpr std::size_t kListRoom = std::size_t{64} << 20;
    out.reserve(out.size() + kListRoom);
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
