// Writing JSON text straight into an answer, for answers too long to build as a JSON tree first.
// Every helper writes exactly the bytes that to_json_text (dispatch.h) writes for the same value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace voded {

// The text as a JSON string: the quotation mark, the backslash and the control characters escaped,
// everything else as it is; invalid UTF-8 replaced with U+FFFD like the JSON library does.
void append_json_string(std::string& out, std::string_view s);

void append_json_int(std::string& out, int64_t value);

}  // namespace voded
