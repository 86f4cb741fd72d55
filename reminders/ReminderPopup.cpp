#include "reminders/ReminderPopup.h"

#include <algorithm>

#include "reminders/WorkArea.h"
#include "res/resource.h"

CReminderPopup::CReminderPopup(CString text, CReminderOwner* owner)
    : CDialog(IDD_REMINDER_POPUP, nullptr), owner(owner), text(text), id(-1)
{
}

CReminderPopup::~CReminderPopup()
{
    // Whoever deletes the popup is not told that it closed.
    owner = nullptr;
    DestroyWindow();
}

void CReminderPopup::DoDataExchange(CDataExchange* pDX)
{
    DDX_Control(pDX, IDC_REMINDER_TEXT, label);
}

BOOL CReminderPopup::OnInitDialog()
{
    CDialog::OnInitDialog();
    label.SetHtmlText(text, FALSE);
    label.SetBkColor(GetSysColor(COLOR_BTNFACE));
    PlaceInCascade();
    // Shown without taking the keyboard from the window the user types in:
    // a keystroke meant for it must not dismiss the popup unread.
    ShowWindow(SW_SHOWNOACTIVATE);
    return FALSE;
}

POINT CReminderPopup::CascadeOrigin(const RECT& area, int width, int height, int slot, int step)
{
    // The first in the middle of the area; each further slot one window
    // lower and a step to the right, so every popup can be read; all within
    // the area where they fit.
    const int k = slot > 0 ? slot : 0;
    int x = area.left + (area.right - area.left - width) / 2 + k * step;
    int y = area.top + (area.bottom - area.top - height) / 2 + k * height;
    x = std::max(static_cast<int>(area.left), std::min(x, static_cast<int>(area.right) - width));
    y = std::max(static_cast<int>(area.top), std::min(y, static_cast<int>(area.bottom) - height));
    return POINT{x, y};
}

void CReminderPopup::PlaceInCascade()
{
    RECT own;
    ::GetWindowRect(m_hWnd, &own);
    // On the screen the program is on, a caption's height per step.
    const POINT at = CascadeOrigin(MonitorWorkArea(monitorWindow), own.right - own.left, own.bottom - own.top, id,
                                   GetSystemMetrics(SM_CYCAPTION));
    ::SetWindowPos(m_hWnd, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CReminderPopup::OnDestroy()
{
    if (owner)
        owner->OnPopupClosed(id);
}

BOOL CReminderPopup::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The label passes a click on to us only when it hit no link. Enter and
    // Escape come as IDOK and IDCANCEL through the dialog manager.
    const UINT id = LOWORD(wParam);
    if ((id == IDC_REMINDER_TEXT && HIWORD(wParam) == STN_CLICKED) || id == IDOK || id == IDCANCEL) {
        DestroyWindow();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

LRESULT CReminderPopup::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_KEYDOWN:
        if (wParam == VK_RETURN || wParam == VK_ESCAPE) {
            DestroyWindow();
            return 0;
        }
        break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_CLOSE:
        DestroyWindow();
        return 0;
    case WM_ACTIVATE:
        // The dialog manager would hand the focus to the label.
        if (LOWORD(wParam) != WA_INACTIVE)
            ::SetFocus(m_hWnd);
        return 0;
    case WM_SETFOCUS:
        return 0;
    case WM_DESTROY: {
        LRESULT result = CDialog::WindowProc(message, wParam, lParam);
        OnDestroy();
        return result;
    }
    }
    return CDialog::WindowProc(message, wParam, lParam);
}
