// Program-wide values.
#pragma once

#include "framework/String.h"
#include "framework/Time.h"
#include "framework/Win.h"

// The program's folder with a trailing backslash; every file lies in its
// "data" subfolder.
extern CString g_programFolder;

// "Now" as of the last one-second tick; all comparisons with the present use it.
extern CTime g_now;

// SetLayeredWindowAttributes of USER32, or null where the system lacks it.
typedef BOOL(WINAPI* SetLayeredWindowAttributesProc)(HWND, COLORREF, BYTE, DWORD);
extern SetLayeredWindowAttributesProc g_pSetLayeredWindowAttributes;

// The single-instance probe message, the same id in every copy of the program.
extern const UINT UWM_ARE_YOU_ME;
