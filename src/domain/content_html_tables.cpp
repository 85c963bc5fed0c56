/*
 * Answers two questions from fixed data: which tree-building tag and flags an element name has,
 * and whether a URL's scheme is on the allow-list. The element table is filled on the first call
 * from the literal rows here, the header's kAllowedElements and two lists of names that need flags
 * but no tag of their own; after that it is only read. The two halves share no state. Both compare
 * bytes exactly, so element names must arrive in lower case, while schemes are lower-cased here
 * first.
 */
#include "domain/content_html_tables.h"

#include <optional>
#include <string>
#include <unordered_map>

#include "lib/text.h"

namespace voded::content_html {

// A hash table of fixed names, built once: a lookup hashes no more than the longest of them (a
// longer name is unknown without one) and compares within a bucket whose size the fixed names
// alone decide, so no input can slow it.
const ElementInfo& element_info(std::string_view name) {
  // The keys are views into string literals, which live as long as the program, so the table owns
  // no text.
  static const std::unordered_map<std::string_view, ElementInfo> kTable = [] {
    std::unordered_map<std::string_view, ElementInfo> t = {
        {"html", {Tag::Html, kSpecial}},
        {"head", {Tag::Head, kSpecial}},
        {"body", {Tag::Body, kSpecial}},
        {"frameset", {Tag::Frameset, kSpecial}},
        {"frame", {Tag::Frame, kSpecial}},
        {"base", {Tag::Meta, kSpecial}},
        {"basefont", {Tag::Meta, kSpecial}},
        {"bgsound", {Tag::Meta, kSpecial}},
        {"link", {Tag::Meta, kSpecial}},
        {"meta", {Tag::Meta, kSpecial}},
        {"title", {Tag::Title, kSpecial}},
        {"textarea", {Tag::Textarea, kSpecial}},
        {"style", {Tag::Style, kSpecial}},
        {"noframes", {Tag::Noframes, kSpecial}},
        {"iframe", {Tag::Iframe, kSpecial}},
        {"noembed", {Tag::Noembed, kSpecial}},
        {"xmp", {Tag::Xmp, kSpecial}},
        {"script", {Tag::Script, kSpecial}},
        {"plaintext", {Tag::Plaintext, kSpecial}},
        {"svg", {Tag::Svg, 0}},
        {"math", {Tag::Math, 0}},
        {"image", {Tag::Image, 0}},
        {"hr", {Tag::Hr, kSpecial}},
        {"area", {Tag::Input, kSpecial}},
        {"embed", {Tag::Input, kSpecial}},
        {"input", {Tag::Input, kSpecial}},
        {"keygen", {Tag::Input, kSpecial}},
        {"wbr", {Tag::Input, kSpecial}},
        {"param", {Tag::Param, kSpecial}},
        {"source", {Tag::Param, kSpecial}},
        {"track", {Tag::Param, kSpecial}},
        {"button", {Tag::Button, kSpecial | kButtonScope}},
        {"nobr", {Tag::Nobr, kFormatting}},
        {"option", {Tag::Option, 0}},
        {"optgroup", {Tag::Option, 0}},
        {"table", {Tag::Table, kBlock | kScope | kTableScope}},
        {"caption", {Tag::Caption, kSpecial | kScope | kMarker}},
        {"colgroup", {Tag::Colgroup, kSpecial}},
        {"col", {Tag::Col, kSpecial}},
        {"tbody", {Tag::TableSection, kSpecial}},
        {"thead", {Tag::TableSection, kSpecial}},
        {"tfoot", {Tag::TableSection, kSpecial}},
        {"tr", {Tag::Tr, kSpecial}},
        {"td", {Tag::Cell, kSpecial | kScope | kMarker}},
        {"th", {Tag::Cell, kSpecial | kScope | kMarker}},
        {"h1", {Tag::Heading, kBlock}},
        {"h2", {Tag::Heading, kBlock}},
        {"h3", {Tag::Heading, kBlock}},
        {"h4", {Tag::Heading, kBlock}},
        {"h5", {Tag::Heading, kBlock}},
        {"h6", {Tag::Heading, kBlock}},
        {"pre", {Tag::Pre, kBlock}},
        {"listing", {Tag::Pre, kBlock}},
        {"form", {Tag::Other, kBlock}},
        {"dd", {Tag::Dd, kSpecial}},
        {"dt", {Tag::Dt, kSpecial}},
        {"template", {Tag::Template, kSpecial | kScope | kTableScope | kMarker}},
        {"applet", {Tag::Other, kSpecial | kScope | kMarker}},
        {"marquee", {Tag::Other, kSpecial | kScope | kMarker}},
        {"object", {Tag::Other, kSpecial | kScope | kMarker}},
        {"noscript", {Tag::Other, kSpecial}},
        {"select", {Tag::Other, kSpecial}},
    };
    // The allowed elements come from their own rows, so their flags are written in one place.
    // emplace keeps an entry that already exists: a name also listed above would keep the tag and
    // flags given there, not those of its row.
    for (const AllowedElement& row : kAllowedElements) t.emplace(row.name, ElementInfo{row.tag, row.flags});
    for (std::string_view n : {"address", "article", "aside", "blockquote", "center", "dialog", "dir", "dl", "fieldset",
                               "figcaption", "figure", "footer", "header", "hgroup", "main", "menu", "nav", "search",
                               "section"}) {
      t.emplace(n, ElementInfo{Tag::Other, kBlock});
    }
    // "a" and "strong" are formatting elements too but get the flag from their rows, and "nobr"
    // stands above because it has a tag of its own.
    for (std::string_view n : {"b", "big", "code", "em", "font", "i", "s", "small", "strike", "tt", "u"}) {
      t.emplace(n, ElementInfo{Tag::Other, kFormatting});
    }
    return t;
  }();
  // Computed after kTable, which it reads. The longest names, such as "blockquote", have 10 bytes,
  // so a name of 11 is answered without hashing.
  static const std::size_t kLongest =
      std::max_element(kTable.begin(), kTable.end(), [](const auto& a, const auto& b) {
        return a.first.size() < b.first.size();
      })->first.size();
  // Static because the function returns a reference, which must outlive the call.
  static const ElementInfo kUnknown{Tag::Other, 0};
  if (name.size() > kLongest) return kUnknown;
  auto it = kTable.find(name);
  // Both branches are const ElementInfo lvalues, so the result refers to the table or to kUnknown
  // and not to a temporary copy.
  return it == kTable.end() ? kUnknown : it->second;
}

namespace {

// Entries must be lower case, as url_scheme returns them. The array size is explicit and changes
// with the list.
constexpr std::array<std::string_view, 27> kUrlSchemes = {
    "bitcoin", "ftp",  "ftps", "geo",  "http", "https",  "im",   "irc",  "ircs", "magnet",
    "mailto",  "mms",  "mx",   "news", "nntp", "openpgp4fpr", "sip", "sms", "smsto", "ssh",
    "tel",     "url",  "webcal", "wtai", "xmpp", "data", "brenvo-media"};

// The scheme of a URL as a browser finds it, lower-cased, or nothing for a relative URL. The URL
// parser strips leading and trailing C0 controls and spaces and ignores tab, LF and CR anywhere,
// so " JAVA\tSCRIPT:x" navigates to javascript: and must be judged as such.
std::optional<std::string> url_scheme(std::string_view url) {
  // The casts matter where char is signed: a byte of 0x80 or more would otherwise be negative,
  // pass as <= 0x20 and be stripped.
  std::size_t begin = 0, end = url.size();
  while (begin < end && static_cast<unsigned char>(url[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(url[end - 1]) <= 0x20) --end;
  std::string scheme;
  for (std::size_t i = begin; i < end; ++i) {
    const char c = url[i];
    // Skipped before any other test, so "MAIL\nTO:x" still yields "mailto".
    if (c == '\t' || c == '\n' || c == '\r') continue;
    if (c == ':') {
      // A colon with nothing before it, as in ":x", names no scheme.
      if (scheme.empty()) return std::nullopt;
      return scheme;
    }
    // A scheme starts with a letter; digits, '+', '-' and '.' count only after it.
    const bool ok = is_ascii_alpha(c) || (!scheme.empty() && (is_ascii_digit(c) || c == '+' || c == '-' || c == '.'));
    // Any other character before the first colon makes the URL relative: "img/a:b" stops at the
    // slash. Character references must be decoded beforehand, since an '&' ends the scan too.
    if (!ok) return std::nullopt;
    scheme += ascii_lower(c);
  }
  return std::nullopt;
}

}  // namespace

bool url_allowed(std::string_view url) {
  std::optional<std::string> scheme = url_scheme(url);
  // A missing scheme is tested first, as an empty optional must not be dereferenced. "page" and an
  // empty URL pass as relative, while "localhost:80" reads as the scheme "localhost" and is
  // refused.
  return !scheme || listed(kUrlSchemes, *scheme);
}

}  // namespace voded::content_html
