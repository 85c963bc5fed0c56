// Creating tasks: one from the quick-add field, or up to 500 at once from the batch dialog. Both
// run create_task, which checks one draft and writes the task row, its history and its tag links
// in one transaction.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/task.h"
#include "lib/app_state.h"
#include "lib/call.h"

namespace voded {

inline constexpr std::size_t kBatchLimit = 500;

// What one new task is made from; absent values take their defaults.
struct TaskDraft {
  std::string title;
  std::optional<std::string> content;  // plain text
  std::optional<int32_t> priority;     // clamped into 1..5
  std::optional<std::string> due_date;
  std::optional<std::string> group_id;  // not looked up: the foreign key is the check
  std::vector<std::string> tag_ids;     // ids of live tags
};

// One element of the batch: an object with these keys, or an array of the four values in order.
struct BatchTaskInput {
  std::string title;
  std::optional<std::string> due_date;
  std::optional<std::string> group_id;
  std::optional<int32_t> priority;
};

// Plain text as one HTML paragraph: lines (at "\n", with an "\r" before it belonging to the
// break) escaped and joined with <br>. Not yet sanitised.
std::string paragraph_html(std::string_view content);

Json cmd_task_create(Call& c);
Json cmd_voded_create_many(Call& c);

}  // namespace voded
