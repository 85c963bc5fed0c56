// Hybrid logical clock. A stamp is "<ms, 15 digits>:<counter, 6 digits>:<device id>"; within one
// run stamps never repeat and never go back, so their text order is the order of the writes.
#pragma once

#include <cstdint>
#include <string>

namespace voded {

struct Hlc {
  std::string device_id;
  int64_t last_ms = 0;
  int64_t counter = 0;
};

// Only ever called under the data lock.
std::string hlc_stamp(Hlc& clock);

}  // namespace voded
