// Repetition rules and the recurrence pass that creates the due copies of repeating tasks.
//
// A task with a rule is the template: every pass copies it once for each occurrence date up to
// today that no live task with its title already carries, and moves the rule's next date past
// today.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "lib/call.h"

namespace platform {
class App;
}

namespace voded {

enum class RepeatKind { Interval, Workdays, Monthday, Weekdays };

// A rule as it is evaluated. The stored JSON keeps whatever the caller sent (extra keys, values out
// of range); the clamps are applied only here, when the rule is read.
struct RecurrenceRule {
  RepeatKind kind = RepeatKind::Interval;
  int64_t interval_days = 1;  // 1..365
  unsigned month_day = 1;     // 1..31
  uint8_t weekdays = 0;       // bit i set: weekday i (0 = Monday) is in the list
};

// The first occurrence strictly after `base`. Pure: no database, no clock. Throws CommandError
// with the rule's error text, or "Не удалось вычислить дату повторения" when no date fits or the
// date would lie after 9999-12-31 (the last date our date texts can hold).
std::chrono::sys_days next_occurrence(const Json& rule, std::chrono::sys_days base);

// One pass over every rule of a live task; answers the number of tasks created. Throws on a
// database failure; what was written before it stays.
int64_t run_recurrence_pass(platform::App& app);

// Body of the recurrence thread: sleeps a minute, runs a pass, for ever; failures are dropped.
void recurrence_worker(platform::App& app);

Json cmd_recurrence_clear(Call& c);
Json cmd_recurrence_get(Call& c);
Json cmd_recurrence_set(Call& c);
Json cmd_recurrences_run(Call& c);

}  // namespace voded
