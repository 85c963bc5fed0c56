// The command runner as scripts and integration tests use it: a real process, JSON lines in and out.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <regex>

#include "lib/db.h"
#include "lib/dispatch.h"

namespace voded {
namespace {

namespace fs = std::filesystem;

// The status is what pclose returns, a wait status and not the bare exit code: an exit with 1
// shows as 256 on Linux. The tests therefore only tell zero from non-zero.
struct RunResult {
  int status;
  std::vector<std::string> lines;
};

// Runs the program once on the whole input and collects its output. The input comes from a file,
// so the process sees its end and stops, and the test never has to write and read at the same
// time.
RunResult run_invoke(const fs::path& data_dir, const std::string& input) {
  fs::path in = fs::temp_directory_path() / ("voded-invoke-in-" + std::to_string(std::random_device{}()));
  // The unnamed stream is closed at the end of this statement, so the file is complete before the
  // process starts.
  std::ofstream(in) << input;
  // Standard error is joined to standard output, so messages of a failed start appear among the
  // lines as well.
  std::string cmd = "BRENVO_DATA_DIR='" + data_dir.string() + "' '" VODED_INVOKE_PATH "' < '" + in.string() + "' 2>&1";
  RunResult r{0, {}};
  FILE* p = popen(cmd.c_str(), "r");
  char buf[65536];
  // One read takes at most 65535 bytes; a longer answer would be split over several entries.
  while (fgets(buf, sizeof buf, p)) {
    std::string line(buf);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    r.lines.push_back(line);
  }
  // Waits for the process to end, so the input file can be removed after it.
  r.status = pclose(p);
  fs::remove(in);
  return r;
}

class InvokeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The random name keeps tests that run at the same time out of each other's folder.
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
  // Five lines go in and four answers come out: the blank line gets none. The failed requests do
  // not change the exit status either.
  ASSERT_EQ(r.lines.size(), 4u);
  EXPECT_EQ(r.lines[0], "{\"ok\":[]}");
  EXPECT_EQ(r.lines[1], "{\"err\":\"Command no_such not found\"}");
  EXPECT_EQ(r.lines[2],
            "{\"err\":\"invalid args `taskId` for command `task_events`: command task_events missing required key "
            "taskId\"}");
  // Only the start is compared, because the rest is the parser's own wording.
  EXPECT_EQ(r.lines[3].rfind("{\"err\":", 0), 0u);
  EXPECT_TRUE(fs::exists(base / "data" / "brenvo-voded.db"));
}

TEST_F(InvokeTest, RequestNestedTooDeepIsRefusedAndTheNextOneServed) {
  // The arrays nest 100000 deep on a single line. The request must be refused with an answer, and
  // the process must live on to serve the next line.
  std::string deep = "{\"cmd\": \"counters\", \"args\": " + std::string(100000, '[') + std::string(100000, ']') + "}\n";
  RunResult r = run_invoke(base / "data", deep + "{\"cmd\": \"counters\"}\n");
  EXPECT_EQ(r.status, 0);
  ASSERT_EQ(r.lines.size(), 2u);
  EXPECT_EQ(r.lines[0], "{\"err\":\"request nests deeper than any command reads\"}");
  EXPECT_EQ(r.lines[1], "{\"ok\":{\"active\":0,\"today\":0}}");
}

TEST_F(InvokeTest, StartUpFailureGoesToStandardErrorWithNonZeroExit) {
  // A plain file stands where a parent folder is needed, so the data folder cannot be created,
  // whatever rights the test runs with.
  std::ofstream(base / "file") << "x";
  RunResult r = run_invoke(base / "file" / "data", "");
  EXPECT_NE(r.status, 0);
  ASSERT_EQ(r.lines.size(), 1u);
  EXPECT_EQ(r.lines[0].rfind("не удалось определить папку приложения: ", 0), 0u) << r.lines[0];
}

TEST_F(InvokeTest, ReadsAndNamesAsTheRulesSay) {
  // Each case: what to arrange in the data folder after a first start, the requests, and one
  // pattern per answer line.
  struct Case {
    const char* what;
    std::function<void(const fs::path& data)> arrange;
    std::string input;
    // Each pattern must match its whole line, not just a part of it.
    std::vector<std::string> answers;
  };
  auto store = [](const char* key, const std::string& value) {
    // Captures by copy, because the returned function runs after the key and value passed in may
    // be gone.
    return [=](const fs::path& data) {
      // Opens without the create flag, so the database must already exist. It is closed again
      // before the program's next run.
      Db db((data / "brenvo-voded.db").string(), SQLITE_OPEN_READWRITE);
      db.exec("INSERT INTO settings (key, value) VALUES (?1, ?2)", std::string(key), value);
    };
  };
  const std::vector<Case> cases = {
      {"an integer beyond 64 bits is out of range, named as written", nullptr,
       R"({"cmd":"task_set_priority","args":{"id":"x","priority":99999999999999999999}})",
       {R"(\{"err":"invalid args `priority` for command `task_set_priority`: invalid value: integer `99999999999999999999`, expected i32"\})"}},
      {"a stored list behind a byte-order mark is no JSON",
       [&](const fs::path& data) {
         store("list_mode", "completed")(data);
         store("list_modes", "\xEF\xBB\xBF[\"noDue\"]")(data);
       },
       R"({"cmd":"settings_get"})", {R"(\{"ok":\{.*"mode":"completed","modes":\["completed"\],.*)"}},
      // Nanoseconds, not milliseconds: the last six digits are not all zero (one chance in a million).
      {"backup names carry the nanoseconds of the second", nullptr,
       "{\"cmd\":\"backup_create\"}\n{\"cmd\":\"backup_create\"}",
       {R"(\{"ok":".*/backups/brenvo-tasks-\d{8}-\d{6}-\d{3}(?!000000)\d{6}\.db"\})",
        R"(\{"ok":".*/backups/brenvo-tasks-\d{8}-\d{6}-\d{3}(?!000000)\d{6}\.db"\})"}},
      {"an empty clipboard has no text; an empty text is text", nullptr,
       "{\"cmd\":\"clipboard_read\"}\n{\"cmd\":\"clipboard_write\",\"args\":{\"text\":\"\"}}\n{\"cmd\":\"clipboard_read\"}",
       {R"(\{"err":"В буфере нет текста: буфер обмена пуст"\})", R"(\{"ok":null\})", R"(\{"ok":""\})"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    const fs::path data = base / ("data" + std::to_string(n++));
    // The first run gets no requests; it only creates the database that arrange then changes.
    ASSERT_EQ(run_invoke(data, "").status, 0) << c.what;
    if (c.arrange) c.arrange(data);
    RunResult r = run_invoke(data, c.input + "\n");
    EXPECT_EQ(r.status, 0) << c.what;
    ASSERT_EQ(r.lines.size(), c.answers.size()) << c.what;
    for (std::size_t i = 0; i < c.answers.size(); ++i) {
      EXPECT_TRUE(std::regex_match(r.lines[i], std::regex(c.answers[i]))) << c.what << ": " << r.lines[i];
    }
    // Picks out the backup case: two backups made right after each other must still get different
    // names.
    if (r.lines.size() == 2 && r.lines[0].find("backup") != std::string::npos) {
      EXPECT_NE(r.lines[0], r.lines[1]);
    }
  }
}

}  // namespace
}  // namespace voded
