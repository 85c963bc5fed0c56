// Runs down: allowed.
#include "lib/db.h"
#include "platform/platform.h"
