// The command with which the task card saves a task's content.
#pragma once

#include "domain/content_html.h"
#include "lib/call.h"

namespace voded {

Json cmd_task_update_content(Call& c);

}  // namespace voded
