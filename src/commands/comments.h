// A task's comment thread. The commands touch `comments` only; the foreign key to `voded` is the
// only check on the task. Deleting is a tombstone, and the list also answers deleted comments,
// flagged, so the thread keeps its shape.
#pragma once

#include "lib/call.h"

namespace voded {

Json cmd_comments_list(Call& c);
Json cmd_comment_add(Call& c);
Json cmd_comment_update(Call& c);
Json cmd_comment_delete(Call& c);

}  // namespace voded
