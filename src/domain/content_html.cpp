#include "domain/content_html.h"

#include <gumbo.h>
#include <pthread.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <optional>
#include <system_error>
#include <vector>

#include "lib/text.h"

namespace voded {

namespace {

// ---- allow-lists -------------------------------------------------------------------------------

constexpr std::array<std::string_view, 2> kGlobalAttrs = {"lang", "title"};
constexpr std::array<std::string_view, 2> kLinkAttrs = {"href", "hreflang"};
constexpr std::array<std::string_view, 6> kImageAttrs = {"align", "alt", "data-media-src", "height", "src", "width"};
constexpr std::array<std::string_view, 2> kOrderedListAttrs = {"start", "type"};
constexpr std::array<std::string_view, 1> kDivAttrs = {"data-type"};

constexpr std::array<std::string_view, 27> kUrlSchemes = {
    "bitcoin", "ftp",  "ftps", "geo",  "http", "https",  "im",   "irc",  "ircs", "magnet",
    "mailto",  "mms",  "mx",   "news", "nntp", "openpgp4fpr", "sip", "sms", "smsto", "ssh",
    "tel",     "url",  "webcal", "wtai", "xmpp", "data", "brenvo-media"};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

// The serialised name of an allowed element, or nullptr. Only elements of the HTML namespace
// count: an `a` or `img` inside svg or math is a different element that browsers treat
// differently, so it is unwrapped like any other unknown element.
const char* allowed_element_name(const GumboElement& el) {
  if (el.tag_namespace != GUMBO_NAMESPACE_HTML) return nullptr;
  switch (el.tag) {
    case GUMBO_TAG_P: return "p";
    case GUMBO_TAG_BR: return "br";
    case GUMBO_TAG_A: return "a";
    case GUMBO_TAG_IMG: return "img";
    case GUMBO_TAG_STRONG: return "strong";
    case GUMBO_TAG_UL: return "ul";
    case GUMBO_TAG_OL: return "ol";
    case GUMBO_TAG_LI: return "li";
    case GUMBO_TAG_DETAILS: return "details";
    case GUMBO_TAG_SUMMARY: return "summary";
    case GUMBO_TAG_DIV: return "div";
    default: return nullptr;
  }
}

// Script and style lose their text too, whatever namespace they are in: an svg script runs and
// an svg style applies just like the HTML ones.
bool dropped_with_content(const GumboElement& el) {
  return el.tag == GUMBO_TAG_SCRIPT || el.tag == GUMBO_TAG_STYLE;
}

bool attribute_allowed(GumboTag tag, std::string_view name) {
  if (listed(kGlobalAttrs, name)) return true;
  switch (tag) {
    case GUMBO_TAG_A: return listed(kLinkAttrs, name);
    case GUMBO_TAG_IMG: return listed(kImageAttrs, name);
    case GUMBO_TAG_OL: return listed(kOrderedListAttrs, name);
    case GUMBO_TAG_DIV: return listed(kDivAttrs, name);
    default: return false;
  }
}

bool is_url_attribute(GumboTag tag, std::string_view name) {
  return (tag == GUMBO_TAG_A && name == "href") || (tag == GUMBO_TAG_IMG && name == "src");
}

bool ascii_alpha(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// The scheme of a URL as a browser finds it, lower-cased, or nothing for a relative URL. The URL
// parser strips leading and trailing C0 controls and spaces and ignores tab, LF and CR anywhere,
// so " JAVA\tSCRIPT:x" navigates to javascript: and must be judged as such.
std::optional<std::string> url_scheme(std::string_view url) {
  std::size_t begin = 0, end = url.size();
  while (begin < end && static_cast<unsigned char>(url[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(url[end - 1]) <= 0x20) --end;
  std::string scheme;
  for (std::size_t i = begin; i < end; ++i) {
    unsigned char c = static_cast<unsigned char>(url[i]);
    if (c == '\t' || c == '\n' || c == '\r') continue;
    if (c == ':') {
      if (scheme.empty()) return std::nullopt;
      return scheme;
    }
    bool ok = scheme.empty() ? ascii_alpha(c) : (ascii_alpha(c) || ascii_digit(c) || c == '+' || c == '-' || c == '.');
    if (!ok) return std::nullopt;
    scheme += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return std::nullopt;
}

bool url_allowed(std::string_view url) {
  std::optional<std::string> scheme = url_scheme(url);
  return !scheme || listed(kUrlSchemes, *scheme);
}

// ---- serialiser --------------------------------------------------------------------------------

void escape_into(std::string& out, const char* s, bool in_attribute) {
  for (; *s; ++s) {
    char c = *s;
    switch (c) {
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

void write_start_tag(std::string& out, const char* name, const GumboElement& el) {
  out += '<';
  out += name;
  for (unsigned i = 0; i < el.attributes.length; ++i) {
    const auto* attr = static_cast<const GumboAttribute*>(el.attributes.data[i]);
    // An attribute in the xlink, xml or xmlns namespace is not the HTML attribute of that name.
    if (attr->attr_namespace != GUMBO_ATTR_NAMESPACE_NONE) continue;
    std::string_view attr_name = attr->name;
    if (!attribute_allowed(el.tag, attr_name)) continue;
    if (is_url_attribute(el.tag, attr_name) && !url_allowed(attr->value)) continue;
    out += ' ';
    out += attr_name;
    out += "=\"";
    escape_into(out, attr->value, true);
    out += '"';
  }
  out += '>';
}

// Walks the parsed fragment with an explicit stack: content may nest hundreds of thousands of
// levels deep, far beyond what recursion on any thread stack could take.
std::string serialise_fragment(const GumboNode* root) {
  struct Frame {
    const GumboNode* node;
    unsigned next;
    const char* end_tag;  // nullptr for unwrapped elements and for br and img
  };
  std::string out;
  std::vector<Frame> stack;
  stack.push_back({root, 0, nullptr});
  while (!stack.empty()) {
    Frame& top = stack.back();
    const GumboVector& children = top.node->v.element.children;
    if (top.next == children.length) {
      if (top.end_tag) {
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
        const char* name = allowed_element_name(el);
        const char* end_tag = nullptr;
        if (name) {
          write_start_tag(out, name, el);
          if (el.tag != GUMBO_TAG_BR && el.tag != GUMBO_TAG_IMG) end_tag = name;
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

std::string parse_and_serialise(std::string_view html) {
  GumboOptions options = kGumboDefaultOptions;
  // Gumbo copies the open-element stack into every error record; on broken deep markup that grows
  // quadratically, and the records are never read here.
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

// Gumbo frees its tree recursively, one frame per level of nesting: 333,000 nested `<q>` (the
// deepest 1,000,000 characters can go) overflow an 8 MiB stack and need about 12 MiB. The stack
// is reserved address space; pages are only touched as deep as the input actually goes.
constexpr std::size_t kParseStackBytes = std::size_t{128} << 20;
constexpr std::size_t kInlineParseBytes = 16 * 1024;

struct ParseJob {
  std::string_view html;
  std::string result;
  std::exception_ptr failure;
};

void* parse_job_main(void* arg) {
  auto* job = static_cast<ParseJob*>(arg);
  try {
    job->result = parse_and_serialise(job->html);
  } catch (...) {
    job->failure = std::current_exception();
  }
  return nullptr;
}

std::string parse_on_large_stack(std::string_view html) {
  ParseJob job{html, {}, nullptr};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kParseStackBytes);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, parse_job_main, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) throw std::system_error(rc, std::generic_category(), "HTML parser thread");
  pthread_join(thread, nullptr);
  if (job.failure) std::rethrow_exception(job.failure);
  return std::move(job.result);
}

// ---- bounding the parser's work ----------------------------------------------------------------

// The HTML parser's tree building costs time in proportion to the depth of open elements for every
// tag, and tangled markup (an end tag that closes elements left open, a formatting element closed
// by its parent and re-opened at the next text) grows that depth without bound: 100,000 nested
// elements or 60,000 re-opened ones take minutes. No document the editor writes nests a tenth of
// this deep, carries a tenth of these attributes on one element, or closes elements out of order.
constexpr std::size_t kMaxNesting = 256;
constexpr std::size_t kMaxAttributes = 64;

bool html_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

bool void_element(std::string_view name) {
  static constexpr std::array<std::string_view, 15> kVoid = {"area", "base", "br",   "col",   "embed",
                                                             "hr",   "img",  "input", "keygen", "link",
                                                             "meta", "param", "source", "track", "wbr"};
  return listed(kVoid, name);
}

// Elements whose content the parser reads as text up to their end tag.
bool raw_text_element(std::string_view name) {
  static constexpr std::array<std::string_view, 9> kRaw = {"script",   "style",   "textarea", "title",    "xmp",
                                                           "iframe",   "noembed", "noframes", "plaintext"};
  return listed(kRaw, name);
}

bool implicitly_closes_its_kind(std::string_view name) {
  static constexpr std::array<std::string_view, 9> kSelfClosing = {"p", "li", "dt", "dd", "option", "tr", "td", "th",
                                                                   "a"};
  return listed(kSelfClosing, name);
}

std::size_t find_ascii_nocase(std::string_view s, std::string_view what, std::size_t from) {
  for (std::size_t i = from; i + what.size() <= s.size(); ++i) {
    std::size_t k = 0;
    while (k < what.size() && (s[i + k] | 0x20) == what[k]) ++k;
    if (k == what.size()) return i;
  }
  return std::string_view::npos;
}

// When the markup is tangled, too deep or has an element with too many attributes: the same
// markup with every element closed where the tags say, end tags of elements that are not open
// dropped, elements beyond kMaxNesting unwrapped (their content kept) and attributes beyond
// kMaxAttributes dropped. Otherwise nothing: clean markup is parsed exactly as given. The result
// still goes through the parser and the allow-lists; this only bounds their work.
std::optional<std::string> untangle_markup(std::string_view html) {
  const std::size_t n = html.size();
  std::string out;
  out.reserve(n);
  std::vector<std::string> open;
  std::vector<std::pair<std::string, std::size_t>> unwrapped;  // name, count still to drop
  bool tangled = false;
  // Closes the open elements above the first `keep`, innermost first.
  auto close_down_to = [&](std::size_t keep) {
    while (open.size() > keep) {
      out += "</";
      out += open.back();
      out += '>';
      open.pop_back();
    }
  };
  std::size_t i = 0;
  while (i < n) {
    const std::size_t lt = html.find('<', i);
    if (lt == std::string_view::npos) {
      out.append(html.substr(i));
      break;
    }
    out.append(html.substr(i, lt - i));
    i = lt;
    if (html.substr(i, 4) == "<!--") {
      const std::size_t close = html.find("-->", i + 4);
      const std::size_t end = close == std::string_view::npos ? n : close + 3;
      out.append(html.substr(i, end - i));
      i = end;
      continue;
    }
    const bool is_end = i + 1 < n && html[i + 1] == '/';
    std::size_t p = i + (is_end ? 2 : 1);
    if (p < n && (html[p] == '!' || html[p] == '?') && !is_end) {
      const std::size_t close = html.find('>', p);
      const std::size_t end = close == std::string_view::npos ? n : close + 1;
      out.append(html.substr(i, end - i));
      i = end;
      continue;
    }
    if (p >= n || !ascii_alpha(static_cast<unsigned char>(html[p]))) {
      out += '<';
      ++i;
      continue;
    }
    const std::size_t name_begin = p;
    while (p < n && !html_space(html[p]) && html[p] != '/' && html[p] != '>') ++p;
    std::string name(html.substr(name_begin, p - name_begin));
    for (char& c : name) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    // Attributes, each ending at the recorded offset; quoted values may hold ">".
    std::size_t attributes = 0, kept_end = p;
    bool closed = false;
    while (p < n) {
      while (p < n && (html_space(html[p]) || html[p] == '/')) ++p;
      if (p >= n) break;
      if (html[p] == '>') {
        closed = true;
        ++p;
        break;
      }
      const std::size_t attr_begin = p++;
      while (p < n && !html_space(html[p]) && html[p] != '/' && html[p] != '>' && html[p] != '=') ++p;
      std::size_t q = p;
      while (q < n && html_space(html[q])) ++q;
      if (q < n && html[q] == '=') {
        ++q;
        while (q < n && html_space(html[q])) ++q;
        if (q < n && (html[q] == '"' || html[q] == '\'')) {
          const std::size_t close = html.find(html[q], q + 1);
          p = close == std::string_view::npos ? n : close + 1;
        } else {
          p = q;
          while (p < n && !html_space(html[p]) && html[p] != '>') ++p;
        }
      }
      (void)attr_begin;
      if (++attributes <= kMaxAttributes) kept_end = p;
    }
    if (!closed) {
      // A tag cut off by the end of the text is dropped by the parser either way.
      out.append(html.substr(i));
      break;
    }
    const std::string_view tag = html.substr(i, p - i);
    i = p;

    if (is_end) {
      auto dropped = std::find_if(unwrapped.begin(), unwrapped.end(), [&](const auto& u) { return u.first == name; });
      if (dropped != unwrapped.end()) {
        if (--dropped->second == 0) unwrapped.erase(dropped);
        continue;
      }
      if (!open.empty() && open.back() == name) {
        open.pop_back();
        out.append(tag);
        continue;
      }
      tangled = true;
      auto at = std::find(open.rbegin(), open.rend(), name);
      if (at != open.rend()) close_down_to(static_cast<std::size_t>(open.rend() - at) - 1);
      continue;
    }

    // A start tag that the parser lets close an open element of its own kind (a paragraph or item
    // written without its end tag, a link inside a link) closes it here too.
    if (implicitly_closes_its_kind(name)) {
      auto at = std::find(open.rbegin(), open.rend(), name);
      if (at != open.rend() && (at == open.rbegin() || name == "a")) close_down_to(static_cast<std::size_t>(open.rend() - at) - 1);
    }
    if (attributes > kMaxAttributes) {
      tangled = true;
      out.append(html.substr(lt, kept_end - lt));
      out += '>';
    } else if (!void_element(name) && open.size() >= kMaxNesting) {
      tangled = true;
      auto dropped = std::find_if(unwrapped.begin(), unwrapped.end(), [&](const auto& u) { return u.first == name; });
      if (dropped == unwrapped.end()) {
        unwrapped.emplace_back(name, 1);
      } else {
        ++dropped->second;
      }
      continue;
    } else {
      out.append(tag);
    }
    if (void_element(name)) continue;
    open.push_back(name);
    if (raw_text_element(name)) {
      // Its text runs to its own end tag, which the loop then reads like any other.
      const std::size_t close = find_ascii_nocase(html, "</" + name, i);
      const std::size_t end = close == std::string_view::npos ? n : close;
      out.append(html.substr(i, end - i));
      i = end;
    }
  }
  if (!tangled) return std::nullopt;
  return out;
}

std::string parse_within_bounds(std::string_view html) {
  // Each level of nesting takes at least three bytes ("<q>"), so a small input cannot go deep
  // enough to matter on any thread's stack (16 KiB: under 6,000 levels, about 200 KiB). Small
  // bodies, such as the one paragraph of each new task, skip the cost of a thread.
  if (html.size() < kInlineParseBytes) return parse_and_serialise(html);
  return parse_on_large_stack(html);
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
  std::string word(rest.substr(start, i - start));
  for (char& c : word) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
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
  if (std::optional<std::string> untangled = untangle_markup(html)) return parse_within_bounds(*untangled);
  return parse_within_bounds(html);
}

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
