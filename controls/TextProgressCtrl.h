// CTextProgressCtrl: a progress bar that keeps its own range, position, step,
// colours and text, answers the progress-bar messages itself and paints a
// solid bar with a text centred over the whole control: the text set by the
// program or, when none is set, the percentage done. Where the text crosses
// the bar's edge it changes colour, so that it reads on both parts.
#pragma once

#include "framework/ProgressCtrl.h"
#include "framework/String.h"

// lParam: the text colour (CLR_DEFAULT: the bar and background colours
// swapped); returns the previous one.
const UINT UWM_BAR_TEXTCOLOUR = 0x464;
// wParam: 1 to show the text, 0 to hide it.
const UINT UWM_BAR_TEXTON = 0x465;

class CTextProgressCtrl : public CProgressCtrl {
public:
    CTextProgressCtrl() = default;

    // Each returns the previous colour; CLR_DEFAULT stands for the system colour.
    COLORREF SetBarColour(COLORREF colour);
    COLORREF SetBackColour(COLORREF colour);
    COLORREF SetBarTextColour(COLORREF colour);

    // Draws the control over client into dc, as a paint of the window does.
    void DrawBar(HDC dc, const RECT& client);

    COLORREF textColour = CLR_DEFAULT;
    int pos = 0;
    int step = 1;
    int rangeMax = 100;
    int rangeMin = 0;
    CString text;
    int showText = 1;
    int barLength = -1;  // in pixels at the last redraw; -1 forces the next one
    COLORREF barColour = CLR_DEFAULT;
    COLORREF backColour = CLR_DEFAULT;
    UINT textFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    int OnSetPos(int newPos);
    void OnPaint();
    void InvalidateIfWindow();
};
