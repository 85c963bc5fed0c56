// The content sanitiser's tables: the elements its tree building knows, the allowed elements with
// what each may carry, and the allowed URL schemes. Shared by the pre-pass and the walk.
#pragma once

#include <gumbo.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace voded::content_html {

enum class Tag : std::uint8_t {
  Other,
  // The allowed elements, in the order of their rows in kAllowedElements.
  P, Br, A, Img, Strong, Ul, Ol, Li, Details, Summary, Div,
  // Elements with tree-building rules of their own.
  Html, Head, Body, Frameset, Frame, Meta, Title, Textarea, Style, Noframes, Iframe, Noembed, Xmp, Script,
  Plaintext, Svg, Math, Image, Hr, Input, Param, Button, Nobr, Option, Table, Caption, Colgroup, Col,
  TableSection, Tr, Cell, Heading, Pre, Dd, Dt, Template,
};

enum : std::uint32_t {
  kSpecial = 1u << 0,      // the parser's "special" category
  kClosesP = 1u << 1,      // its start tag closes an open paragraph
  kScope = 1u << 2,        // bounds "in scope"
  kButtonScope = 1u << 3,  // bounds "in button scope" too
  kListScope = 1u << 4,    // bounds "in list item scope" too
  kTableScope = 1u << 5,   // bounds "in table scope"
  kFormatting = 1u << 6,   // a formatting element (closed by the adoption rules)
  kMarker = 1u << 7,       // puts a marker in the formatting list: what opens inside ends with it
};
constexpr std::uint32_t kBlock = kSpecial | kClosesP;

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

constexpr std::array<std::string_view, 2> kGlobalAttrs = {"lang", "title"};
constexpr std::array<std::string_view, 2> kLinkAttrs = {"href", "hreflang"};
constexpr std::array<std::string_view, 6> kImageAttrs = {"align", "alt", "data-media-src", "height", "src", "width"};
constexpr std::array<std::string_view, 2> kOrderedListAttrs = {"start", "type"};
constexpr std::array<std::string_view, 1> kDivAttrs = {"data-type"};

// One row for each element content may hold, with all that the pre-pass, the allow-lists and the
// walk know of it: an element is allowed exactly when it has a row, so adding or removing one
// changes every part at once.
struct AllowedElement {
  Tag tag;
  std::string_view name;
  GumboTag gumbo;                                // the parser's tag for it
  std::uint32_t flags;                           // its category in tree building
  std::span<const std::string_view> attributes;  // what it may carry besides kGlobalAttrs
  std::string_view url_attribute;                // the one whose URL scheme is checked, if any
  bool void_element;                             // has no content and no end tag
};

constexpr std::array<AllowedElement, 11> kAllowedElements = {{
    {Tag::P, "p", GUMBO_TAG_P, kBlock, {}, {}, false},
    {Tag::Br, "br", GUMBO_TAG_BR, kSpecial, {}, {}, true},
    {Tag::A, "a", GUMBO_TAG_A, kFormatting, kLinkAttrs, "href", false},
    {Tag::Img, "img", GUMBO_TAG_IMG, kSpecial, kImageAttrs, "src", true},
    {Tag::Strong, "strong", GUMBO_TAG_STRONG, kFormatting, {}, {}, false},
    {Tag::Ul, "ul", GUMBO_TAG_UL, kBlock | kListScope, {}, {}, false},
    {Tag::Ol, "ol", GUMBO_TAG_OL, kBlock | kListScope, kOrderedListAttrs, {}, false},
    {Tag::Li, "li", GUMBO_TAG_LI, kSpecial, {}, {}, false},
    {Tag::Details, "details", GUMBO_TAG_DETAILS, kBlock, {}, {}, false},
    {Tag::Summary, "summary", GUMBO_TAG_SUMMARY, kBlock, {}, {}, false},
    {Tag::Div, "div", GUMBO_TAG_DIV, kBlock, kDivAttrs, {}, false},
}};

// The rows stand in the order of their tags, right after Tag::Other, so a tag finds its row by
// its value.
constexpr bool rows_in_tag_order() {
  for (std::size_t i = 0; i < kAllowedElements.size(); ++i) {
    if (static_cast<std::size_t>(kAllowedElements[i].tag) != i + 1) return false;
  }
  return static_cast<std::size_t>(Tag::Html) == kAllowedElements.size() + 1;
}
static_assert(rows_in_tag_order(), "every allowed tag has its row, in the order of the tags");

// An allowed element's place in kAllowedElements; past its end for any other tag (Tag::Other
// wraps around).
constexpr std::size_t allowed_index(Tag tag) { return static_cast<std::size_t>(tag) - 1; }

// The row of an allowed element, or nullptr.
constexpr const AllowedElement* allowed_row(Tag tag) {
  const std::size_t i = allowed_index(tag);
  return i < kAllowedElements.size() ? &kAllowedElements[i] : nullptr;
}

constexpr bool allowed(Tag tag) { return allowed_row(tag) != nullptr; }

constexpr std::string_view allowed_name(Tag tag) { return kAllowedElements[allowed_index(tag)].name; }

constexpr bool listed(std::span<const std::string_view> list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

constexpr bool attribute_allowed(Tag tag, std::string_view name) {
  if (listed(kGlobalAttrs, name)) return true;
  const AllowedElement* row = allowed_row(tag);
  return row && listed(row->attributes, name);
}

// Whether some allowed element may carry an attribute of this name.
constexpr bool allowed_on_some_element(std::string_view name) {
  if (listed(kGlobalAttrs, name)) return true;
  return std::any_of(kAllowedElements.begin(), kAllowedElements.end(),
                     [name](const AllowedElement& row) { return listed(row.attributes, name); });
}

constexpr std::size_t longest_allowed_attribute() {
  std::size_t longest = 0;
  for (std::string_view a : kGlobalAttrs) longest = std::max(longest, a.size());
  for (const AllowedElement& row : kAllowedElements) {
    for (std::string_view a : row.attributes) longest = std::max(longest, a.size());
  }
  return longest;
}

constexpr bool is_url_attribute(Tag tag, std::string_view name) {
  const AllowedElement* row = allowed_row(tag);
  return row && !row->url_attribute.empty() && name == row->url_attribute;
}

// The longest end tag a re-opened formatting element needs.
constexpr std::size_t longest_formatting_end_tag() {
  std::size_t longest = 0;
  for (const AllowedElement& row : kAllowedElements) {
    if (row.flags & kFormatting) longest = std::max(longest, std::string_view("</>").size() + row.name.size());
  }
  return longest;
}

// The tag of an element and its category in tree building, by its lower-case name; Tag::Other
// with no flags for a name the tree builder has no rule for.
struct ElementInfo {
  Tag tag;
  std::uint32_t flags;
};
const ElementInfo& element_info(std::string_view name);

// Whether a URL may stand in a URL attribute: a relative one, or one of a listed scheme.
bool url_allowed(std::string_view url);

}  // namespace voded::content_html
