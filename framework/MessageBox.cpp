/*
 * Passes each box to the installed hook, or to MessageBoxA when there is none; the setter returns
 * the old hook so that a caller can put it back.
 */
#include "framework/MessageBox.h"

static MessageBoxHook g_messageBoxHook = nullptr;

int AppMessageBox(HWND owner, const char* text, const char* caption, UINT type)
{
    if (g_messageBoxHook)
        return g_messageBoxHook(owner, text, caption, type);
    return MessageBoxA(owner, text, caption, type);
}

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook)
{
    MessageBoxHook previous = g_messageBoxHook;
    g_messageBoxHook = hook;
    return previous;
}
