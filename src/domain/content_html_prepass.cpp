#include "domain/content_html_prepass.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "domain/content_html_tables.h"
#include "lib/text.h"

// What the pre-pass writes, and why its work and the parser's are bounded for every input.
//
// `clean` is written so that the parser keeps every element exactly where it stands: each element
// is closed before its parent, and no element is written where the HTML tree builder would close
// or move it (a paragraph holds no block, a list item no list item of its own list, a link no
// link); an element that would break this is left out, its content kept. On such a document the
// parser's stack of open elements is at most kMaxNesting + 1 deep, every formatting element it
// tracks is on that stack (so it re-opens nothing), and every tag costs it at most one walk of
// that stack (a list item, whose walk costs the parser most, is written only within
// kListItemReach of its list).
//
// The pre-pass keeps every open element on its stack, however deep (only the first kMaxNesting
// are written), and follows the same rules at every depth, so that deep content keeps and hides
// what shallow content does. It never walks that stack: what the tree builder asks of it (the
// nearest open element of a name or kind, the nearest bound of a scope, the lowest element of a
// kind above a table) is answered from lists of stack positions kept per kind and per name, each
// pushed and popped with its element, by a look at the end of a list or a binary search in one.
// The one walk left, for an open list item, looks only at the kMaxNesting elements that can be
// written. Every element is pushed and popped once. At most kMaxAttributes attributes of a tag are
// looked at, the list of formatting elements holds at most kMaxFormatting entries, and the
// elements re-opened after an implicit close are paid from a fixed budget of bytes.
//
// Every container that input text keys has a worst case that no input can choose:
// - the names of open elements are kept in ordered maps, so a lookup makes at most log2(names)
//   comparisons, none longer than the name looked up, which the input paid for by writing it. A
//   hash table with a seed anyone can know would let a chosen set of names share one chain. A
//   name stays once seen, with no positions once its elements are closed: nothing is cleared, and
//   the maps hold at most one node per tag read;
// - element_info's table is a hash table of fixed names (content_html_tables.cpp says why no
//   input can slow it);
// - the attributes kept of a tag are only names some allowed element allows, once each, so the
//   list searched for repeats holds at most a dozen short names;
// - the formatting list is scanned whole, and holds at most kMaxFormatting entries.
// So the pre-pass costs O(n log n) in the input's length, the logarithm only in name lookups, with
// a constant factor set by these bounds.

namespace voded::content_html {

namespace {

// No document the editor writes nests a tenth of this deep, carries a tenth of these attributes
// on one element or keeps this many formatting elements open.
constexpr std::size_t kMaxNesting = 256;
constexpr std::size_t kMaxAttributes = 64;
constexpr std::size_t kMaxFormatting = 32;
constexpr std::size_t kListItemReach = 32;
// Bytes of start tags that may be written again for formatting elements re-opened after a block
// closed them. Ordinary markup needs a few hundred; 240 open elements re-opened after every one
// of 100,000 blocks would need hundreds of megabytes.
constexpr std::size_t kReopenBudget = std::size_t{256} << 10;

bool html_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// Drops the line break that `s` starts with, if any: an LF, a CR or a CR LF, which the parser
// reads as one LF. The first line break of a pre, listing or textarea is not content.
void drop_first_line_break(std::string_view& s) {
  if (s.starts_with('\r')) s.remove_prefix(1);
  if (s.starts_with('\n')) s.remove_prefix(1);
}
bool tag_name_end(char c) { return html_space(c) || c == '/' || c == '>'; }

enum class Ns : std::uint8_t { Html, Svg, Math };

// How the characters of a piece of text are written into the clean document.
enum class TextKind {
  Data,     // character references are the parser's to decode, exactly as they stand
  Rcdata,   // title and textarea: references decoded as in Data, a NUL read as U+FFFD
  RawText,  // raw text and CDATA: an "&" is a plain character here
};

// What an element pushed on the pre-pass's stack is besides its tag, namespace, flags and name.
struct PushOptions {
  bool hides = false;        // script or style: nothing inside it is kept
  bool integration = false;  // svg or math element whose content is parsed as HTML
  const std::string* start_tag = nullptr;  // the start tag to write, when not the one just read
};

class Cleaner {
  // Escaping and end tags make the clean document somewhat longer than its input: room is made
  // for an eighth more at the start.
  static constexpr std::size_t kCleanGrowthDivisor = 8;

 public:
  explicit Cleaner(std::string_view in)
      : in_(in), n_(in.size()), html_names_(NameOrder{&steps_}), foreign_names_(NameOrder{&steps_}) {
    clean_.reserve(n_ + n_ / kCleanGrowthDivisor);
  }

  std::string run() {
    while (pos_ < n_) {
      const std::size_t lt = in_.find('<', pos_);
      if (lt == std::string_view::npos) {
        text(in_.substr(pos_), TextKind::Data);
        break;
      }
      if (lt > pos_) text(in_.substr(pos_, lt - pos_), TextKind::Data);
      pos_ = lt;
      markup();
    }
    pop_until(0, false);
    return std::move(clean_);
  }

  // The work of the walks and containers below, counted for tests of the bound: pushes and pops,
  // comparisons of names, entries of the stack and of the formatting list looked at.
  std::size_t steps() const { return steps_; }

 private:
  // Orders names and counts each comparison.
  struct NameOrder {
    using is_transparent = void;
    std::size_t* steps;
    bool operator()(std::string_view a, std::string_view b) const {
      ++*steps;
      return a < b;
    }
  };
  // The open elements of one namespace by name, each name with the stack positions where it is
  // open, lowest first. Ordered, so that a lookup costs at most log(names) comparisons with the
  // name looked up, whatever the names are; a name stays once seen (with no positions once its
  // elements are closed), so that ordinary markup does not allocate at every tag.
  using NameIndex = std::map<std::string, std::vector<std::uint32_t>, NameOrder>;

  // The questions the tree builder asks of the stack, each answered from the positions of the open
  // elements of one kind, lowest first. Each element is added to its kinds when pushed and taken
  // out when popped, so a question costs a look at the end of one list or a binary search in it.
  enum Kind : unsigned {
    kSpecialKind,      // the bounds of scopes, by the flags of the same names
    kScopeKind,
    kButtonScopeKind,
    kListScopeKind,
    kTableScopeKind,
    kHtmlKind,         // every HTML element
    kItemBoundKind,    // special elements that end the search for an open list item: not div, p, address
    kLiKind,
    kDdDtKind,
    kTableKind,
    kHeadingKind,
    kCellKind,         // td, th, caption, colgroup: what a new cell or row closes
    kTrKind,
    kKindCount,
  };
  static constexpr std::array<std::pair<std::uint32_t, Kind>, 5> kBoundKinds = {{{kSpecial, kSpecialKind},
                                                                                  {kScope, kScopeKind},
                                                                                  {kButtonScope, kButtonScopeKind},
                                                                                  {kListScope, kListScopeKind},
                                                                                  {kTableScope, kTableScopeKind}}};

  struct Attr {
    std::string name;  // lower-cased; only names that some element allows, and "encoding"
    std::string_view value;
  };
  struct Entry {
    Tag tag;
    Ns ns;
    std::uint32_t flags;
    bool emitted;   // its tags are in the clean document
    bool hidden;    // script or style outside HTML, or inside one: nothing of it is kept
    bool tracked;   // has an entry in the formatting list
    bool integration;  // svg or math element whose content is parsed as HTML
    std::uint16_t kinds;     // a bit for each Kind it is listed under
    NameIndex::iterator slot;  // its name and the positions of the open elements of that name

    const std::string& name() const { return slot->first; }
  };
  struct Formatting {
    Tag tag;
    std::string start_tag;
    std::ptrdiff_t on_stack;  // index into the stack, or -1 once closed by a block
    std::size_t markers;      // markers_ when it was opened
  };

  // ---- tokens ----

  void markup() {
    skip_newline_ = false;  // only a text right after the start tag of pre or listing loses it
    const std::size_t p = pos_ + 1;
    const char c = p < n_ ? in_[p] : '\0';
    if (p < n_ && is_ascii_alpha(c)) {
      if (!read_tag(p)) return;
      start_tag();
      return;
    }
    if (c == '/' && p + 1 < n_) {
      const char d = in_[p + 1];
      if (is_ascii_alpha(d)) {
        if (!read_tag(p + 1)) return;
        end_tag();
      } else if (d == '>') {
        pos_ = p + 2;
      } else {
        skip_past('>', p + 1);
      }
      return;
    }
    if (c == '!') {
      static constexpr std::string_view kCommentOpen = "!--", kCdataOpen = "![CDATA[", kCdataClose = "]]>";
      if (in_.substr(p, kCommentOpen.size()) == kCommentOpen) {
        pos_ = comment_end(p + kCommentOpen.size());
      } else if (in_.substr(p, kCdataOpen.size()) == kCdataOpen && top_ns() != Ns::Html) {
        const std::size_t begin = p + kCdataOpen.size();
        const std::size_t close = in_.find(kCdataClose, begin);
        const std::size_t end = close == std::string_view::npos ? n_ : close;
        text(in_.substr(begin, end - begin), TextKind::RawText);
        pos_ = close == std::string_view::npos ? n_ : close + kCdataClose.size();
      } else {
        skip_past('>', p + 1);  // doctype, CDATA in HTML, bogus comment
      }
      return;
    }
    if (c == '?') {
      skip_past('>', p + 1);
      return;
    }
    // A "<" that starts no tag is text.
    text("<", TextKind::Data);
    pos_ = p;
  }

  void skip_past(char c, std::size_t from) {
    const std::size_t at = in_.find(c, from);
    pos_ = at == std::string_view::npos ? n_ : at + 1;
  }

  // Where a comment that starts at `p` (just after "<!--") ends: "<!-->" and "<!--->" are whole
  // comments, and "--!>" closes one as "-->" does.
  std::size_t comment_end(std::size_t p) const {
    for (std::string_view abrupt : {">", "->"}) {
      if (in_.substr(p, abrupt.size()) == abrupt) return p + abrupt.size();
    }
    for (std::size_t k = in_.find("--", p); k != std::string_view::npos; k = in_.find("--", k + 1)) {
      for (std::string_view close : {"-->", "--!>"}) {
        if (in_.substr(k, close.size()) == close) return k + close.size();
      }
    }
    return n_;
  }

  // Reads the tag whose name starts at `p` into name_, attrs_ and self_closing_ and moves past it.
  // A tag cut off by the end of the text is dropped, as the parser drops it.
  bool read_tag(std::size_t p) {
    std::size_t i = p;
    name_.clear();
    while (i < n_ && !tag_name_end(in_[i])) name_ += ascii_lower(in_[i++]);
    attr_count_ = 0;
    self_closing_ = false;
    std::size_t seen = 0;
    while (true) {
      while (i < n_ && html_space(in_[i])) ++i;
      if (i >= n_) break;
      if (in_[i] == '>') {
        pos_ = i + 1;
        return true;
      }
      if (in_[i] == '/') {
        ++i;
        if (i < n_ && in_[i] == '>') {
          self_closing_ = true;
          pos_ = i + 1;
          return true;
        }
        continue;
      }
      const std::size_t name_begin = i++;  // a leading "=" belongs to the name
      while (i < n_ && !tag_name_end(in_[i]) && in_[i] != '=') ++i;
      const std::string_view attr_name = in_.substr(name_begin, i - name_begin);
      while (i < n_ && html_space(in_[i])) ++i;
      std::string_view value;
      if (i < n_ && in_[i] == '=') {
        ++i;
        while (i < n_ && html_space(in_[i])) ++i;
        if (i >= n_) break;
        if (in_[i] == '"' || in_[i] == '\'') {
          const std::size_t close = in_.find(in_[i], i + 1);
          if (close == std::string_view::npos) break;
          value = in_.substr(i + 1, close - i - 1);
          i = close + 1;
        } else if (in_[i] != '>') {
          const std::size_t value_begin = i;
          while (i < n_ && !html_space(in_[i]) && in_[i] != '>') ++i;
          value = in_.substr(value_begin, i - value_begin);
        }
      }
      if (++seen <= kMaxAttributes) keep_attribute(attr_name, value);
    }
    pos_ = n_;
    return false;
  }

  // Keeps an attribute that an allowed element could carry (or that decides how svg and math
  // content is parsed); of repeated names the first counts, as in the parser.
  void keep_attribute(std::string_view raw_name, std::string_view value) {
    if (raw_name.size() > kLongestKeptAttr) return;
    char lowered[kLongestKeptAttr];
    for (std::size_t k = 0; k < raw_name.size(); ++k) lowered[k] = ascii_lower(raw_name[k]);
    const std::string_view name(lowered, raw_name.size());
    if (name != kEncodingAttr && !allowed_on_some_element(name)) return;
    for (std::size_t k = 0; k < attr_count_; ++k) {
      if (attrs_[k].name == name) return;
    }
    if (attr_count_ == attrs_.size()) attrs_.emplace_back();
    attrs_[attr_count_].name.assign(name);
    attrs_[attr_count_].value = value;
    ++attr_count_;
  }

  // Decides whether a MathML annotation-xml holds HTML.
  static constexpr std::string_view kEncodingAttr = "encoding";
  // No name longer than this is kept, so a longer one is dropped before it is lower-cased.
  static constexpr std::size_t kLongestKeptAttr = std::max(longest_allowed_attribute(), kEncodingAttr.size());

  std::string_view attribute(std::string_view name) const {
    for (std::size_t k = 0; k < attr_count_; ++k) {
      if (attrs_[k].name == name) return attrs_[k].value;
    }
    return {};
  }

  // The start tag of an allowed element as the clean document writes it. Character references in
  // values stay as they are: quoting a value again changes none of them, because "&quot;", "&lt;"
  // and "&gt;" begin with "&", which ends a reference just as the quote or bracket did.
  std::string start_tag_text(Tag tag) const {
    std::string s = "<";
    s += allowed_name(tag);
    for (std::size_t k = 0; k < attr_count_; ++k) {
      const Attr& a = attrs_[k];
      if (!attribute_allowed(tag, a.name)) continue;
      s += ' ';
      s += a.name;
      s += "=\"";
      for (char c : a.value) {
        switch (c) {
          case '"': s += "&quot;"; break;
          case '<': s += "&lt;"; break;
          case '>': s += "&gt;"; break;
          default: s += c;
        }
      }
      s += '"';
    }
    s += '>';
    return s;
  }

  // ---- text ----

  void text(std::string_view s, TextKind kind) {
    if (skip_newline_) {
      skip_newline_ = false;
      drop_first_line_break(s);
    }
    if (s.empty() || hidden()) return;
    if (kind == TextKind::Data && !foreign_context()) reconstruct_formatting();
    write_text(s, kind);
  }

  // Text of a raw-text element: no formatting element is re-opened around it. Title and textarea
  // decode character references (Rcdata), the others do not.
  void raw_text(std::string_view s, TextKind kind = TextKind::RawText) {
    if (!s.empty() && !hidden()) write_text(s, kind);
  }

  // An empty comment: the parser keeps nothing of it.
  static constexpr std::string_view kSeparator = "<!---->";

  // Text on either side of something dropped (a tag, a comment, a NUL) is joined here, but in the
  // input a reference ended there: "&am<b>p;" is the text "&am" and then "p;", and written as
  // "&amp;" the parser would read an ampersand. So the document tracks, as text goes in, whether it
  // ends in a reference still in progress ("&" and then only letters, digits and "#", however
  // many), and when text that could lengthen it follows, an empty comment goes between: the
  // parser ends the reference there and keeps nothing of the comment.
  void write_text(std::string_view s, TextKind kind) {
    if (clean_.size() != text_end_) in_reference_ = false;  // markup written since ends it
    if (in_reference_ && !s.empty() && continues_reference(s.front())) separate_reference();
    // In body text the parser ignores a NUL; in raw text, title, textarea and svg or math text it
    // reads it as U+FFFD.
    const bool nul_is_replaced = kind != TextKind::Data || foreign_context();
    for (char c : s) {
      switch (c) {
        case '<':
          clean_ += "&lt;";
          in_reference_ = false;
          break;
        case '&':
          if (kind == TextKind::RawText) {
            clean_ += "&amp;";
            in_reference_ = false;
          } else {
            clean_ += c;
            in_reference_ = true;
          }
          break;
        case '\0':
          if (nul_is_replaced) {
            clean_ += kReplacementCharacter;
            in_reference_ = false;
          } else if (in_reference_) {
            separate_reference();
          }
          break;
        default:
          clean_ += c;
          if (in_reference_ && (c == ';' || !continues_reference(c))) in_reference_ = false;
      }
    }
    text_end_ = clean_.size();
  }

  // Whether this character, right after a reference in progress, could lengthen it.
  static bool continues_reference(char c) { return is_ascii_alnum(c) || c == ';' || c == '#'; }

  void separate_reference() {
    clean_ += kSeparator;
    in_reference_ = false;
  }

  // Raw text runs to the end tag of its own element: "</" and the name in any case, then a space,
  // "/" or ">".
  static constexpr std::string_view kEndTagOpen = "</";

  std::size_t raw_text_end(std::string_view name, std::size_t from) const {
    for (std::size_t i = in_.find(kEndTagOpen, from); i != std::string_view::npos; i = in_.find(kEndTagOpen, i + 1)) {
      if (closes_raw_text(i, name)) return i;
    }
    return n_;
  }

  bool closes_raw_text(std::size_t i, std::string_view name) const {
    return in_.substr(i, kEndTagOpen.size()) == kEndTagOpen && starts_word(i + kEndTagOpen.size(), name);
  }

  bool starts_word(std::size_t i, std::string_view word) const {
    if (i + word.size() >= n_) return false;
    for (std::size_t k = 0; k < word.size(); ++k) {
      if (ascii_lower(in_[i + k]) != word[k]) return false;
    }
    return tag_name_end(in_[i + word.size()]);
  }

  // A script ends at its end tag, except inside "<!--" where a "<script" starts a nested block
  // whose "</script>" does not end it (the escape states of script data).
  std::size_t script_end(std::size_t from) const {
    static constexpr std::string_view kScript = "script", kEscape = "<!--";
    static constexpr std::size_t kScriptStart = std::string_view("<script").size();
    static constexpr std::size_t kScriptEnd = std::string_view("</script").size();
    enum { Data, Escaped, DoubleEscaped } state = Data;
    std::size_t dashes = 0;
    std::size_t i = from;
    while (i < n_) {
      if (state == Data) {
        i = in_.find('<', i);
        if (i == std::string_view::npos) return n_;
        if (closes_raw_text(i, kScript)) return i;
        if (in_.substr(i, kEscape.size()) == kEscape) {
          state = Escaped;
          dashes = 2;  // the escape's own "--" can end it: "<!-->" is opened and closed
          i += kEscape.size();
          continue;
        }
        ++i;
        continue;
      }
      const char c = in_[i];
      if (c == '-') {
        ++dashes;
        ++i;
        continue;
      }
      if (c == '>' && dashes >= 2) {
        state = Data;
        dashes = 0;
        ++i;
        continue;
      }
      dashes = 0;
      if (c == '<') {
        if (state == Escaped) {
          if (closes_raw_text(i, kScript)) return i;
          if (starts_word(i + 1, kScript)) {
            state = DoubleEscaped;
            i += kScriptStart;
            continue;
          }
        } else if (closes_raw_text(i, kScript)) {
          state = Escaped;
          i += kScriptEnd;
          continue;
        }
      }
      ++i;
    }
    return n_;
  }

  // Reads the content of a raw-text element up to its end tag and moves past that tag.
  std::string_view take_raw_text(std::string_view name, bool script) {
    const std::size_t end = script ? script_end(pos_) : raw_text_end(name, pos_);
    std::string_view content = in_.substr(pos_, end - pos_);
    pos_ = end;
    if (end < n_) read_tag(end + kEndTagOpen.size());  // the end tag itself
    return content;
  }

  // ---- the stack ----

  bool hidden() const { return !stack_.empty() && stack_.back().hidden; }

  Ns top_ns() const { return stack_.empty() ? Ns::Html : stack_.back().ns; }

  bool top_integration() const { return !stack_.empty() && stack_.back().integration; }

  // Inside svg or math, where tags make foreign elements and text is not re-formatted.
  bool foreign_context() const { return top_ns() != Ns::Html && !top_integration(); }

  bool is_html(const Entry& e, Tag tag) const { return e.ns == Ns::Html && e.tag == tag; }

  // The position of the nearest open element of a kind, or -1.
  std::ptrdiff_t nearest(Kind kind) const {
    return at_[kind].empty() ? -1 : static_cast<std::ptrdiff_t>(at_[kind].back());
  }

  // The position of the nearest open element with one of the `bounds` flags, or -1.
  std::ptrdiff_t nearest_bound(std::uint32_t bounds) const {
    std::ptrdiff_t found = -1;
    for (const auto& [flag, kind] : kBoundKinds) {
      if (bounds & flag) found = std::max(found, nearest(kind));
    }
    return found;
  }

  // The lowest position of an open element of a kind above `pos`, or -1.
  std::ptrdiff_t lowest_above(Kind kind, std::ptrdiff_t pos) {
    const std::vector<std::uint32_t>& at = at_[kind];
    steps_ += std::bit_width(at.size());
    const auto it = std::upper_bound(at.begin(), at.end(), static_cast<std::uint32_t>(pos));
    return it == at.end() ? -1 : static_cast<std::ptrdiff_t>(*it);
  }

  std::ptrdiff_t nearest_named(const NameIndex& index, std::string_view name) const {
    const auto it = index.find(name);
    return it == index.end() || it->second.empty() ? -1 : static_cast<std::ptrdiff_t>(it->second.back());
  }

  // The entry of a name in its index, made when first seen. The allowed elements, which ordinary
  // content is made of, each have one name: theirs are looked up once.
  NameIndex::iterator name_slot(Tag tag, Ns ns, std::string_view name) {
    std::optional<NameIndex::iterator>* cached = nullptr;
    if (ns == Ns::Html && allowed(tag)) {
      cached = &allowed_slots_[allowed_index(tag)];
      if (*cached) return **cached;
    }
    NameIndex& names = ns == Ns::Html ? html_names_ : foreign_names_;
    auto slot = names.lower_bound(name);
    if (slot == names.end() || slot->first != name) slot = names.emplace_hint(slot, name, std::vector<std::uint32_t>{});
    if (cached) *cached = slot;
    return slot;
  }

  // The index of the nearest open HTML element with this name (any heading for a heading) before
  // any element with one of the `bounds` flags, or -1. An element that is its own bound is found.
  std::ptrdiff_t find_in_scope(Tag tag, std::string_view name, std::uint32_t bounds) {
    std::ptrdiff_t found = -1;
    if (tag == Tag::Heading) {
      found = nearest(kHeadingKind);
    } else if (allowed(tag)) {
      const std::vector<std::uint32_t>& at = name_slot(tag, Ns::Html, name)->second;
      found = at.empty() ? -1 : static_cast<std::ptrdiff_t>(at.back());
    } else {
      found = nearest_named(html_names_, name);
    }
    return found >= 0 && found >= nearest_bound(bounds) ? found : -1;
  }

  bool stable(Tag tag) {
    switch (tag) {
      case Tag::P:
      case Tag::Div:
      case Tag::Ul:
      case Tag::Ol:
      case Tag::Details:
      case Tag::Summary: return emitted_p_ == 0;
      case Tag::Li: {
        // The parser looks up its stack for an open item to close at every item, as far as the
        // nearest list; so does this, and an item further than kListItemReach from one is left
        // out (its content kept) rather than cost that walk.
        if (emitted_p_) return false;
        std::size_t walked = 0;
        for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
          ++steps_;
          if (!it->emitted) continue;
          if (it->tag == Tag::Li) return false;
          if (it->tag == Tag::Ul || it->tag == Tag::Ol || it->tag == Tag::Details || it->tag == Tag::Summary) break;
          if (++walked == kListItemReach) return false;
        }
        return true;
      }
      case Tag::A: return emitted_a_ == 0;
      default: return true;
    }
  }

  void push(Tag tag, Ns ns, std::uint32_t flags, std::string_view name, PushOptions options = {}) {
    const bool hidden_here = hidden() || options.hides;
    const auto pos = static_cast<std::uint32_t>(stack_.size());
    const NameIndex::iterator slot = name_slot(tag, ns, name);
    slot->second.push_back(pos);
    Entry e{tag, ns, flags, false, hidden_here, false, options.integration, kinds_of(tag, ns, flags, name), slot};
    for (unsigned kinds = e.kinds; kinds != 0; kinds &= kinds - 1) at_[std::countr_zero(kinds)].push_back(pos);
    ++steps_;
    // Elements deeper than kMaxNesting are open like any other but never written: their content
    // stays in place without their tags.
    if (pos < kMaxNesting && ns == Ns::Html && allowed(tag) && !hidden_here && stable(tag)) {
      e.emitted = true;
      clean_ += options.start_tag ? *options.start_tag : start_tag_text(tag);
      if (tag == Tag::P) ++emitted_p_;
      if (tag == Tag::A) ++emitted_a_;
    }
    if (ns == Ns::Html && tag == Tag::P) ++open_p_;
    if (ns == Ns::Html && (flags & kMarker)) ++markers_;
    stack_.push_back(std::move(e));
  }

  static std::uint16_t kinds_of(Tag tag, Ns ns, std::uint32_t flags, std::string_view name) {
    unsigned kinds = 0;
    for (const auto& [flag, kind] : kBoundKinds) {
      if (flags & flag) kinds |= 1u << kind;
    }
    const bool html = ns == Ns::Html;
    const bool item_passes = html && (tag == Tag::Div || tag == Tag::P || name == "address");
    if ((flags & kSpecial) && !item_passes) kinds |= 1u << kItemBoundKind;
    if (html) {
      kinds |= 1u << kHtmlKind;
      if (tag == Tag::Li) kinds |= 1u << kLiKind;
      if (tag == Tag::Dd || tag == Tag::Dt) kinds |= 1u << kDdDtKind;
      if (tag == Tag::Table) kinds |= 1u << kTableKind;
      if (tag == Tag::Heading) kinds |= 1u << kHeadingKind;
      if (tag == Tag::Cell || tag == Tag::Caption || tag == Tag::Colgroup) kinds |= 1u << kCellKind;
      if (tag == Tag::Tr) kinds |= 1u << kTrKind;
    }
    return static_cast<std::uint16_t>(kinds);
  }

  void pop_one(bool explicit_close) {
    Entry& e = stack_.back();
    if (e.emitted) {
      clean_ += "</";
      clean_ += allowed_name(e.tag);
      clean_ += '>';
      if (e.tag == Tag::P) --emitted_p_;
      if (e.tag == Tag::A) --emitted_a_;
    }
    if (e.ns == Ns::Html && e.tag == Tag::P) --open_p_;
    if (e.tracked) {
      const std::ptrdiff_t index = static_cast<std::ptrdiff_t>(stack_.size()) - 1;
      for (std::size_t k = 0; k < formatting_.size(); ++k) {
        ++steps_;
        if (formatting_[k].on_stack != index) continue;
        // Closed by its own end tag, it is closed for good: the parser takes it out of its list.
        // Closed by a block that started, or by the end tag of an element around it ("</p>" in
        // "<p><strong>a</p>b"), it is opened again around the content that follows. Of the
        // elements an end tag closes, only the one it names has its name (`name_`): the nearest.
        if ((explicit_close && e.name() == name_) || reopen_budget_ == 0) {
          formatting_.erase(formatting_.begin() + static_cast<std::ptrdiff_t>(k));
        } else {
          formatting_[k].on_stack = -1;
        }
        break;
      }
    }
    if (e.ns == Ns::Html && (e.flags & kMarker)) {
      // A cell, caption, template or object ends what was opened inside it: the parser clears its
      // list back to the marker. Those elements are closed by now, being above it.
      std::erase_if(formatting_, [this](const Formatting& f) { return f.markers >= markers_; });
      --markers_;
    }
    for (unsigned kinds = e.kinds; kinds != 0; kinds &= kinds - 1) at_[std::countr_zero(kinds)].pop_back();
    e.slot->second.pop_back();
    ++steps_;
    stack_.pop_back();
  }

  // Closes the open elements from the top down to and including `index`.
  void pop_until(std::ptrdiff_t index, bool explicit_close) {
    if (index < 0) return;
    while (static_cast<std::ptrdiff_t>(stack_.size()) > index) pop_one(explicit_close);
  }

  void close_paragraph() {
    if (open_p_ == 0) return;
    pop_until(find_in_scope(Tag::P, "p", kScope | kButtonScope), false);
  }

  // ---- formatting elements ----

  void track_formatting(Tag tag) {
    if (stack_.empty() || stack_.back().tag != tag || stack_.back().hidden) return;
    std::string start = start_tag_text(tag);
    // As the parser does: of identical entries only the last three are kept.
    std::size_t same = 0, earliest = 0;
    for (std::size_t k = formatting_.size(); k-- > 0;) {
      ++steps_;
      if (formatting_[k].tag == tag && formatting_[k].start_tag == start) {
        ++same;
        earliest = k;
      }
    }
    if (same >= 3) forget_formatting(earliest);
    if (formatting_.size() >= kMaxFormatting) forget_formatting(0);
    formatting_.push_back({tag, std::move(start), static_cast<std::ptrdiff_t>(stack_.size()) - 1, markers_});
    stack_.back().tracked = true;
  }

  std::optional<std::size_t> last_formatting(Tag tag) {
    for (std::size_t k = formatting_.size(); k-- > 0;) {
      ++steps_;
      if (formatting_[k].tag == tag) return k;
    }
    return std::nullopt;
  }

  void forget_formatting(std::size_t k) {
    if (formatting_[k].on_stack >= 0) stack_[static_cast<std::size_t>(formatting_[k].on_stack)].tracked = false;
    formatting_.erase(formatting_.begin() + static_cast<std::ptrdiff_t>(k));
  }

  // Re-opening an element costs its start tag and room for its end tag.
  static constexpr std::size_t kLongestFormattingEndTag = longest_formatting_end_tag();

  // Opens again, in order, the formatting elements closed since the last one still open, as far
  // back as the last marker: "<p><strong>a<p>b" is bold in both paragraphs.
  void reconstruct_formatting() {
    if (formatting_.empty()) return;
    const auto closed = [this](const Formatting& f) { return f.on_stack < 0 && f.markers == markers_; };
    if (!closed(formatting_.back())) return;
    std::size_t k = formatting_.size() - 1;
    while (k > 0 && closed(formatting_[k - 1])) --k;
    for (; k < formatting_.size(); ++k) {
      ++steps_;
      // Paid whether or not the element is deep enough to be written, so that what is re-opened
      // does not depend on depth.
      const std::size_t cost = formatting_[k].start_tag.size() + kLongestFormattingEndTag;
      if (cost > reopen_budget_) {
        // Out of budget: these stay closed, and nothing is kept for re-opening again.
        std::erase_if(formatting_, [](const Formatting& f) { return f.on_stack < 0; });
        reopen_budget_ = 0;
        return;
      }
      reopen_budget_ -= cost;
      const Tag tag = formatting_[k].tag;
      push(tag, Ns::Html, kFormatting, allowed_name(tag), {.start_tag = &formatting_[k].start_tag});
      formatting_[k].on_stack = static_cast<std::ptrdiff_t>(stack_.size()) - 1;
      stack_.back().tracked = true;
    }
  }

  // ---- tree building ----

  void start_tag() {
    if (foreign_context()) {
      foreign_start_tag();
      return;
    }
    const ElementInfo& info = element_info(name_);
    switch (info.tag) {
      case Tag::Html:
      case Tag::Head:
      case Tag::Body:
      case Tag::Frameset:
      case Tag::Frame:
      case Tag::Meta:
      case Tag::Col:
      case Tag::Param: return;
      case Tag::Title:
      case Tag::Textarea: {
        std::string_view content = take_raw_text(name_, false);
        if (info.tag == Tag::Textarea) drop_first_line_break(content);
        raw_text(content, TextKind::Rcdata);
        return;
      }
      case Tag::Style:
      case Tag::Script: take_raw_text(name_, info.tag == Tag::Script); return;
      case Tag::Xmp:
        close_paragraph();
        reconstruct_formatting();
        raw_text(take_raw_text(name_, false));
        return;
      case Tag::Noframes:
      case Tag::Iframe:
      case Tag::Noembed: raw_text(take_raw_text(name_, false)); return;
      case Tag::Plaintext:
        close_paragraph();
        raw_text(in_.substr(pos_));
        pos_ = n_;
        return;
      case Tag::Svg:
      case Tag::Math:
        reconstruct_formatting();
        if (!self_closing_) push(info.tag, info.tag == Tag::Svg ? Ns::Svg : Ns::Math, 0, name_);
        return;
      case Tag::Br:
      case Tag::Img:
      case Tag::Image:
        reconstruct_formatting();
        void_element(info.tag == Tag::Br ? Tag::Br : Tag::Img);
        return;
      case Tag::Input: reconstruct_formatting(); return;
      case Tag::Hr: close_paragraph(); return;
      case Tag::Button:
        pop_until(find_in_scope(Tag::Button, name_, kScope), false);
        reconstruct_formatting();
        break;
      case Tag::A:
        close_open_link();
        reconstruct_formatting();
        break;
      case Tag::Nobr:
        reconstruct_formatting();
        pop_until(find_in_scope(Tag::Nobr, name_, kScope), false);
        reconstruct_formatting();
        break;
      case Tag::Option:
        if (!stack_.empty() && stack_.back().ns == Ns::Html && stack_.back().name() == "option") {
          pop_one(false);
        }
        reconstruct_formatting();
        break;
      case Tag::Li:
      case Tag::Dd:
      case Tag::Dt:
        close_list_item(info.tag);
        close_paragraph();
        break;
      case Tag::Heading:
        close_paragraph();
        if (!stack_.empty() && is_html(stack_.back(), Tag::Heading)) pop_one(false);
        break;
      case Tag::Pre:
        close_paragraph();
        push(info.tag, Ns::Html, info.flags, name_);
        skip_newline_ = true;
        return;
      case Tag::Caption:
      case Tag::Colgroup:
      case Tag::TableSection:
      case Tag::Tr:
      case Tag::Cell:
        if (!table_part(info.tag)) return;
        break;
      default:
        if (info.flags & kClosesP) {
          close_paragraph();
        } else {
          reconstruct_formatting();
        }
    }
    push(info.tag, Ns::Html, info.flags, name_);
    if (info.tag == Tag::A || info.tag == Tag::Strong) track_formatting(info.tag);
  }

  void void_element(Tag tag) {
    if (!hidden()) clean_ += start_tag_text(tag);
  }

  // A link inside a link closes the outer one first.
  void close_open_link() {
    const std::optional<std::size_t> k = last_formatting(Tag::A);
    if (!k) return;
    if (formatting_[*k].on_stack >= 0) pop_until(formatting_[*k].on_stack, false);
    // Closing it left it in the list as closed, or took it out already when no budget is left.
    if (const std::optional<std::size_t> closed = last_formatting(Tag::A)) forget_formatting(*closed);
  }

  // A list item closes the open item of its own list (a "dd" or "dt" the open "dd" or "dt").
  // The search looks down the stack and stops at a special element other than div, p and address.
  void close_list_item(Tag tag) {
    const std::ptrdiff_t same = nearest(tag == Tag::Li ? kLiKind : kDdDtKind);
    if (same >= 0 && same >= nearest(kItemBoundKind)) pop_until(same, false);
  }

  // Table parts only exist inside a table; a new cell, row or section closes the open one: the
  // lowest element above the nearest table that it closes, and everything above that.
  bool table_part(Tag tag) {
    const std::ptrdiff_t table = nearest(kTableKind);
    if (table < 0) return false;
    std::ptrdiff_t closed = -1;
    if (tag == Tag::Cell || tag == Tag::Tr) {
      closed = lowest_above(kCellKind, table);
      if (tag == Tag::Tr) {
        const std::ptrdiff_t row = lowest_above(kTrKind, table);
        if (row >= 0 && (closed < 0 || row < closed)) closed = row;
      }
    } else {
      closed = lowest_above(kHtmlKind, table);
    }
    pop_until(closed, false);
    return true;
  }

  void foreign_start_tag() {
    if (self_closing_) return;
    const Ns ns = top_ns();
    const std::string& n = name_;
    bool integration = false;
    if (ns == Ns::Svg) {
      integration = n == "foreignobject" || n == "desc" || n == "title";
    } else {
      integration = n == "mi" || n == "mo" || n == "mn" || n == "ms" || n == "mtext";
      if (n == "annotation-xml") {
        const std::string encoding = ascii_lowered(attribute(kEncodingAttr));
        integration = encoding == "text/html" || encoding == "application/xhtml+xml";
      }
    }
    // Script and style lose their content in every namespace: an svg script runs and an svg
    // style applies just like the HTML ones.
    const bool hides = n == "script" || n == "style";
    push(Tag::Other, ns, integration ? (kSpecial | kScope) : 0, n, {.hides = hides, .integration = integration});
  }

  void end_tag() {
    if (top_ns() != Ns::Html) {
      foreign_end_tag();
      return;
    }
    html_end_tag();
  }

  void foreign_end_tag() {
    if (name_ == "p" || name_ == "br") {
      // These break out of svg and math.
      while (!stack_.empty() && stack_.back().ns != Ns::Html && !stack_.back().integration) pop_one(true);
      html_end_tag();
      return;
    }
    // The nearest open element of that name closes, unless an HTML element comes first: then the
    // end tag is read as HTML. Everything above the nearest HTML element is svg or math.
    const std::ptrdiff_t html = nearest(kHtmlKind);
    const std::ptrdiff_t named = nearest_named(foreign_names_, name_);
    if (named > html) {
      pop_until(named, true);
    } else if (html >= 0) {
      html_end_tag();
    }
  }

  void html_end_tag() {
    const ElementInfo& info = element_info(name_);
    switch (info.tag) {
      case Tag::Br:
        reconstruct_formatting();
        attr_count_ = 0;
        void_element(Tag::Br);
        return;
      case Tag::P: pop_until(find_in_scope(Tag::P, name_, kScope | kButtonScope), true); return;
      case Tag::Li: pop_until(find_in_scope(Tag::Li, name_, kScope | kListScope), true); return;
      case Tag::Table:
      case Tag::Caption:
      case Tag::Colgroup:
      case Tag::TableSection:
      case Tag::Tr:
      case Tag::Cell: pop_until(find_in_scope(info.tag, name_, kTableScope), true); return;
      case Tag::Template: pop_until(find_in_scope(info.tag, name_, 0), true); return;
      case Tag::A:
      case Tag::Strong:
        if (close_tracked(info.tag)) return;
        break;
      default: break;
    }
    if (info.flags & (kFormatting | kSpecial)) {
      pop_until(find_in_scope(info.tag, name_, kScope), true);
      return;
    }
    // Any other element: the nearest open one of that name, unless a special element comes first.
    pop_until(find_in_scope(info.tag, name_, kSpecial), true);
  }

  // The end tag of a tracked link or strong refers to the last one opened: closed already by a
  // block, it is just forgotten.
  bool close_tracked(Tag tag) {
    const std::optional<std::size_t> k = last_formatting(tag);
    if (!k || formatting_[*k].on_stack >= 0) return false;
    forget_formatting(*k);
    return true;
  }

  std::string_view in_;
  const std::size_t n_;
  std::size_t pos_ = 0;
  std::string clean_;
  std::size_t text_end_ = std::string::npos;  // where the last text written ends in clean_
  bool in_reference_ = false;  // clean_ ends, at text_end_, in a reference in progress
  bool skip_newline_ = false;

  std::string name_;
  std::vector<Attr> attrs_;
  std::size_t attr_count_ = 0;
  bool self_closing_ = false;

  std::size_t steps_ = 0;
  std::vector<Entry> stack_;
  NameIndex html_names_, foreign_names_;
  std::array<std::optional<NameIndex::iterator>, kAllowedElements.size()> allowed_slots_;
  std::array<std::vector<std::uint32_t>, kKindCount> at_;
  std::vector<Formatting> formatting_;
  std::size_t reopen_budget_ = kReopenBudget;
  std::size_t emitted_p_ = 0, emitted_a_ = 0, open_p_ = 0;
  std::size_t markers_ = 0;  // open cells, captions, templates and objects on the stack
};

}  // namespace

std::string clean_document(std::string_view html) { return Cleaner(html).run(); }

std::size_t clean_document_steps(std::string_view html) {
  Cleaner cleaner(html);
  cleaner.run();
  return cleaner.steps();
}

}  // namespace voded::content_html
