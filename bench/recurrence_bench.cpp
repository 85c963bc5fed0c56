// The recurrence pass holds the data lock for its whole run, so every command waits for it: how
// long a minute's pass over idle rules takes, and how long the capped catch-up of one rule takes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "app/setup.h"
#include "commands/recurrence.h"
#include "headless/headless.h"
#include "lib/app_state.h"
#include "lib/clock.h"
#include "lib/dates.h"
#include "support/data_folder.h"

namespace {

using namespace voded;

// A fresh data folder with rules to pass over.
struct Store : bench::DataFolder {
  void add_rule(const std::string& n, const std::string& next) {
    db().exec(
        "INSERT INTO voded (id, title, created_at, created_hlc, updated_hlc) "
        "VALUES ('t' || ?1, 'Задача ' || ?1, '2025-01-01T00:00:00.000Z', 'h', 'h')",
        n);
    db().exec(
        "INSERT INTO recurrences (id, task_id, rule, next_date, created_hlc, updated_hlc) "
        "VALUES ('r' || ?1, 't' || ?1, '{\"type\":\"interval\"}', ?2, 'h', 'h')",
        n, next);
  }
};

std::string days_from_today(int n) {
  return format_date(*parse_date(local_today()) + std::chrono::days{n});
}

// Every live rule is re-stamped on every pass, each update its own commit.
void BM_PassOverIdleRules(benchmark::State& st) {
  Store store;
  const std::string tomorrow = days_from_today(1);
  for (int64_t i = 0; i < st.range(0); ++i) store.add_rule(std::to_string(i), tomorrow);
  for (auto _ : st) benchmark::DoNotOptimize(run_recurrence_pass(store.app()));
  st.SetItemsProcessed(st.iterations() * st.range(0));
}
BENCHMARK(BM_PassOverIdleRules)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// One daily rule far behind: the pass makes its capped 62 copies with their history rows.
void BM_CatchUpOneRule(benchmark::State& st) {
  Store store;
  const std::string start = days_from_today(-100);
  store.add_rule("0", start);
  for (auto _ : st) {
    st.PauseTiming();
    store.db().exec("DELETE FROM voded WHERE id <> 't0'");
    store.db().exec("UPDATE recurrences SET next_date = ?1", start);
    store.app().drain_posted();  // the change events of the previous pass
    st.ResumeTiming();
    benchmark::DoNotOptimize(run_recurrence_pass(store.app()));
  }
}
BENCHMARK(BM_CatchUpOneRule)->Unit(benchmark::kMillisecond);

}  // namespace
