#include "reminders/ReminderPopup.h"

#include <algorithm>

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

void CReminderPopup::PlaceInCascade()
{
    RECT desktop, own;
    ::GetWindowRect(::GetDesktopWindow(), &desktop);
    ::GetWindowRect(m_hWnd, &own);
    const int width = own.right - own.left;
    const int height = own.bottom - own.top;
    // The first in the middle of the screen; each further slot one window
    // lower and a caption's height to the right, so every popup can be read.
    const int step = id > 0 ? id : 0;
    int x = desktop.left + (desktop.right - desktop.left - width) / 2 + step * GetSystemMetrics(SM_CYCAPTION);
    int y = desktop.top + (desktop.bottom - desktop.top - height) / 2 + step * height;
    x = std::max(static_cast<int>(desktop.left), std::min(x, static_cast<int>(desktop.right) - width));
    y = std::max(static_cast<int>(desktop.top), std::min(y, static_cast<int>(desktop.bottom) - height));
    ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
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
