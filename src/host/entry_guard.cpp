/*
 * Writes one failure line to standard error and flushes it before returning.
 */
#include "host/entry_guard.h"

#include <cstdio>

namespace platform {

void report_escaped_exception(const char* where, const char* what) noexcept {
  std::fprintf(stderr, "internal error in %s: %s\n", where, what);
  std::fflush(stderr);
}

}  // namespace platform
