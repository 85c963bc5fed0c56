#include "domain/content_html.h"

#include <gumbo.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lib/text.h"

namespace voded {
namespace {

// ---- sanitiser and plain text: input -> stored HTML -> derived text -----------------------------

struct ContentCase {
  const char* name;
  std::string input;
  std::string html;
  std::string text;
};

void PrintTo(const ContentCase& c, std::ostream* os) { *os << c.name; }

class SanitizeContentTest : public ::testing::TestWithParam<ContentCase> {};

TEST_P(SanitizeContentTest, CleansAndDerivesText) {
  const ContentCase& c = GetParam();
  std::string html = sanitize_content_html(c.input);
  EXPECT_EQ(html, c.html);
  EXPECT_EQ(content_plain_text(html), c.text);
  // Saved again, stored content is stored unchanged.
  EXPECT_EQ(sanitize_content_html(html), html);
}

std::string zeros(std::size_t count) { return std::string(count, '0'); }

const ContentCase kContentCases[] = {
    // Lines of the plain text.
    {"Paragraphs", "<p>a</p><p>b</p>", "<p>a</p><p>b</p>", "a\nb"},
    {"LineBreak", "a<br>b", "a<br>b", "a\nb"},
    {"ListItems", "<ul><li>x</li><li>y</li></ul>", "<ul><li>x</li><li>y</li></ul>", "x\ny"},
    {"DivsRunOn", "<div>a</div><div>b</div>", "<div>a</div><div>b</div>", "ab"},
    {"SpoilerTitle", "<details><summary>T</summary><p>B</p></details>",
     "<details><summary>T</summary><p>B</p></details>", "T\nB"},
    {"LinesTrimmed", "<p>  a \t</p>", "<p>  a \t</p>", "a"},
    {"EmptyParagraph", "<p></p>", "<p></p>", ""},
    {"EmptyInput", "", "", ""},
    {"EmptyLinesDropped", "<p>a</p><p> </p><br><p>b</p>", "<p>a</p><p> </p><br><p>b</p>", "a\nb"},
    {"StrongAndLinkRunOn", "<p>x <strong>y</strong> <a href=\"/z\">z</a></p>",
     "<p>x <strong>y</strong> <a href=\"/z\">z</a></p>", "x y z"},
    {"ImageAltIsNoText", "<p>a<img alt=\"pic\">b</p>", "<p>a<img alt=\"pic\">b</p>", "ab"},
    {"UpperCaseNamesLowered", "<P TITLE=\"t\">a</P><STRONG>b</STRONG>", "<p title=\"t\">a</p><strong>b</strong>",
     "a\nb"},

    // Escaping, and the one-pass decoding of the text.
    {"TypedLessThanReference", "<p>&amp;lt;</p>", "<p>&amp;lt;</p>", "&lt;"},
    {"TypedLessThanSign", "<p>1 &lt; 2 &gt; 0</p>", "<p>1 &lt; 2 &gt; 0</p>", "1 < 2 > 0"},
    {"BareAngleBracketsInText", "<p>a > b</p>", "<p>a &gt; b</p>", "a > b"},
    {"NoBreakSpaceReference", "<p>a&nbsp;b</p>", "<p>a&nbsp;b</p>", "a b"},
    {"NoBreakSpaceCharacter", "<p>a\u00A0b</p>", "<p>a&nbsp;b</p>", "a b"},
    {"QuoteInTextUnescaped", "<p>say \"hi\" &amp; go</p>", "<p>say \"hi\" &amp; go</p>", "say \"hi\" & go"},
    {"OtherReferencesDecodedByParser", "<p>&copy;&#x416;&hellip;</p>", "<p>\u00A9\u0416\u2026</p>",
     "\u00A9\u0416\u2026"},
    {"AttributeValueEscaped", "<p title='a\"b<c>&amp;\u00A0'>t</p>", "<p title=\"a&quot;b&lt;c&gt;&amp;&nbsp;\">t</p>",
     "t"},
    {"RawTextElementBecomesEscapedText", "<textarea><p>x</p></textarea>", "&lt;p&gt;x&lt;/p&gt;", "<p>x</p>"},
    {"PlaintextElementBecomesEscapedText", "<plaintext></plaintext><b>", "&lt;/plaintext&gt;&lt;b&gt;",
     "</plaintext><b>"},

    // Elements outside the list.
    {"SpanUnwrapped", "<span class=\"c\">s</span>", "s", "s"},
    {"ScriptDropped", "a<script>alert(1)</script>b", "ab", "ab"},
    {"RawTextEndsOnlyAtItsEndTag", "a<script>x<xscript>y</script>b<style>x<xstyle>y</style>c", "abc", "abc"},
    {"StyleDropped", "a<style>p { color: red }</style>b", "ab", "ab"},
    {"CommentDropped", "a<!-- secret -->b<!-->c", "abc", "abc"},
    {"NestedUnknownKeepsAllowedDescendants", "<section><h1>T</h1><em><p>p</p></em></section>", "T<p>p</p>", "T\np"},
    {"TableUnwrapped", "<table><tr><td>c</td></tr></table>", "c", "c"},
    {"CustomElementUnwrapped", "<x-card data-x=\"1\"><p>c</p></x-card>", "<p>c</p>", "c"},
    {"DocumentTagsIgnored", "<html><head><title>x</title></head><body title=\"b\"><p>z</p></body></html>",
     "x<p>z</p>", "x\nz"},
    {"IframeContentIsText", "<iframe src=\"http://x\"><p>i</p></iframe>", "&lt;p&gt;i&lt;/p&gt;", "<p>i</p>"},

    // Attributes.
    {"LinkLosesRelTargetClass", "<a href=\"https://e.org\" rel=\"nofollow\" target=\"_blank\" class=\"c\">l</a>",
     "<a href=\"https://e.org\">l</a>", "l"},
    {"LinkKeepsHreflangAndGlobals", "<a hreflang=\"ru\" lang=\"en\" title=\"t\" id=\"i\">l</a>",
     "<a hreflang=\"ru\" lang=\"en\" title=\"t\">l</a>", "l"},
    {"ImageKeepsItsAttributes",
     "<img src=\"brenvo-media://ab12/png\" data-media-src=\"brenvo-media://ab12/png\" alt=\"a\" width=\"10\" "
     "height=\"5\" align=\"left\" onerror=\"alert(1)\" style=\"x\">",
     "<img src=\"brenvo-media://ab12/png\" data-media-src=\"brenvo-media://ab12/png\" alt=\"a\" width=\"10\" "
     "height=\"5\" align=\"left\">",
     ""},
    {"ImageDataUrlKept", "<img src=\"data:image/png;base64,iVBORw0KGgo=\">",
     "<img src=\"data:image/png;base64,iVBORw0KGgo=\">", ""},
    {"DataMediaSrcIsNoUrl", "<img data-media-src=\"javascript:x\">", "<img data-media-src=\"javascript:x\">", ""},
    {"OrderedListKeepsStartAndType", "<ol start=\"3\" type=\"a\" reversed><li>i</li></ol>",
     "<ol start=\"3\" type=\"a\"><li>i</li></ol>", "i"},
    {"DivKeepsDataType", "<div data-type=\"callout\" data-id=\"7\" style=\"s\">d</div>",
     "<div data-type=\"callout\">d</div>", "d"},
    {"ParagraphLosesStyleAndAlign", "<p style=\"color:red\" align=\"center\" onclick=\"x\">p</p>", "<p>p</p>", "p"},
    {"DataTypeOnlyOnDiv", "<p data-type=\"x\" start=\"2\">p</p>", "<p>p</p>", "p"},
    {"HrefOnlyOnLink", "<p href=\"/x\" src=\"/y\">p</p>", "<p>p</p>", "p"},

    // URL schemes.
    {"UnlistedSchemeDropsHrefKeepsText", "<a href=\"javascript:alert(1)\">t</a>", "<a>t</a>", "t"},
    {"RelativeHrefKept", "<a href=\"/notes/1?q=a&amp;b#c\">r</a>", "<a href=\"/notes/1?q=a&amp;b#c\">r</a>", "r"},
    {"MailtoKept", "<a href=\"mailto:a@b.c\">m</a>", "<a href=\"mailto:a@b.c\">m</a>", "m"},
    {"EmptyAndFragmentHrefKept", "<a href=\"\">e</a><a href=\"#f\">f</a>", "<a href=\"\">e</a><a href=\"#f\">f</a>",
     "ef"},
    {"SchemeCaseIgnored", "<a href=\"HTTPS://e.org\">h</a><a href=\"JaVaScRiPt:x\">j</a>",
     "<a href=\"HTTPS://e.org\">h</a><a>j</a>", "hj"},
    {"SpacedTabbedUpperJavascript", "<a href=\" JAVA&#9;SCRIPT:x\">j</a>", "<a>j</a>", "j"},
    {"NewlineInsideScheme", "<a href=\"java\nscript:x\">j</a><a href=\"java&#13;script:x\">k</a>", "<a>j</a><a>k</a>",
     "jk"},
    {"LeadingControlsAndSpaces", "<a href=\"&#1;&#31;\x0c javascript:x \">j</a>", "<a>j</a>", "j"},
    {"NewlineReferenceBeforeScheme", "<a href=\"&#x0A;javascript:x\">j</a>", "<a>j</a>", "j"},
    {"ColonReference", "<a href=\"javascript&colon;x\">j</a>", "<a>j</a>", "j"},
    {"VbscriptImageSource", "<img src=\"vbscript:x\" alt=\"a\">", "<img alt=\"a\">", ""},
    {"DataUrlOnLinkKept", "<a href=\"data:text/plain,hi\">d</a>", "<a href=\"data:text/plain,hi\">d</a>", "d"},
    {"DriveLetterIsAScheme", "<a href=\"c:\\x\">w</a>", "<a>w</a>", "w"},
    {"NoSchemeWhenFirstIsNoLetter", "<a href=\"1http:x\">n</a><a href=\"./javascript:x\">m</a>",
     "<a href=\"1http:x\">n</a><a href=\"./javascript:x\">m</a>", "nm"},
    {"SchemeCharactersStopAtSlash", "<a href=\"foo/bar:baz\">s</a>", "<a href=\"foo/bar:baz\">s</a>", "s"},
    {"ListedSchemesKept", "<a href=\"tel:+1\">t</a><a href=\"xmpp:a@b\">x</a><a href=\"magnet:?xt=1\">m</a>",
     "<a href=\"tel:+1\">t</a><a href=\"xmpp:a@b\">x</a><a href=\"magnet:?xt=1\">m</a>", "txm"},

    // Foreign namespaces never pass as HTML.
    {"SvgLink", "<svg><a href=\"http://x\">s</a></svg>", "s", "s"},
    {"SvgStyle", "<svg><style>x</style><p>after</p></svg>", "after", "after"},
    {"SvgScript", "<svg><script>alert(1)</script></svg>", "", ""},
    {"MathLinkWithXlink", "<math><a xlink:href=\"javascript:x\">m</a></math>", "m", "m"},
    {"XlinkHrefOnHtmlLink", "<a xlink:href=\"/x\">l</a>", "<a>l</a>", "l"},
    {"SvgImageIsNoImg", "<svg><image href=\"http://x\"/><img src=\"/i\"></svg>", "", ""},
    {"StyleInsideSvgInsideParagraph", "<p><svg></p><style><a title=\"</style><img src onerror=alert(1)>\">",
     "<p></p><img src=\"\">\"&gt;", "\">"},

    // Characters that a reference spells but the parser reads otherwise where they stand are
    // stored as it reads them: U+FFFD, or LF for a CR.
    {"C0ControlReferences", "a&#1;b&#x8;c&#xB;d&#xE;e&#x1F;f", "a\uFFFDb\uFFFDc\uFFFDd\uFFFDe\uFFFDf",
     "a\uFFFDb\uFFFDc\uFFFDd\uFFFDe\uFFFDf"},
    {"DeleteAndC1References", "a&#x7f;b&#x81;c&#x8D;d&#x9D;e", "a\uFFFDb\uFFFDc\uFFFDd\uFFFDe",
     "a\uFFFDb\uFFFDc\uFFFDd\uFFFDe"},
    {"C1ReferencesOfWindows1252", "a&#x80;b&#x9f;", "a\u20ACb\u0178", "a\u20ACb\u0178"},
    {"NoncharacterReferences", "a&#xFDD0;b&#xFDEF;c&#xFFFE;d&#x1FFFF;e&#x10FFFE;f",
     "a\uFFFDb\uFFFDc\uFFFDd\uFFFDe\uFFFDf", "a\uFFFDb\uFFFDc\uFFFDd\uFFFDe\uFFFDf"},
    {"NulAndSurrogateReferences", "a&#0;b&#xD800;c&#x110000;d", "a\uFFFDb\uFFFDc\uFFFDd", "a\uFFFDb\uFFFDc\uFFFDd"},
    {"CarriageReturnReferences", "<p>a&#x0D;b</p><p>c&#13;\nd&#13;&#13;e</p>", "<p>a\nb</p><p>c\nd\n\ne</p>",
     "a\nb\nc\nd\ne"},
    {"TabAndFormFeedReferencesKept", "a&#9;b&#12;c", "a\tb\fc", "a\tb\fc"},
    {"RawControlsAndNoncharacters", "a\x01" "b\x7f" "c\u0081d\uFDD0e", "a\uFFFDb\uFFFDc\uFFFDd\uFFFDe",
     "a\uFFFDb\uFFFDc\uFFFDd\uFFFDe"},
    {"RawCarriageReturns", "<p>a\rb\r\nc</p>", "<p>a\nb\nc</p>", "a\nb\nc"},
    {"RawNulIgnoredInText", std::string("a\0b", 3), "ab", "ab"},
    {"RawNulReadAsReplacementInTextarea", std::string("<textarea>a\0b</textarea><svg>c\0d</svg>", 39),
     "a\uFFFDbc\uFFFDd", "a\uFFFDbc\uFFFDd"},
    {"TextareaLosesItsFirstLineBreak", "<textarea>\r\na</textarea><textarea>\rb</textarea><textarea>\n\nc</textarea>",
     "ab\nc", "ab\nc"},
    {"ReferencesInAttributeValues", "<p title=\"&#1;&#13;&#x9f;&#xFFFF;\">t</p>",
     "<p title=\"\uFFFD\n\u0178\uFFFD\">t</p>", "t"},
    {"ControlBeforeScheme", "<a href=\"&#1;javascript:x\">j</a><a href=\"&#x81;javascript:x\">k</a>",
     "<a>j</a><a href=\"\uFFFDjavascript:x\">k</a>", "jk"},

    // A dropped tag, comment or NUL ends a reference however long it has run: the halves on either
    // side are not joined into one.
    {"LongHexReferenceCutByTag", "&#x" + zeros(45) + "3<b>c;x", "\uFFFDc;x", "\uFFFDc;x"},
    {"LongDecimalReferenceCutByTag", "&#" + zeros(100) + "60<b>;x", "&lt;;x", "<;x"},
    {"NamedReferenceCutByTag", "a&am<b>p;b&amp<!-- -->;c", "a&amp;amp;b&amp;;c", "a&amp;b&;c"},
    {"ReferenceCutByNul", std::string("a&am\0p;b&#x4\0" "1;", 15), "a&amp;amp;b\uFFFD1;", "a&amp;b\uFFFD1;"},
    {"ReferenceCutByScript", "&#" + zeros(60) + "3<script>x</script>8;", "\uFFFD8;", "\uFFFD8;"},
};

INSTANTIATE_TEST_SUITE_P(Cases, SanitizeContentTest, ::testing::ValuesIn(kContentCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Plain text of markup the sanitiser would not write, to pin the tag-word rule itself.
TEST(ContentPlainTextTest, TagWordRules) {
  struct Row {
    std::string html, text;
  } rows[] = {
      {"<pre>a</pre><p>b", "a\nb"},            // "pre" is not "p": no break before a
      {"a<BR>b</ LI >c", "a\nb\nc"},           // case, slashes and spaces around the word
      {"a<summary x>b<details>c", "a\nbc"},    // only the first word counts
      {"a<p><p><br>b", "a\nb"},                // no second break in a row
      {"x&amp;amp;y&quot;&apos;", "x&amp;y\"&apos;"},  // one pass; unknown references stay
      {"a\r\nb\r\nc", "a\nb\nc"},
      {"\n \n", ""},
  };
  for (const Row& r : rows) EXPECT_EQ(content_plain_text(r.html), r.text) << r.html;
}

TEST(SanitizeContentLimitTest, CountsCodePointsAndRefusesOverTheLimit) {
  std::string at_limit;
  for (std::size_t i = 0; i < kContentLimit; ++i) at_limit += "ж";  // two bytes each
  std::string html = sanitize_content_html(at_limit);
  EXPECT_EQ(html.size(), at_limit.size());
  EXPECT_EQ(sanitize_content_html(at_limit + " "), "");
}

// `inner` inside `levels` nested divs.
std::string nested(int levels, const std::string& inner) {
  std::string out;
  for (int i = 0; i < levels; ++i) out += "<div>";
  out += inner;
  for (int i = 0; i < levels; ++i) out += "</div>";
  return out;
}

// Nested 100,000 levels deep: the parser's tree and our walk must both survive it. `span` keeps
// the parse linear, so the test stays quick.
TEST(SanitizeContentLimitTest, NestingBeyondAnyDocumentIsFlattenedWithItsTextKept) {
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<span>";
  deep += "<p>x</p>";
  EXPECT_EQ(sanitize_content_html(deep), "x");

  // 256 levels stay as they are; deeper ones lose their tags, not their text.
  EXPECT_EQ(sanitize_content_html(nested(256, "y")), nested(256, "y"));
  EXPECT_EQ(sanitize_content_html(nested(3000, "<p>y</p>z")), nested(256, "yz"));
}

TEST(SanitizeContentLimitTest, TangledMarkupIsClosedWhereItsTagsSay) {
  std::string many_attributes = "<a href=\"h\"";
  for (int i = 0; i < 70; ++i) many_attributes += " data-x" + std::to_string(i) + "=\"v>\"";
  const struct {
    const char* name;
    std::string html;
    std::string want;
  } cases[] = {
      // What the editor writes is well nested and parsed exactly as given.
      {"editor list", "<ul><li><p>a</p><ul><li><p>b<br>c</p></li></ul></li></ul><p><a href=\"x\">l</a></p>",
       "<ul><li><p>a</p><ul><li><p>b<br>c</p></li></ul></li></ul><p><a href=\"x\">l</a></p>"},
      // Elements the parser closes by themselves are not tangled.
      {"open paragraphs", "<p>a<p>b<li>c<li>d", "<p>a</p><p>b</p><li>c</li><li>d</li>"},
      // What opens inside a table cell ends with it: tables lose their tags, and bold text in a
      // cell stays in that cell.
      {"strong in a cell", "<table><tr><td><strong>a</td><td>b<td>c</table>d", "<strong>a</strong>bcd"},
      {"re-opened in a cell", "<table><tr><td><p><strong>a</p>b</td></tr></table>c",
       "<p><strong>a</strong></p><strong>b</strong>c"},
      {"not re-opened in a cell", "<p><strong>a</p><table><tr><td>b</td></tr></table>c",
       "<p><strong>a</strong></p>b<strong>c</strong>"},
      {"stray end tag", "<div>a</p></span>b</div>", "<div>ab</div>"},
      // Attributes past the 64th go; the quoted ">" inside them ends nothing.
      {"many attributes", many_attributes + " title=t>x</a>", "<a href=\"h\">x</a>"},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitize_content_html(c.html), c.want) << c.name;
}

const std::set<std::string> kAllowedElements = {"p",  "br", "a",  "img",     "strong",  "ul",
                                                "ol", "li", "details", "summary", "div"};

// The parser's own tree of `html`, with the allowed elements only and no attributes.
std::string parsed_directly(const std::string& html) {
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;
  options.fragment_context = GUMBO_TAG_DIV;
  GumboOutput* parsed = gumbo_parse_with_options(&options, html.data(), html.size());
  std::string out;
  const auto walk = [&out](const GumboNode* node, const auto& self) -> void {
    if (node->type == GUMBO_NODE_TEXT) {
      for (const char* c = node->v.text.text; *c; ++c) out += *c == '<' ? std::string("&lt;") : std::string(1, *c);
      return;
    }
    if (node->type != GUMBO_NODE_ELEMENT) return;
    const std::string name = gumbo_normalized_tagname(node->v.element.tag);
    if (kAllowedElements.count(name)) out += "<" + name + ">";
    const GumboVector& children = node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) self(static_cast<const GumboNode*>(children.data[i]), self);
    if (kAllowedElements.count(name) && name != "br" && name != "img") out += "</" + name + ">";
  };
  const GumboVector& top = parsed->root->v.element.children;
  for (unsigned i = 0; i < top.length; ++i) walk(static_cast<const GumboNode*>(top.data[i]), walk);
  gumbo_destroy_output(&options, parsed);
  return out;
}

// An end tag that closes a formatting element inside its own element leaves it to be opened again
// at the next text, as the parser does; only the formatting element's own end tag ends it.
TEST(SanitizeContentTangledTest, FormattingClosedByTheEndOfABlockIsOpenedAgain) {
  const char* const cases[] = {
      "<p><strong><p>x</p>x",
      "<p><strong>a</p>b",
      "<ul><li><strong>a</li><li>b</li></ul>c",
      "<ul><li><strong>a<ul><li>b</ul></li>c</ul>d",
      "<details><summary><strong>a</summary>b</details>c",
      "<div><strong>a</div>b",
      "<a><strong>b</a>c",
      "<strong><a>b</strong>c",
      "<p><strong>a</p><p>b</p></strong>c",
      "<p><strong><strong><strong><strong>a</p>b",  // of identical ones, three are kept
  };
  for (const char* html : cases) {
    const std::string stored = sanitize_content_html(html);
    EXPECT_EQ(stored, parsed_directly(html)) << html;
    EXPECT_EQ(sanitize_content_html(stored), stored) << html;
  }
}

// ---- randomized: whatever goes in, what comes out re-parses to allowed markup only ------------

std::string random_soup(std::mt19937& rng) {
  static const std::vector<std::string> fragments = {
      "<p>", "</p>", "<br>", "<a href=\"", "<a href='javascript:x'>", "</a>", "<img src=", "<strong>", "</strong>",
      "<ul>", "<li>", "</li>", "<ol start=2 type=i>", "<details open>", "<summary>", "<div data-type=x>",
      "</div>", "<svg>", "</svg>", "<math>", "<mi>", "<style>", "</style>", "<script>", "</script>", "<textarea>",
      "<title>", "</title>", "<noscript>", "<template>", "<table>", "<td>", "<select>", "<option>", "<iframe>",
      "<xmp>", "<noembed>", "<plaintext>", "<foreignObject>", "<desc>", "<annotation-xml encoding=text/html>",
      "<!--", "-->", "<!-->", "<!--->", "--!>", "<![CDATA[", "]]>", "<!", "<?x", "<", ">", "/>", "\"", "'", "=", " ",
      "\n", "\t", "&", "<b id=1>", "</b>", "<h1>", "<dd>", "<button>", "<pre>", "<table><tr>", "</td>", "<x-y>",
      "</x-y>", "<svg><title>", "<math><mi>", "<a href=x>", "<strong title=t>", "</p>", "</br>", "<image src=i>",
      "&amp;", "&lt;", "&#9;", "&#x0A;", "&colon;", "&nbsp;", "\u00A0", "javascript:", "JaVa\tScRipt:",
      "brenvo-media://ab/png", "data:text/html,", "http://e.org/", " onerror=alert(1) ", " style=x ",
      " xlink:href=javascript:x ", " title=\"t>\" ", " class=c ", "x", "ж", "\x01", "\xff",
      // References the parser reads otherwise than the characters they spell, raw controls, and
      // the start of a reference that a dropped tag may cut.
      "&#1;", "&#x0D;", "&#13;", "&#x7f;", "&#x81;", "&#x9f;", "&#xFDD0;", "&#xFFFF;", "&#0;", "&#xD800;", "\r",
      std::string(1, '\0'), "\x7f", "\u0085", "\uFDD0", "&#x", "&#", "&am", "00", "3", "p;", ";",
  };
  std::uniform_int_distribution<std::size_t> pick(0, fragments.size() - 1);
  std::uniform_int_distribution<int> length(1, 60);
  std::string s;
  for (int n = length(rng); n > 0; --n) s += fragments[pick(rng)];
  return s;
}

// Empty when the tree holds only what the sanitiser may write, else what broke the rule.
std::string disallowed_in(const GumboNode* root) {
  std::vector<const GumboNode*> stack{root};
  bool first = true;
  while (!stack.empty()) {
    const GumboNode* node = stack.back();
    stack.pop_back();
    if (node->type == GUMBO_NODE_COMMENT) return "comment";
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) continue;
    const GumboElement& el = node->v.element;
    if (!first) {
      std::string name = gumbo_normalized_tagname(el.tag);
      if (el.tag_namespace != GUMBO_NAMESPACE_HTML || !kAllowedElements.count(name)) return "element " + name;
      for (unsigned i = 0; i < el.attributes.length; ++i) {
        const auto* attr = static_cast<const GumboAttribute*>(el.attributes.data[i]);
        std::string attr_name = attr->name;
        if (attr_name.rfind("on", 0) == 0 || attr_name == "style" || attr_name == "class" ||
            attr->attr_namespace != GUMBO_ATTR_NAMESPACE_NONE)
          return "attribute " + attr_name;
        std::string value = attr->value;
        value.erase(std::remove_if(value.begin(), value.end(), [](char c) { return static_cast<unsigned char>(c) <= 0x20; }),
                    value.end());
        std::transform(value.begin(), value.end(), value.begin(), ascii_lower);
        if ((attr_name == "href" || attr_name == "src") && value.find("javascript:") == 0) return "url " + value;
      }
    }
    first = false;
    for (unsigned i = 0; i < el.children.length; ++i) stack.push_back(static_cast<const GumboNode*>(el.children.data[i]));
  }
  return {};
}

TEST(SanitizeContentFuzzTest, OutputReparsesToAllowedMarkupOnly) {
  std::mt19937 rng(20250301);
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;
  options.fragment_context = GUMBO_TAG_DIV;
  for (int round = 0; round < 3000; ++round) {
    std::string input = random_soup(rng);
    std::string html = sanitize_content_html(input);
    GumboOutput* reparsed = gumbo_parse_with_options(&options, html.data(), html.size());
    std::string problem = disallowed_in(reparsed->root);
    gumbo_destroy_output(&options, reparsed);
    ASSERT_EQ(problem, "") << "input: " << input << "\noutput: " << html;

    // Written where the parser keeps it, the output reads back as itself.
    ASSERT_EQ(sanitize_content_html(html), html) << "input: " << input;

    std::string text = content_plain_text(html);
    EXPECT_EQ(text.find("\n\n"), std::string::npos) << html;
  }
}

std::string repeated(const std::string& piece, std::size_t size, std::string out = "") {
  while (out.size() + piece.size() <= size) out += piece;
  return out;
}

std::string open_formatting(const char* name, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += "<" + std::string(name) + " title=" + std::to_string(i) + ">";
  return out;
}

// Markup that once walked around the bound on the parser's work: a comment or foreign content the
// parser closes where a prediction of it did not, blocks that close a paragraph and re-open every
// formatting element in it, and names or attributes that are all different.
TEST(SanitizeContentHostileTest, EveryFamilyGivesAllowedMarkupThatReadsBackAsItself) {
  constexpr std::size_t kSize = 60'000;
  std::string distinct_attributes = "<!--><p";
  for (int i = 0; distinct_attributes.size() < kSize; ++i) distinct_attributes += " a" + std::to_string(i);
  std::string distinct_names = repeated("<div>", 256 * 5);
  for (int i = 0; distinct_names.size() < kSize; ++i) distinct_names += "<x" + std::to_string(i) + ">";
  const struct {
    const char* name;
    std::string html;
  } families[] = {
      {"short comment", repeated("<div>", kSize, "<!-->")},
      {"dashed comment", repeated("<div>", kSize, "<!--->")},
      {"bang comment", repeated("<div>", kSize, "<!-- --!>")},
      {"svg title", repeated("<div>", kSize, "<svg><title>")},
      {"math text", repeated("<div>", kSize, "<math><mi>")},
      {"distinct attributes", distinct_attributes},
      {"blocks re-open b", repeated("<div>x</div>", kSize, "<p>" + open_formatting("b", 240))},
      {"lists re-open b", repeated("<ul>x</ul>", kSize, "<p>" + open_formatting("b", 240))},
      {"tables re-open b", repeated("<table>x</table>", kSize, "<p>" + open_formatting("b", 240))},
      {"paragraphs re-open strong", repeated("<p>x", kSize, "<p>" + open_formatting("strong", 240))},
      {"headings re-open strong", repeated("<h1>x", kSize, "<!--><p>" + open_formatting("strong", 240))},
      {"items re-open links", repeated("<li>x", kSize, "<p><a href=y>" + open_formatting("strong", 30))},
      {"distinct names", distinct_names},
      {"items deep in divs", repeated("<li>", kSize, repeated("<div>", 255 * 5))},
      {"links", repeated("<a href=x>", kSize)},
  };
  for (const auto& f : families) {
    std::string html = sanitize_content_html(f.html);
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    options.fragment_context = GUMBO_TAG_DIV;
    GumboOutput* reparsed = gumbo_parse_with_options(&options, html.data(), html.size());
    EXPECT_EQ(disallowed_in(reparsed->root), "") << f.name;
    gumbo_destroy_output(&options, reparsed);
    EXPECT_EQ(sanitize_content_html(html), html) << f.name;
  }
}

// Past the nesting bound the tags go but nothing else changes: what raw text, script, style and
// svg content keep or hide is what they keep or hide at the top.
TEST(SanitizeContentHostileTest, DeepContentKeepsAndHidesWhatShallowContentDoes) {
  const char* const inners[] = {
      "a<script>s<b>x</b></script>b",
      "a<style>s<b>x</b></style>b",
      "a<textarea><img src=x></textarea>b",
      "a<title><b>t</b></title>b",
      "a<xmp><b>x</b></xmp>b",
      "a<template>t</template>b",
      "a<svg><style>s<b>x</b></style>t</svg>b",
      "a<svg><script>s</script><desc>d<style>s</style></desc></svg>b",
      "a<math><mi><style>s</style>m</mi></math>b",
      "a<svg><![CDATA[x<y]]></svg>b",
      "a<!-- c --><!-->b",
      "a<script><!--<script></script>s</script>b",
  };
  for (const char* inner : inners) {
    const std::string shallow = sanitize_content_html(inner);
    EXPECT_EQ(sanitize_content_html(nested(3000, inner)), nested(256, shallow)) << inner;
  }
}

// What a reader of the stored HTML sees, run together: its plain text without the line breaks,
// which only the written paragraphs and items (none past the nesting bound) give.
std::string text_content(const std::string& html) {
  std::string text = content_plain_text(html);
  std::erase(text, '\n');
  return text;
}

// Below, at and past the nesting bound, open elements follow the same rules: an end tag stops at
// the bounds of its scope and closes svg and math content by name only within it, a table part
// or link closes what it closes at the top, so the same text is kept or hidden at every depth.
TEST(SanitizeContentHostileTest, DeepContentReadsAsShallowAtEveryDepthAroundTheBound) {
  const struct {
    const char* html;
    const char* text;  // what a reader sees, at any depth
  } cases[] = {
      // Hidden inside svg script or style, behind an integration point that bounds the end tag.
      {"<svg><script><foreignObject><i></script>H", ""},
      {"<svg><style><foreignObject><b></svg>H", ""},
      {"<b><svg><style><foreignObject><i></b>H", ""},
      {"<strong><svg><style><foreignObject></strong>H", ""},
      {"<x><svg><style><foreignObject></x>H", ""},
      {"<div><svg><style><foreignObject></div>H", ""},
      {"<p><b><svg><style><foreignObject></p>H", ""},
      {"<ul><li><svg><style><foreignObject></li>H", ""},
      {"<math><mi><style><mtext></math>H", ""},
      {"<math><annotation-xml encoding=text/html><style><div></annotation-xml>H", ""},
      {"<svg><style><foreignObject><div><svg></style>H", ""},
      {"<button>x<svg><style><foreignObject><button>H", "x"},
      {"<p>x<svg><style><foreignObject><h1>H", "x"},
      {"<ul><li>x<svg><style><foreignObject><li>H", "x"},
      {"<dl><dd>x<svg><style><foreignObject><dt>H", "x"},
      {"<h1>x<svg><style><foreignObject><h2>H", "x"},
      {"<select><option>x<svg><style><foreignObject><option>H", "x"},
      {"<nobr>x<svg><style><foreignObject><nobr>H", "x"},
      {"<svg><script>x<br>H", ""},
      // Kept: what closes the hiding element at the top closes it at depth too.
      {"<table><b><svg><style><foreignObject><tbody>H", "H"},
      {"<table><tr><td>x<svg><style><foreignObject><td>H", "xH"},
      {"<table><tr><td>x<svg><style><foreignObject><tr>H", "xH"},
      {"<table><caption>x<svg><style><foreignObject><caption>H", "xH"},
      {"<table><svg><style><foreignObject></table>H", "H"},
      {"<template><svg><style><foreignObject></template>H", "H"},
      {"<a>x<svg><style><foreignObject><a>H", "xH"},
      {"<svg><g><style><foreignObject></g>H", "H"},
      {"<svg><style>x</p>H", "H"},
      {"<svg><foreignObject><style>s</style>H</foreignObject></svg>I", "HI"},
      // Raw text.
      {"<svg><desc><textarea></desc></textarea>H", "</desc>H"},
      {"<svg><title><xmp></title></xmp>H", "</title>H"},
      {"a<textarea><b>t</textarea>b", "a<b>tb"},
      {"a<script>s</script>b<style>s</style>c", "abc"},
      {"a<xmp><b>x</b></xmp>b<noembed><i>n</noembed>c", "a<b>x</b>b<i>nc"},
      {"<svg><![CDATA[a<b]]></svg>c", "a<bc"},
      {"a<plaintext></plaintext>", "a</plaintext>"},
  };
  for (const auto& c : cases) {
    for (std::size_t depth : {0, 254, 255, 256, 257, 300}) {
      const std::string html = repeated("<div>", 5 * depth) + c.html;
      EXPECT_EQ(text_content(sanitize_content_html(html)), c.text) << c.html << " at depth " << depth;
    }
  }
}

// The pre-pass's work stays proportional to the input on markup that aims at its containers and
// walks: names that are all different, then their end tags or a paragraph after paragraph, the
// same questions asked of a stack far deeper than the nesting bound.
TEST(SanitizeContentHostileTest, PrePassStepsStayProportionalToTheInput) {
  constexpr std::size_t kSize = 200'000;
  const std::string divs = repeated("<div>", 256 * 5);
  std::string names = divs, end_tags, foreign_names = "<svg>", foreign_end_tags;
  for (int i = 0; names.size() < kSize / 2; ++i) {
    names += "<x" + std::to_string(i) + ">";
    end_tags += "</x" + std::to_string(i % 100) + "><ab></ab>";
    foreign_names += "<g" + std::to_string(i) + ">";
    foreign_end_tags += "</g" + std::to_string(i % 100) + ">";
  }
  const struct {
    const char* name;
    std::string html;
  } families[] = {
      {"distinct names, end tags", repeated("</ab>", kSize, names + end_tags)},
      {"distinct names, paragraphs", repeated("<p>", kSize, names + "</div>")},
      {"distinct svg names, end tags", repeated("</x>", kSize, foreign_names + foreign_end_tags)},
      {"nested divs", repeated("<div>", kSize)},
      {"nested svg", repeated("<g>", kSize, "<svg>")},
      {"nested formatting", repeated("<b><i><u><s>", kSize)},
      {"items deep in divs", repeated("<li>", kSize, divs)},
      {"items deep in lists", repeated("<ul><li>", kSize)},
      {"cells deep in a table", repeated("<td>x", kSize, "<table>" + repeated("<b>", 3 * 1000))},
      {"rows deep in a table", repeated("<b><tr>", kSize, "<table>")},
      {"headings deep", repeated("<h1>x</h2>", kSize, repeated("<span>", 6 * 1000))},
      {"buttons deep", repeated("<button>", kSize, divs)},
      {"links deep", repeated("<a>x", kSize, divs)},
      {"paragraphs re-open strong deep", repeated("<p>x", kSize, repeated("<span>", 6 * 1000) + open_formatting("strong", 30))},
      {"end tags of svg deep", repeated("</g>", kSize, repeated("<g>", 3 * 10'000, "<svg>"))},
  };
  for (const auto& f : families) {
    const std::size_t steps = sanitize_pre_pass_steps(f.html);
    EXPECT_LE(steps, 16 * f.html.size()) << f.name << ": " << steps << " steps for " << f.html.size() << " bytes";
  }
}

}  // namespace
}  // namespace voded
