#include "host/executable.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <vector>

namespace platform {
namespace {

namespace fs = std::filesystem;

// Each case lays out a folder: the files and folders that stand, and `self`, a link to the file
// that plays the running program (the kernel's link reaches it whatever became of its path).
struct Case {
  const char* what;
  const char* link_text;  // what the kernel's link reads, inside the folder
  std::vector<const char*> files;
  std::vector<const char*> folders;
  const char* running;  // the file `self` leads to
  const char* path;     // expected: the program's path
  const char* start;    // expected: what a restart starts; "self" for the link
  bool removed;
};

TEST(OwnExecutableTest, PathFromTheLinkText) {
  const Case cases[] = {
      {"a plain path is the file itself", "prog", {}, {}, "running", "prog", "prog", false},
      {"a folder named with the suffix is no sign", "old (deleted)/prog", {}, {}, "running", "old (deleted)/prog",
       "old (deleted)/prog", false},
      {"replaced while running: the new file at the path", "prog (deleted)", {"prog"}, {}, "running", "prog", "prog",
       false},
      {"removed: the link starts it", "prog (deleted)", {}, {}, "running", "prog", "self", true},
      {"removed, a folder now at the path", "prog (deleted)", {}, {"prog"}, "running", "prog", "self", true},
      {"a file whose own name ends in the suffix, in its place", "prog (deleted)", {"prog (deleted)"}, {},
       "prog (deleted)", "prog (deleted)", "prog (deleted)", false},
      {"that file removed", "prog (deleted) (deleted)", {}, {}, "running", "prog (deleted)", "self", true},
      {"removed, another file named like the link text", "prog (deleted)", {"prog (deleted)"}, {}, "running", "prog",
       "self", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path dir = fs::temp_directory_path() / ("voded-exe-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir / "old (deleted)");
    std::ofstream(dir / "running") << "x";
    for (const char* f : c.files) std::ofstream(dir / f) << "x";
    for (const char* f : c.folders) fs::create_directories(dir / f);
    fs::create_symlink(dir / c.running, dir / "self");

    const OwnExecutable exe = own_executable_from_link((dir / c.link_text).string(), dir / "self");
    EXPECT_EQ(exe.path, dir / c.path);
    EXPECT_EQ(exe.start, dir / c.start);
    EXPECT_EQ(exe.removed, c.removed);
    fs::remove_all(dir);
  }
}

TEST(OwnExecutableTest, TheRunningProgramsFileStands) {
  const Result<OwnExecutable> exe = own_executable();
  ASSERT_TRUE(exe.ok()) << exe.error;
  EXPECT_FALSE(exe.value->removed);
  EXPECT_EQ(exe.value->start, exe.value->path);
  EXPECT_TRUE(fs::equivalent(exe.value->path, "/proc/self/exe"));
}

}  // namespace
}  // namespace platform
