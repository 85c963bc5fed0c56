// The side panel docked at a screen edge.
#pragma once

namespace voded {

// The panel's state under its own lock. Empty until the panel module lands.
struct PanelState {};

}  // namespace voded
