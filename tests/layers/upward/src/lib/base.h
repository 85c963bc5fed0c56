// Runs up: the base library names a command.
#include "commands/tasks.h"
