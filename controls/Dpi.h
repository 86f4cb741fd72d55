// Pixel sizes given for 96 dots per inch, as the screen's DPI makes them.
#pragma once

#include "framework/Win.h"

inline int ScreenDpi()
{
    HDC screen = ::GetDC(nullptr);
    const int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen)
        ::ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

inline int ScaleForDpi(int pixelsAt96)
{
    return ::MulDiv(pixelsAt96, ScreenDpi(), 96);
}
