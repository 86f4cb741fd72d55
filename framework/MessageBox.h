// Every message box of the program goes through AppMessageBox, so that tests
// can read what the user would have been told instead of a window blocking them.
#pragma once

#include "framework/Win.h"

using MessageBoxHook = int (*)(HWND owner, const char* text, const char* caption, UINT type);

int AppMessageBox(HWND owner, const char* text, const char* caption, UINT type);

// Installs a replacement for MessageBoxA (null restores it); returns the previous one.
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);
