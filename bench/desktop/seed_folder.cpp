// Fills a data folder for the desktop benchmark: opened as start-up opens it (folders, schema), then
// seeded with realistic tasks. Usage: voded-bench-seed DATA_DIR [TASKS]
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>

#include "lib/clock.h"
#include "app/setup.h"
#include "lib/data_dir.h"
#include "support/seed.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DATA_DIR [TASKS]\n", argv[0]);
    return 2;
  }
  try {
    const std::filesystem::path dir = argv[1];
    voded::bench::SeedShape shape;
    if (argc > 2) shape.tasks = std::atoll(argv[2]);
    voded::create_data_folders(dir);
    auto state = voded::open_storage(dir);
    auto db = state->lock();
    const auto s = voded::bench::seed_tasks(db.conn(), shape, voded::local_today());
    std::printf("%lld tasks, %lld done, %lld pinned\n", static_cast<long long>(s.tasks), static_cast<long long>(s.done),
                static_cast<long long>(s.pinned));
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
