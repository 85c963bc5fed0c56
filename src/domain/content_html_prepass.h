// The content sanitiser's pre-pass: reads markup as an HTML tokenizer and tree builder do and
// writes a clean document of the allowed elements only, for the parser to read instead.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace voded::content_html {

// The clean document of `html`: text, and the allowed elements with their allowed attributes,
// each written where the parser keeps it.
std::string clean_document(std::string_view html);

// The steps the pre-pass takes on `html`: pushes and pops of open elements, comparisons of names,
// entries of its lists looked at.
std::size_t clean_document_steps(std::string_view html);

}  // namespace voded::content_html
