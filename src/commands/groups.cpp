#include "commands/groups.h"

#include <nlohmann/json.hpp>

#include "commands/labels.h"
#include "lib/app_state.h"
#include "lib/command_args.h"
#include "lib/ids.h"

namespace voded {

namespace {

Json group_json(const Group& g) {
  return Json{{"id", g.id}, {"name", g.name}, {"color", g.color}, {"sortOrder", g.sort_order}};
}

}  // namespace

Json cmd_groups_list(Call& c) {
  auto db = c.state().lock();
  Stmt st = db.conn().query(
      "SELECT id, name, color, sort_order FROM groups WHERE deleted_hlc IS NULL ORDER BY sort_order, name");
  Json out = Json::array();
  while (st.step()) {
    out.push_back(group_json(
        {st.text("id"), st.text("name"), st.text("color"), static_cast<int32_t>(st.int64("sort_order"))}));
  }
  return out;
}

Json cmd_group_create(Call& c) {
  std::string name = checked_label_name(kGroupLabels, c.text(arg::name));
  // A given empty colour is checked like any other text and fails; only absence means the default.
  std::string color = validate_color(c.opt_text(arg::color).value_or(kDefaultColor));
  auto db = c.state().lock();
  Group g{new_id(), std::move(name), std::move(color), 0};
  std::string stamp = db.stamp();
  // Deleted groups do not count, and an empty list starts at 1.
  g.sort_order = static_cast<int32_t>(
      db.conn().query_int64("SELECT COALESCE(MAX(sort_order), 0) + 1 FROM groups WHERE deleted_hlc IS NULL"));
  db.conn().exec(
      "INSERT INTO groups (id, name, color, sort_order, created_hlc, updated_hlc) VALUES (?1, ?2, ?3, ?4, ?5, ?5)",
      g.id, g.name, g.color, static_cast<int64_t>(g.sort_order), stamp);
  return group_json(g);
}

Json cmd_group_rename(Call& c) { return rename_label(c, kGroupLabels); }

Json cmd_group_set_color(Call& c) { return set_label_color(c, kGroupLabels); }

Json cmd_groups_reorder(Call& c) {
  std::vector<std::string> ids = c.texts(arg::ids);
  auto db = c.state().lock();
  std::string stamp = db.stamp();
  Transaction tx(db.conn());
  // Positions are list positions: an unknown id still uses up its place, a repeated id ends with
  // its later one.
  Stmt st = db.conn().prepare(
      "UPDATE groups SET sort_order = ?2, updated_hlc = ?3 WHERE id = ?1 AND deleted_hlc IS NULL");
  for (std::size_t p = 0; p < ids.size(); ++p) {
    st.bind_all(ids[p], static_cast<int64_t>(p), stamp);
    st.run();
    st.reset();
  }
  tx.commit();
  return nullptr;
}

Json cmd_group_delete(Call& c) {
  const std::string& id = c.text(arg::id);
  auto db = c.state().lock();
  std::string stamp = db.stamp();
  Transaction tx(db.conn());
  // Only live tasks move; tasks in the trash keep the group's id and no task gets a history row.
  db.conn().exec("UPDATE voded SET group_id = NULL, updated_hlc = ?2 WHERE group_id = ?1 AND deleted_hlc IS NULL",
                 id, stamp);
  db.conn().exec("UPDATE groups SET deleted_hlc = ?2, updated_hlc = ?2 WHERE id = ?1", id, stamp);
  tx.commit();
  return nullptr;
}

}  // namespace voded
