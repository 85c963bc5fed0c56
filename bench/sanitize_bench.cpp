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
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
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

// `piece` repeated after `out` for as long as the whole stays within `limit` characters.
std::string repeated_to_chars(const std::string& piece, std::size_t limit, std::string out) {
  const std::size_t have = voded::char_count(out), each = voded::char_count(piece);
  for (std::size_t n = have; n + each <= limit; n += each) out += piece;
  return out;
}

std::string utf8(char32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

// libstdc++'s std::hash of an eight-byte string, written out so that billions of candidates can
// be hashed quickly: its seed is fixed and public, which is what makes the names below findable.
std::uint64_t eight_byte_hash(const char* p) {
  constexpr std::uint64_t kMul = (std::uint64_t{0xc6a4a793} << 32) + 0x5bd1e995;
  auto shift_mix = [](std::uint64_t v) { return v ^ (v >> 47); };
  std::uint64_t data;
  std::memcpy(&data, p, 8);
  std::uint64_t hash = std::uint64_t{0xc70f6907} ^ (8 * kMul);
  hash ^= shift_mix(data * kMul) * kMul;
  hash *= kMul;
  hash = shift_mix(hash) * kMul;
  return shift_mix(hash);
}

// `count` distinct start-tag names of four code points (a Latin letter, two Cyrillic letters and a
// CJK ideograph: eight bytes) whose std::hash falls into the bucket of `target` in a
// std::unordered_map that holds `count` names, found by hashing candidates on every core. Empty
// when the library's hash is not the one written out above.
std::vector<std::string> names_in_bucket_of(const std::string& target, std::size_t count) {
  std::unordered_map<std::string, std::size_t> probe;
  for (std::size_t i = 0; i < count; ++i) probe.emplace(std::to_string(i), i);
  const std::uint64_t buckets = probe.bucket_count();
  const std::uint64_t want = std::hash<std::string>{}(target) % buckets;
  if (eight_byte_hash("abcdefgh") != std::hash<std::string>{}("abcdefgh")) return {};
  // h % buckets through a multiplication by the reciprocal, corrected by at most a few steps.
  const std::uint64_t reciprocal = ~std::uint64_t{0} / buckets;
  auto bucket = [&](std::uint64_t h) {
    const auto q = static_cast<std::uint64_t>((static_cast<unsigned __int128>(h) * reciprocal) >> 64);
    std::uint64_t r = h - q * buckets;
    while (r >= buckets) r -= buckets;
    return r;
  };
  // A chunk is one letter and one first Cyrillic letter; chunks are taken in order, so the names
  // are the same on every run.
  constexpr unsigned kCyrillic = 0x400, kCjk = 0x4E00, kCjkCount = 20992;
  constexpr std::size_t kChunks = 26 * 256;
  std::vector<std::vector<std::string>> found(kChunks);
  std::atomic<std::size_t> next{0}, total{0};
  auto work = [&] {
    for (std::size_t chunk; (chunk = next++) < kChunks && total < count;) {
      std::string name = std::string(1, static_cast<char>('a' + chunk / 256)) + utf8(kCyrillic + chunk % 256) +
                         utf8(kCyrillic) + utf8(kCjk);
      for (unsigned second = 0; second < 256; ++second) {
        std::memcpy(&name[3], utf8(kCyrillic + second).data(), 2);
        for (unsigned third = 0; third < kCjkCount; ++third) {
          std::memcpy(&name[5], utf8(kCjk + third).data(), 3);
          if (bucket(eight_byte_hash(name.data())) == want) found[chunk].push_back(name);
        }
      }
      total += found[chunk].size();
    }
  };
  std::vector<std::thread> threads;
  const unsigned cores = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  for (unsigned t = 0; t < cores; ++t) threads.emplace_back(work);
  for (std::thread& t : threads) t.join();
  std::vector<std::string> names;
  for (const auto& chunk : found) {
    for (const std::string& n : chunk) {
      if (names.size() < count) names.push_back(n);
    }
  }
  return names;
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
  // Containers keyed by names the input chooses: 42,300 names that libstdc++'s std::hash puts into
  // the bucket of "ab", each looked up by every "</ab>" that follows; and 173,000 distinct names
  // that a hash table must make room for, then a paragraph after paragraph, each of which closes
  // the one before.
  add("256 divs, names in one bucket, their end tags", [=] {
    std::string out = repeated("<div>", 5 * 256);
    for (const std::string& name : names_in_bucket_of("ab", 42'300)) out += "<" + name + ">";
    return repeated_to_chars("</ab>", kLimit, out);
  });
  add("256 divs, distinct names, paragraphs", [=] {
    std::string out = repeated("<div>", 5 * 256);
    for (int i = 0; i < 173'000; ++i) out += "<" + std::string(1, static_cast<char>('a' + i % 26)) + utf8(0x4E00 + i / 26) + ">";
    return repeated_to_chars("<p>", kLimit, out + "</div>");
  });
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
