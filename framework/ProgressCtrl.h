// CProgressCtrl: the system's progress bar.
#pragma once

#include "framework/Wnd.h"

// Each method sends one progress bar message. SetRange packs both limits into 16-bit halves of one
// parameter; SetPos and StepIt return the position before the change.
class CProgressCtrl : public CWnd {
public:
    void SetRange(int lower, int upper) { SendMessage(PBM_SETRANGE, 0, MAKELPARAM(lower, upper)); }
    int SetPos(int pos) { return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(pos))); }
    int StepIt() { return static_cast<int>(SendMessage(PBM_STEPIT)); }
};
