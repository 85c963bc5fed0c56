// Reading one request text {"cmd": ..., "args": {...}}: the pages send images and icon pixels as
// JSON arrays of numbers, and a JSON node per byte costs some 80 times the image's size. An array
// of numbers 0 to 255 that is a direct member of `args` is read straight into a byte string (a
// binary value); the dispatcher turns it back into numbers for every argument that is not a byte
// array, so nothing but the memory it takes is different. An integer written beyond 64 bits, which
// the library reads as a floating-point number, is noted with its text.
#pragma once

#include <string>
#include <string_view>

#include "lib/dispatch.h"

namespace voded {

// The request's JSON value, or a discarded value when the text is not JSON. With `wide`, the
// integer literals that no 64-bit integer holds go there by their place (see WideIntegers).
Json parse_request_json(std::string_view text, WideIntegers* wide = nullptr);

// A key as one step of a JSON pointer: "~" and "/" written "~0" and "~1".
std::string json_pointer_token(std::string_view key);

// A byte string back into its array of numbers; any other value stays as it is.
void expand_byte_string(Json& value);
// The same for every member of `args`.
void expand_byte_strings(Json& args);

}  // namespace voded
