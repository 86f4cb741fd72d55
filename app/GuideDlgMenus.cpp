// The main window's tray icon, its menus and their commands.
#include "app/GuideDlg.h"
#include "app/ProgrammeCommands.h"

#include "controls/ListCell.h"
#include "framework/Globals.h"
#include "framework/MessageBox.h"
#include "framework/WinApp.h"
#include "guide/Guide.h"
#include "res/resource.h"

// The size tells the shell which layout of the record it gets. The record contains handles, so the
// figure holds for 32-bit builds; a 64-bit build, with wider handles, stops here.
static_assert(NOTIFYICONDATAA_V2_SIZE == 488, "the tray record of the shell with 128-character tips");

// The column format each justify command sets, in command order (left,
// centre, right); the guide counts 0 left, 1 right, 2 centred.
static const int kJustifyFormats[3] = {0, 2, 1};

BOOL CGuideDlg::NotifyIcon(DWORD message)
{
    // Adding and deleting go through the same record. The shell finds the icon by hWnd and uID, so
    // SetUpTray must have filled them before the first call.
    return Shell_NotifyIconA(message, &trayIconData);
}

void CGuideDlg::SetUpTray()
{
    trayIconData = NOTIFYICONDATAA();
    trayIconData.cbSize = NOTIFYICONDATAA_V2_SIZE;
    trayIconData.hWnd = m_hWnd;
    trayIconData.uID = 1;
    trayIconData.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    trayIconData.uCallbackMessage = WM_TRAYNOTIFY;
    trayIconData.hIcon = hIcon;
    LoadStringA(AfxGetResourceHandle(), IDS_TRAY_TIP, trayIconData.szTip, sizeof trayIconData.szTip);
    // Nothing is added to the notification area yet; HideToTray does that when the window is
    // minimised.
    trayIconShown = false;
    if (!trayMenu.LoadMenu(IDR_TRAYMENU))
        AppMessageBox(m_hWnd, "Unabled to load menu", "Error", MB_OK);
}

void CGuideDlg::HideToTray()
{
    if (!NotifyIcon(NIM_ADD)) {
        // Without an icon a hidden window could not be brought back: it
        // stays minimised on the taskbar instead.
        AppMessageBox(m_hWnd, "Unable to set tray icon", "Error", MB_OK);
        return;
    }
    ShowWindow(SW_MINIMIZE);
    ShowWindow(SW_HIDE);
    trayIconShown = true;
}

void CGuideDlg::RestoreFromTray()
{
    ShowWindow(SW_SHOW);
    ShowWindow(SW_RESTORE);
    // SW_RESTORE normally sends WM_SIZE at once, and OnSize then deletes the icon and clears the
    // flag. The test avoids deleting it twice and still covers a restore that brought no such
    // message.
    if (trayIconShown)
        NotifyIcon(NIM_DELETE);
    trayIconShown = false;
}

LRESULT CGuideDlg::OnTrayNotify(WPARAM wParam, LPARAM lParam)
{
    // wParam carries the icon's id, the uID from SetUpTray, and lParam the mouse message.
    if (wParam != 1)
        return 0;
    switch (lParam) {
    case WM_CONTEXTMENU:
    case WM_RBUTTONDOWN: {
        HMENU popup = trayMenu.GetSubMenu(0);
        if (!popup)
            break;
        POINT at;
        GetCursorPos(&at);
        // The menu of a hidden window closes on a click elsewhere only when
        // the window is in the foreground while it is up.
        SetForegroundWindow(m_hWnd);
        RunPopupMenu(popup, TPM_BOTTOMALIGN | TPM_RIGHTBUTTON, at);
        // This empty message goes with the SetForegroundWindow call above: without it the menu may
        // close at once the next time it is opened.
        PostMessage(WM_NULL);
        break;
    }
    case WM_LBUTTONUP:
        RestoreFromTray();
        break;
    }
    return 0;
}

void CGuideDlg::RunPopupMenu(HMENU popup, UINT flags, POINT at)
{
    // TPM_RETURNCMD returns the chosen id instead of posting it, and 0 when the menu is dismissed.
    // The command is then sent, not posted, so it has finished before this method returns; a
    // posted one would arrive after OnListRightClick has cleared menuTarget_. The zero lParam
    // makes OnCommand treat it as a menu command.
    const UINT command = static_cast<UINT>(
        TrackPopupMenu(popup, flags | TPM_RETURNCMD, at.x, at.y, 0, m_hWnd, nullptr));
    if (command)
        SendMessage(WM_COMMAND, MAKEWPARAM(command, 0), 0);
}

void CGuideDlg::OnListRightClick(const NMITEMACTIVATE* click)
{
    if (!click || !guide)
        return;
    LVHITTESTINFO hit = {};
    hit.pt = click->ptAction;
    const int row = static_cast<int>(listCtrl.SendMessage(LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    if (row < 0 || !(hit.flags & LVHT_ONITEM) || (hit.flags & (LVHT_ONITEMSTATEICON | LVHT_ONITEMICON)))
        return;

    POINT at = click->ptAction;
    ClientToScreen(listCtrl.m_hWnd, &at);
    OpenListMenu(static_cast<int>(listCtrl.SendMessage(LVM_GETSELECTIONMARK)), at);
}

void CGuideDlg::OnListContextMenu(POINT at)
{
    if (!guide)
        return;
    const int row = static_cast<int>(listCtrl.SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    // No selected row, no programme to act on.
    if (row >= 0)
        OpenListMenu(row, at);
}

void CGuideDlg::OpenListMenu(int target, POINT at)
{
    CMenu menu;
    if (!guide || !menu.LoadMenu(IDR_LISTMENU))
        return;
    HMENU popup = menu.GetSubMenu(0);
    if (!popup || target < 0 || target >= guide->programmes.GetSize())
        return;
    const CProgramme& p = guide->programmes[target];
    menuTarget_.set = true;
    menuTarget_.start = p.start;
    menuTarget_.channelId = p.channelId;
    menuTarget_.title = p.title;

    CCmdUI::UpdateMenu(popup, this);
    RunPopupMenu(popup, TPM_RIGHTBUTTON, at);
    menuTarget_.set = false;
}

LRESULT CGuideDlg::OnHeaderRightClick(LPARAM lParam)
{
    const auto* hit = reinterpret_cast<const CHeaderHit*>(lParam);
    // Beyond the last column there is nothing the menu could change.
    if (!hit || !guide || hit->column < 0 || hit->column >= 5)
        return 0;
    // The column stays set after the menu closes, until the next header click replaces it.
    menuColumn = hit->column;
    CMenu menu;
    if (!menu.LoadMenu(IDR_COLUMNMENU))
        return 0;
    HMENU popup = menu.GetSubMenu(0);
    if (!popup)
        return 0;
    CCmdUI::UpdateMenu(popup, this);
    RunPopupMenu(popup, TPM_RIGHTBUTTON, hit->screenPoint);
    return 0;
}

// Without an open context menu this is the marked row, if it is in range. With one, the programme
// is matched by start, channel and title: if it was in row 5 and two earlier rows have ended, row
// 5 no longer matches and the search finds it in row 3. The result is valid only until the list
// changes again.
int CGuideDlg::CommandRow() const
{
    if (!guide)
        return -1;
    const int count = guide->programmes.GetSize();
    int row = static_cast<int>(listCtrl.SendMessage(LVM_GETSELECTIONMARK));
    if (!menuTarget_.set)
        return row >= 0 && row < count ? row : -1;
    // Rows may have ended, or been reloaded, while the menu was up: act on
    // the programme the menu was opened for, wherever it is now.
    auto isTarget = [this](const CProgramme& p) {
        return p.start == menuTarget_.start && p.channelId == menuTarget_.channelId && p.title == menuTarget_.title;
    };
    if (row >= 0 && row < count && isTarget(guide->programmes[row]))
        return row;
    for (row = 0; row < count; ++row)
        if (isTarget(guide->programmes[row]))
            return row;
    return -1;
}

BOOL CGuideDlg::OnUpdateCommandUI(CCmdUI* cmdUI)
{
    switch (cmdUI->m_nID) {
    case ID_ADD_REMINDER:
    case ID_ADD_FAVOURITE:
    case ID_REMOVE_REMINDER:
    case ID_REMOVE_FAVOURITE: {
        const int row = CommandRow();
        CProgrammeActions offered;
        if (row >= 0)
            offered = guide->GetProgrammeActions(guide->programmes[row]);
        return UpdateProgrammeCommand(cmdUI, offered);
    }
    case ID_MORE_BROADCASTS:
        cmdUI->Enable(CommandRow() >= 0);
        return TRUE;
    case ID_JUSTIFY_LEFT:
    case ID_JUSTIFY_CENTER:
    case ID_JUSTIFY_RIGHT: {
        const int format = kJustifyFormats[cmdUI->m_nID - ID_JUSTIFY_LEFT];
        const bool valid = guide && menuColumn >= 0 && menuColumn < 5;
        cmdUI->SetCheck(valid && guide->columnJustify[menuColumn] == format);
        return TRUE;
    }
    }
    return FALSE;
}

BOOL CGuideDlg::OnMenuCommand(UINT id)
{
    if (OnSearchCommand(id))
        return TRUE;
    switch (id) {
    case ID_SETTINGS:
        OnSettings();
        return TRUE;
    case ID_APP_ABOUT:
        ShowAboutBox();
        return TRUE;
    case ID_JUSTIFY_LEFT:
    case ID_JUSTIFY_CENTER:
    case ID_JUSTIFY_RIGHT: {
        if (guide && menuColumn >= 0 && menuColumn < 5) {
            guide->SetColumnJustify(menuColumn, kJustifyFormats[id - ID_JUSTIFY_LEFT]);
        }
        return TRUE;
    }
    case ID_ADD_REMINDER:
    case ID_REMOVE_REMINDER:
    case ID_ADD_FAVOURITE:
    case ID_REMOVE_FAVOURITE:
        break;
    default:
        return FALSE;
    }

    // The programme commands; each does only what its menu item offers
    // (the guide keeps to the same rule), and nothing without a programme.
    const int row = CommandRow();
    if (row < 0)
        return TRUE;
    RunProgrammeCommand(*guide, id, guide->programmes[row]);
    // The rows show their new colour at once: a reminder may change every
    // row of its programme, a favourite every row with its title.
    listCtrl.Invalidate(FALSE);
    return TRUE;
}
