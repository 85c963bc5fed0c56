// Runs up: the shell names the desktop layer.
#include "platform/gtk/desktop.h"
