// CFontDialog: the system's font common dialog. While it runs, its window is
// attached to this object like any dialog's, so derived classes add controls
// with DoDataExchange and handle messages in WindowProc. OK and Cancel stay
// with the common dialog, which reads its controls back itself.
#pragma once

#include "framework/DC.h"
#include "framework/Dialog.h"
#include "framework/Win.h"

#include <commdlg.h>

class CFontDialog : public CDialog {
public:
    // A null initial font leaves the choice to the dialog. A null parent makes
    // the window active in this thread the owner, so that the dialog is modal
    // to whatever the user was working in.
    explicit CFontDialog(const LOGFONTA* initial = nullptr, DWORD flags = CF_EFFECTS | CF_SCREENFONTS,
                         CDC* printerDC = nullptr, CWnd* parent = nullptr);

    // IDOK or IDCANCEL.
    INT_PTR DoModal() override;

    // The font chosen so far while the dialog runs; afterwards the one chosen.
    void GetCurrentFont(LOGFONTA* logFont) const;
    COLORREF GetColor() const { return m_cf.rgbColors; }

    CHOOSEFONTA m_cf;
    LOGFONTA m_lf;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    static UINT_PTR CALLBACK HookProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
};
