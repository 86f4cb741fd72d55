/*
 * Defines the shared values; the probe message is registered during static initialisation.
 */
#include "framework/Globals.h"

CString g_programFolder;
CTime g_now;
SetLayeredWindowAttributesProc g_pSetLayeredWindowAttributes = nullptr;
const UINT UWM_ARE_YOU_ME = RegisterWindowMessageA("UWM_ARE_YOU_ME-{3F1C9A52-6E0B-4D27-9A84-51E2C7B04D19}");
