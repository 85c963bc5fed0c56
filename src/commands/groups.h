// Groups: named, coloured buckets for tasks. A task belongs to at most one group through its
// group_id; deleting a group leaves a tombstone and moves its live tasks to no group.
#pragma once

#include <cstdint>
#include <string>

#include "lib/call.h"

namespace voded {

struct Group {
  std::string id;
  std::string name;
  std::string color;
  int32_t sort_order = 0;
};

Json cmd_groups_list(Call& c);
Json cmd_group_create(Call& c);
Json cmd_group_rename(Call& c);
Json cmd_group_set_color(Call& c);
Json cmd_groups_reorder(Call& c);
Json cmd_group_delete(Call& c);

}  // namespace voded
