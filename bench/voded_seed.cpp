// Fills a data folder with generated tasks shaped like real use, for the whole-process benchmarks
// (scripts/bench): voded_seed FOLDER TASKS. The folder is created, opened as start-up opens it, and
// seeded in one transaction; a folder that already holds tasks is refused.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>

#include "lib/clock.h"
#include "app/setup.h"
#include "lib/data_dir.h"
#include "support/seed.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: voded_seed FOLDER TASKS\n");
    return 2;
  }
  try {
    const std::filesystem::path dir = argv[1];
    voded::create_data_folders(dir);
    auto state = voded::open_storage(dir);
    auto db = state->lock();
    if (db.conn().query_int64("SELECT COUNT(*) FROM voded") != 0) {
      std::fprintf(stderr, "%s already holds tasks\n", argv[1]);
      return 1;
    }
    voded::bench::SeedShape shape;
    shape.tasks = std::atoll(argv[2]);
    voded::bench::seed_tasks(db.conn(), shape, voded::local_today());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
