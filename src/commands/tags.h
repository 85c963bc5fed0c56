// Tags and task-tag links. A link counts while its deleted_hlc is NULL; unlinking keeps the row
// as a tombstone and linking the pair again revives that same row.
#pragma once

#include <string>

#include "lib/call.h"
#include "lib/db.h"

namespace voded {

struct Tag {
  std::string id;
  std::string name;
  std::string color;
};

Json cmd_tags_list(Call& c);
Json cmd_tag_create(Call& c);
Json cmd_tag_rename(Call& c);
Json cmd_tag_set_color(Call& c);
Json cmd_tag_delete(Call& c);
Json cmd_task_tags(Call& c);
Json cmd_task_set_tags(Call& c);

}  // namespace voded
