// Every command the pages can call: its name, the arguments it reads in reading order, the values
// the shell supplies, and its body. Rows are kept in name order.
#include "commands/groups.h"
#include "commands/tags.h"
#include "lib/dispatch.h"
#include "lib/task_events.h"

namespace voded {

namespace {
using K = ArgKind;
constexpr unsigned S = kSuppliesState;
}  // namespace

const std::vector<CommandDef>& command_table() {
  static const std::vector<CommandDef> table = {
      {"group_create", {{"name", K::Text}, {"color", K::OptText}}, S, cmd_group_create},
      {"group_delete", {{"id", K::Text}}, S, cmd_group_delete},
      {"group_rename", {{"id", K::Text}, {"name", K::Text}}, S, cmd_group_rename},
      {"group_set_color", {{"id", K::Text}, {"color", K::Text}}, S, cmd_group_set_color},
      {"groups_list", {}, S, cmd_groups_list},
      {"groups_reorder", {{"ids", K::Texts}}, S, cmd_groups_reorder},
      {"tag_create", {{"name", K::Text}, {"color", K::OptText}}, S, cmd_tag_create},
      {"tag_delete", {{"id", K::Text}}, S, cmd_tag_delete},
      {"tag_rename", {{"id", K::Text}, {"name", K::Text}}, S, cmd_tag_rename},
      {"tag_set_color", {{"id", K::Text}, {"color", K::Text}}, S, cmd_tag_set_color},
      {"tags_list", {}, S, cmd_tags_list},
      {"task_events", {{"taskId", K::Text}}, S, cmd_task_events},
      {"task_set_tags", {{"id", K::Text}, {"tagIds", K::Texts}}, S, cmd_task_set_tags},
      {"task_tags", {{"id", K::Text}}, S, cmd_task_tags},
  };
  return table;
}

}  // namespace voded
