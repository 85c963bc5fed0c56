// Groups and tags, the two kinds of label a task carries, share their rules: a trimmed name of
// limited length, a "#RRGGBB" colour, and renaming and recolouring a live row of their table.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "lib/call.h"

namespace voded {

inline constexpr const char* kDefaultColor = "#6D5DF6";

// One kind of label: its table and its name rule.
struct LabelKind {
  const char* table;
  std::size_t name_max;    // code points
  const char* name_error;  // the answer for a name outside 1..name_max
};
inline constexpr LabelKind kGroupLabels{"groups", 50, "Название группы должно быть от 1 до 50 символов"};
inline constexpr LabelKind kTagLabels{"tags", 40, "Название тега должно быть от 1 до 40 символов"};

// The name trimmed, then 1 to name_max code points; the trimmed name is what is stored. Throws
// CommandError(name_error) otherwise.
std::string checked_label_name(const LabelKind& kind, std::string_view name);

// "#" and six hex digits after trimming, letter case kept. Answers the accepted text; throws
// CommandError otherwise.
std::string validate_color(std::string_view text);

// The bodies of group_rename and tag_rename (`id`, `name`), and of group_set_color and
// tag_set_color (`id`, `color`): an id that names no live row changes nothing.
Json rename_label(Call& c, const LabelKind& kind);
Json set_label_color(Call& c, const LabelKind& kind);

}  // namespace voded
