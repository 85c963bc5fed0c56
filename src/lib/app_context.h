// The generated application configuration, built once at start.
#pragma once

#include "platform/platform.h"

namespace voded {

inline constexpr const char* kProductName = "Brenvo Voded";
inline constexpr const char* kProductVersion = "0.31.0";

platform::AppContext build_app_context();

}  // namespace voded
