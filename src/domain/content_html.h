// Task content: the HTML fragment the task card edits, cleaned to a small allow-list before it is
// stored, and the plain text that the task-list search matches against.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace voded {

// Content limit in code points, inclusive; applies to the HTML and to the plain text alike.
inline constexpr std::size_t kContentLimit = 1'000'000;

inline constexpr const char* kContentTooLargeText = "Содержание слишком большое";

// Parses `html` as a fragment inside a div and answers it serialised again with only the allowed
// elements, attributes and URL schemes. Text is escaped so that "<" and ">" appear only as tag
// delimiters. Input over kContentLimit code points gives the empty text. Never fails on input,
// and its work is bounded for every input of at most kContentLimit code points. The answer can
// be longer than its input (escaping, end tags): callers that store it check it against the limit.
// Its answer, sanitised again, comes back unchanged, so stored content survives every later save.
std::string sanitize_content_html(std::string_view html);

// For tests of that bound: the steps the cleaning before the parse takes on `html` (pushes and
// pops of open elements, comparisons of names, entries of its lists looked at).
std::size_t sanitize_pre_pass_steps(std::string_view html);

// The plain text of sanitised HTML: paragraphs, line breaks, list items and spoiler titles become
// lines; lines are trimmed and empty ones dropped. Never fails.
std::string content_plain_text(std::string_view sanitized_html);

}  // namespace voded
