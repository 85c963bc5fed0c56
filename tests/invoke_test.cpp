// The command runner as scripts and integration tests use it: a real process, JSON lines in and out.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "lib/dispatch.h"

namespace voded {
namespace {

namespace fs = std::filesystem;

struct RunResult {
  int status;
  std::vector<std::string> lines;
};

RunResult run_invoke(const fs::path& data_dir, const std::string& input) {
  fs::path in = fs::temp_directory_path() / ("voded-invoke-in-" + std::to_string(std::random_device{}()));
  std::ofstream(in) << input;
  std::string cmd = "BRENVO_DATA_DIR='" + data_dir.string() + "' '" VODED_INVOKE_PATH "' < '" + in.string() + "' 2>&1";
  RunResult r{0, {}};
  FILE* p = popen(cmd.c_str(), "r");
  char buf[65536];
  while (fgets(buf, sizeof buf, p)) {
    std::string line(buf);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    r.lines.push_back(line);
  }
  r.status = pclose(p);
  fs::remove(in);
  return r;
}

class InvokeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base = fs::temp_directory_path() / ("voded-invoke-" + std::to_string(std::random_device{}()));
    fs::create_directories(base);
  }
  void TearDown() override { fs::remove_all(base); }
  fs::path base;
};

TEST_F(InvokeTest, AnswersOneLinePerRequestThroughTheRealDispatcher) {
  RunResult r = run_invoke(base / "data",
                           "{\"cmd\": \"task_events\", \"args\": {\"taskId\": \"x\"}}\n"
                           "\n"
                           "{\"cmd\": \"no_such\"}\n"
                           "{\"cmd\": \"task_events\", \"args\": {}}\n"
                           "not json\n");
  EXPECT_EQ(r.status, 0);
  ASSERT_EQ(r.lines.size(), 4u);
  EXPECT_EQ(r.lines[0], "{\"ok\":[]}");
  EXPECT_EQ(r.lines[1], "{\"err\":\"Command no_such not found\"}");
  EXPECT_EQ(r.lines[2],
            "{\"err\":\"invalid args `taskId` for command `task_events`: command task_events missing required key "
            "taskId\"}");
  EXPECT_EQ(r.lines[3].rfind("{\"err\":", 0), 0u);
  EXPECT_TRUE(fs::exists(base / "data" / "brenvo-voded.db"));
}

TEST_F(InvokeTest, RequestNestedTooDeepIsRefusedAndTheNextOneServed) {
  std::string deep = "{\"cmd\": \"counters\", \"args\": " + std::string(100000, '[') + std::string(100000, ']') + "}\n";
  RunResult r = run_invoke(base / "data", deep + "{\"cmd\": \"counters\"}\n");
  EXPECT_EQ(r.status, 0);
  ASSERT_EQ(r.lines.size(), 2u);
  EXPECT_EQ(r.lines[0], "{\"err\":\"request nests deeper than any command reads\"}");
  EXPECT_EQ(r.lines[1], "{\"ok\":{\"active\":0,\"today\":0}}");
}

TEST_F(InvokeTest, StartUpFailureGoesToStandardErrorWithNonZeroExit) {
  std::ofstream(base / "file") << "x";
  RunResult r = run_invoke(base / "file" / "data", "");
  EXPECT_NE(r.status, 0);
  ASSERT_EQ(r.lines.size(), 1u);
  EXPECT_EQ(r.lines[0].rfind("не удалось определить папку приложения: ", 0), 0u) << r.lines[0];
}

}  // namespace
}  // namespace voded
