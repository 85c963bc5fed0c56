#include "lib/hlc.h"

#include <cinttypes>
#include <cstdio>

#include "lib/clock.h"

namespace voded {

std::string hlc_stamp(Hlc& clock) {
  int64_t now = now_ms();
  if (clock.last_ms < now) {
    clock.last_ms = now;
    clock.counter = 0;
  } else {
    // The wall clock stood still or went back: keep the larger time and count up.
    ++clock.counter;
  }
  char buf[48];
  std::snprintf(buf, sizeof buf, "%015" PRId64 ":%06" PRId64 ":", clock.last_ms, clock.counter);
  return buf + clock.device_id;
}

}  // namespace voded
