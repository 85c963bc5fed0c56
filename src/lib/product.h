// The program's identity, as the configuration, the health answer and the desktop entries name it.
#pragma once

namespace voded {

inline constexpr const char* kProductName = "Brenvo Voded";
inline constexpr const char* kProductVersion = "0.31.0";
inline constexpr const char* kIdentifier = "com.brenvo.voded";
inline constexpr const char* kMainExecutableName = "BrenvoVoded";

}  // namespace voded
