// The health report: product name, version, schema version and the data folder.
#pragma once

#include "lib/call.h"

namespace voded {

Json cmd_health(Call& c);

}  // namespace voded
