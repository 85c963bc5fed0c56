// SHA-256 of file contents: stored images and user fonts are named by it.
#pragma once

#include <string>
#include <string_view>

namespace voded {

// The digest as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

}  // namespace voded
