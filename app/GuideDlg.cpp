// rand_s, for the minute of the hourly check.
#define _CRT_RAND_S
#include "app/GuideDlg.h"

#include <clocale>
#include <cstdlib>

#include "app/AboutDlg.h"
#include "app/SearchDlg.h"
#include "controls/ListCell.h"
#include "framework/Globals.h"
#include "framework/MessageBox.h"
#include "framework/WinApp.h"
#include "guide/Guide.h"
#include "guide/HourlyCheck.h"
#include "listings/FetchQueue.h"
#include "res/resource.h"

namespace {

// The system menu's about item; the low four bits of a system command are
// the system's own.
const UINT IDM_ABOUTBOX = 0x0010;

const char* const kProfileSection = "Vistrel";
const char* const kFirstRunEntry = "FirstRun";
const char* const kCheckMinuteEntry = "CheckMinute";

// Posted from OnInitDialog: the list is built once the window shows.
const UINT UWM_FIRST_BUILD = WM_APP + 0x31;

// The minute of the hour this installation checks at: drawn at random once
// and kept, so that the installations spread their checks over the hour.
int CheckMinuteOfInstallation()
{
    CWinApp* app = AfxGetApp();
    int minute = app ? static_cast<int>(app->GetProfileInt(kProfileSection, kCheckMinuteEntry, -1)) : -1;
    if (minute >= 0 && minute < 60)
        return minute;
    unsigned random = 0;
    if (rand_s(&random) != 0)
        random = GetTickCount() ^ (GetCurrentProcessId() << 16);
    minute = HourlyCheckMinute(random);
    if (app)
        app->WriteProfileInt(kProfileSection, kCheckMinuteEntry, minute);
    return minute;
}

}

CGuideDlg::CGuideDlg() : CResizableDialog(IDD_VISTREL_DIALOG, nullptr), guide(nullptr), announcer(this, this), trayIconData()
{
    hIcon = LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDR_MAINFRAME));
}

CGuideDlg::~CGuideDlg()
{
    RemoveSearchKeys(this);
    delete searchDlg;
    delete guide;
    trayMenu.DestroyMenu();
}

void CGuideDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_Control(pDX, IDC_DETAILS, detailsLabel);
    DDX_Control(pDX, IDC_STATUS, statusText);
    DDX_Control(pDX, IDC_PROGRESS, progressBar);
    DDX_Control(pDX, IDC_GUIDE_LIST, listCtrl);
}

CGuide* CGuideDlg::CreateGuide()
{
    return new CGuide(&listCtrl, &progressBar, &statusText);
}

BOOL CGuideDlg::OnInitDialog()
{
    CResizableDialog::OnInitDialog();

    char about[64] = "";
    LoadStringA(AfxGetResourceHandle(), IDS_ABOUTBOX, about, sizeof about);
    HMENU systemMenu = GetSystemMenu(m_hWnd, FALSE);
    if (about[0] && systemMenu) {
        AppendMenuA(systemMenu, MF_SEPARATOR, 0, nullptr);
        AppendMenuA(systemMenu, MF_STRING, IDM_ABOUTBOX, about);
    }

    SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(hIcon));
    SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(hIcon));

    SetUpTray();
    InstallSearchKeys(this);

    detailsLabel.SetBkColor(GetSysColor(COLOR_BTNFACE));
    // Enter and a double click on a row toggle its reminder.
    listCtrl.activateOnReturn = true;

    AddAnchor(IDC_GUIDE_LIST, ANCHOR_TOP_LEFT, ANCHOR_BOTTOM_RIGHT);
    AddAnchor(IDC_DETAILS, ANCHOR_BOTTOM_LEFT, ANCHOR_BOTTOM_RIGHT);
    AddAnchor(IDC_STATUS, ANCHOR_BOTTOM_LEFT, ANCHOR_BOTTOM_RIGHT);
    AddAnchor(IDC_PROGRESS, ANCHOR_BOTTOM_RIGHT, ANCHOR_BOTTOM_RIGHT);

    progressBar.SetBackColour(GetSysColor(COLOR_BTNFACE));
    progressBar.SetWindowText(" ");

    setlocale(LC_ALL, "Swedish");

    guide = CreateGuide();
    // The settings first: they name the server of the channel list, and the
    // guide puts their channel choices onto the list when it is read.
    guide->LoadSettings();
    guide->UpdateChannelList();

    g_now = CurrentTime();
    statusText.SetWindowText(g_now.Format("%x %X"));
    guide->SizeColumns();
    guide->ShowSortArrow();

    hourlyCheckMinute = CheckMinuteOfInstallation();
    nextHourlyCheck = NextHourlyCheck(g_now.GetTime(), hourlyCheckMinute);

    firstTick = true;
    timerId = SetTimer(1, 1000);
    // Not a second later at the first tick: as soon as the window shows.
    PostMessage(UWM_FIRST_BUILD);

    EnableSaveRestore(kProfileSection);

    CWinApp* app = AfxGetApp();
    if (app && app->GetProfileInt(kProfileSection, kFirstRunEntry, 0) == 0) {
        ShowAboutBox();
        app->WriteProfileInt(kProfileSection, kFirstRunEntry, 1);
    }
    return TRUE;
}

void CGuideDlg::ShowAboutBox()
{
    // Modal over this window: no taskbar button of its own, one at a time.
    CAboutDlg about(this);
    about.DoModal();
}

LRESULT CGuideDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The registered ids are known only at run time, so they cannot be case labels.
    if (message == UWM_ARE_YOU_ME)
        return UWM_ARE_YOU_ME;
    static const UINT taskbarCreated = RegisterWindowMessageA("TaskbarCreated");
    if (message == taskbarCreated && taskbarCreated != 0) {
        OnTaskbarCreated();
        return 0;
    }

    switch (message) {
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == IDM_ABOUTBOX) {
            ShowAboutBox();
            return 0;
        }
        break;
    case WM_PAINT:
        if (IsIconic()) {
            OnPaint();
            return 0;
        }
        break;
    case WM_QUERYDRAGICON:
        return reinterpret_cast<LRESULT>(hIcon);
    case WM_TIMER:
        OnTimer(wParam);
        break;
    case UWM_FIRST_BUILD:
        if (guide && !guide->IsClosing())
            BuildFirstList();
        return 0;
    case WM_TRAYNOTIFY:
        return OnTrayNotify(wParam, lParam);
    case WM_CLOSE:
        // The close box and "Avsluta"; the dialog's default would make it Escape.
        OnClose();
        return 0;
    case WM_ENDSESSION:
        // The process ends when this returns: no download may hold it.
        if (wParam) {
            if (guide)
                guide->SetClosing();
            AbortAllDownloads();
        }
        break;
    case UWM_LIST_GETCELLINFO: {
        auto* cell = reinterpret_cast<CListCell*>(lParam);
        // A request can arrive while a download dispatches messages; only
        // rows that exist are answered.
        if (cell && guide && cell->row >= 0 && cell->row < guide->programmes.GetSize()) {
            guide->GetCellInfo(*cell, cell->row, cell->column);
        }
        return 0;
    }
    case UWM_LIST_HEADERRCLICK:
        return OnHeaderRightClick(lParam);
    case UWM_LIST_ROWACTIVATE: {
        const auto* hit = reinterpret_cast<const CListCellHit*>(lParam);
        if (hit && reinterpret_cast<HWND>(wParam) == listCtrl.m_hWnd && guide && hit->row >= 0 &&
            hit->row < guide->programmes.GetSize())
            OnRowActivated(hit->row);
        return 0;
    }
    case UWM_LIST_COLUMNSIZED:
        // The width the user gave stays; the other columns share the rest.
        if (guide && reinterpret_cast<HWND>(wParam) == listCtrl.m_hWnd) {
            guide->SizeColumns();
            guide->SaveSettings();
        }
        return 0;
    case WM_CONTEXTMENU:
        // Shift+F10 and the menu key: the list sends the point of its selected row.
        if (reinterpret_cast<HWND>(wParam) == listCtrl.m_hWnd) {
            OnListContextMenu(POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
            return 0;
        }
        break;
    case WM_SYSCOLORCHANGE:
        OnSysColorChange(wParam, lParam);
        break;
    }
    return CResizableDialog::WindowProc(message, wParam, lParam);
}

void CGuideDlg::OnTaskbarCreated()
{
    // The shell has started again and lost every icon of the notification
    // area: a hidden window's icon is its only way back.
    if (!trayIconShown || NotifyIcon(NIM_ADD))
        return;
    trayIconShown = false;
    ShowWindow(SW_SHOWMINNOACTIVE);
}

void CGuideDlg::OnPaint()
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hWnd, &ps);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    RECT client;
    GetClientRect(&client);
    const int cx = GetSystemMetrics(SM_CXICON), cy = GetSystemMetrics(SM_CYICON);
    // Centres the icon, rounding an odd remainder up: a client width of 37 and an icon of 32 give
    // (37 - 32 + 1) / 2 = 3.
    DrawIcon(dc, (client.right - cx + 1) / 2, (client.bottom - cy + 1) / 2, hIcon);
    EndPaint(m_hWnd, &ps);
}

void CGuideDlg::OnSize(UINT type, int cx, int cy)
{
    // The base class moves the controls first, so SizeColumns below works with the list's new
    // width. WM_SIZE can arrive before OnInitDialog has created the guide, hence the test there.
    CResizableDialog::OnSize(type, cx, cy);
    if (type == SIZE_MINIMIZED) {
        HideToTray();
        return;
    }
    // Back from the tray by any way, maximised included.
    if ((type == SIZE_RESTORED || type == SIZE_MAXIMIZED) && trayIconShown) {
        NotifyIcon(NIM_DELETE);
        trayIconShown = false;
    }
    if (guide)
        guide->SizeColumns();
}

void CGuideDlg::OnDestroy()
{
    RemoveSearchKeys(this);
    if (searchDlg && searchDlg->m_hWnd)
        searchDlg->DestroyWindow();
    CResizableDialog::OnDestroy();
    if (trayIconShown) {
        NotifyIcon(NIM_DELETE);
        trayIconShown = false;
    }
    trayMenu.DestroyMenu();
}

void CGuideDlg::OnOK()
{
    // Enter on the list comes as the list's row activation; elsewhere the
    // window must not end on it.
}

void CGuideDlg::OnRowActivated(int row)
{
    // A copy: rows may go while a box tells of a failed save.
    const CProgramme p = guide->programmes[row];
    const CProgrammeActions offered = guide->GetProgrammeActions(p);
    if (offered.removeReminder) {
        guide->RemoveProgrammeReminder(p);
    } else if (offered.addReminder) {
        guide->AddProgrammeReminder(p);
    } else {
        // A favourite's programme is reminded by the favourite.
        MessageBeep(MB_OK);
        return;
    }
    listCtrl.Invalidate(FALSE);
}

void CGuideDlg::OnSysColorChange(WPARAM wParam, LPARAM lParam)
{
    // The controls keep the colours they were given: the dialog's face is
    // given again, and the list and labels follow the system themselves.
    detailsLabel.SetBkColor(GetSysColor(COLOR_BTNFACE));
    progressBar.SetBackColour(GetSysColor(COLOR_BTNFACE));
    for (HWND child : {listCtrl.m_hWnd, detailsLabel.m_hWnd, statusText.m_hWnd, progressBar.m_hWnd})
        if (child)
            ::SendMessageA(child, WM_SYSCOLORCHANGE, wParam, lParam);
    Invalidate(TRUE);
}

void CGuideDlg::OnCancel()
{
    // Escape puts the window away as minimising does; it goes on running.
    ShowWindow(SW_MINIMIZE);
}

void CGuideDlg::OnClose()
{
    if (guide)
        guide->SetClosing();
    AbortAllDownloads();
    EndDialog(IDCANCEL);
}

void CGuideDlg::OnTimer(UINT_PTR id)
{
    if (id != 1 || !guide || guide->IsClosing())
        return;
    const int day = g_now.GetDay();
    g_now = CurrentTime();
    if (g_now.GetDay() != day)
        guide->RebuildList();
    if (g_now.GetTime() >= nextHourlyCheck) {
        nextHourlyCheck = NextHourlyCheck(g_now.GetTime(), hourlyCheckMinute);
        if (guide->checkUpdates && !guide->IsClosing())
            guide->UpdateSchedules();
    }
    // The window may have ended while a download dispatched messages.
    if (guide->IsClosing())
        return;
    if (guide->statusShowsClock)
        statusText.SetWindowText(g_now.Format("%x %X"));
    if (firstTick) {
        BuildFirstList();
        if (guide->IsClosing())
            return;
    }
    guide->RefreshStates();
    CheckReminders();
}

void CGuideDlg::BuildFirstList()
{
    if (!firstTick)
        return;
    firstTick = false;
    // The window is drawn first, then its rows.
    UpdateWindow(m_hWnd);
    guide->RebuildList();
}

BOOL CGuideDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
    if (!header || header->idFrom != IDC_GUIDE_LIST)
        return CResizableDialog::OnNotify(wParam, lParam, result);

    switch (header->code) {
    case LVN_ITEMCHANGED: {
        const auto* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
        if (change->uChanged == LVIF_STATE)
            ShowSelectedDetails();
        *result = 0;
        return TRUE;
    }
    case NM_RCLICK:
        OnListRightClick(reinterpret_cast<const NMITEMACTIVATE*>(lParam));
        // Handled: the list view would send a WM_CONTEXTMENU after it.
        *result = 1;
        return TRUE;
    case LVN_COLUMNCLICK: {
        static const int kSortKeys[5] = {0, 0, 1, 2, 3};
        const int column = reinterpret_cast<const NMLISTVIEW*>(lParam)->iSubItem;
        if (guide && column >= 0 && column < 5) {
            const CGuide::KeptSelection kept = guide->RememberSelection();
            guide->SortProgrammes(kSortKeys[column]);
            // "Datum" and "Tid" sort alike: the arrow stands on the one clicked.
            listCtrl.SetSortArrow(column, guide->sortAscending);
            // The arrow takes room in its header: its column may need more width.
            guide->SizeColumns();
            const int row = guide->RestoreSelection(kept);
            if (row >= 0)
                listCtrl.SendMessage(LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
            listCtrl.Invalidate(TRUE);
        }
        *result = 0;
        return TRUE;
    }
    }
    return CResizableDialog::OnNotify(wParam, lParam, result);
}

void CGuideDlg::ShowSelectedDetails()
{
    // Each change of the selection (one row left, another taken, all
    // cleared) comes as its own notification: the pane shows where it ends.
    CString text;
    const int row = static_cast<int>(listCtrl.SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    if (guide && row >= 0 && row < guide->programmes.GetSize())
        text = guide->GetDetailsText(row);
    if (text != detailsLabel.GetHtmlText())
        detailsLabel.SetHtmlText(text, TRUE);
}

BOOL CGuideDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // Menu commands come with lParam 0, while a control's notification carries its window handle.
    // Ids that OnMenuCommand does not know go on to the base class.
    if (lParam == 0 && OnMenuCommand(LOWORD(wParam)))
        return TRUE;
    return CResizableDialog::OnCommand(wParam, lParam);
}

void CGuideDlg::OnSettings()
{
    // The settings dialog replaces the channel list and rebuilds the rows;
    // not while a download is filling them.
    if (!guide || guide->IsListingsBusy()) {
        MessageBeep(MB_OK);
        return;
    }
    RunSettingsDialog();
}
