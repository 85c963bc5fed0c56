#include "commands/tags.h"

#include <algorithm>
#include <optional>

#include <nlohmann/json.hpp>

#include "commands/labels.h"
#include "commands/revision.h"
#include "domain/task_events.h"
#include "lib/app_state.h"
#include "lib/command_args.h"
#include "lib/ids.h"

namespace voded {

namespace {

std::optional<std::string> live_tag_name(Db& db, const std::string& tag_id);

std::vector<std::string> live_link_ids(Db& db, const std::string& task_id) {
  Stmt st = db.query("SELECT tag_id FROM task_tags WHERE task_id = ?1 AND deleted_hlc IS NULL", task_id);
  std::vector<std::string> ids;
  while (st.step()) ids.push_back(st.text("tag_id"));
  return ids;
}

bool contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

// Names of the ids of `from` that `other` lacks, in the order of `from`. The names only feed the
// history text, so an id whose name cannot be read is left out rather than failing the change.
std::vector<std::string> names_missing_from(Db& db, const std::vector<std::string>& from,
                                            const std::vector<std::string>& other) {
  std::vector<std::string> names;
  for (const std::string& id : from) {
    if (contains(other, id)) continue;
    try {
      if (auto name = live_tag_name(db, id)) names.push_back(*name);
    } catch (const DbError&) {
    }
  }
  return names;
}

std::string join(const std::vector<std::string>& parts, const char* sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

Json tag_json(const Tag& t) { return Json{{"id", t.id}, {"name", t.name}, {"color", t.color}}; }

// The name of the live tag with this id, or none. Throws DbError.
std::optional<std::string> live_tag_name(Db& db, const std::string& tag_id) {
  Stmt st = db.query("SELECT name FROM tags WHERE id = ?1 AND deleted_hlc IS NULL", tag_id);
  if (!st.step()) return std::nullopt;
  return st.text("name");
}

}  // namespace

Json cmd_tags_list(Call& c) {
  auto db = c.state().lock();
  // The column's NOCASE collation orders ASCII letters without case and everything else by bytes.
  Stmt st = db.conn().cached("SELECT id, name, color FROM tags WHERE deleted_hlc IS NULL ORDER BY name");
  Json out = Json::array();
  while (st.step()) out.push_back(tag_json({st.text("id"), st.text("name"), st.text("color")}));
  return out;
}

Json cmd_tag_create(Call& c) {
  std::string name = checked_label_name(kTagLabels, c.text(arg::name));
  std::string color = validate_color(c.opt_text(arg::color).value_or(kDefaultColor));
  auto db = c.state().lock();
  Tag t{new_id(), std::move(name), std::move(color)};
  std::string stamp = db.stamp();
  // A name already held, deleted tags included, fails on the column's UNIQUE with the engine's text.
  db.conn().exec("INSERT INTO tags (id, name, color, created_hlc, updated_hlc) VALUES (?1, ?2, ?3, ?4, ?4)", t.id,
                 t.name, t.color, stamp);
  return tag_json(t);
}

Json cmd_tag_rename(Call& c) { return rename_label(c, kTagLabels); }

Json cmd_tag_set_color(Call& c) { return set_label_color(c, kTagLabels); }

Json cmd_tag_delete(Call& c) {
  const std::string& id = c.text(arg::id);
  auto db = c.state().lock();
  std::string stamp = db.stamp();
  // Two statements without a transaction: should the second fail, the tag stays deleted and its
  // links stay as they were. The tasks themselves are not touched.
  db.conn().exec("UPDATE tags SET deleted_hlc = ?2, updated_hlc = ?2 WHERE id = ?1", id, stamp);
  db.conn().exec("UPDATE task_tags SET deleted_hlc = ?2 WHERE tag_id = ?1", id, stamp);
  return nullptr;
}

Json cmd_task_tags(Call& c) {
  const std::string& id = c.text(arg::id);
  auto db = c.state().lock();
  Json out = Json::array();
  for (std::string& tag_id : live_link_ids(db.conn(), id)) out.push_back(std::move(tag_id));
  return out;
}

Json cmd_task_set_tags(Call& c) {
  const std::string& id = c.text(arg::id);
  std::vector<std::string> requested = c.texts(arg::tag_ids);
  auto db = c.state().lock();
  Db& conn = db.conn();
  std::string stamp = db.stamp();

  std::vector<std::string> old_ids = live_link_ids(conn, id);
  // Every requested id must name a live tag before anything is written; repeats keep their first place.
  std::vector<std::string> new_ids;
  for (const std::string& tag_id : requested) {
    if (!live_tag_name(conn, tag_id)) throw CommandError("Тег не найден");
    if (!contains(new_ids, tag_id)) new_ids.push_back(tag_id);
  }
  std::vector<std::string> added = names_missing_from(conn, new_ids, old_ids);
  std::vector<std::string> removed = names_missing_from(conn, old_ids, new_ids);

  // The task may be live or in the trash; no row is the binding's no-row text.
  std::string rev = next_task_rev(conn, id, "tags", stamp);

  Transaction tx(conn);
  conn.exec("UPDATE task_tags SET deleted_hlc = ?2 WHERE task_id = ?1 AND deleted_hlc IS NULL", id, stamp);
  Stmt link = conn.prepare(
      "INSERT INTO task_tags (task_id, tag_id, hlc) VALUES (?1, ?2, ?3) "
      "ON CONFLICT(task_id, tag_id) DO UPDATE SET hlc = excluded.hlc, deleted_hlc = NULL");
  for (const std::string& tag_id : new_ids) {
    link.bind_all(id, tag_id, stamp);
    link.run();
    link.reset();
  }
  conn.exec("UPDATE voded SET updated_hlc = ?2, rev = ?3 WHERE id = ?1", id, stamp, rev);

  std::vector<std::string> parts;
  if (!added.empty()) parts.push_back("+" + join(added, ", "));
  // U+2212 MINUS SIGN, not the hyphen-minus.
  if (!removed.empty()) parts.push_back("\u2212" + join(removed, ", "));
  if (!parts.empty()) log_task_event(conn, id, "tags", std::string("теги"), std::nullopt, join(parts, ", "));
  tx.commit();
  return nullptr;
}

}  // namespace voded
