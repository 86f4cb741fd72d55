// What the benchmarks under Wine share: the performance counter in seconds,
// and a guide list on the screen as the main window has it.
#pragma once

#include "framework/Win.h"

#include <commctrl.h>

namespace bench {

inline LARGE_INTEGER Now()
{
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t;
}

inline double Seconds(LARGE_INTEGER from, LARGE_INTEGER to)
{
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(f.QuadPart);
}

// An owner-data report list view, shown; null without a display.
inline HWND CreateGuideList()
{
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&icc);
    return CreateWindowExA(0, WC_LISTVIEWA, "", WS_POPUP | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA, 0, 0, 640, 400,
                           nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
}

}  // namespace bench
