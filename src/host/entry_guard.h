// The guard of every place where C code calls ours: GLib idle and timer sources, GTK and WebKit
// signal handlers, the tray's callbacks and the hot key's X event filter, thread entry functions.
// An exception must not unwind through C frames (that ends the process without a word), so one
// that reaches such a place is reported on standard error and the caller gets the fallback value
// instead.
#pragma once

#include <exception>
#include <type_traits>

namespace platform {

// Writes "internal error in WHERE: WHAT" as one line to standard error.
void report_escaped_exception(const char* where, const char* what) noexcept;

// fn(), or the fallback when fn throws.
template <class R, class F>
R guard_entry(const char* where, R fallback, F&& fn) noexcept {
  try {
    return fn();
  } catch (const std::exception& e) {
    report_escaped_exception(where, e.what());
  } catch (...) {
    report_escaped_exception(where, "unknown exception");
  }
  return fallback;
}

// fn() for an entry point that returns nothing.
template <class F>
void guard_entry(const char* where, F&& fn) noexcept {
  guard_entry(where, 0, [&fn] {
    fn();
    return 0;
  });
}

}  // namespace platform
