// Groups: named, coloured buckets for tasks. A task belongs to at most one group through its
// group_id; deleting a group leaves a tombstone and moves its live tasks to no group.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "lib/dispatch.h"

namespace voded {

inline constexpr const char* kDefaultColor = "#6D5DF6";

struct Group {
  std::string id;
  std::string name;
  std::string color;
  int32_t sort_order = 0;
};

Json group_json(const Group& g);

// The name rule of groups and tags: the name trimmed, then 1 to max_chars code points; the
// trimmed name is what is stored. Throws CommandError(error_text) otherwise.
std::string checked_name(std::string_view name, std::size_t max_chars, const char* error_text);

// The colour check of groups and tags: "#" and six hex digits after trimming, letter case kept.
// Answers the accepted text; throws CommandError otherwise.
std::string validate_color(std::string_view text);

Json cmd_groups_list(Call& c);
Json cmd_group_create(Call& c);
Json cmd_group_rename(Call& c);
Json cmd_group_set_color(Call& c);
Json cmd_groups_reorder(Call& c);
Json cmd_group_delete(Call& c);

}  // namespace voded
