// The one way the program includes the Windows headers: it removes the
// macros that would rename members of our own classes.
#pragma once

#include <windows.h>
#include <commctrl.h>

#ifdef GetCurrentTime
#undef GetCurrentTime
#endif

// Sent by Windows 8.1 and later when a window moves to a screen of another
// DPI; the headers declare it only for those versions.
#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif
