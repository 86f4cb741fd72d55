// CSliderCtrl: the system's trackbar.
#pragma once

#include "framework/Wnd.h"

// Each method sends one trackbar message and keeps no copy of the position or range. SetPos passes
// TRUE so that the control redraws itself with the slider at the new position.
class CSliderCtrl : public CWnd {
public:
    int GetPos() const { return static_cast<int>(SendMessage(TBM_GETPOS)); }
    void SetPos(int pos) { SendMessage(TBM_SETPOS, TRUE, pos); }
    int GetRangeMin() const { return static_cast<int>(SendMessage(TBM_GETRANGEMIN)); }
    int GetRangeMax() const { return static_cast<int>(SendMessage(TBM_GETRANGEMAX)); }
    void SetRange(int minimum, int maximum, BOOL redraw = FALSE)
    {
        // No redraw for the lower limit: the second message repaints once for both when asked to.
        SendMessage(TBM_SETRANGEMIN, FALSE, minimum);
        SendMessage(TBM_SETRANGEMAX, redraw, maximum);
    }
};
