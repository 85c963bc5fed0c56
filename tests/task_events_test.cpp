#include "lib/task_events.h"

#include "support/sandbox.h"

namespace voded {
namespace {

using testing::SandboxedTest;

class TaskEventsTest : public SandboxedTest {};

TEST_F(TaskEventsTest, AnswersEmptyListForTaskWithoutHistory) {
  EXPECT_EQ(ok("task_events", {{"taskId", "nope"}}), Json::array());
}

}  // namespace
}  // namespace voded
