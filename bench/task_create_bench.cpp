// The batch dialog sends up to 500 tasks in one call, and the data lock is held for the whole
// batch: how long one full batch takes through the dispatcher, each task its own commit.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "app/command_table.h"
#include "app/setup.h"
#include "lib/app_state.h"
#include "lib/dispatch.h"
#include "support/data_folder.h"

namespace {

using namespace voded;

// Items shaped like the dialog's rows: a title, most with a due date, some with a priority.
Json batch_items(std::size_t n) {
  Json items = Json::array();
  for (std::size_t i = 0; i < n; ++i) {
    Json item = {{"title", "Задача из списка номер " + std::to_string(i)}};
    item["dueDate"] = i % 4 == 0 ? Json(nullptr) : Json("2025-03-" + std::to_string(10 + i % 18));
    item["groupId"] = nullptr;
    item["priority"] = i % 3 == 0 ? Json(3) : Json(nullptr);
    items.push_back(std::move(item));
  }
  return items;
}

void BM_CreateManyBatchOf500(benchmark::State& st) {
  const Json args = {{"items", batch_items(500)}};
  for (auto _ : st) {
    st.PauseTiming();
    auto store = std::make_unique<bench::DataFolder>();
    hand_over_command_table(store->app(), command_table());
    st.ResumeTiming();
    CommandResult r = invoke_command(store->app(), "voded_create_many", args);
    if (!r.ok || r.value.size() != 500) st.SkipWithError(r.error.c_str());
    st.PauseTiming();
    store.reset();
    st.ResumeTiming();
  }
  st.SetItemsProcessed(st.iterations() * 500);
}
BENCHMARK(BM_CreateManyBatchOf500)->Unit(benchmark::kMillisecond);

}  // namespace
