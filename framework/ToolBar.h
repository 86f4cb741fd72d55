// CToolBar: a row of bitmap buttons from a toolbar resource, as a child
// window whose owner places it. The buttons send their commands to the
// parent as WM_COMMAND; which ones show as checked is the owner's to say.
#pragma once

#include "framework/Wnd.h"

// The resource that lists a bar's buttons, beside the bitmap of the same id:
//     WORD version (1), WORD button width, WORD button height,
//     WORD count, then count WORD command ids (0: a separator).
constexpr WORD RT_TOOLBAR_BUTTONS = 241;

// Bar styles (kept by the bar; the window's own style is the system toolbar's).
constexpr DWORD CBRS_ALIGN_TOP = 0x2000;
constexpr DWORD CBRS_TOP = CBRS_ALIGN_TOP;
constexpr DWORD CBRS_TOOLTIPS = 0x0010;  // each button's tip is its command's string resource
constexpr DWORD CBRS_FLYBY = 0x8000;     // kept for the owner; there is no status bar to tell

// The id a dialog's toolbar gets unless told otherwise.
constexpr UINT AFX_IDW_TOOLBAR = 0xE800;

class CToolBar : public CWnd {
public:
    CToolBar() = default;
    ~CToolBar() override;

    BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_TOP, UINT id = AFX_IDW_TOOLBAR);
    // Buttons and images from toolbar resource id and bitmap id; the bitmap's
    // black, greys and white take the system's button colours.
    BOOL LoadToolBar(UINT id);

    DWORD GetBarStyle() const { return barStyle_; }
    void SetBarStyle(DWORD style);

    // The size the buttons need in one row (with stretch, as wide as a bar
    // may be). The buttons always lie in one row, so horz makes no difference.
    SIZE CalcFixedLayout(BOOL stretch, BOOL horz) const;

    int GetButtonCount() const { return static_cast<int>(SendMessage(TB_BUTTONCOUNT)); }
    BOOL CheckButton(UINT commandId, BOOL check = TRUE)
    {
        return SendMessage(TB_CHECKBUTTON, commandId, MAKELPARAM(check ? TRUE : FALSE, 0)) != 0;
    }
    BOOL IsButtonChecked(UINT commandId) const { return SendMessage(TB_ISBUTTONCHECKED, commandId) != 0; }
    // Client rectangle of the button with the command id; FALSE when none has it.
    BOOL GetButtonRect(UINT commandId, RECT* rect) const;

protected:
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    DWORD barStyle_ = 0;
    HBITMAP bitmap_ = nullptr;
    CString tip_;  // the text of the last tip asked for, kept while it shows
};
