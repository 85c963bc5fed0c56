#include "domain/content_html.h"

#include <gumbo.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "domain/content_html_prepass.h"
#include "domain/content_html_tables.h"
#include "lib/text.h"

// How content is cleaned, and why its cost is bounded for every input.
//
// The input is read once by the pre-pass (content_html_prepass.cpp), which is a tokenizer and tree
// builder of its own: it reads tags, text, comments, raw-text elements (script, style, textarea,
// ...) and svg/math content the way an HTML parser does, applies the allow-lists
// (content_html_tables.h), and writes a new document, `clean`, that holds only text (every "<"
// escaped) and tags of the allowed elements with their allowed attributes in double quotes.
// Comments, doctypes and processing instructions are dropped there, raw text becomes escaped text
// or nothing, and elements outside the list leave their content in place. The HTML parser (gumbo)
// then parses `clean`, never the input, and the allow-list walk below serialises its tree:
// whatever the pre-pass got wrong, only allowed markup can come out.
//
// `clean` holds one thing more: an empty comment, "<!---->", where a tag, a comment or a NUL was
// dropped between two pieces of text that would otherwise join into one character reference
// ("&am<b>p;" is the text "&amp;" and must not become an ampersand). The parser ends the reference
// there and keeps nothing of the comment.
//
// On markup the editor never writes, the pre-pass departs on purpose from the HTML tree builder
// where following it would keep only what tangling makes, or cost more than its bounds allow:
// - a stray "</p>" closes nothing and adds no empty paragraph;
// - tables lose their tags and nothing is foster-parented out of them: what stands in a table, in
//   a cell or between its parts, stays where it was written;
// - a list item more than 32 written elements inside its list that closes no open item, and any
//   allowed element the parser would close or move (a block in a paragraph that a button keeps
//   open, for one), are left out with their content kept;
// - elements deeper than 256 levels stay open, and close and hide what they would at any depth,
//   but are not written: their content is kept without their tags;
// - only the first 64 attributes of a tag are read, at most 32 formatting elements are kept to be
//   opened again after a block closes them, and after 256 KiB of start tags opened again that way
//   formatting closed by a block stays closed.
//
// The pre-pass writes `clean` so that the parser keeps every element exactly where it stands, and
// its own work is bounded whatever the input (the argument is at the top of its file). The parser
// reads only `clean`, whose tags carry the allowed names and a few attributes each, and the walk
// of its tree visits every node once, with an explicit stack as deep as the tree (at most the
// pre-pass's nesting bound, plus one), checking each attribute against fixed lists. No step
// depends on how the input is tangled: the whole costs O(n log n) in the input's length, the
// logarithm only in the pre-pass's name lookups.

namespace voded {

namespace {

using content_html::AllowedElement;
using content_html::kAllowedElements;
using content_html::kReplacementCharacter;

// The allowed element a parsed node is, if any. Only elements of the HTML namespace count: an `a`
// or `img` inside svg or math is a different element that browsers treat differently.
const AllowedElement* allowed_element(const GumboElement& el) {
  static const std::array<const AllowedElement*, GUMBO_TAG_LAST + 1> kByGumboTag = [] {
    std::array<const AllowedElement*, GUMBO_TAG_LAST + 1> rows{};
    for (const AllowedElement& row : kAllowedElements) rows[row.gumbo] = &row;
    return rows;
  }();
  if (el.tag_namespace != GUMBO_NAMESPACE_HTML || el.tag > GUMBO_TAG_LAST) return nullptr;
  return kByGumboTag[el.tag];
}

bool dropped_with_content(const GumboElement& el) {
  return el.tag == GUMBO_TAG_SCRIPT || el.tag == GUMBO_TAG_STYLE;
}

// The parser reads a control character other than tab, LF, FF and CR, DEL, a C1 control and a
// noncharacter as U+FFFD where it stands in the text, but keeps it where a reference spells it
// ("&#1;", "&#x81;", "&#xFDD0;"); it reads a CR, and a CR LF pair, as LF, where "&#13;" gives a CR.
// Written as it was parsed, such a character would read back otherwise on the next save, so the
// walk writes what that reading makes of it: U+FFFD, or LF for a CR. The stored HTML then reads
// back as itself, and the plain text derived from it holds the same characters. Writing them as
// references instead would not last: the editor serialises its document without references, and
// its next save would send them raw. Answers the length of the UTF-8 sequence at `s` (valid
// UTF-8, as the parser writes it) when it is such a character, else 0.
std::size_t read_back_as_replacement(const char* s) {
  const auto b = [s](int k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(0);
  if (c < 0x20) return c == '\t' || c == '\n' || c == '\f' || c == '\r' ? 0 : 1;
  if (c == 0x7F) return 1;
  if (c == 0xC2) return b(1) >= 0x80 && b(1) <= 0x9F ? 2 : 0;  // U+0080 to U+009F
  if (c == 0xEF) {
    if (b(1) == 0xB7) return b(2) >= 0x90 && b(2) <= 0xAF ? 3 : 0;  // U+FDD0 to U+FDEF
    return b(1) == 0xBF && (b(2) == 0xBE || b(2) == 0xBF) ? 3 : 0;  // U+FFFE, U+FFFF
  }
  // The last two code points of every supplementary plane.
  if (c >= 0xF0 && c <= 0xF4) return (b(1) & 0x0F) == 0x0F && b(2) == 0xBF && (b(3) == 0xBE || b(3) == 0xBF) ? 4 : 0;
  return 0;
}

void escape_into(std::string& out, const char* s, bool in_attribute) {
  for (; *s; ++s) {
    char c = *s;
    if (const std::size_t length = read_back_as_replacement(s)) {
      out += kReplacementCharacter;
      s += length - 1;
      continue;
    }
    switch (c) {
      case '\r':
        if (s[1] != '\n') out += '\n';
        break;
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"':
        if (in_attribute) {
          out += "&quot;";
        } else {
          out += c;
        }
        break;
      case '\xC2':
        if (s[1] == '\xA0') {
          out += "&nbsp;";
          ++s;
        } else {
          out += c;
        }
        break;
      default: out += c;
    }
  }
}

void write_start_tag(std::string& out, const AllowedElement& row, const GumboElement& el) {
  out += '<';
  out += row.name;
  for (unsigned i = 0; i < el.attributes.length; ++i) {
    const auto* attr = static_cast<const GumboAttribute*>(el.attributes.data[i]);
    // An attribute in the xlink, xml or xmlns namespace is not the HTML attribute of that name.
    if (attr->attr_namespace != GUMBO_ATTR_NAMESPACE_NONE) continue;
    std::string_view attr_name = attr->name;
    if (!content_html::attribute_allowed(row.tag, attr_name)) continue;
    if (content_html::is_url_attribute(row.tag, attr_name) && !content_html::url_allowed(attr->value)) continue;
    out += ' ';
    out += attr_name;
    out += "=\"";
    escape_into(out, attr->value, true);
    out += '"';
  }
  out += '>';
}

// Walks the parsed fragment with an explicit stack rather than by recursion.
std::string serialise_fragment(const GumboNode* root) {
  struct Frame {
    const GumboNode* node;
    unsigned next;
    std::string_view end_tag;  // empty for unwrapped elements and void ones
  };
  std::string out;
  std::vector<Frame> stack;
  stack.push_back({root, 0, {}});
  while (!stack.empty()) {
    Frame& top = stack.back();
    const GumboVector& children = top.node->v.element.children;
    if (top.next == children.length) {
      if (!top.end_tag.empty()) {
        out += "</";
        out += top.end_tag;
        out += '>';
      }
      stack.pop_back();
      continue;
    }
    const auto* node = static_cast<const GumboNode*>(children.data[top.next++]);
    switch (node->type) {
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_WHITESPACE:
      case GUMBO_NODE_CDATA:
        escape_into(out, node->v.text.text, false);
        break;
      case GUMBO_NODE_ELEMENT:
      case GUMBO_NODE_TEMPLATE: {
        const GumboElement& el = node->v.element;
        if (dropped_with_content(el)) break;
        std::string_view end_tag;
        if (const AllowedElement* row = allowed_element(el)) {
          write_start_tag(out, *row, el);
          if (!row->void_element) end_tag = row->name;
        }
        stack.push_back({node, 0, end_tag});  // `top` is not used past this point
        break;
      }
      case GUMBO_NODE_COMMENT:
      case GUMBO_NODE_DOCUMENT:
        break;
    }
  }
  return out;
}

// The clean document nests no deeper than the pre-pass's bound, a few hundred levels, so the
// parser's recursive freeing of its tree fits on any thread's stack.
std::string parse_and_serialise(std::string_view html) {
  GumboOptions options = kGumboDefaultOptions;
  // Error records are never read here, and each one copies the stack of open elements.
  options.max_errors = 0;
  options.fragment_context = GUMBO_TAG_DIV;
  options.fragment_namespace = GUMBO_NAMESPACE_HTML;
  GumboOutput* parsed = gumbo_parse_with_options(&options, html.data(), html.size());
  struct Release {
    const GumboOptions& options;
    GumboOutput* parsed;
    ~Release() { gumbo_destroy_output(&options, parsed); }
  } release{options, parsed};
  // In fragment mode the root `html` element stands for the context: its children are the fragment.
  return serialise_fragment(parsed->root);
}

// ---- plain text --------------------------------------------------------------------------------

bool white_space_at(std::string_view s, std::size_t i, std::size_t& next) {
  UChar32 cp;
  int32_t pos = static_cast<int32_t>(i);
  U8_NEXT(s.data(), pos, static_cast<int32_t>(s.size()), cp);
  next = static_cast<std::size_t>(pos);
  return cp >= 0 && u_isUWhiteSpace(cp);
}

// Whether a tag's text (what stood between "<" and ">") names an element that ends a line.
bool ends_line(std::string_view tag) {
  std::string t = trim_ws(tag);
  std::string_view rest = t;
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  std::size_t i = 0, next = 0;
  while (i < rest.size() && white_space_at(rest, i, next)) i = next;
  std::size_t start = i;
  while (i < rest.size() && !white_space_at(rest, i, next)) i = next;
  const std::string word = ascii_lowered(rest.substr(start, i - start));
  return word == "p" || word == "br" || word == "li" || word == "summary";
}

// One left-to-right pass: what a reference yields is never decoded again.
std::string decode_references(std::string_view s) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kRefs = {{
      {"&nbsp;", " "}, {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}}};
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    bool decoded = false;
    if (s[i] == '&') {
      for (const auto& [ref, value] : kRefs) {
        if (s.substr(i, ref.size()) == ref) {
          out += value;
          i += ref.size();
          decoded = true;
          break;
        }
      }
    }
    if (!decoded) out += s[i++];
  }
  return out;
}

}  // namespace

std::string sanitize_content_html(std::string_view html) {
  if (char_count(html) > kContentLimit) return {};
  return parse_and_serialise(content_html::clean_document(html));
}

std::size_t sanitize_pre_pass_steps(std::string_view html) { return content_html::clean_document_steps(html); }

std::string content_plain_text(std::string_view html) {
  std::string raw;
  std::string tag;
  bool in_tag = false;
  for (char c : html) {
    if (c == '<') {
      in_tag = true;
      tag.clear();
    } else if (c == '>') {
      in_tag = false;
      if (ends_line(tag) && (raw.empty() || raw.back() != '\n')) raw += '\n';
    } else if (in_tag) {
      tag += c;
    } else {
      raw += c;
    }
  }

  std::string decoded = decode_references(raw);
  std::string out;
  std::size_t start = 0;
  while (start <= decoded.size()) {
    std::size_t end = decoded.find('\n', start);
    if (end == std::string::npos) end = decoded.size();
    // Trimming also takes the carriage return of a CR LF break.
    std::string line = trim_ws(std::string_view(decoded).substr(start, end - start));
    if (!line.empty()) {
      if (!out.empty()) out += '\n';
      out += line;
    }
    start = end + 1;
  }
  return out;
}

}  // namespace voded