// Xlib through GDK, for the few calls GTK has no form of. Xlib's macros collide with the
// platform's names, so they are undone here.
#pragma once

#include <gdk/gdkx.h>
#include <X11/Xatom.h>
#undef Status
#undef Bool
#undef None
