// The task list through the dispatcher (statement, row mapping and the JSON answer text) against
// the same statement stepped over its rows with nothing mapped, for every list mode at 10,000 and
// 100,000 tasks. After the runs it prints both times per mode and their ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "domain/task_query.h"
#include "lib/clock.h"
#include "lib/dates.h"
#include "lib/dispatch.h"
#include "platform/headless.h"
#include "support/run_times.h"
#include "support/seed.h"

namespace {

using voded::bench::SeededDataFolder;
using voded::bench::SeedShape;

// One seeded folder per size, made on first use and kept for every mode.
struct Fixture {
  std::unique_ptr<SeededDataFolder> folder;
  std::unique_ptr<platform::HeadlessApp> app;
};

Fixture& fixture(int64_t tasks) {
  static std::map<int64_t, Fixture> fixtures;
  Fixture& f = fixtures[tasks];
  if (!f.folder) {
    SeedShape shape;
    shape.tasks = tasks;
    f.folder = std::make_unique<SeededDataFolder>(shape);
    f.app = std::make_unique<platform::HeadlessApp>();
    f.app->manage(f.folder->state());
  }
  return f;
}

void BM_Command(benchmark::State& st, std::string mode) {
  Fixture& f = fixture(st.range(0));
  const voded::Json args = {{"mode", mode}};
  for (auto _ : st) {
    voded::CommandResult r = voded::invoke_command(*f.app, "voded_list", args);
    if (!r.ok) {
      st.SkipWithError(r.error.c_str());
      return;
    }
    std::string text = r.envelope();
    benchmark::DoNotOptimize(text.data());
  }
  // Counted once, outside the timing: reading the answer back costs more than writing it.
  st.counters["rows"] = static_cast<double>(voded::invoke_command(*f.app, "voded_list", args).answer().size());
}

void BM_Bare(benchmark::State& st, std::string mode) {
  Fixture& f = fixture(st.range(0));
  voded::TaskListQuery q;
  q.mode = mode;
  int64_t rows = 0;
  for (auto _ : st) {
    auto db = f.folder->state()->lock();
    voded::BuiltTaskQuery built = voded::build_task_list_query(q, *voded::parse_date(voded::local_today()));
    voded::Stmt stmt = db.conn().prepare(built.sql);
    for (std::size_t i = 0; i < built.params.size(); ++i) stmt.bind(static_cast<int>(i + 1), built.params[i]);
    rows = 0;
    while (stmt.step()) ++rows;
    benchmark::DoNotOptimize(rows);
  }
  st.counters["rows"] = static_cast<double>(rows);
}

// The console report, then the ratios of the two forms per mode.
class RatioReporter : public voded::bench::RunTimesReporter {
 public:
  void print_ratios() const {
    std::printf("\n%-16s %8s %12s %12s %7s\n", "mode", "tasks", "command ms", "bare ms", "ratio");
    for (int64_t n : {10'000, 100'000}) {
      for (std::string_view mode : voded::kListModeNames) {
        const std::string suffix = std::string(mode) + "/" + std::to_string(n);
        const double c = time("command/" + suffix), b = time("bare/" + suffix);
        if (c < 0 || b < 0) continue;
        std::printf("%-16s %8lld %12.2f %12.2f %7.2f\n", std::string(mode).c_str(), static_cast<long long>(n), c, b,
                    c / b);
      }
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  for (std::string_view mode : voded::kListModeNames) {
    const std::string m(mode);
    benchmark::RegisterBenchmark(("command/" + m).c_str(), BM_Command, m)
        ->Arg(10'000)
        ->Arg(100'000)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("bare/" + m).c_str(), BM_Bare, m)
        ->Arg(10'000)
        ->Arg(100'000)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios();
  benchmark::Shutdown();
  return 0;
}
