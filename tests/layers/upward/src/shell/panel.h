// Runs up: the shell names the desktop layer.
#include "gtk/desktop.h"
