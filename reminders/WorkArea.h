// The work area (the screen less the taskbar) of the monitor a window is on;
// the announcements show on the screen the user has the program on.
#pragma once

#include "framework/Win.h"

// A minimised or hidden window counts by where it was last shown; no window
// (or none known to any monitor) gives the primary monitor's.
inline RECT MonitorWorkArea(HWND window)
{
    HMONITOR monitor = window ? ::MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY)
                              : ::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    if (monitor && ::GetMonitorInfoA(monitor, &info))
        return info.rcWork;
    RECT area = {};
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    return area;
}
