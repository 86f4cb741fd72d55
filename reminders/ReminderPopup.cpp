#include "reminders/ReminderPopup.h"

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
    CenterOnDesktop();
    ShowWindow(SW_SHOW);
    // The popup has no control that takes input: it keeps the focus itself,
    // so that any key reaches it.
    ::SetFocus(m_hWnd);
    return FALSE;
}

void CReminderPopup::CenterOnDesktop()
{
    RECT desktop, own;
    ::GetWindowRect(::GetDesktopWindow(), &desktop);
    ::GetWindowRect(m_hWnd, &own);
    const int width = own.right - own.left;
    const int height = own.bottom - own.top;
    const int x = desktop.left + (desktop.right - desktop.left - width) / 2;
    const int y = desktop.top + (desktop.bottom - desktop.top - height) / 2;
    ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CReminderPopup::OnDestroy()
{
    if (owner)
        owner->OnPopupClosed(id);
}

BOOL CReminderPopup::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The label passes a click on to us only when it hit no link.
    if (LOWORD(wParam) == IDC_REMINDER_TEXT && HIWORD(wParam) == STN_CLICKED) {
        DestroyWindow();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

LRESULT CReminderPopup::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_KEYDOWN:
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
