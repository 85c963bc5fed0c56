#include "commands/recurrence.h"

namespace voded {

// Not built yet: the repetition-rule module replaces these. Until then no copies are made and the
// worker thread ends at once.
int64_t run_recurrence_pass(platform::App&) { return 0; }
void recurrence_worker(platform::App&) {}

}  // namespace voded
