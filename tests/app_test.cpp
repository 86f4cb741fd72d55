// The main window in process under Xvfb: the guide over the fixture listings
// of the test server (127.0.0.4), with a clock the test sets, its timer steps
// driven by hand, its menus opened for real, and the shell's tray replaced.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/AboutDlg.h"
#include "app/FormatHelpDlg.h"
#include "app/GuideDlg.h"
#include "app/SearchDlg.h"
#include "controls/ListCell.h"
#include "framework/Globals.h"
#include "framework/MessageBox.h"
#include "framework/WinApp.h"
#include "guide/Guide.h"
#include "listings/DownloadSession.h"
#include "listings/FetchQueue.h"
#include "res/resource.h"
#include "tests/PngFile.h"
#include "tests/WindowTest.h"

namespace {

const char* const kServer = "127.0.0.4";
// The download test server's address that takes no connection.
const char* const kBlackHole = "127.0.0.5";
const char* const kRegistryKey = "VistrelAppTest";

// The fixture listings are Swedish: ctest hands the test Central European
// time through TZ, from which Wine makes the Windows zone. The C runtime
// would read TZ itself and misread its rule, so it goes from the runtime's
// environment before any time is converted.
const bool g_zoneFromWindows = [] {
    _putenv("TZ=");
    _tzset();
    return true;
}();

bool IsCentralEuropeanTime()
{
    TIME_ZONE_INFORMATION zone;
    return g_zoneFromWindows && GetTimeZoneInformation(&zone) != TIME_ZONE_ID_INVALID && zone.Bias == -60 &&
           zone.DaylightBias == -60 && zone.DaylightDate.wMonth == 3 && zone.StandardDate.wMonth == 10;
}

class TestApp : public CWinApp {
public:
    TestApp() : CWinApp("VistrelAppTest") {}
};
TestApp g_testApp;

std::vector<std::string> g_shown;

int RecordMessage(HWND, const char* text, const char*, UINT)
{
    g_shown.push_back(text);
    return IDOK;
}

std::string ReadAll(const CString& path)
{
    std::string bytes;
    FILE* f = fopen(path, "rb");
    if (!f)
        return bytes;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.append(buffer, n);
    fclose(f);
    return bytes;
}

void WriteAll(const CString& path, const std::string& bytes)
{
    FILE* f = fopen(path, "wb");
    ASSERT_NE(nullptr, f) << path.c_str();
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

// Removes the files of folder (ending in a backslash) and then the folder.
void RemoveFolder(const CString& folder)
{
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA(folder + "*", &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                DeleteFileA(folder + found.cFileName);
        } while (FindNextFileA(find, &found));
        FindClose(find);
    }
    RemoveDirectoryA(folder);
}

// The main dialog with the test's clock, folder and server; what it would
// show of the about box, the settings dialog and the tray is recorded.
class TestGuideDlg : public CGuideDlg {
public:
    CTime clock = CTime(2005, 3, 28, 20, 30, 0);
    CString folder;
    int aboutShown = 0;
    bool realAbout = false;  // the real about box runs when asked for
    int settingsRun = 0;
    bool realSettings = false;  // the real settings dialog runs when asked for
    std::vector<DWORD> trayCalls;
    BOOL trayResult = TRUE;
    bool realTray = false;  // the shell's notification area itself
    bool setServer = true;
    // Called once when the next popup menu is up; returns the position of
    // the item to choose there, or -1 to close the menu without a choice.
    std::function<int(HMENU)> onMenu;
    int menusShown = 0;

    void Tick()
    {
        SendMessage(WM_TIMER, 1);
    }
    int Rows() const { return listCtrl.GetItemCount(); }
    // For the menus of the search window, which it owns.
    void DriveMenuOf(HWND menuWindow) { DriveMenu(menuWindow); }

protected:
    CTime CurrentTime() const override { return clock; }
    CGuide* CreateGuide() override
    {
        CGuide* g = CGuideDlg::CreateGuide();
        g_programFolder = folder;
        if (setServer)
            g->server = kServer;
        return g;
    }
    void ShowAboutBox() override
    {
        ++aboutShown;
        if (realAbout)
            CGuideDlg::ShowAboutBox();
    }
    void RunSettingsDialog() override
    {
        ++settingsRun;
        if (realSettings)
            CGuideDlg::RunSettingsDialog();
    }
    BOOL NotifyIcon(DWORD message) override
    {
        trayCalls.push_back(message);
        return realTray ? CGuideDlg::NotifyIcon(message) : trayResult;
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_INITMENUPOPUP)
            ++menusShown;
        if (message == WM_ENTERIDLE && wParam == MSGF_MENU)
            DriveMenu(reinterpret_cast<HWND>(lParam));
        return CGuideDlg::WindowProc(message, wParam, lParam);
    }

private:
    // The menu is worked with the keyboard, one key each time it goes idle,
    // as a user would: down until the item is lit, then Enter.
    void DriveMenu(HWND menuWindow)
    {
        HMENU menu = reinterpret_cast<HMENU>(::SendMessageA(menuWindow, MN_GETHMENU, 0, 0));
        if (onMenu) {
            auto handler = onMenu;
            onMenu = nullptr;
            choose_ = handler(menu);
            steps_ = 0;
            driving_ = true;
        }
        if (!driving_ || choose_ < 0 || ++steps_ > 20) {
            driving_ = false;
            EndMenu();
        } else if (GetMenuState(menu, static_cast<UINT>(choose_), MF_BYPOSITION) & MF_HILITE) {
            driving_ = false;
            ::PostMessageA(menuWindow, WM_KEYDOWN, VK_RETURN, 0);
        } else {
            ::PostMessageA(menuWindow, WM_KEYDOWN, VK_DOWN, 0);
        }
    }
    int choose_ = -1;
    int steps_ = 0;
    bool driving_ = false;
};

// The texts and states of a popup's items while it is up.
struct MenuItem {
    std::string text;
    bool enabled;
    bool checked;
};

std::vector<MenuItem> ReadMenu(HMENU menu)
{
    std::vector<MenuItem> items;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        char text[128] = "";
        GetMenuStringA(menu, i, text, sizeof text, MF_BYPOSITION);
        UINT state = GetMenuState(menu, i, MF_BYPOSITION);
        if (state & MF_SEPARATOR)
            continue;
        // The text as shown, without its access-key marker.
        std::string shown;
        for (const char* c = text; *c; ++c) {
            if (*c == '&' && c[1])
                ++c;
            shown += *c;
        }
        items.push_back({shown, !(state & (MF_GRAYED | MF_DISABLED)), (state & MF_CHECKED) != 0});
    }
    return items;
}

// What the screen shows of the window, saved as a PNG to look at.
bool SaveWindowPng(HWND hwnd, const char* path, std::vector<uint32_t>* pixels = nullptr)
{
    if (!IsWindowVisible(hwnd))
        ShowWindow(hwnd, SW_SHOWNORMAL);
    SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE))
        DispatchMessageA(&msg);
    RECT r;
    GetWindowRect(hwnd, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    GdiFlush();
    const uint32_t* data = static_cast<const uint32_t*>(bits);
    bool saved = data && SavePng(path, w, h, data);
    if (data && pixels)
        pixels->assign(data, data + static_cast<size_t>(w) * h);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return saved;
}

class MainWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(IsCentralEuropeanTime()) << "the main window tests need Central European time: run them through ctest";
        g_testApp.SetRegistryKey(kRegistryKey);
        g_testApp.WriteProfileInt("Vistrel", "FirstRun", 1);
        // The hourly check at the full hour.
        g_testApp.WriteProfileInt("Vistrel", "CheckMinute", 0);

        char temp[MAX_PATH];
        GetTempPathA(sizeof temp, temp);
        static int counter = 0;
        // Wine gives process ids again, so the tick count keeps runs apart.
        folder.Format("%svistrel-app-%lu-%lu-%d\\", temp, GetCurrentProcessId(), GetTickCount(), ++counter);
        CreateDirectoryA(folder, nullptr);
        CreateDirectoryA(folder + "data", nullptr);
        dialog.folder = folder;
        g_shown.clear();
        SetMessageBoxHook(&RecordMessage);
        // A window closed by an earlier test stopped every download.
        ResumeDownloads();
    }
    void TearDown() override
    {
        if (dialog.m_hWnd)
            dialog.DestroyWindow();
        SetMessageBoxHook(nullptr);
        RemoveFolder(folder + "data\\");
        RemoveFolder(folder);
        CString base = CString("Software\\") + kRegistryKey + "\\" + g_testApp.m_pszAppName;
        RegDeleteKeyA(HKEY_CURRENT_USER, base + "\\Vistrel");
        RegDeleteKeyA(HKEY_CURRENT_USER, base);
        RegDeleteKeyA(HKEY_CURRENT_USER, CString("Software\\") + kRegistryKey);
    }

    // Settings that choose both fixture channels.
    void ChooseChannels(const char* extra = "")
    {
        WriteAll(folder + "data\\settings.xml",
                 std::string("<settings>\r\n<channel id=\"kanal1.se\" on=\"1\"/>\r\n<channel id=\"kanal2.se\" "
                             "on=\"1\"/>\r\n") +
                     extra + "<server server=\"" + kServer + "\" url=\"xmltv\" update=\"0\"/>\r\n</settings>\r\n");
    }
    void Open()
    {
        ASSERT_TRUE(dialog.Create(IDD_VISTREL_DIALOG));
        ASSERT_NE(nullptr, dialog.guide);
    }
    std::string Settings() { return ReadAll(folder + "data\\settings.xml"); }
    CGuide& Guide() { return *dialog.guide; }
    int RowOf(const char* title)
    {
        for (int i = 0; i < Guide().programmes.GetSize(); ++i)
            if (Guide().programmes[i].title == title)
                return i;
        return -1;
    }
    // A right click on the middle of row's first cell, as the list reports it.
    void RightClickRow(int row)
    {
        RECT r = {};
        r.left = LVIR_BOUNDS;
        dialog.listCtrl.SendMessage(LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r));
        LVITEMA item = {};
        item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        item.state = LVIS_SELECTED | LVIS_FOCUSED;
        dialog.listCtrl.SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
        dialog.listCtrl.SendMessage(LVM_SETSELECTIONMARK, 0, row);
        NMITEMACTIVATE click = {};
        click.hdr.hwndFrom = dialog.listCtrl.m_hWnd;
        click.hdr.idFrom = IDC_GUIDE_LIST;
        click.hdr.code = NM_RCLICK;
        click.iItem = row;
        click.ptAction = {20, (r.top + r.bottom) / 2};
        dialog.SendMessage(WM_NOTIFY, IDC_GUIDE_LIST, reinterpret_cast<LPARAM>(&click));
    }
    // Opens the list's context menu on row and reads it; chooses the item at
    // position choose (-1: closes the menu without a choice).
    std::vector<MenuItem> ContextMenu(int row, int choose = -1)
    {
        std::vector<MenuItem> items;
        dialog.onMenu = [&items, choose](HMENU menu) {
            items = ReadMenu(menu);
            return choose;
        };
        RightClickRow(row);
        dialog.onMenu = nullptr;
        return items;
    }
    void ClickColumn(int column)
    {
        NMLISTVIEW click = {};
        click.hdr.hwndFrom = dialog.listCtrl.m_hWnd;
        click.hdr.idFrom = IDC_GUIDE_LIST;
        click.hdr.code = LVN_COLUMNCLICK;
        click.iItem = -1;
        click.iSubItem = column;
        dialog.SendMessage(WM_NOTIFY, IDC_GUIDE_LIST, reinterpret_cast<LPARAM>(&click));
    }

    // Dispatches what is queued, for at least ms milliseconds.
    static void Pump(DWORD ms = 0)
    {
        const DWORD end = GetTickCount() + ms;
        do {
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
            Sleep(5);
        } while (static_cast<LONG>(end - GetTickCount()) > 0);
    }
    // A key message to the window, with the modifier keys held meanwhile.
    static void Key(HWND to, UINT message, WPARAM key, std::initializer_list<int> held = {})
    {
        BYTE saved[256], state[256];
        GetKeyboardState(saved);
        memcpy(state, saved, sizeof state);
        for (int k : held)
            state[k] = 0x80;
        SetKeyboardState(state);
        PostMessageA(to, message, key, message == WM_SYSKEYDOWN ? 0x20000001 : 1);
        Pump();
        SetKeyboardState(saved);
    }
    CString folder;
    TestGuideDlg dialog;
};

TEST_F(MainWindow, ShowsTheClockAtOnceAndFillsTheListAsSoonAsItShows)
{
    ChooseChannels();
    Open();
    EXPECT_STREQ("2005-03-28 20:30:00", dialog.statusText.GetWindowText());
    EXPECT_EQ(0, dialog.Rows());
    EXPECT_EQ(0, dialog.aboutShown);

    // The first messages after the window's start fetch the schedule files,
    // with no timer tick: their status stays until the clock takes the
    // status line back on the next tick.
    for (MSG msg; PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);) {
        if (msg.message == WM_TIMER)
            continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    EXPECT_EQ(4, dialog.Rows());
    EXPECT_TRUE(Guide().statusShowsClock);
    dialog.Tick();
    dialog.clock = dialog.clock + CTimeSpan(0, 0, 0, 1);
    dialog.Tick();
    EXPECT_STREQ("2005-03-28 20:30:01", dialog.statusText.GetWindowText());
    // Running and coming programmes of both chosen channels, by start time.
    ASSERT_EQ(4, dialog.Rows());
    const char* titles[] = {"Rapport & väder", "Sportspegeln", "Filmklubben: Sommarnattens leende", "Nattfilm <R>"};
    for (int i = 0; i < 4; ++i)
        EXPECT_STREQ(titles[i], Guide().programmes[i].title) << i;
    EXPECT_TRUE(g_shown.empty()) << g_shown.front();

    // Later ticks do not build again: the rows stay what they are.
    Guide().programmes.RemoveAt(3);
    dialog.listCtrl.SetItemCountEx(3);
    dialog.Tick();
    EXPECT_EQ(3, dialog.Rows());
}

TEST_F(MainWindow, ChannelListComesFromTheServerOfTheSettings)
{
    ChooseChannels();
    dialog.setServer = false;
    Open();
    EXPECT_STREQ(kServer, Guide().server);
    ASSERT_EQ(2, Guide().channels.GetSize());
    EXPECT_STREQ("Kanal 1", Guide().channels[0].name);
    EXPECT_TRUE(Guide().channels[0].on);
    EXPECT_TRUE(g_shown.empty()) << g_shown.front();
}

TEST_F(MainWindow, FirstRunShowsTheWelcomeOnceAndRemembersIt)
{
    g_testApp.WriteProfileInt("Vistrel", "FirstRun", 0);
    Open();
    EXPECT_EQ(1, dialog.aboutShown);
    EXPECT_EQ(1u, g_testApp.GetProfileInt("Vistrel", "FirstRun", 0));
    // A fresh folder: the defaults written (before the channel list is
    // read, so without channel lines) and the channel list fetched.
    EXPECT_FALSE(ReadAll(folder + "data\\channels.xml.gz").empty());
    EXPECT_EQ(0u, Settings().find("<settings>\r\n<server server=\"127.0.0.4\"")) << Settings();
    ASSERT_EQ(2, Guide().channels.GetSize());
    EXPECT_FALSE(Guide().channels[0].on);
    dialog.Tick();
    EXPECT_EQ(0, dialog.Rows());
    dialog.DestroyWindow();

    TestGuideDlg again;
    again.folder = folder;
    ASSERT_TRUE(again.Create(IDD_VISTREL_DIALOG));
    EXPECT_EQ(0, again.aboutShown);
    again.DestroyWindow();
}

TEST_F(MainWindow, SelectingARowShowsItsDetails)
{
    ChooseChannels();
    Open();
    dialog.Tick();
    ASSERT_EQ(4, dialog.Rows());
    for (int row : {3, 0}) {
        LVITEMA item = {};
        item.stateMask = LVIS_SELECTED;
        item.state = LVIS_SELECTED;
        dialog.listCtrl.SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
        EXPECT_STREQ(Guide().GetDetailsText(row), dialog.detailsLabel.GetHtmlText()) << row;
    }
    EXPECT_EQ(0u, std::string(dialog.detailsLabel.GetHtmlText().c_str()).find("<b>Rapport &amp; väder</b> "));

    // A change of an item with a negative index leaves the pane alone.
    NMLISTVIEW change = {};
    change.hdr.hwndFrom = dialog.listCtrl.m_hWnd;
    change.hdr.idFrom = IDC_GUIDE_LIST;
    change.hdr.code = LVN_ITEMCHANGED;
    change.iItem = -1;
    change.uChanged = LVIF_STATE;
    dialog.SendMessage(WM_NOTIFY, IDC_GUIDE_LIST, reinterpret_cast<LPARAM>(&change));
    EXPECT_STREQ(Guide().GetDetailsText(0), dialog.detailsLabel.GetHtmlText());
}

// The highlight and the details pane stay on the programme the user chose
// while rows move under it: a row above it ends, the rows are sorted, the
// list is rebuilt; when the programme itself goes, both are cleared.
TEST_F(MainWindow, SelectionStaysOnItsProgrammeWhenRowsMove)
{
    ChooseChannels();
    Open();
    dialog.Tick();
    ASSERT_EQ(4, dialog.Rows());
    auto selected = [this]() {
        return static_cast<int>(dialog.listCtrl.SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    };
    auto selectedTitle = [&]() {
        return selected() < 0 ? std::string() : std::string(Guide().programmes[selected()].title.c_str());
    };
    auto expectShown = [&](const char* title, const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(title, selectedTitle());
        EXPECT_EQ(*title ? 1 : 0, static_cast<int>(dialog.listCtrl.SendMessage(LVM_GETSELECTEDCOUNT)));
        const CString details = selected() < 0 ? CString() : Guide().GetDetailsText(selected());
        EXPECT_STREQ(details, dialog.detailsLabel.GetHtmlText());
        if (*title) {
            EXPECT_EQ(selected(), static_cast<int>(dialog.listCtrl.SendMessage(LVM_GETSELECTIONMARK)));
        }
    };
    auto select = [this](int row) {
        LVITEMA item = {};
        item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        item.state = LVIS_SELECTED | LVIS_FOCUSED;
        dialog.listCtrl.SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
        dialog.listCtrl.SendMessage(LVM_SETSELECTIONMARK, 0, row);
    };
    select(RowOf("Sportspegeln"));
    ASSERT_EQ(1, selected());
    expectShown("Sportspegeln", "chosen");

    dialog.clock = CTime(2005, 3, 28, 21, 31, 0);
    dialog.Tick();
    ASSERT_EQ(3, dialog.Rows()) << "the row above has ended";
    expectShown("Sportspegeln", "a row above ended");

    ClickColumn(3);
    ASSERT_EQ(2, RowOf("Sportspegeln"));
    expectShown("Sportspegeln", "sorted by title");
    SetWindowPos(dialog.m_hWnd, HWND_TOP, 0, 0, 760, 520, SWP_SHOWWINDOW);
    wt::SaveScreenshot(dialog.m_hWnd, "app-selection-kept");

    dialog.clock = CTime(2005, 3, 28, 22, 1, 0);
    dialog.Tick();
    ASSERT_EQ(-1, RowOf("Sportspegeln"));
    expectShown("", "the programme itself ended");

    select(RowOf("Nattfilm <R>"));
    expectShown("Nattfilm <R>", "chosen again");
    // At midnight the rows are loaded afresh (the server has no files for
    // the new day, which the user is told).
    dialog.clock = CTime(2005, 3, 29, 0, 0, 1);
    dialog.Tick();
    ASSERT_EQ(1, dialog.Rows());
    expectShown("Nattfilm <R>", "rebuilt");
}

TEST_F(MainWindow, ColumnClicksSortAsTheHeaderSays)
{
    ChooseChannels();
    Open();
    dialog.Tick();
    ASSERT_EQ(4, dialog.Rows());
    struct Click {
        int column;
        int key;
        bool ascending;
        const char* first;
    } clicks[] = {
        {0, 0, false, "Nattfilm <R>"},             // the current key: the order turns
        {1, 0, true, "Rapport & väder"},           // "Tid" sorts by start too
        {1, 0, false, "Nattfilm <R>"},
        {2, 1, false, "Sportspegeln"},             // a new key keeps the direction
        {3, 2, false, "Sportspegeln"},
        {3, 2, true, "Filmklubben: Sommarnattens leende"},
        {4, 3, true, "Rapport & väder"},           // furthest along first
        {7, 3, true, "Rapport & väder"},           // no such column: nothing changes
        {-1, 3, true, "Rapport & väder"},
    };
    for (const Click& c : clicks) {
        ClickColumn(c.column);
        EXPECT_EQ(c.key, Guide().sortKey) << c.column;
        EXPECT_EQ(c.ascending, Guide().sortAscending) << c.column;
        EXPECT_STREQ(c.first, Guide().programmes[0].title) << c.column;
    }
}

TEST_F(MainWindow, ANewLocalDayRebuildsTheList)
{
    ChooseChannels();
    Open();
    dialog.Tick();
    ASSERT_EQ(4, dialog.Rows());
    // Later the same day nothing is loaded again.
    dialog.clock = CTime(2005, 3, 28, 23, 59, 59);
    dialog.Tick();
    EXPECT_TRUE(g_shown.empty());

    // The first tick after midnight loads yesterday's and today's files; the
    // server has none for the 29th, which the user is told.
    dialog.clock = CTime(2005, 3, 29, 0, 0, 1);
    dialog.Tick();
    ASSERT_EQ(1u, g_shown.size());
    EXPECT_EQ(std::string("Kunde inte ladda ner tablå.\r\nKunde inte läsa ") + folder.c_str() +
                  "data\\kanal1.se_2005-03-29.xml.gz\r\nKunde inte läsa " + folder.c_str() +
                  "data\\kanal2.se_2005-03-29.xml.gz",
              g_shown.front());
    ASSERT_EQ(1, dialog.Rows());
    EXPECT_STREQ("Nattfilm <R>", Guide().programmes[0].title);
}

TEST_F(MainWindow, HourlyCheckRunsOnlyWhenAskedAndOnANewHour)
{
    ChooseChannels();
    Open();
    dialog.Tick();
    const CString cached = folder + "data\\kanal2.se_2005-03-28.xml.gz";
    ASSERT_FALSE(ReadAll(cached).empty());
    // The cached copy looks older than the server's, so a check fetches it.
    auto age = [&cached]() {
        WIN32_FILE_ATTRIBUTE_DATA a;
        GetFileAttributesExA(cached, GetFileExInfoStandard, &a);
        return a.ftLastWriteTime;
    };
    auto makeOld = [&cached]() {
        HANDLE h = CreateFileA(cached, FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        SYSTEMTIME st = {2000, 1, 0, 1, 0, 0, 0, 0};
        FILETIME ft;
        SystemTimeToFileTime(&st, &ft);
        SetFileTime(h, nullptr, nullptr, &ft);
        CloseHandle(h);
    };
    auto isOld = [&age]() {
        FILETIME ft = age();
        SYSTEMTIME st;
        FileTimeToSystemTime(&ft, &st);
        return st.wYear == 2000;
    };
    struct Step {
        int checkUpdates;
        CTime at;
        bool fetched;
    } steps[] = {
        {0, CTime(2005, 3, 28, 21, 0, 0), false},   // a new hour, but not asked for
        {1, CTime(2005, 3, 28, 21, 30, 0), false},  // asked for, same hour
        {1, CTime(2005, 3, 28, 22, 0, 0), true},    // asked for, new hour
    };
    for (const Step& s : steps) {
        makeOld();
        Guide().checkUpdates = s.checkUpdates;
        dialog.clock = s.at;
        dialog.Tick();
        EXPECT_EQ(s.fetched, !isOld()) << s.at.Format("%H:%M").c_str();
    }
}

TEST_F(MainWindow, HourlyCheckRunsAtTheInstallationsOwnMinute)
{
    // None kept yet: one is drawn and kept, and the next start keeps it.
    // the one kept is the one used.
    g_testApp.WriteProfileInt("Vistrel", "CheckMinute", -1);
    ChooseChannels();
    {
        TestGuideDlg first;
        first.folder = folder;
        ASSERT_TRUE(first.Create(IDD_VISTREL_DIALOG));
        first.DestroyWindow();
    }
    const int minute = static_cast<int>(g_testApp.GetProfileInt("Vistrel", "CheckMinute", -1));
    EXPECT_GE(minute, 0);
    EXPECT_LT(minute, 60);

    g_testApp.WriteProfileInt("Vistrel", "CheckMinute", 17);
    Open();
    EXPECT_EQ(17u, g_testApp.GetProfileInt("Vistrel", "CheckMinute", -1));
    dialog.Tick();
    Guide().checkUpdates = 1;
    const CString cached = folder + "data\\kanal2.se_2005-03-28.xml.gz";
    struct Step {
        int hour, minute;
        bool fetched;
    } steps[] = {
        {21, 0, false}, {21, 16, false}, {21, 17, true}, {21, 40, false}, {22, 0, false}, {22, 18, true},
        // A clock set back does not check again before its minute comes.
        {21, 30, false},
    };
    for (const Step& s : steps) {
        DeleteFileA(cached);
        dialog.clock = CTime(2005, 3, 28, s.hour, s.minute, 0);
        dialog.Tick();
        EXPECT_EQ(s.fetched, !ReadAll(cached).empty()) << s.hour << ":" << s.minute;
    }
}

TEST_F(MainWindow, ContextMenuItemsFollowTheProgrammesState)
{
    ChooseChannels("<reminder start_time=\"20050328213000\" end_time=\"20050328230000\" channel=\"Kanal 1\" "
                   "title=\"Filmklubben: Sommarnattens leende\"/>\r\n<favourite text=\"Nattfilm &lt;R&gt;\"/>\r\n");
    Open();
    dialog.Tick();
    ASSERT_EQ(4, dialog.Rows());
    struct Case {
        const char* title;
        bool addReminder, removeReminder, addFavourite, removeFavourite;
    } cases[] = {
        {"Rapport & väder", true, false, true, false},
        {"Filmklubben: Sommarnattens leende", false, true, false, false},
        {"Nattfilm <R>", false, false, false, true},
        // A favourite that has started shows as running, like any reminder.
        {"Sportspegeln", true, false, true, false},
    };
    for (const Case& c : cases) {
        std::vector<MenuItem> items = ContextMenu(RowOf(c.title));
        ASSERT_EQ(5u, items.size()) << c.title;
        EXPECT_EQ("Lägg till påminnelse", items[0].text);
        EXPECT_EQ("Ta bort påminnelse", items[1].text);
        EXPECT_EQ("Lägg till favorit...", items[2].text);
        EXPECT_EQ("Ta bort favorit", items[3].text);
        EXPECT_EQ(c.addReminder, items[0].enabled) << c.title;
        EXPECT_EQ(c.removeReminder, items[1].enabled) << c.title;
        EXPECT_EQ(c.addFavourite, items[2].enabled) << c.title;
        EXPECT_EQ(c.removeFavourite, items[3].enabled) << c.title;
        EXPECT_EQ("Fler sändningar", items[4].text);
        EXPECT_TRUE(items[4].enabled) << c.title;
    }
    EXPECT_EQ(4, dialog.menusShown);

    // A right click beside the rows opens nothing.
    NMITEMACTIVATE click = {};
    click.hdr = {dialog.listCtrl.m_hWnd, IDC_GUIDE_LIST, static_cast<UINT>(NM_RCLICK)};
    click.iItem = -1;
    click.ptAction = {20, 250};
    dialog.SendMessage(WM_NOTIFY, IDC_GUIDE_LIST, reinterpret_cast<LPARAM>(&click));
    EXPECT_EQ(4, dialog.menusShown);
}

// The menu asks the data, not the row's colour: whether the user has a
// reminder of the programme and whether its title is a favourite. A started
// favourite is drawn as running and is a favourite all the same.
TEST_F(MainWindow, ContextMenuFollowsTheDataNotTheRowColour)
{
    ChooseChannels("<reminder start_time=\"20050328213000\" end_time=\"20050328230000\" channel=\"Kanal 1\" "
                   "title=\"Filmklubben: Sommarnattens leende\"/>\r\n"
                   "<favourite text=\"Filmklubben: Sommarnattens leende\"/>\r\n<favourite text=\"Sportspegeln\"/>\r\n");
    Open();
    dialog.Tick();
    const int film = RowOf("Filmklubben: Sommarnattens leende"), sport = RowOf("Sportspegeln");
    ASSERT_GE(film, 0);
    ASSERT_GE(sport, 0);
    ASSERT_EQ(PS_RUNNING, Guide().programmes[sport].state);
    struct Case {
        int row;
        bool addReminder, removeReminder, addFavourite, removeFavourite;
    } cases[] = {
        {film, false, true, false, true},
        {sport, false, false, false, true},
        {RowOf("Rapport & väder"), true, false, true, false},
    };
    for (const Case& c : cases) {
        std::vector<MenuItem> items = ContextMenu(c.row);
        ASSERT_EQ(5u, items.size());
        EXPECT_EQ(c.addReminder, items[0].enabled) << c.row;
        EXPECT_EQ(c.removeReminder, items[1].enabled) << c.row;
        EXPECT_EQ(c.addFavourite, items[2].enabled) << c.row;
        EXPECT_EQ(c.removeFavourite, items[3].enabled) << c.row;
    }

    // Without the user's own reminder the favourite's automatic one is back.
    ContextMenu(film, 1);  // "Ta bort påminnelse"
    ASSERT_EQ(1, Guide().reminders.GetSize());
    EXPECT_TRUE(Guide().reminders[0].automatic);
    EXPECT_EQ(Guide().programmes[film].start, Guide().reminders[0].start);
    EXPECT_EQ(PS_FAVOURITE, Guide().programmes[film].state);
    EXPECT_EQ(std::string::npos, Settings().find("<reminder")) << Settings();

    // The command itself keeps to the rule: the running favourite, already
    // announced on the first tick, is not made a favourite a second time and
    // so gets no second reminder.
    dialog.listCtrl.SendMessage(LVM_SETSELECTIONMARK, 0, sport);
    dialog.SendMessage(WM_COMMAND, ID_ADD_FAVOURITE);
    dialog.SendMessage(WM_COMMAND, ID_ADD_REMINDER);
    EXPECT_EQ(2, Guide().favourites.GetSize());
    for (const CReminder& r : Guide().reminders)
        EXPECT_STRNE("Sportspegeln", r.title);
}

TEST_F(MainWindow, ReminderCommandsChangeTheStateAndTheSettingsFile)
{
    ChooseChannels();
    Open();
    dialog.Tick();
    const int row = RowOf("Filmklubben: Sommarnattens leende");
    ASSERT_GE(row, 0);

    ContextMenu(row, 0);  // "Lägg till påminnelse"
    EXPECT_EQ(PS_REMINDER, Guide().programmes[row].state);
    ASSERT_EQ(1, Guide().reminders.GetSize());
    EXPECT_STREQ("Kanal 1", Guide().reminders[0].channel);
    EXPECT_FALSE(Guide().reminders[0].automatic);
    EXPECT_NE(std::string::npos,
              Settings().find("<reminder start_time=\"20050328213000\" end_time=\"20050328230000\" "
                              "channel=\"Kanal 1\" title=\"Filmklubben: Sommarnattens leende\"/>"))
        << Settings();

    // Two equal reminders: removing takes only the first, and the row shows
    // the one that is left.
    Guide().AddReminder(Guide().reminders[0], TRUE);
    Guide().reminders[1].channel = "andra";
    ContextMenu(row, 1);  // "Ta bort påminnelse"
    EXPECT_EQ(PS_REMINDER, Guide().programmes[row].state);
    ASSERT_EQ(1, Guide().reminders.GetSize());
    EXPECT_STREQ("andra", Guide().reminders[0].channel);
    ContextMenu(row, 1);
    EXPECT_EQ(PS_COMING, Guide().programmes[row].state);
    EXPECT_TRUE(Guide().reminders.empty());
}

TEST_F(MainWindow, FavouriteCommandsMarkEveryRowWithTheTitle)
{
    ChooseChannels();
    Open();
    dialog.Tick();
    const int row = RowOf("Nattfilm <R>");
    ASSERT_GE(row, 0);
    ContextMenu(row, 3);  // "Lägg till favorit..."
    ASSERT_EQ(1, Guide().favourites.GetSize());
    EXPECT_STREQ("Nattfilm <R>", Guide().favourites[0]);
    EXPECT_EQ(PS_FAVOURITE, Guide().programmes[row].state);
    EXPECT_NE(std::string::npos, Settings().find("<favourite text=\"Nattfilm &lt;R&gt;\"/>")) << Settings();

    ContextMenu(row, 4);  // "Ta bort favorit"
    EXPECT_EQ(0, Guide().favourites.GetSize());
    EXPECT_EQ(PS_COMING, Guide().programmes[row].state);
    EXPECT_EQ(std::string::npos, Settings().find("<favourite")) << Settings();
}

// The list worked by key messages, as the keyboard gives them: Shift+F10 and
// the menu key open the menu of the selected row, Enter and a double click
// toggle its reminder, which settings.xml shows.
TEST_F(MainWindow, KeysOpenTheMenuAndToggleReminders)
{
    ChooseChannels();
    Open();
    dialog.Tick();
    SetWindowPos(dialog.m_hWnd, HWND_TOP, 0, 0, 760, 520, SWP_SHOWWINDOW);
    HWND list = dialog.listCtrl.m_hWnd;
    auto select = [&](int row) {
        LVITEMA item = {};
        item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        item.state = LVIS_SELECTED | LVIS_FOCUSED;
        dialog.listCtrl.SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    };
    const std::string film = "<reminder start_time=\"20050328213000\" end_time=\"20050328230000\" "
                             "channel=\"Kanal 1\" title=\"Filmklubben: Sommarnattens leende\"/>";
    const int filmRow = RowOf("Filmklubben: Sommarnattens leende");
    const int nightRow = RowOf("Nattfilm <R>");
    ASSERT_GE(filmRow, 0);
    ASSERT_GE(nightRow, 0);

    // Shift+F10 on the selected row; its first item adds the reminder there.
    select(nightRow);
    ::SetFocus(list);
    std::vector<MenuItem> items;
    dialog.onMenu = [&items](HMENU menu) {
        items = ReadMenu(menu);
        return 0;  // "Lägg till påminnelse"
    };
    Key(list, WM_SYSKEYDOWN, VK_F10, {VK_SHIFT});
    Key(list, WM_SYSKEYUP, VK_F10, {VK_SHIFT});
    ASSERT_EQ(5u, items.size());
    EXPECT_EQ("Lägg till påminnelse", items[0].text);
    ASSERT_EQ(1, Guide().reminders.GetSize());
    EXPECT_STREQ("Nattfilm <R>", Guide().reminders[0].title);
    // The menu key too, once for the key going down and up; now it offers removing.
    const int shown = dialog.menusShown;
    dialog.onMenu = [&items](HMENU menu) {
        items = ReadMenu(menu);
        return -1;
    };
    Key(list, WM_KEYDOWN, VK_APPS);
    Key(list, WM_KEYUP, VK_APPS);
    EXPECT_EQ(shown + 1, dialog.menusShown);
    ASSERT_EQ(5u, items.size());
    EXPECT_FALSE(items[0].enabled);
    EXPECT_TRUE(items[1].enabled);
    dialog.onMenu = nullptr;

    // Enter adds the reminder of the selected row, and removes it again.
    select(filmRow);
    Key(list, WM_KEYDOWN, VK_RETURN);
    EXPECT_EQ(PS_REMINDER, Guide().programmes[filmRow].state);
    EXPECT_NE(std::string::npos, Settings().find(film)) << Settings();
    Key(list, WM_KEYDOWN, VK_RETURN);
    EXPECT_EQ(PS_COMING, Guide().programmes[filmRow].state);
    EXPECT_EQ(std::string::npos, Settings().find(film)) << Settings();
    EXPECT_TRUE(IsWindowVisible(dialog.m_hWnd)) << "Enter must not end the window";

    // A double click on the row does the same.
    RECT r = {};
    r.left = LVIR_BOUNDS;
    dialog.listCtrl.SendMessage(LVM_GETITEMRECT, static_cast<WPARAM>(filmRow), reinterpret_cast<LPARAM>(&r));
    PostMessageA(list, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(40, (r.top + r.bottom) / 2));
    Pump();
    EXPECT_EQ(PS_REMINDER, Guide().programmes[filmRow].state);
    EXPECT_NE(std::string::npos, Settings().find(film)) << Settings();

    // A favourite's programme has its reminder from the favourite: Enter
    // leaves it be.
    Guide().AddProgrammeFavourite(Guide().programmes[RowOf("Sportspegeln")]);
    const int reminders = Guide().reminders.GetSize();
    select(RowOf("Sportspegeln"));
    Key(list, WM_KEYDOWN, VK_RETURN);
    EXPECT_EQ(reminders, Guide().reminders.GetSize());
    EXPECT_EQ(PS_FAVOURITE, Guide().programmes[RowOf("Sportspegeln")].state);
}

// The header's arrow stands on the column the rows are sorted by, from the
// start and after each click.
TEST_F(MainWindow, SortArrowFollowsTheSort)
{
    ChooseChannels();
    Open();
    dialog.Tick();
    auto arrows = [this] {
        HWND header = reinterpret_cast<HWND>(dialog.listCtrl.SendMessage(LVM_GETHEADER));
        std::string marks;
        for (int i = 0; i < 5; ++i) {
            HDITEMA item = {};
            item.mask = HDI_FORMAT;
            SendMessageA(header, HDM_GETITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
            marks += (item.fmt & HDF_SORTUP) ? '^' : (item.fmt & HDF_SORTDOWN) ? 'v' : '-';
        }
        return marks;
    };
    EXPECT_EQ("^----", arrows());
    const struct {
        int column;
        const char* marks;
    } clicks[] = {{0, "v----"}, {1, "-^---"}, {2, "--^--"}, {2, "--v--"}, {3, "---v-"}, {4, "----v"}};
    for (const auto& c : clicks) {
        ClickColumn(c.column);
        EXPECT_EQ(c.marks, arrows()) << c.column;
    }
    // A rebuild sorts again and keeps it.
    Guide().RebuildList();
    EXPECT_EQ("----v", arrows());
}

// A width the user gives a column by dragging its divider stays through
// resizes and rebuilds, is saved in the column's record, and is there again
// at the next start; the other columns share the rest of the list.
TEST_F(MainWindow, DraggedWidthsStayUntilTheNextStart)
{
    ChooseChannels("<column id=\"1\" justify=\"1\"/>\r\n");
    Open();
    dialog.Tick();
    SetWindowPos(dialog.m_hWnd, HWND_TOP, 0, 0, 760, 520, SWP_SHOWWINDOW);
    const int dpi = GetDeviceCaps(GetDC(nullptr), LOGPIXELSY);
    const int dragged = MulDiv(250, dpi, 96);
    auto widths = [](CGuideListCtrl& list) {
        std::vector<int> w;
        for (int i = 0; i < 5; ++i)
            w.push_back(static_cast<int>(list.SendMessage(LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(i))));
        return w;
    };
    auto clientWidth = [](CGuideListCtrl& list) {
        RECT client;
        list.GetClientRect(&client);
        return static_cast<int>(client.right);
    };
    auto fillsTheList = [&](CGuideListCtrl& list) {
        const std::vector<int> w = widths(list);
        return w[0] + w[1] + w[2] + w[3] + w[4] == clientWidth(list);
    };
    ASSERT_TRUE(fillsTheList(dialog.listCtrl));

    // The end of a drag, as the header reports it.
    HWND header = reinterpret_cast<HWND>(dialog.listCtrl.SendMessage(LVM_GETHEADER));
    dialog.listCtrl.SendMessage(LVM_SETCOLUMNWIDTH, 3, MAKELPARAM(dragged, 0));
    NMHEADERA end = {};
    end.hdr.hwndFrom = header;
    end.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(header));
    end.hdr.code = HDN_ENDTRACKA;
    end.iItem = 3;
    dialog.listCtrl.SendMessage(WM_NOTIFY, end.hdr.idFrom, reinterpret_cast<LPARAM>(&end));
    Pump();
    EXPECT_EQ(dragged, dialog.listCtrl.GetUserColumnWidth(3));
    EXPECT_EQ(dragged, widths(dialog.listCtrl)[3]);
    EXPECT_TRUE(fillsTheList(dialog.listCtrl));
    EXPECT_NE(std::string::npos, Settings().find("<column id=\"3\" justify=\"2\" width=\"250\"/>")) << Settings();
    EXPECT_NE(std::string::npos, Settings().find("<column id=\"1\" justify=\"1\"/>")) << Settings();

    SetWindowPos(dialog.m_hWnd, nullptr, 0, 0, 900, 600, SWP_NOMOVE | SWP_NOZORDER);
    Guide().RebuildList();
    EXPECT_EQ(dragged, widths(dialog.listCtrl)[3]);
    EXPECT_TRUE(fillsTheList(dialog.listCtrl));
    dialog.DestroyWindow();

    TestGuideDlg next;
    next.folder = folder;
    ASSERT_TRUE(next.Create(IDD_VISTREL_DIALOG));
    SetWindowPos(next.m_hWnd, HWND_TOP, 0, 0, 700, 500, SWP_SHOWWINDOW);
    EXPECT_EQ(dragged, next.listCtrl.GetUserColumnWidth(3));
    EXPECT_EQ(-1, next.listCtrl.GetUserColumnWidth(0));
    EXPECT_EQ(dragged, widths(next.listCtrl)[3]);
    EXPECT_TRUE(fillsTheList(next.listCtrl));
    EXPECT_EQ(1, next.guide->columnJustify[1]);
    next.DestroyWindow();
}

// The about box is modal over the window it was opened from: owned by it
// (so no taskbar button of its own), the owner disabled beneath, so that no
// second one can be opened.
TEST_F(MainWindow, AboutBoxIsModalOverTheMainWindow)
{
    ChooseChannels();
    Open();
    ShowWindow(dialog.m_hWnd, SW_SHOW);
    dialog.realAbout = true;
    wt::UserScript user;
    user.Then("the about box is up, owned by the disabled main window", [&] {
        HWND about = wt::FindDialog("Om Vistrel");
        if (!about)
            return false;
        EXPECT_EQ(dialog.m_hWnd, GetWindow(about, GW_OWNER));
        EXPECT_FALSE(IsWindowEnabled(dialog.m_hWnd));
        EXPECT_FALSE(GetWindowLongA(about, GWL_EXSTYLE) & WS_EX_APPWINDOW);
        PostMessageA(about, WM_COMMAND, IDCANCEL, 0);
        return true;
    });
    user.Start();
    dialog.SendMessage(WM_COMMAND, ID_APP_ABOUT);
    EXPECT_TRUE(user.Finished());
    EXPECT_TRUE(IsWindowEnabled(dialog.m_hWnd));
}

TEST_F(MainWindow, ContextMenuActsOnTheProgrammeItWasOpenedFor)
{
    ChooseChannels();
    Open();
    dialog.Tick();
    const int row = RowOf("Nattfilm <R>");
    ASSERT_EQ(3, row);
    // While the menu is up the clock passes 21:30: the first row ends and is
    // removed, so the row number now names another programme.
    dialog.onMenu = [this](HMENU) {
        dialog.clock = CTime(2005, 3, 28, 21, 31, 0);
        dialog.Tick();
        return 0;  // "Lägg till påminnelse"
    };
    RightClickRow(row);
    ASSERT_EQ(3, dialog.Rows());
    ASSERT_EQ(1, Guide().reminders.GetSize());
    EXPECT_STREQ("Nattfilm <R>", Guide().reminders[0].title);
    EXPECT_EQ(PS_REMINDER, Guide().programmes[RowOf("Nattfilm <R>")].state);

    // With no programme left to act on, the commands do nothing.
    // (The list view refuses a mark past its rows, so none is set.)
    dialog.listCtrl.SendMessage(LVM_SETSELECTIONMARK, 0, -1);
    ASSERT_EQ(-1, static_cast<int>(dialog.listCtrl.SendMessage(LVM_GETSELECTIONMARK)));
    for (UINT command : {ID_ADD_REMINDER, ID_REMOVE_REMINDER, ID_ADD_FAVOURITE, ID_REMOVE_FAVOURITE})
        dialog.SendMessage(WM_COMMAND, command);
    EXPECT_EQ(1, Guide().reminders.GetSize());
    EXPECT_EQ(0, Guide().favourites.GetSize());
}

TEST_F(MainWindow, CommandsDuringADownloadLeaveTheGuideWhole)
{
    ChooseChannels();
    dialog.clock = CTime(2005, 3, 27, 20, 30, 0);
    Open();
    dialog.Tick();
    ASSERT_EQ(4, dialog.Rows());
    dialog.listCtrl.SendMessage(LVM_SETSELECTIONMARK, 0, 3);

    // The next day's files are not cached yet. While one comes in, the user
    // clicks the "Program" column, asks for the settings and adds a reminder
    // to the row that was selected.
    NMLISTVIEW click = {};
    click.hdr = {dialog.listCtrl.m_hWnd, IDC_GUIDE_LIST, static_cast<UINT>(LVN_COLUMNCLICK)};
    click.iSubItem = 3;
    dialog.PostMessage(WM_NOTIFY, IDC_GUIDE_LIST, reinterpret_cast<LPARAM>(&click));
    dialog.PostMessage(WM_COMMAND, ID_SETTINGS);
    dialog.PostMessage(WM_COMMAND, ID_ADD_REMINDER);
    dialog.clock = CTime(2005, 3, 28, 20, 30, 0);
    dialog.Tick();
    MSG left;
    EXPECT_FALSE(PeekMessageA(&left, dialog.m_hWnd, WM_NOTIFY, WM_COMMAND, PM_NOREMOVE))
        << "the messages did not arrive during the download";

    // The settings waited; the reminder found no row to go to, since the
    // rows were being loaded afresh; the sort was taken up by the rebuild.
    EXPECT_EQ(0, dialog.settingsRun);
    EXPECT_EQ(0, Guide().reminders.GetSize());
    EXPECT_EQ(2, Guide().sortKey);
    ASSERT_EQ(4, dialog.Rows());
    EXPECT_EQ(Guide().programmes.GetSize(), dialog.Rows());
    EXPECT_STREQ("Filmklubben: Sommarnattens leende", Guide().programmes[0].title);
    EXPECT_STREQ("Sportspegeln", Guide().programmes[3].title);
    // Once the download is over the settings open again.
    dialog.SendMessage(WM_COMMAND, ID_SETTINGS);
    EXPECT_EQ(1, dialog.settingsRun);
}

// The close box clicked while the first tick fetches its first file: the
// window ends at once, the fetch under way stops with it, and neither a
// further fetch nor a message follows. The 29th has no files on the server,
// which would otherwise be reported.
TEST_F(MainWindow, ClosingDuringTheFirstRebuildStopsItAtOnce)
{
    ChooseChannels();
    dialog.clock = CTime(2005, 3, 29, 0, 30, 0);
    Open();
    dialog.PostMessage(WM_CLOSE);
    dialog.Tick();
    EXPECT_EQ(nullptr, dialog.m_hWnd);
    EXPECT_TRUE(Guide().IsClosing());
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(folder + "data\\kanal1.se_2005-03-28.xml.gz.part"));
    EXPECT_TRUE(ReadAll(folder + "data\\kanal2.se_2005-03-28.xml.gz").empty()) << "fetched after the close";
    EXPECT_TRUE(g_shown.empty()) << g_shown.front();
    // Nothing is asked for any more, by the timer or anyone else.
    EXPECT_FALSE(Guide().RebuildList());
    EXPECT_FALSE(Guide().UpdateSchedules());
    EXPECT_TRUE(ReadAll(folder + "data\\kanal2.se_2005-03-28.xml.gz").empty());
    EXPECT_TRUE(g_shown.empty()) << g_shown.front();
}

TEST_F(MainWindow, ClosingDuringTheHourlyCheckStopsItAtTheNextFile)
{
    ChooseChannels();
    Open();
    dialog.Tick();
    ASSERT_EQ(4, dialog.Rows());
    const char* files[] = {"kanal1.se_2005-03-27", "kanal2.se_2005-03-27", "kanal1.se_2005-03-28",
                           "kanal2.se_2005-03-28"};
    // Every cached copy looks older than the server's, so a check would fetch each.
    auto setYear = [this](const char* file, WORD year) {
        HANDLE h = CreateFileA(folder + "data\\" + file + ".xml.gz", FILE_WRITE_ATTRIBUTES, 0, nullptr,
                               OPEN_EXISTING, 0, nullptr);
        SYSTEMTIME st = {year, 1, 0, 1, 0, 0, 0, 0};
        FILETIME ft;
        SystemTimeToFileTime(&st, &ft);
        SetFileTime(h, nullptr, nullptr, &ft);
        CloseHandle(h);
    };
    auto isOld = [this](const char* file) {
        WIN32_FILE_ATTRIBUTE_DATA a;
        GetFileAttributesExA(folder + "data\\" + file + ".xml.gz", GetFileExInfoStandard, &a);
        SYSTEMTIME st;
        FileTimeToSystemTime(&a.ftLastWriteTime, &st);
        return st.wYear == 2000;
    };
    for (const char* file : files)
        setYear(file, 2000);
    Guide().checkUpdates = 1;
    dialog.clock = CTime(2005, 3, 28, 21, 0, 0);
    dialog.PostMessage(WM_CLOSE);
    dialog.Tick();
    EXPECT_EQ(nullptr, dialog.m_hWnd);
    // The fetch under way is stopped with the window, or had just ended:
    // either way no part of it is left.
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(folder + "data\\" + files[0] + ".xml.gz.part"));
    for (int i = 1; i < 4; ++i)
        EXPECT_TRUE(isOld(files[i])) << files[i] << " fetched after the close";
    EXPECT_TRUE(g_shown.empty()) << g_shown.front();
}

// The channel list from a server that never answers (the test server's black
// hole), with no cached copy: once the window has ended during the first
// attempt, neither the second attempt nor its message follows.
TEST_F(MainWindow, ClosingDuringTheChannelListUpdateTellsNothing)
{
    ChooseChannels();
    Open();
    dialog.Tick();
    ASSERT_TRUE(DeleteFileA(folder + "data\\channels.xml.gz"));
    Guide().server = kBlackHole;
    const DWORD waitLimit = CDownloadSession::waitLimit;
    CDownloadSession::waitLimit = 300;
    Guide().UpdateChannelList();
    EXPECT_EQ(std::vector<std::string>{"Kunde inte ladda ner kanallista."}, g_shown);

    g_shown.clear();
    dialog.PostMessage(WM_CLOSE);
    EXPECT_FALSE(Guide().UpdateChannelList());
    CDownloadSession::waitLimit = waitLimit;
    EXPECT_EQ(nullptr, dialog.m_hWnd);
    EXPECT_TRUE(g_shown.empty()) << g_shown.front();
    EXPECT_EQ(2, Guide().channels.GetSize()) << "the list read before stays";
}

TEST_F(MainWindow, SettingsTakenOnOkAreSavedAndListed)
{
    ChooseChannels();
    Open();
    dialog.Tick();
    ASSERT_GT(dialog.Rows(), 0);
    dialog.realSettings = true;
    HWND settings = nullptr;
    wt::UserScript user;
    user.Then("the settings dialog is up over the disabled main window", [&] {
            settings = wt::FindDialog("Inställningar");
            if (!settings)
                return false;
            EXPECT_EQ(dialog.m_hWnd, GetWindow(settings, GW_OWNER));
            EXPECT_FALSE(IsWindowEnabled(dialog.m_hWnd));
            char days[8] = "";
            GetDlgItemTextA(settings, IDC_DAYS, days, sizeof days);
            EXPECT_STREQ("1", days);
            PostMessageA(GetDlgItem(settings, IDC_DATE_FORMAT_HELP), BM_CLICK, 0, 0);
            return true;
        })
        .Then("Hjälp shows the format help", [&] {
            HWND help = wt::FindDialog("Hjälp");
            if (!help)
                return false;
            // Modal over the settings dialog it came from.
            EXPECT_EQ(settings, GetWindow(help, GW_OWNER));
            EXPECT_FALSE(IsWindowEnabled(settings));
            PostMessageA(GetDlgItem(help, IDOK), BM_CLICK, 0, 0);
            return true;
        })
        .Then("back in the settings, the user changes the days and the date format", [&] {
            if (wt::FindDialog("Hjälp"))
                return false;
            SetDlgItemTextA(settings, IDC_DAYS, "7");
            SetDlgItemTextA(settings, IDC_DATE_FORMAT, "%d/%m");
            PostMessageA(GetDlgItem(settings, IDOK), BM_CLICK, 0, 0);
            return true;
        });
    user.Start();
    dialog.SendMessage(WM_COMMAND, ID_SETTINGS);
    EXPECT_TRUE(user.Finished());
    EXPECT_EQ(1, dialog.settingsRun);
    EXPECT_TRUE(IsWindowEnabled(dialog.m_hWnd));
    EXPECT_EQ(5, Guide().days) << "seven days are more than the guide lists";
    EXPECT_STREQ("%d/%m", Guide().dateFormat);
    EXPECT_NE(std::string::npos, Settings().find("<days amount=\"5\"/>")) << Settings();
    EXPECT_NE(std::string::npos, Settings().find("<date format=\"%d/%m\"/>")) << Settings();
    // The list was built again, its dates in the new format.
    ASSERT_GT(dialog.Rows(), 0);
    EXPECT_STREQ(Guide().programmes[0].start.Format("%d/%m"), dialog.listCtrl.GetCellInfo(0, 0)->text);
}

TEST_F(MainWindow, ColumnMenuRealignsAColumnAndSavesIt)
{
    ChooseChannels();
    Open();
    dialog.Tick();
    auto openColumnMenu = [this](int column, int choose) {
        std::vector<MenuItem> items;
        dialog.onMenu = [&items, choose](HMENU menu) {
            items = ReadMenu(menu);
            return choose;
        };
        CHeaderHit hit = {column, {200, 200}};
        dialog.SendMessage(UWM_LIST_HEADERRCLICK, reinterpret_cast<WPARAM>(dialog.listCtrl.m_hWnd),
                           reinterpret_cast<LPARAM>(&hit));
        dialog.onMenu = nullptr;
        return items;
    };
    // A new installation centres every column.
    for (int column = 0; column < 5; ++column) {
        std::vector<MenuItem> items = openColumnMenu(column, -1);
        ASSERT_EQ(3u, items.size());
        EXPECT_EQ("Vänsterjusterad", items[0].text);
        EXPECT_EQ("Centrerad", items[1].text);
        EXPECT_EQ("Högerjusterad", items[2].text);
        EXPECT_FALSE(items[0].checked);
        EXPECT_TRUE(items[1].checked) << column;
        EXPECT_FALSE(items[2].checked);
    }

    openColumnMenu(2, 0);  // "Vänsterjusterad"
    EXPECT_EQ(0, Guide().columnJustify[2]);
    LVCOLUMNA column = {};
    column.mask = LVCF_FMT;
    dialog.listCtrl.SendMessage(LVM_GETCOLUMNA, 2, reinterpret_cast<LPARAM>(&column));
    EXPECT_EQ(LVCFMT_LEFT, column.fmt & LVCFMT_JUSTIFYMASK);
    EXPECT_NE(std::string::npos, Settings().find("<column id=\"2\" justify=\"0\"/>")) << Settings();
    std::vector<MenuItem> items = openColumnMenu(2, 2);  // "Högerjusterad"
    EXPECT_TRUE(items[0].checked);
    EXPECT_EQ(1, Guide().columnJustify[2]);
    EXPECT_NE(std::string::npos, Settings().find("<column id=\"2\" justify=\"1\"/>"));

    // Beyond the last column there is nothing to change and no menu.
    const int shown = dialog.menusShown;
    CHeaderHit nowhere = {-1, {200, 200}};
    dialog.SendMessage(UWM_LIST_HEADERRCLICK, 0, reinterpret_cast<LPARAM>(&nowhere));
    EXPECT_EQ(shown, dialog.menusShown);
}

TEST_F(MainWindow, MinimisingHidesIntoTheTrayAndALeftClickRestores)
{
    ChooseChannels();
    Open();
    ASSERT_EQ(static_cast<DWORD>(488), dialog.trayIconData.cbSize);
    EXPECT_EQ(WM_TRAYNOTIFY, dialog.trayIconData.uCallbackMessage);
    EXPECT_EQ(static_cast<UINT>(NIF_MESSAGE | NIF_ICON | NIF_TIP), dialog.trayIconData.uFlags);

    dialog.ShowWindow(SW_MINIMIZE);
    EXPECT_EQ(std::vector<DWORD>{NIM_ADD}, dialog.trayCalls);
    EXPECT_FALSE(IsWindowVisible(dialog.m_hWnd));
    EXPECT_TRUE(dialog.trayIconShown);

    // Other mouse messages, and other icons, do nothing.
    dialog.SendMessage(WM_TRAYNOTIFY, 1, WM_MOUSEMOVE);
    dialog.SendMessage(WM_TRAYNOTIFY, 2, WM_LBUTTONUP);
    EXPECT_FALSE(IsWindowVisible(dialog.m_hWnd));

    dialog.SendMessage(WM_TRAYNOTIFY, 1, WM_LBUTTONUP);
    EXPECT_TRUE(IsWindowVisible(dialog.m_hWnd));
    EXPECT_FALSE(IsIconic(dialog.m_hWnd));
    EXPECT_FALSE(dialog.trayIconShown);
    EXPECT_EQ((std::vector<DWORD>{NIM_ADD, NIM_DELETE}), dialog.trayCalls);

    // Restored in another way (a second start restores it), the icon goes too.
    dialog.ShowWindow(SW_MINIMIZE);
    ShowWindow(dialog.m_hWnd, SW_RESTORE);
    EXPECT_TRUE(IsWindowVisible(dialog.m_hWnd));
    EXPECT_EQ((std::vector<DWORD>{NIM_ADD, NIM_DELETE, NIM_ADD, NIM_DELETE}), dialog.trayCalls);

    // A window minimised from maximised comes back maximised: the icon goes all the same.
    ShowWindow(dialog.m_hWnd, SW_MAXIMIZE);
    dialog.ShowWindow(SW_MINIMIZE);
    ShowWindow(dialog.m_hWnd, SW_RESTORE);
    EXPECT_TRUE(IsZoomed(dialog.m_hWnd));
    EXPECT_FALSE(dialog.trayIconShown);
    EXPECT_EQ((std::vector<DWORD>{NIM_ADD, NIM_DELETE, NIM_ADD, NIM_DELETE, NIM_ADD, NIM_DELETE}), dialog.trayCalls);
}

// The window runs modally, as in the program, and the keys go through the
// dialog's own message loop: Enter on a row and Escape do not end it; the
// close box does, and so does "Avsluta".
TEST_F(MainWindow, OnlyAvslutaAndTheCloseBoxEndTheWindow)
{
    ChooseChannels();
    g_testApp.m_pMainWnd = &dialog;
    auto key = [this](WORD vk) {
        HWND focus = GetFocus() ? GetFocus() : dialog.m_hWnd;
        PostMessageA(focus, WM_KEYDOWN, vk, 0);
        PostMessageA(focus, WM_KEYUP, vk, 0);
        return true;
    };
    CString details;
    {
        wt::UserScript user;
        user.Then("the window is up", [&] { return dialog.m_hWnd && IsWindowVisible(dialog.m_hWnd); })
            .Then("the rows are in", [&] {
                dialog.Tick();
                return dialog.Rows() == 4;
            })
            .Then("a row is chosen and Enter pressed on it", [&] {
                SetForegroundWindow(dialog.m_hWnd);
                ::SetFocus(dialog.listCtrl.m_hWnd);
                LVITEMA item = {};
                item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
                item.state = LVIS_SELECTED | LVIS_FOCUSED;
                dialog.listCtrl.SendMessage(LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&item));
                details = dialog.detailsLabel.GetHtmlText();
                return GetFocus() == dialog.listCtrl.m_hWnd && key(VK_RETURN);
            })
            .Then("Enter changed nothing; Escape is pressed", [&] {
                EXPECT_TRUE(IsWindowVisible(dialog.m_hWnd));
                EXPECT_EQ(1, static_cast<int>(dialog.listCtrl.SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(-1),
                                                                          LVNI_SELECTED)));
                EXPECT_STREQ(details, dialog.detailsLabel.GetHtmlText());
                EXPECT_TRUE(dialog.trayCalls.empty());
                return key(VK_ESCAPE);
            })
            .Then("Escape hid the window into the tray", [&] {
                return !IsWindowVisible(dialog.m_hWnd) && dialog.trayIconShown &&
                       dialog.trayCalls == std::vector<DWORD>{NIM_ADD};
            })
            .Then("a click on the icon brings it back; the close box is clicked", [&] {
                dialog.SendMessage(WM_TRAYNOTIFY, 1, WM_LBUTTONUP);
                return IsWindowVisible(dialog.m_hWnd) && dialog.PostMessage(WM_SYSCOMMAND, SC_CLOSE);
            });
        user.Start();
        EXPECT_EQ(IDCANCEL, dialog.DoModal());
    }
    EXPECT_EQ(nullptr, dialog.m_hWnd);
    EXPECT_EQ(4, Guide().programmes.GetSize());

    // "Avsluta" on the menu bar ends it too.
    TestGuideDlg again;
    again.folder = folder;
    g_testApp.m_pMainWnd = &again;
    {
        wt::UserScript user;
        user.Then("the window is up", [&] { return again.m_hWnd && IsWindowVisible(again.m_hWnd); })
            .Then("Avsluta is chosen", [&] { return again.PostMessage(WM_COMMAND, ID_APP_EXIT); });
        user.Start();
        EXPECT_EQ(IDCANCEL, again.DoModal());
    }
    EXPECT_EQ(nullptr, again.m_hWnd);
    g_testApp.m_pMainWnd = nullptr;
}

// A shell that starts again has lost the icons of the notification area and
// says so to every top-level window with the registered "TaskbarCreated".
TEST_F(MainWindow, TheTrayIconComesBackWhenTheShellStartsAgain)
{
    ChooseChannels();
    dialog.realTray = true;
    Open();
    const UINT taskbarCreated = RegisterWindowMessageA("TaskbarCreated");
    auto iconThere = [this]() {
        NOTIFYICONDATAA data = dialog.trayIconData;
        return Shell_NotifyIconA(NIM_MODIFY, &data) != FALSE;
    };
    auto shellStartsAgain = [&]() {
        PostMessageA(HWND_BROADCAST, taskbarCreated, 0, 0);
        wt::PumpFor(200);
    };
    // Shown, the window has no icon to put back.
    shellStartsAgain();
    EXPECT_TRUE(dialog.trayCalls.empty());

    dialog.ShowWindow(SW_MINIMIZE);
    ASSERT_TRUE(dialog.trayIconShown);
    ASSERT_TRUE(iconThere()) << "the shell took no icon";
    NOTIFYICONDATAA data = dialog.trayIconData;
    ASSERT_TRUE(Shell_NotifyIconA(NIM_DELETE, &data));  // as the shell's end takes it
    ASSERT_FALSE(iconThere());
    shellStartsAgain();
    EXPECT_TRUE(iconThere());
    EXPECT_TRUE(dialog.trayIconShown);
    EXPECT_FALSE(IsWindowVisible(dialog.m_hWnd));

    // An icon the new shell does not take: the window waits minimised on the
    // taskbar, where it can be reached.
    dialog.realTray = false;
    dialog.trayResult = FALSE;
    shellStartsAgain();
    EXPECT_TRUE(IsWindowVisible(dialog.m_hWnd));
    EXPECT_TRUE(IsIconic(dialog.m_hWnd));
    EXPECT_FALSE(dialog.trayIconShown);
    EXPECT_TRUE(g_shown.empty()) << g_shown.front();
    dialog.realTray = true;
    NOTIFYICONDATAA left = dialog.trayIconData;
    Shell_NotifyIconA(NIM_DELETE, &left);
}

TEST_F(MainWindow, WithoutATrayIconTheWindowStaysOnTheTaskbar)
{
    ChooseChannels();
    Open();
    dialog.trayResult = FALSE;
    dialog.ShowWindow(SW_MINIMIZE);
    EXPECT_EQ(std::vector<std::string>{"Unable to set tray icon"}, g_shown);
    EXPECT_TRUE(IsWindowVisible(dialog.m_hWnd));
    EXPECT_TRUE(IsIconic(dialog.m_hWnd));
    EXPECT_FALSE(dialog.trayIconShown);
}

TEST_F(MainWindow, TrayMenuOffersOnlyAvsluta)
{
    ChooseChannels();
    Open();
    dialog.ShowWindow(SW_MINIMIZE);
    std::vector<MenuItem> items;
    dialog.onMenu = [&items](HMENU menu) {
        items = ReadMenu(menu);
        return 0;
    };
    // "Avsluta" closes the main window, which ends the program.
    g_testApp.m_pMainWnd = &dialog;
    dialog.SendMessage(WM_TRAYNOTIFY, 1, WM_RBUTTONDOWN);
    ASSERT_EQ(1u, items.size());
    EXPECT_EQ("Avsluta", items[0].text);
    MSG msg;
    bool closed = false;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        closed |= msg.message == WM_CLOSE && msg.hwnd == dialog.m_hWnd;
        DispatchMessageA(&msg);
    }
    g_testApp.m_pMainWnd = nullptr;
    EXPECT_TRUE(closed);
}

TEST_F(MainWindow, SystemMenuCarriesTheAboutItem)
{
    ChooseChannels();
    Open();
    HMENU system = GetSystemMenu(dialog.m_hWnd, FALSE);
    const int last = GetMenuItemCount(system) - 1;
    char text[64] = "";
    GetMenuStringA(system, last, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ("&Om Vistrel...", text);
    EXPECT_EQ(0x10u, GetMenuItemID(system, last));
    dialog.SendMessage(WM_SYSCOMMAND, 0x10);
    dialog.SendMessage(WM_COMMAND, ID_APP_ABOUT);
    EXPECT_EQ(2, dialog.aboutShown);

    // The menu bar of the resources.
    HMENU bar = GetMenu(dialog.m_hWnd);
    ASSERT_NE(nullptr, bar);
    ASSERT_EQ(3, GetMenuItemCount(bar));
    GetMenuStringA(bar, 1, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ("&Inställningar", text);
    EXPECT_EQ(static_cast<UINT>(ID_SETTINGS), GetMenuItemID(bar, 1));
    EXPECT_EQ(static_cast<UINT>(ID_SEARCH), GetMenuItemID(GetSubMenu(bar, 0), 0));
    EXPECT_EQ(static_cast<UINT>(ID_APP_EXIT), GetMenuItemID(GetSubMenu(bar, 0), 2));
    EXPECT_EQ(static_cast<UINT>(ID_APP_ABOUT), GetMenuItemID(GetSubMenu(bar, 2), 0));
}

TEST_F(MainWindow, ScreenshotWithListings)
{
    ChooseChannels();
    Open();
    dialog.Tick();
    SetWindowPos(dialog.m_hWnd, HWND_TOP, 0, 0, 760, 520, SWP_SHOWWINDOW);
    SetForegroundWindow(dialog.m_hWnd);
    LVITEMA item = {};
    item.stateMask = LVIS_SELECTED;
    item.state = LVIS_SELECTED;
    dialog.listCtrl.SendMessage(LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&item));
    EXPECT_TRUE(IsWindowVisible(dialog.progressBar.m_hWnd));
    EXPECT_TRUE(IsWindowVisible(dialog.detailsLabel.m_hWnd));
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(SaveWindowPng(dialog.m_hWnd, SCREENSHOT_DIR "/app-main-window.png", &pixels));
    // Row 0 is selected: its cells show the highlight colour.
    const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
    const uint32_t bgra = (GetRValue(highlight) << 16) | (GetGValue(highlight) << 8) | GetBValue(highlight);
    int lit = 0;
    for (uint32_t p : pixels)
        lit += (p & 0xFFFFFF) == bgra;
    EXPECT_GT(lit, 1000);
}

// The search window of the main window, worked by real key messages: the
// hooks and dialog keys see them as they would under the program's loop.
class SearchWindow : public MainWindow {
protected:
    // Its menus are driven like the main window's.
    class TestSearchDlg : public CSearchDlg {
    public:
        explicit TestSearchDlg(TestGuideDlg& owner) : CSearchDlg(owner), owner_(owner) {}

    protected:
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
        {
            if (message == WM_ENTERIDLE && wParam == MSGF_MENU)
                owner_.DriveMenuOf(reinterpret_cast<HWND>(lParam));
            return CSearchDlg::WindowProc(message, wParam, lParam);
        }

    private:
        TestGuideDlg& owner_;
    };

    void SetUp() override
    {
        MainWindow::SetUp();
        // A later day in the cache, which the list of one day does not show.
        WriteAll(folder + "data\\kanal1.se_2005-03-29.xml.gz",
                 "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<tv>\n"
                 "<programme start=\"20050329230000 +0200\" stop=\"20050330010000 +0200\" channel=\"kanal1.se\">"
                 "<title>Nattfilm &lt;R&gt;</title><desc>Film om natten.</desc></programme>\n</tv>\n");
        ChooseChannels();
        Open();
        dialog.Tick();
        ASSERT_EQ(4, dialog.Rows());
        dialog.searchDlg = new TestSearchDlg(dialog);
    }

    CSearchDlg& Search() { return *dialog.searchDlg; }
    bool SearchShown() { return Search().m_hWnd && IsWindowVisible(Search().m_hWnd); }

    void CtrlF(HWND to) { Key(to, WM_KEYDOWN, 'F', {VK_CONTROL}); }
    void Type(const char* text)
    {
        for (const char* c = text; *c; ++c)
            PostMessageA(Search().textEdit.m_hWnd, WM_CHAR, static_cast<unsigned char>(*c), 1);
        Pump();
    }
    // Types text and waits out the pause.
    void Find(const char* text)
    {
        Search().textEdit.SetWindowText("");
        Type(text);
        Pump(CSearchDlg::kTypingPause + 150);
    }
    std::vector<std::string> Titles()
    {
        std::vector<std::string> titles;
        for (const CSearchHit& hit : Search().results)
            titles.push_back(hit.title.c_str());
        return titles;
    }
    void SelectResult(int row)
    {
        LVITEMA item = {};
        item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        item.state = LVIS_SELECTED | LVIS_FOCUSED;
        Search().resultList.SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    }
    int SelectedMainRow()
    {
        return static_cast<int>(dialog.listCtrl.SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    }
    // The context menu of the selected result by Shift+F10; reads it and
    // chooses the item at position choose (-1: none).
    std::vector<MenuItem> ResultMenu(int choose)
    {
        std::vector<MenuItem> items;
        dialog.onMenu = [&items, choose](HMENU menu) {
            items = ReadMenu(menu);
            return choose;
        };
        ::SetFocus(Search().resultList.m_hWnd);
        Key(Search().resultList.m_hWnd, WM_SYSKEYDOWN, VK_F10, {VK_SHIFT});
        dialog.onMenu = nullptr;
        return items;
    }
};

TEST_F(SearchWindow, CtrlFOpensOneWindowAndTypingFillsTheResults)
{
    CtrlF(dialog.listCtrl.m_hWnd);
    ASSERT_TRUE(SearchShown());
    EXPECT_EQ(Search().textEdit.m_hWnd, GetFocus());
    EXPECT_EQ(BST_CHECKED, Search().titleCheck.GetCheck());
    EXPECT_EQ(BST_UNCHECKED, Search().descCheck.GetCheck());
    EXPECT_EQ(BST_UNCHECKED, Search().categoryCheck.GetCheck());
    EXPECT_EQ(BST_UNCHECKED, Search().chosenCheck.GetCheck());
    const HWND window = Search().m_hWnd;

    // The results come after a pause in the typing.
    Type("natt");
    EXPECT_STREQ("natt", Search().textEdit.GetWindowText());
    EXPECT_TRUE(Search().results.empty());
    Pump(CSearchDlg::kTypingPause + 150);
    EXPECT_EQ((std::vector<std::string>{"Filmklubben: Sommarnattens leende", "Nattfilm <R>", "Nattfilm <R>"}),
              Titles());
    EXPECT_EQ(3, Search().resultList.GetItemCount());
    EXPECT_STREQ("3 program", Search().countText.GetWindowText());
    // A word of the description, once it is searched too.
    Find("\"om natten\"");
    EXPECT_TRUE(Titles().empty());
    Search().descCheck.SetCheck(BST_CHECKED);
    Search().SendMessage(WM_COMMAND, MAKEWPARAM(IDC_SEARCH_DESC, BN_CLICKED),
                         reinterpret_cast<LPARAM>(Search().descCheck.m_hWnd));
    EXPECT_EQ(std::vector<std::string>{"Nattfilm <R>"}, Titles());

    // Ctrl+F again, from either window, keeps the one window; after Escape it
    // comes back with the text it had.
    CtrlF(Search().textEdit.m_hWnd);
    CtrlF(dialog.listCtrl.m_hWnd);
    EXPECT_EQ(window, Search().m_hWnd);
    Key(Search().textEdit.m_hWnd, WM_KEYDOWN, VK_ESCAPE);
    EXPECT_FALSE(SearchShown());
    dialog.SendMessage(WM_COMMAND, ID_SEARCH);  // "Sök..." in the menu
    EXPECT_TRUE(SearchShown());
    EXPECT_EQ(window, Search().m_hWnd);
    EXPECT_STREQ("\"om natten\"", Search().textEdit.GetWindowText());
    EXPECT_EQ(std::vector<std::string>{"Nattfilm <R>"}, Titles());
    EXPECT_EQ(std::string::npos, Settings().find("om natten")) << Settings();
    EXPECT_TRUE(g_shown.empty()) << g_shown.front();
}

TEST_F(SearchWindow, EnterOnAResultTogglesItsReminder)
{
    dialog.OpenSearch();
    Find("filmklubben");
    ASSERT_EQ(std::vector<std::string>{"Filmklubben: Sommarnattens leende"}, Titles());
    SelectResult(0);
    ::SetFocus(Search().resultList.m_hWnd);
    Key(Search().resultList.m_hWnd, WM_KEYDOWN, VK_RETURN);
    ASSERT_EQ(1, Guide().reminders.GetSize());
    EXPECT_NE(std::string::npos,
              Settings().find("<reminder start_time=\"20050328213000\" end_time=\"20050328230000\" "
                              "channel=\"Kanal 1\" title=\"Filmklubben: Sommarnattens leende\"/>"))
        << Settings();
    // The main list's row shows it too; the window stays.
    EXPECT_EQ(PS_REMINDER, Guide().programmes[RowOf("Filmklubben: Sommarnattens leende")].state);
    EXPECT_TRUE(SearchShown());

    Key(Search().resultList.m_hWnd, WM_KEYDOWN, VK_RETURN);
    EXPECT_EQ(0, Guide().reminders.GetSize());
    EXPECT_EQ(std::string::npos, Settings().find("<reminder")) << Settings();
    EXPECT_EQ(PS_COMING, Guide().programmes[RowOf("Filmklubben: Sommarnattens leende")].state);
}

TEST_F(SearchWindow, ShiftF10OffersTheProgrammesCommands)
{
    dialog.OpenSearch();
    Find("nattfilm");
    ASSERT_EQ(2u, Titles().size());
    ASSERT_GE(RowOf("Nattfilm <R>"), 0);

    // "Visa i listan" for the one the list shows: its row is selected there.
    SelectResult(0);
    std::vector<MenuItem> items = ResultMenu(6);
    ASSERT_EQ(5u, items.size());
    const char* texts[] = {"Lägg till påminnelse", "Ta bort påminnelse", "Lägg till favorit...", "Ta bort favorit",
                           "Visa i listan"};
    const bool enabled[] = {true, false, true, false, true};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(texts[i], items[i].text);
        EXPECT_EQ(enabled[i], items[i].enabled) << texts[i];
    }
    EXPECT_EQ(RowOf("Nattfilm <R>"), SelectedMainRow());
    EXPECT_EQ(dialog.listCtrl.m_hWnd, GetFocus());

    // The next night's is not in the list; a favourite marks both.
    SelectResult(1);
    items = ResultMenu(3);  // "Lägg till favorit..."
    ASSERT_EQ(5u, items.size());
    EXPECT_FALSE(items[4].enabled);
    ASSERT_EQ(1, Guide().favourites.GetSize());
    EXPECT_STREQ("Nattfilm <R>", Guide().favourites[0]);
    EXPECT_EQ(PS_FAVOURITE, Guide().programmes[RowOf("Nattfilm <R>")].state);
    EXPECT_NE(std::string::npos, Settings().find("<favourite text=\"Nattfilm &lt;R&gt;\"/>")) << Settings();
    items = ResultMenu(-1);
    ASSERT_EQ(5u, items.size());
    EXPECT_FALSE(items[0].enabled);
    EXPECT_TRUE(items[3].enabled);
}

TEST_F(SearchWindow, MoreBroadcastsOpensOnTheTitle)
{
    const int row = RowOf("Nattfilm <R>");
    ASSERT_GE(row, 0);
    ContextMenu(row, 6);  // "Fler sändningar"
    ASSERT_NE(nullptr, dialog.searchDlg);
    ASSERT_TRUE(SearchShown());
    EXPECT_STREQ("\"Nattfilm <R>\"", Search().textEdit.GetWindowText());
    EXPECT_EQ((std::vector<std::string>{"Nattfilm <R>", "Nattfilm <R>"}), Titles());
    EXPECT_EQ(CTime(2005, 3, 29, 23, 0, 0), Search().results[1].start);

    // What the window shows, to be looked at.
    Search().descCheck.SetCheck(BST_CHECKED);
    Find("film");
    ASSERT_EQ(3u, Titles().size());
    SelectResult(1);
    SetWindowPos(Search().m_hWnd, HWND_TOP, 40, 40, 560, 300, SWP_SHOWWINDOW);
    ::SetFocus(Search().resultList.m_hWnd);
    Pump(50);
    ASSERT_TRUE(SaveWindowPng(Search().m_hWnd, SCREENSHOT_DIR "/search-window.png"));
}

TEST(AboutBox, WelcomeLineOnlyOnTheFirstRun)
{
    const CString welcome = "<i>Den här rutan visas bara första gången du kör programmet.</i>";
    EXPECT_EQ(CAboutDlg::BodyText(false) + welcome, CAboutDlg::BodyText(true));
    EXPECT_EQ(0, CAboutDlg::BodyText(false).Find("<b>Välkommen till Vistrel v0.2!</b> Det här är en betaversion"));
    EXPECT_STREQ("<b><font size=\"+8\" face=\"Verdana\">Vistrel v0.2.1</font></b>", CAboutDlg::TitleText());
    EXPECT_EQ(0, CAboutDlg::FooterText().Find("Website: <a href=\""));

    g_testApp.SetRegistryKey(kRegistryKey);
    for (int firstRun : {0, 1}) {
        g_testApp.WriteProfileInt("Vistrel", "FirstRun", firstRun);
        CAboutDlg about;
        ASSERT_TRUE(about.Create(IDD_ABOUTBOX));
        EXPECT_STREQ(CAboutDlg::BodyText(firstRun == 0), about.bodyLabel.GetHtmlText()) << firstRun;
        EXPECT_STREQ(CAboutDlg::TitleText(), about.titleLabel.GetHtmlText());
        if (firstRun == 0) {
            EXPECT_TRUE(SaveWindowPng(about.m_hWnd, SCREENSHOT_DIR "/app-about-welcome.png"));
        }
        about.DestroyWindow();
    }
    CString base = CString("Software\\") + kRegistryKey + "\\" + g_testApp.m_pszAppName;
    RegDeleteKeyA(HKEY_CURRENT_USER, base + "\\Vistrel");
    RegDeleteKeyA(HKEY_CURRENT_USER, base);
    RegDeleteKeyA(HKEY_CURRENT_USER, CString("Software\\") + kRegistryKey);
}

TEST(FormatHelp, ExplainsEveryCode)
{
    const CString text = CFormatHelpDlg::HelpText();
    EXPECT_EQ(1203, text.GetLength());
    EXPECT_EQ(0, text.Find("<b>%c</b> Datum och tid (2005-02-23 20:00:00)<br><b>%x</b> Datum (2005-02-23)<br>"));
    const CString end = "Tar bort inledande 0:or om det finns några.<br> <br>";
    EXPECT_STREQ(end, text.Right(end.GetLength()));

    CFormatHelpDlg help;
    ASSERT_TRUE(help.Create(IDD_FORMATHELP));
    EXPECT_STREQ(text, help.helpLabel.GetHtmlText());
    char caption[32] = "";
    GetWindowTextA(help.m_hWnd, caption, sizeof caption);
    EXPECT_STREQ("Hjälp", caption);
    GetWindowTextA(help.GetDlgItem(IDOK), caption, sizeof caption);
    EXPECT_STREQ("Stäng", caption);
    EXPECT_TRUE(SaveWindowPng(help.m_hWnd, SCREENSHOT_DIR "/app-format-help.png"));
    help.DestroyWindow();
}

// Escape closes both small dialogs, as does Enter on their one button.
struct KeyCase {
    UINT key;
    const char* caption;
};
const KeyCase* g_keyCase = nullptr;

// Once the dialog is up, the key goes to it as a user would press it.
void CALLBACK PressKey(HWND, UINT, UINT_PTR, DWORD)
{
    HWND dialog = FindWindowA("#32770", g_keyCase->caption);
    if (!dialog)
        return;
    HWND focus = GetFocus() ? GetFocus() : dialog;
    PostMessageA(focus, WM_KEYDOWN, g_keyCase->key, 0);
    PostMessageA(focus, WM_KEYUP, g_keyCase->key, 0);
}

TEST(SmallDialogs, CloseWithEscapeAndTheirButton)
{
    const KeyCase cases[] = {
        {VK_ESCAPE, "Om Vistrel"}, {VK_RETURN, "Om Vistrel"}, {VK_ESCAPE, "Hjälp"}, {VK_RETURN, "Hjälp"}};
    for (const KeyCase& c : cases) {
        g_keyCase = &c;
        UINT_PTR timer = SetTimer(nullptr, 0, 200, &PressKey);
        INT_PTR result;
        if (std::string(c.caption) == "Hjälp") {
            CFormatHelpDlg help;
            result = help.DoModal();
        } else {
            CAboutDlg about;
            result = about.DoModal();
        }
        KillTimer(nullptr, timer);
        EXPECT_EQ(c.key == VK_ESCAPE ? IDCANCEL : IDOK, result) << c.caption;
    }
}

}
