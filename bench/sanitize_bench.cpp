// Cleaning and plain-text derivation of a large task body, as the task card saves it: about 200 KB
// of paragraphs, lists, spoilers, links and stored images, with the class and style noise that
// pasting from other programs brings in; the same body through the HTML parser alone, as the
// reference measured in the same run; and the most expensive 1,000,000-character inputs we know
// for the parser's tree building (deep nesting, formatting elements re-opened at every text,
// thousands of attributes). After the runs it prints the ratio and the worst time.
#include <benchmark/benchmark.h>
#include <gumbo.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "domain/content_html.h"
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

std::string repeated(const std::string& piece, std::size_t limit) {
  std::string out;
  while (out.size() + piece.size() <= limit) out += piece;
  return out;
}

// Inputs of at most 1,000,000 characters that each push one of the parser's costs to its limit.
std::map<std::string, std::string> worst_inputs() {
  constexpr std::size_t kLimit = 1'000'000;
  std::map<std::string, std::string> inputs;
  inputs["nested_div"] = repeated("<div>", kLimit);
  inputs["nested_list"] = repeated("<ul><li>", kLimit);
  inputs["nested_formatting"] = repeated("<b><i><u><s>", kLimit);
  std::string reopened, reopened_block;
  for (int i = 0; reopened.size() < kLimit - 40; ++i) reopened += "<p><b x=" + std::to_string(i) + ">t</p>t";
  for (int i = 0; reopened_block.size() < kLimit - 60; ++i) {
    reopened_block += "<p><b x=" + std::to_string(i) + "><div>t</div></b></p>";
  }
  inputs["reopened_formatting"] = reopened;
  inputs["reopened_around_blocks"] = reopened_block;
  inputs["attributes"] = "<p " + repeated("a ", kLimit - 4) + ">";
  inputs["links"] = repeated("<a>x", kLimit);
  inputs["open_paragraphs"] = repeated("<p>x", kLimit);
  inputs["tables"] = repeated("<table><tr><td>", kLimit);
  return inputs;
}

void BM_SanitizeWorst(benchmark::State& state, std::string html) {
  for (auto _ : state) benchmark::DoNotOptimize(voded::sanitize_content_html(html));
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
      std::printf("\n200 KB body: sanitised %.2f ms, parser alone %.2f ms, ratio %.2f\n", sanitise, parser,
                  sanitise / parser);
    }
    std::string worst_name;
    double worst = -1;
    for (const auto& [name, t] : times()) {
      if (name.rfind("worst/", 0) == 0 && t > worst) {
        worst = t;
        worst_name = name;
      }
    }
    if (worst >= 0) std::printf("worst 1,000,000-character input: %s, %.1f ms (goal: under 1000 ms)\n", worst_name.c_str(), worst);
  }
};

}  // namespace

int main(int argc, char** argv) {
  for (auto& [name, html] : worst_inputs()) {
    benchmark::RegisterBenchmark(("worst/" + name).c_str(), BM_SanitizeWorst, html)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_summary();
  benchmark::Shutdown();
  return 0;
}
