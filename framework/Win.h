// The one way the program includes the Windows headers: it removes the
// macros that would rename members of our own classes.
#pragma once

#include <windows.h>
#include <commctrl.h>

#ifdef GetCurrentTime
#undef GetCurrentTime
#endif
