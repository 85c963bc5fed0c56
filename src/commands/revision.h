// The revision map of a task: for each field key the stamp of that field's last write, stored as
// compact JSON with its keys in byte order.
#pragma once

#include <string>
#include <string_view>

namespace voded {

// Sets `key` to `stamp` in the stored map text and answers the new text. Members it does not
// touch are carried over unchanged. Throws CommandError("битая версия поля: ...") when the stored
// text is not a JSON object (null counts as an empty one).
std::string set_rev_field(std::string_view rev, std::string_view key, const std::string& stamp);

}  // namespace voded
