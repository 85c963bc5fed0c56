// Repetition rules and the recurrence pass that creates the due copies of repeating tasks.
#pragma once

#include <cstdint>

namespace platform {
class App;
}

namespace voded {

// One pass over every rule; answers the number of tasks created. Throws on failure.
int64_t run_recurrence_pass(platform::App& app);

// Body of the recurrence thread: sleeps a minute, runs a pass, for ever.
void recurrence_worker(platform::App& app);

}  // namespace voded
