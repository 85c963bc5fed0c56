// Cleaning and plain-text derivation of a large task body, as the task card saves it: about 200 KB
// of paragraphs, lists, spoilers, links and stored images, with the class and style noise that
// pasting from other programs brings in.
#include <benchmark/benchmark.h>

#include <string>

#include "commands/task_content.h"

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

// A tiny body, as task creation sanitises one paragraph per new task: small inputs are parsed on
// the calling thread, so this is the fixed cost of one parse without a thread.
void BM_SanitizeOneParagraph(benchmark::State& state) {
  const std::string html = "<p>Купить молоко</p>";
  for (auto _ : state) benchmark::DoNotOptimize(voded::sanitize_content_html(html));
}
BENCHMARK(BM_SanitizeOneParagraph)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
