// Cleaning and plain-text derivation of a large task body, as the task card saves it: about 200 KB
// of paragraphs, lists, spoilers, links and stored images, with the class and style noise that
// pasting from other programs brings in; the same body through the HTML parser alone, as the
// reference measured in the same run; then a corpus of hostile 1,000,000-character bodies, each
// cleaned in a process of its own, with the worst time and the largest peak memory among them.
#include <benchmark/benchmark.h>
#include <gumbo.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "domain/content_html.h"
#include "lib/text.h"
#include "support/run_times.h"

namespace {

std::string realistic_body(std::size_t target_bytes) {
  static const char* const kSentences[] = {
      "Проверить отчёт за квартал и отправить замечания до пятницы.",
      "Call the supplier about the delayed shipment &amp; ask for a new date.",
      "Обновить зависимости, прогнать тесты и собрать сборку для релиза.",
      "Notes from the meeting: budget &lt; plan, hiring paused, review in May.",
  };
  std::string html;
  for (int block = 0; html.size() < target_bytes; ++block) {
    const char* s = kSentences[block % 4];
    switch (block % 6) {
      case 0:
        html += "<p>";
        html += s;
        html += " <strong>Важно</strong>: <a href=\"https://example.org/tickets/";
        html += std::to_string(block);
        html += "\" target=\"_blank\" rel=\"noopener\">тикет</a>.</p>";
        break;
      case 1:
        html += "<ul><li><p>";
        html += s;
        html += "</p></li><li><p>Second point&nbsp;with detail</p></li><li><p>Третий пункт</p></li></ul>";
        break;
      case 2:
        html += "<p class=\"MsoNormal\" style=\"margin:0\"><span style=\"font-family:Calibri\">";
        html += s;
        html += "</span><br><span lang=\"en\">continued line</span></p>";
        break;
      case 3:
        html += "<details><summary>Подробности</summary><div data-type=\"details-content\"><p>";
        html += s;
        html += "</p></div></details>";
        break;
      case 4:
        html += "<p><img src=\"brenvo-media://";
        html += std::string(64, 'a' + block % 6);
        html += "/png\" data-media-src=\"brenvo-media://";
        html += std::string(64, 'a' + block % 6);
        html += "/png\" alt=\"скриншот\" width=\"640\"></p>";
        break;
      default:
        html += "<ol start=\"2\"><li>";
        html += s;
        html += "</li><li>ещё <a href=\"mailto:team@example.org\">письмо</a></li></ol><!-- pasted -->";
        break;
    }
  }
  return html;
}

const std::string& body() {
  static const std::string html = realistic_body(200 * 1024);
  return html;
}

void BM_SanitizeContent200K(benchmark::State& state) {
  const std::string& html = body();
  for (auto _ : state) benchmark::DoNotOptimize(voded::sanitize_content_html(html));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * html.size()));
}
// The parser runs on a thread of its own, so only wall time tells the cost.
BENCHMARK(BM_SanitizeContent200K)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainText200K(benchmark::State& state) {
  const std::string clean = voded::sanitize_content_html(body());
  for (auto _ : state) benchmark::DoNotOptimize(voded::content_plain_text(clean));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * clean.size()));
}
BENCHMARK(BM_PlainText200K)->Unit(benchmark::kMillisecond);

void BM_ParserAlone200K(benchmark::State& state) {
  const std::string& html = body();
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;
  options.fragment_context = GUMBO_TAG_DIV;
  options.fragment_namespace = GUMBO_NAMESPACE_HTML;
  for (auto _ : state) {
    GumboOutput* out = gumbo_parse_with_options(&options, html.data(), html.size());
    benchmark::DoNotOptimize(out);
    gumbo_destroy_output(&options, out);
  }
}
BENCHMARK(BM_ParserAlone200K)->Unit(benchmark::kMillisecond)->UseRealTime();

std::string repeated(const std::string& piece, std::size_t limit, std::string out = "") {
  while (out.size() + piece.size() <= limit) out += piece;
  return out;
}

std::string numbered(const std::string& before, const std::string& after, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += before + std::to_string(i) + after;
  return out;
}

std::string numbered_to(const std::string& before, const std::string& after, std::size_t limit, std::string out) {
  for (int i = 0; out.size() + before.size() + after.size() + 8 <= limit; ++i) out += before + std::to_string(i) + after;
  return out;
}

struct HostileBody {
  std::string name;
  std::function<std::string()> make;
};

// Bodies of at most 1,000,000 characters, each pushing one of the costs of reading tangled markup
// to its limit: comments and foreign content that a reader might close where the HTML parser does
// not, raw text, formatting elements re-opened after every block that closes a paragraph, names
// and attributes that are all different, depth, and bodies that grow when cleaned.
std::vector<HostileBody> hostile_corpus() {
  constexpr std::size_t kLimit = 1'000'000;
  std::vector<HostileBody> corpus;
  auto add = [&](std::string name, std::function<std::string()> make) { corpus.push_back({std::move(name), std::move(make)}); };

  for (const char* opening : {"<!-->", "<!--->", "<!---->", "<!-- --!>", "<!-- -- -->", "<!-- x", "<!x>", "<!", "<?x>",
                              "</ x>", "</>", "<!DOCTYPE html>", "<![CDATA[x]]>"}) {
    add(std::string("comment ") + opening + " then divs", [=] { return repeated("<div>", kLimit, opening); });
  }
  for (const char* opening :
       {"<svg>", "<math>", "<svg><title>", "<svg><desc>", "<svg><foreignObject>", "<math><mi>", "<math><mo>",
        "<math><mn>", "<math><ms>", "<math><mtext>", "<math><annotation-xml encoding=text/html>", "<svg><style>",
        "<svg><script>", "<svg><![CDATA[", "<title>", "<textarea>", "<style>", "<xmp>", "<iframe>", "<noembed>",
        "<noframes>", "<script>", "<script><!--<script>", "<noscript>", "<plaintext>", "<template>", "<select>",
        "<table>", "<!--><svg><title>"}) {
    add(std::string("opening ") + opening + " then divs", [=] { return repeated("<div>", kLimit, opening); });
  }
  add("distinct attributes behind a comment", [=] { return numbered_to(" a", "", kLimit - 1, "<!--><p") + ">"; });
  add("distinct attributes with values", [=] { return numbered_to(" a", "=v", kLimit - 1, "<p") + ">"; });
  add("distinct allowed attribute values", [=] { return numbered_to("<strong title=", ">", kLimit, "<p>"); });
  add("distinct attributes in svg", [=] { return numbered_to(" a", "", kLimit - 1, "<svg><p") + ">"; });

  // Every start tag that closes an open paragraph, after 240 open formatting elements.
  for (const char* block :
       {"address", "article", "aside", "blockquote", "center", "details", "dialog", "dir", "div", "dl", "fieldset",
        "figcaption", "figure", "footer", "header", "hgroup", "main", "menu", "nav", "ol", "p", "search", "section",
        "summary", "ul", "h1", "h6", "pre", "listing", "form", "li", "dd", "dt", "table", "xmp"}) {
    const std::string piece = std::string("<") + block + ">x</" + block + ">";
    add(std::string("240 b re-opened by ") + block,
        [=] { return repeated(piece, kLimit, "<p>" + numbered("<b id=", ">", 240)); });
  }
  add("240 b re-opened by hr", [=] { return repeated("<hr>x", kLimit, "<p>" + numbered("<b id=", ">", 240)); });
  add("240 strong re-opened by div",
      [=] { return repeated("<div>x</div>", kLimit, "<p>" + numbered("<strong title=", ">", 240)); });
  add("240 strong re-opened by p", [=] { return repeated("<p>x", kLimit, "<p>" + numbered("<strong title=", ">", 240)); });
  add("240 b re-opened behind a comment",
      [=] { return repeated("<div>x</div>", kLimit, "<!--><p>" + numbered("<b id=", ">", 240)); });
  add("2,000 b re-opened 2,000 times behind a comment",
      [=] { return "<!--><p>" + repeated("<b>", 3 * 2000) + repeated("<div>x</div>", 12 * 2000); });
  add("2,000 b re-opened behind a comment, to the limit",
      [=] { return repeated("<div>x</div>", kLimit, "<!--><p>" + repeated("<b>", 3 * 2000)); });
  add("re-opened formatting", [=] { return numbered_to("<p><b x=", ">t</p>t", kLimit, ""); });
  add("re-opened around blocks", [=] { return numbered_to("<p><b x=", "><div>t</div></b></p>", kLimit, ""); });

  add("256 divs then distinct names", [=] { return numbered_to("<x", ">", kLimit, repeated("<div>", 5 * 256)); });
  add("distinct names", [=] { return numbered_to("<x", ">", kLimit, ""); });
  add("256 divs then distinct end tags", [=] { return numbered_to("</x", ">", kLimit, repeated("<div>", 5 * 256)); });
  add("nested divs", [=] { return repeated("<div>", kLimit); });
  add("nested lists", [=] { return repeated("<ul><li>", kLimit); });
  add("nested formatting", [=] { return repeated("<b><i><u><s>", kLimit); });
  add("nested svg", [=] { return repeated("<g>", kLimit, "<svg>"); });
  add("items deep in divs", [=] { return repeated("<li>", kLimit, repeated("<div>", 5 * 255)); });
  add("paragraphs deep in divs", [=] { return repeated("<p>", kLimit, repeated("<div>", 5 * 255)); });
  add("blocks deep in divs", [=] { return repeated("<div></div>", kLimit, repeated("<div>", 5 * 255)); });
  add("open paragraphs", [=] { return repeated("<p>x", kLimit); });
  add("links", [=] { return repeated("<a>x", kLimit); });
  add("tables", [=] { return repeated("<table><tr><td>", kLimit); });
  add("cells", [=] { return repeated("<td>x", kLimit, "<table>"); });
  add("one huge attribute list", [=] { return "<p " + repeated("a ", kLimit - 4) + ">"; });

  add("links that gain end tags", [=] { return repeated("<a href=x>", kLimit); });
  add("brackets that become references", [=] { return repeated("x>", kLimit); });
  add("no-break spaces", [=] { return repeated("\u00A0", 2 * kLimit); });
  add("ampersands", [=] { return repeated("&", kLimit); });
  return corpus;
}

struct HostileResult {
  double ms = -1;
  std::size_t out_chars = 0;
  long peak_kib = 0;
};

// Cleans one body in a process of its own (the body made there too), so that its peak memory is
// that of a program that does nothing else: the median of three runs.
HostileResult clean_in_child(const HostileBody& body) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const std::string html = body.make();
    double runs[3];
    std::size_t out_chars = 0;
    for (double& run : runs) {
      const auto start = std::chrono::steady_clock::now();
      std::string clean = voded::sanitize_content_html(html);
      std::string text = voded::content_plain_text(clean);
      run = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      out_chars = voded::char_count(clean);
      benchmark::DoNotOptimize(text);
    }
    std::sort(std::begin(runs), std::end(runs));
    HostileResult r{runs[1], out_chars, 0};
    ssize_t written = write(fds[1], &r, sizeof r);
    _exit(written == sizeof r ? 0 : 1);
  }
  close(fds[1]);
  HostileResult r;
  if (read(fds[0], &r, sizeof r) != sizeof r) r = {};
  close(fds[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  r.peak_kib = usage.ru_maxrss;
  return r;
}

void run_hostile_corpus() {
  std::printf("\nHostile corpus: each body of at most 1,000,000 characters cleaned (with its plain text) in a process\n"
              "of its own; median of three runs, the process's peak resident memory, the cleaned length in characters\n");
  std::string worst_name, heaviest_name;
  double worst = 0;
  long heaviest = 0;
  for (const HostileBody& body : hostile_corpus()) {
    HostileResult r = clean_in_child(body);
    std::printf("  %-52s %8.1f ms %6ld MiB %9zu\n", body.name.c_str(), r.ms, r.peak_kib / 1024, r.out_chars);
    if (r.ms < 0 || r.ms > worst) {
      worst = r.ms < 0 ? 1e9 : r.ms;
      worst_name = body.name;
    }
    if (r.peak_kib > heaviest) {
      heaviest = r.peak_kib;
      heaviest_name = body.name;
    }
  }
  std::printf("worst body: %s, %.1f ms (goal: at most 1000 ms)\n", worst_name.c_str(), worst);
  std::printf("peak memory: %s, %ld MiB (goal: at most 300 MiB)\n", heaviest_name.c_str(), heaviest / 1024);
}

// A tiny body, as task creation sanitises one paragraph per new task: small inputs are parsed on
// the calling thread, so this is the fixed cost of one parse without a thread.
void BM_SanitizeOneParagraph(benchmark::State& state) {
  const std::string html = "<p>Купить молоко</p>";
  for (auto _ : state) benchmark::DoNotOptimize(voded::sanitize_content_html(html));
}
BENCHMARK(BM_SanitizeOneParagraph)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

namespace {

class RatioReporter : public voded::bench::RunTimesReporter {
 public:
  void print_summary() const {
    const double sanitise = time("BM_SanitizeContent200K/real_time"), parser = time("BM_ParserAlone200K/real_time");
    if (sanitise > 0 && parser > 0) {
      std::printf("\n200 KB body: sanitised %.2f ms, parser alone %.2f ms, ratio %.2f (goal: as fast as 12.5 ms on\n"
                  "the machine where the goal was set, where the ratio was 1.30)\n",
                  sanitise, parser, sanitise / parser);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_summary();
  run_hostile_corpus();
  benchmark::Shutdown();
  return 0;
}
