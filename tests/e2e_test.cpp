// The real program, started as a user would start it: from a fresh folder of
// its own, against the project's listings server with sample listings for
// today on the program's default host. Everything is read from outside the
// program: its files, its registry values and its windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include <windows.h>
#include <commctrl.h>

#include "framework/CommandIds.h"
#include "tests/PngFile.h"

namespace {

const char* const kProbeName = "UWM_ARE_YOU_ME-{3F1C9A52-6E0B-4D27-9A84-51E2C7B04D19}";
// The application's profile: the registry key and the program file's base name.
const char* const kProfileRoot = "Software\\Tuvessa\\Vistrel";
const char* const kProfileSection = "Software\\Tuvessa\\Vistrel\\Vistrel";

const int kListId = 1002;
const int kStatusId = 1011;
const int kAboutBodyId = 1019;

std::string FreshProgramFolder()
{
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    static int counter = 0;
    std::string folder = std::string(temp) + "vistrel-e2e-" + std::to_string(GetCurrentProcessId()) + "-" +
                         std::to_string(++counter) + "\\";
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

std::string InstallProgram()
{
    std::string exe = FreshProgramFolder() + "Vistrel.exe";
    EXPECT_TRUE(CopyFileA(VISTREL_EXE, exe.c_str(), FALSE)) << VISTREL_EXE;
    return exe;
}

std::string FolderOf(const std::string& exe)
{
    return exe.substr(0, exe.rfind('\\') + 1);
}

bool FileExists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h) << path;
    DWORD written = 0;
    ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
}

std::string ReadBytes(const std::string& path)
{
    std::string bytes;
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return bytes;
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0)
        bytes.append(buffer, got);
    CloseHandle(h);
    return bytes;
}

DWORD ProfileValue(const char* name, DWORD missing)
{
    DWORD value = missing, size = sizeof value, type = 0;
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kProfileSection, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return missing;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD)
        value = missing;
    RegCloseKey(key);
    return value;
}

void ForgetProfile()
{
    RegDeleteKeyA(HKEY_CURRENT_USER, kProfileSection);
    RegDeleteKeyA(HKEY_CURRENT_USER, kProfileRoot);
}

void MarkWelcomeSeen()
{
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, kProfileSection, 0, nullptr, 0, KEY_WRITE, nullptr,
                                             &key, nullptr));
    DWORD one = 1;
    RegSetValueExA(key, "FirstRun", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
    RegCloseKey(key);
}

std::string WindowText(HWND hwnd)
{
    char text[2048] = "";
    GetWindowTextA(hwnd, text, sizeof text);
    return text;
}

class Program {
public:
    explicit Program(const std::string& exe)
    {
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        std::string command = "\"" + exe + "\"";
        started_ = CreateProcessA(exe.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr,
                                  FolderOf(exe).c_str(), &si, &pi_);
    }
    ~Program()
    {
        if (started_) {
            if (WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT)
                TerminateProcess(pi_.hProcess, 1);
            CloseHandle(pi_.hThread);
            CloseHandle(pi_.hProcess);
        }
    }
    bool Started() const { return started_ != FALSE; }
    bool EndsWithin(DWORD ms) const { return WaitForSingleObject(pi_.hProcess, ms) == WAIT_OBJECT_0; }
    bool Running() const { return WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT; }
    DWORD ExitCode() const
    {
        DWORD code = 0;
        GetExitCodeProcess(pi_.hProcess, &code);
        return code;
    }
    DWORD Id() const { return pi_.dwProcessId; }

    // A visible top-level window of the process with this caption (any when
    // null), waiting up to ms for it.
    HWND Window(const char* caption, DWORD ms) const
    {
        for (DWORD waited = 0;; waited += 100) {
            Search search = {pi_.dwProcessId, caption, nullptr};
            EnumWindows(&Program::FindWindowOf, reinterpret_cast<LPARAM>(&search));
            if (search.found || waited >= ms)
                return search.found;
            Sleep(100);
        }
    }
    HWND MainWindow(DWORD ms) const { return Window("Vistrel", ms); }

    // Ends the program as the close box does, and waits for it.
    bool Close(HWND main) const
    {
        PostMessageA(main, WM_CLOSE, 0, 0);
        return EndsWithin(15000);
    }

private:
    struct Search {
        DWORD pid;
        const char* caption;
        HWND found;
    };
    static BOOL CALLBACK FindWindowOf(HWND hwnd, LPARAM lParam)
    {
        auto* s = reinterpret_cast<Search*>(lParam);
        DWORD pid = 0;
        GetWindowThreadProcessId(hwnd, &pid);
        if (pid == s->pid && IsWindowVisible(hwnd) && (!s->caption || WindowText(hwnd) == s->caption)) {
            s->found = hwnd;
            return FALSE;
        }
        return TRUE;
    }

    PROCESS_INFORMATION pi_ = {};
    BOOL started_ = FALSE;
};

template <class Condition>
bool WaitFor(Condition condition, DWORD ms)
{
    for (DWORD waited = 0; waited <= ms; waited += 50) {
        if (condition())
            return true;
        Sleep(50);
    }
    return false;
}

int ItemCount(HWND list)
{
    return static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
}

// The cells of the program's list, asked of the list window itself; the
// record and the text buffer live in the program's own memory.
std::vector<std::vector<std::string>> ReadRows(HWND list, DWORD pid, int columns)
{
    std::vector<std::vector<std::string>> rows;
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (!process)
        return rows;
    const SIZE_T textOffset = 256, textSize = 512;
    char* remote = static_cast<char*>(
        VirtualAllocEx(process, nullptr, textOffset + textSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (remote) {
        const int count = ItemCount(list);
        for (int row = 0; row < count; ++row) {
            std::vector<std::string> cells;
            for (int column = 0; column < columns; ++column) {
                LVITEMA item = {};
                item.iSubItem = column;
                item.pszText = remote + textOffset;
                item.cchTextMax = static_cast<int>(textSize);
                char empty = 0;
                WriteProcessMemory(process, remote + textOffset, &empty, 1, nullptr);
                WriteProcessMemory(process, remote, &item, sizeof item, nullptr);
                SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(remote));
                char text[512] = "";
                ReadProcessMemory(process, remote + textOffset, text, sizeof text - 1, nullptr);
                cells.push_back(text);
            }
            rows.push_back(cells);
        }
        VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    }
    CloseHandle(process);
    return rows;
}

// What the screen shows of a rectangle, saved as a PNG beside the test.
bool SaveScreenArea(const RECT& r, const char* path)
{
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0)
        return false;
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
    bool saved = bits && SavePng(path, w, h, static_cast<const uint32_t*>(bits));
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return saved;
}

// What the screen shows of the window.
bool SaveScreenshot(HWND hwnd, const char* path)
{
    RECT r;
    GetWindowRect(hwnd, &r);
    return SaveScreenArea(r, path);
}

// The channel choices a user would have made in the settings dialog.
std::string SettingsChoosing(const std::vector<std::string>& ids)
{
    std::string text = "<settings>\r\n";
    for (const std::string& id : ids)
        text += "<channel id=\"" + id + "\" on=\"1\"/>\r\n";
    return text + "</settings>\r\n";
}

std::string LocalDate(int dayOffset)
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    FILETIME ft;
    SystemTimeToFileTime(&now, &ft);
    ULARGE_INTEGER t;
    t.LowPart = ft.dwLowDateTime;
    t.HighPart = ft.dwHighDateTime;
    t.QuadPart += static_cast<long long>(dayOffset) * 24 * 3600 * 10000000LL;
    ft.dwLowDateTime = t.LowPart;
    ft.dwHighDateTime = t.HighPart;
    SYSTEMTIME day;
    FileTimeToSystemTime(&ft, &day);
    char text[16];
    snprintf(text, sizeof text, "%04d-%02d-%02d", day.wYear, day.wMonth, day.wDay);
    return text;
}

// The local time secondsFromNow ahead, formatted with a strftime pattern of
// the digits and separators the settings file and the OSD use.
std::string LocalTimeText(int secondsFromNow, const char* pattern)
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    FILETIME ft;
    SystemTimeToFileTime(&now, &ft);
    ULARGE_INTEGER t;
    t.LowPart = ft.dwLowDateTime;
    t.HighPart = ft.dwHighDateTime;
    t.QuadPart += static_cast<long long>(secondsFromNow) * 10000000LL;
    ft.dwLowDateTime = t.LowPart;
    ft.dwHighDateTime = t.HighPart;
    SYSTEMTIME at;
    FileTimeToSystemTime(&ft, &at);
    struct tm tm = {};
    tm.tm_year = at.wYear - 1900;
    tm.tm_mon = at.wMonth - 1;
    tm.tm_mday = at.wDay;
    tm.tm_hour = at.wHour;
    tm.tm_min = at.wMinute;
    tm.tm_sec = at.wSecond;
    char text[32] = "";
    strftime(text, sizeof text, pattern, &tm);
    return text;
}

// A visible layered top-level window of the process: an on-screen display.
HWND FindOsd(DWORD pid)
{
    struct Search {
        DWORD pid;
        HWND found;
    } search = {pid, nullptr};
    struct Visit {
        static BOOL CALLBACK Window(HWND hwnd, LPARAM lParam)
        {
            auto* s = reinterpret_cast<Search*>(lParam);
            DWORD owner = 0;
            GetWindowThreadProcessId(hwnd, &owner);
            if (owner == s->pid && IsWindowVisible(hwnd) && (GetWindowLongA(hwnd, GWL_EXSTYLE) & WS_EX_LAYERED)) {
                s->found = hwnd;
                return FALSE;
            }
            return TRUE;
        }
    };
    EnumWindows(&Visit::Window, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The tests share the build's Wine prefix with the run command: what they
// wrote to the program's profile goes again when they are done.
class ForgetProfileAtTheEnd : public ::testing::Environment {
public:
    void TearDown() override { ForgetProfile(); }
};
const auto* const g_forgetProfile = ::testing::AddGlobalTestEnvironment(new ForgetProfileAtTheEnd);

TEST(EndToEnd, FirstStartWelcomesFetchesTheChannelListAndListsNothing)
{
    ForgetProfile();
    std::string exe = InstallProgram();
    std::string data = FolderOf(exe) + "data\\";

    Program program(exe);
    ASSERT_TRUE(program.Started());
    HWND welcome = program.Window("Om Vistrel", 30000);
    ASSERT_NE(nullptr, welcome) << "no welcome box on the first start";
    // Its text as a screen reader reads it: what it shows, without the markup.
    const std::string body = WindowText(GetDlgItem(welcome, kAboutBodyId));
    EXPECT_NE(std::string::npos, body.find("Den här rutan visas bara första gången du kör programmet."));
    EXPECT_EQ(std::string::npos, body.find("<i>"));
    // The main window has read the channel list and the settings already.
    EXPECT_TRUE(FileExists(data + "channels.xml.gz"));
    EXPECT_TRUE(FileExists(data + "settings.xml"));
    EXPECT_EQ(0u, ProfileValue("FirstRun", 0));

    PostMessageA(welcome, WM_COMMAND, IDOK, 0);
    HWND main = program.MainWindow(10000);
    ASSERT_NE(nullptr, main);
    EXPECT_EQ(1u, ProfileValue("FirstRun", 0));
    HWND list = GetDlgItem(main, kListId);
    ASSERT_NE(nullptr, list);
    // The first tick builds the list; with no channel chosen it stays empty.
    Sleep(2500);
    EXPECT_EQ(0, ItemCount(list));
    std::string settings = ReadBytes(data + "settings.xml");
    // The defaults, written before the channel list was read.
    EXPECT_EQ(0u, settings.find("<settings>\r\n<server server=\"localhost\"")) << settings;
    EXPECT_EQ(std::string::npos, settings.find("on=\"1\"")) << settings;
    EXPECT_TRUE(program.Close(main));

    // The welcome is shown once.
    Program again(exe);
    ASSERT_TRUE(again.Started());
    HWND second = again.MainWindow(20000);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(nullptr, again.Window("Om Vistrel", 0));
    EXPECT_TRUE(again.Close(second));
}

TEST(EndToEnd, ChosenChannelsAreFetchedListedAndThePlacementKept)
{
    MarkWelcomeSeen();
    std::string exe = InstallProgram();
    std::string data = FolderOf(exe) + "data\\";
    CreateDirectoryA(data.c_str(), nullptr);
    WriteBytes(data + "settings.xml", SettingsChoosing({"svt1.svt.se", "tv4.se"}));

    RECT placed = {60, 40, 60 + 760, 40 + 560};
    {
        Program program(exe);
        ASSERT_TRUE(program.Started());
        HWND main = program.MainWindow(30000);
        ASSERT_NE(nullptr, main);
        HWND list = GetDlgItem(main, kListId);
        HWND status = GetDlgItem(main, kStatusId);
        // Yesterday's and today's file of each chosen channel are fetched;
        // the list is done when the clock has the status line back.
        std::vector<std::string> files;
        for (const char* id : {"svt1.svt.se", "tv4.se"})
            for (int d : {-1, 0})
                files.push_back(data + id + "_" + LocalDate(d) + ".xml.gz");
        ASSERT_TRUE(WaitFor(
            [&] {
                for (const std::string& f : files)
                    if (!FileExists(f))
                        return false;
                return WindowText(status).find(':') != std::string::npos && ItemCount(list) > 0;
            },
            30000))
            << "the schedule files were not all fetched: " << WindowText(status);
        EXPECT_FALSE(FileExists(data + "svt2.svt.se_" + LocalDate(0) + ".xml.gz"));

        std::vector<std::vector<std::string>> rows = ReadRows(list, program.Id(), 5);
        ASSERT_EQ(static_cast<size_t>(ItemCount(list)), rows.size());
        std::set<std::string> channels;
        for (const auto& row : rows) {
            channels.insert(row[2]);
            EXPECT_FALSE(row[0].empty());
            EXPECT_EQ(11u, row[1].size()) << row[1];  // "20:00-21:30"
            EXPECT_FALSE(row[3].empty());
        }
        EXPECT_EQ((std::set<std::string>{"SVT1", "TV4"}), channels);

        SetWindowPos(main, nullptr, placed.left, placed.top, placed.right - placed.left, placed.bottom - placed.top,
                     SWP_NOZORDER);
        SetForegroundWindow(main);
        Sleep(1500);
        EXPECT_TRUE(SaveScreenshot(main, SCREENSHOT_DIR "/e2e-main-window.png"));
        EXPECT_TRUE(program.Close(main));
    }

    Program again(exe);
    ASSERT_TRUE(again.Started());
    HWND main = again.MainWindow(30000);
    ASSERT_NE(nullptr, main);
    RECT r;
    GetWindowRect(main, &r);
    EXPECT_EQ(placed.left, r.left);
    EXPECT_EQ(placed.top, r.top);
    EXPECT_EQ(placed.right, r.right);
    EXPECT_EQ(placed.bottom, r.bottom);
    EXPECT_TRUE(again.Close(main));
}

TEST(EndToEnd, AReminderTwoMinutesAheadIsAnnouncedInTheOsdAndLeavesTheSettings)
{
    MarkWelcomeSeen();
    std::string exe = InstallProgram();
    std::string data = FolderOf(exe) + "data\\";
    CreateDirectoryA(data.c_str(), nullptr);
    // Two reminders the user set: one two minutes ahead, inside the lead time
    // of five minutes, and one ten minutes ahead, not yet due. The OSD stays
    // four seconds so that it can be looked at.
    const std::string start = LocalTimeText(120, "%Y%m%d%H%M00"), end = LocalTimeText(120 + 1800, "%Y%m%d%H%M00");
    const std::string later = LocalTimeText(600, "%Y%m%d%H%M00"), laterEnd = LocalTimeText(600 + 900, "%Y%m%d%H%M00");
    WriteBytes(data + "settings.xml",
               "<settings>\r\n"
               "<channel id=\"svt1.svt.se\" on=\"1\"/>\r\n"
               "<reminder start_time=\"" + start + "\" end_time=\"" + end + "\" channel=\"SVT1\" title=\"Rapport\"/>\r\n"
               "<reminder start_time=\"" + later + "\" end_time=\"" + laterEnd +
                   "\" channel=\"SVT1\" title=\"Sportnytt\"/>\r\n"
               "<remind wav=\"\" minutes=\"5\" method=\"osd\"/>\r\n"
               "<osd time=\"4\" font=\"-37,0,0,0,700,0,0,0,0,3,2,1,34,Verdana,8388608\" x=\"98\" y=\"93\" justify=\"2\"/>\r\n"
               "</settings>\r\n");

    Program program(exe);
    ASSERT_TRUE(program.Started());
    HWND main = program.MainWindow(30000);
    ASSERT_NE(nullptr, main);
    const DWORD shownAt = GetTickCount();

    HWND osd = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (osd = FindOsd(program.Id())) != nullptr; }, 15000))
        << "no on-screen display came up";
    // Due at once, so announced on one of the first ticks.
    EXPECT_LT(GetTickCount() - shownAt, 8000u);
    const LONG ex = GetWindowLongA(osd, GWL_EXSTYLE);
    EXPECT_TRUE((ex & WS_EX_TOPMOST) && (ex & WS_EX_TRANSPARENT));
    // The times of the reminder as written, not of the clock now: a minute
    // may have begun since.
    auto hhmm = [](const std::string& stamp) { return stamp.substr(8, 2) + ":" + stamp.substr(10, 2); };
    EXPECT_EQ(hhmm(start) + "-" + hhmm(end) + " SVT1 Rapport", WindowText(GetDlgItem(osd, 1013)));

    // Announced means removed, and the settings file says so within the same
    // tick (the window shows before the file is written); the reminder that is
    // not due stays, unannounced.
    std::string settings;
    EXPECT_TRUE(WaitFor(
        [&] {
            settings = ReadBytes(data + "settings.xml");
            return settings.find("title=\"Rapport\"") == std::string::npos;
        },
        1000))
        << settings;
    EXPECT_NE(std::string::npos, settings.find("title=\"Sportnytt\"")) << settings;

    // Fully faded in after a third of a second of ticks; the picture shows the
    // letters in the OSD colour over whatever lies beneath.
    Sleep(1200);
    RECT r;
    GetWindowRect(osd, &r);
    EXPECT_GT(r.right - r.left, 100);
    EXPECT_TRUE(SaveScreenshot(osd, SCREENSHOT_DIR "/e2e-reminder-osd.png"));
    RECT desk;
    GetWindowRect(GetDesktopWindow(), &desk);
    RECT around = {std::max<LONG>(desk.left, r.left - 200), std::max<LONG>(desk.top, r.top - 150), desk.right,
                   desk.bottom};
    EXPECT_TRUE(SaveScreenArea(around, SCREENSHOT_DIR "/e2e-reminder-desktop.png"));

    // After its four seconds it fades out and is gone; nothing else is shown.
    EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(osd); }, 20000)) << "the OSD stayed up";
    EXPECT_EQ(nullptr, FindOsd(program.Id()));
    EXPECT_NE(std::string::npos, ReadBytes(data + "settings.xml").find("title=\"Sportnytt\""));
    EXPECT_TRUE(program.Close(main));
}

// "Avsluta" while a schedule file trickles in (the download test server
// sends it a byte every 20 s): the program ends at once and leaves no part
// of the file behind.
TEST(EndToEnd, QuitDuringATricklingDownloadEndsAtOnce)
{
    MarkWelcomeSeen();
    std::string exe = InstallProgram();
    std::string data = FolderOf(exe) + "data\\";
    CreateDirectoryA(data.c_str(), nullptr);
    const std::string list = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<tv><channel id=\"trickle.se\">"
                             "<display-name>Droppen</display-name></channel></tv>\n";
    WriteBytes(data + "channels.xml.gz", list);
    std::string settings = SettingsChoosing({"trickle.se"});
    settings.insert(settings.find("</settings>"), "<server server=\"127.0.0.2\" url=\"mixed\" update=\"0\"/>\r\n");
    WriteBytes(data + "settings.xml", settings);

    Program program(exe);
    ASSERT_TRUE(program.Started());
    HWND main = program.MainWindow(30000);
    ASSERT_NE(nullptr, main);
    // The first tick, a second after the window shows, starts the rebuild.
    Sleep(3000);
    ASSERT_TRUE(program.Running());
    const DWORD start = GetTickCount();
    PostMessageA(main, WM_COMMAND, ID_APP_EXIT, 0);
    const bool ended = program.EndsWithin(10000);
    const DWORD took = GetTickCount() - start;
    std::printf("[ timing   ] the program ended %lu ms after \"Avsluta\"\n", took);
    EXPECT_TRUE(ended);
    EXPECT_LT(took, 1000u);
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((data + "trickle.se*").c_str(), &found);
    EXPECT_EQ(INVALID_HANDLE_VALUE, h) << found.cFileName;
    if (h != INVALID_HANDLE_VALUE)
        FindClose(h);
}

TEST(SingleInstance, SecondStartEndsAndRestoresTheFirstCopy)
{
    MarkWelcomeSeen();
    std::string exe = InstallProgram();

    Program first(exe);
    ASSERT_TRUE(first.Started());
    HWND window = first.MainWindow(30000);
    ASSERT_NE(nullptr, window) << "the first copy shows no window";

    // The main window answers the probe with the probe's own id.
    UINT probe = RegisterWindowMessageA(kProbeName);
    DWORD_PTR answer = 0;
    ASSERT_TRUE(SendMessageTimeoutA(window, probe, 0, 0, SMTO_BLOCK, 2000, &answer));
    EXPECT_EQ(probe, answer);

    {
        Program second(exe);
        ASSERT_TRUE(second.Started());
        EXPECT_TRUE(second.EndsWithin(5000)) << "the second copy keeps running";
        EXPECT_EQ(0u, second.ExitCode());
        EXPECT_EQ(nullptr, second.Window(nullptr, 0));
    }
    EXPECT_TRUE(first.Running());

    // Minimised, the window hides in the tray; a second start brings it back.
    ShowWindow(window, SW_MINIMIZE);
    ASSERT_TRUE(WaitFor([window] { return !IsWindowVisible(window); }, 5000)) << "not hidden into the tray";
    {
        Program second(exe);
        ASSERT_TRUE(second.Started());
        EXPECT_TRUE(second.EndsWithin(5000));
    }
    EXPECT_TRUE(WaitFor([window] { return IsWindowVisible(window) && !IsIconic(window); }, 5000))
        << "the hidden first copy was not restored";
    EXPECT_TRUE(first.Running());
    EXPECT_TRUE(first.Close(window));
}

}
