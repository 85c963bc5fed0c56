// The task list through the dispatcher (statement, row mapping and the JSON answer text) against
// the same statement stepped over its rows with nothing mapped, for every list mode at 10,000 and
// 100,000 tasks. The command is timed as the first list after a change costs: the list memo is
// emptied before every iteration, outside the timing. The memo's hit (the same list asked for again
// with nothing changed, as most of the panel's reloads are) is timed on its own. After the runs it
// prints the three times per mode and the ratio of the first list to the bare statement.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "app/command_table.h"
#include "domain/task_query.h"
#include "lib/app_state.h"
#include "lib/clock.h"
#include "lib/dates.h"
#include "lib/dispatch.h"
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
    voded::hand_over_command_table(*f.app, voded::command_table());
    f.app->manage(f.folder->state());
  }
  return f;
}

// The answer's JSON text, as the page bridge sends it; false (the run marked as failed) on an error.
bool list_once(benchmark::State& st, Fixture& f, const voded::Json& args) {
  voded::CommandResult r = voded::invoke_command(*f.app, "voded_list", args);
  if (!r.ok) {
    st.SkipWithError(r.error.c_str());
    return false;
  }
  std::string text = r.envelope();
  benchmark::DoNotOptimize(text.data());
  return true;
}

void count_rows(benchmark::State& st, Fixture& f, const voded::Json& args) {
  // Counted once, outside the timing: reading the answer back costs more than writing it.
  st.counters["rows"] = static_cast<double>(voded::invoke_command(*f.app, "voded_list", args).answer().size());
}

// The first list after a change: every iteration finds the memo empty, as after any write.
void BM_FirstList(benchmark::State& st, std::string mode) {
  Fixture& f = fixture(st.range(0));
  const voded::Json args = {{"mode", mode}};
  for (auto _ : st) {
    st.PauseTiming();
    f.folder->state()->lock()->list_memo = voded::ListMemo{};
    st.ResumeTiming();
    if (!list_once(st, f, args)) return;
  }
  count_rows(st, f, args);
}

// The same list again with nothing changed: the memo's answer.
void BM_MemoHit(benchmark::State& st, std::string mode) {
  Fixture& f = fixture(st.range(0));
  const voded::Json args = {{"mode", mode}};
  if (!list_once(st, f, args)) return;
  for (auto _ : st) {
    if (!list_once(st, f, args)) return;
  }
  count_rows(st, f, args);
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

// The console report, then per mode the first list, the memo's hit and the bare statement of this
// run, and the ratio of the first list to the bare statement.
class RatioReporter : public voded::bench::RunTimesReporter {
 public:
  void print_ratios() const {
    std::printf("\nvoded_list: first list after a change (memo empty), memo hit (nothing changed), bare statement\n");
    std::printf("%-16s %8s %14s %12s %10s %13s\n", "mode", "tasks", "first list ms", "memo hit ms", "bare ms",
                "first / bare");
    for (int64_t n : {10'000, 100'000}) {
      for (std::string_view mode : voded::kListModeNames) {
        const std::string suffix = std::string(mode) + "/" + std::to_string(n);
        const double c = time("first-list/" + suffix), h = time("memo-hit/" + suffix), b = time("bare/" + suffix);
        if (c < 0 || b < 0) continue;
        char hit[32] = "-";
        if (h >= 0) std::snprintf(hit, sizeof hit, "%.3f", h);
        std::printf("%-16s %8lld %14.2f %12s %10.2f %13.2f\n", std::string(mode).c_str(), static_cast<long long>(n), c,
                    hit, b, c / b);
      }
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  for (std::string_view mode : voded::kListModeNames) {
    const std::string m(mode);
    benchmark::RegisterBenchmark(("first-list/" + m).c_str(), BM_FirstList, m)
        ->Arg(10'000)
        ->Arg(100'000)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("memo-hit/" + m).c_str(), BM_MemoHit, m)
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
