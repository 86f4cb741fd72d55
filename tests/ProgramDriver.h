// Driving the real program from outside, as a user and the system see it:
// a fresh program folder, the process and its top-level windows, the rows of
// its list read through the list window, its profile values, the screen.
// The end-to-end tests share it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include <windows.h>
#include <commctrl.h>

#include "tests/PngFile.h"

namespace e2e {

constexpr const char* kProbeName = "UWM_ARE_YOU_ME-{3F1C9A52-6E0B-4D27-9A84-51E2C7B04D19}";
// The application's profile: the registry key and the program file's base name.
constexpr const char* kProfileRoot = "Software\\Tuvessa\\Vistrel";
constexpr const char* kProfileSection = "Software\\Tuvessa\\Vistrel\\Vistrel";

constexpr int kListId = 1002;
constexpr int kStatusId = 1011;
constexpr int kAboutBodyId = 1019;

inline std::string FreshProgramFolder()
{
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    static int counter = 0;
    std::string folder = std::string(temp) + "vistrel-e2e-" + std::to_string(GetCurrentProcessId()) + "-" +
                         std::to_string(++counter) + "\\";
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

// A copy of the program, named as a user's is, in a fresh folder.
inline std::string InstallProgram(const char* build = VISTREL_EXE)
{
    std::string exe = FreshProgramFolder() + "Vistrel.exe";
    EXPECT_TRUE(CopyFileA(build, exe.c_str(), FALSE)) << build;
    return exe;
}

inline std::string FolderOf(const std::string& exe)
{
    return exe.substr(0, exe.rfind('\\') + 1);
}

inline bool FileExists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

inline void WriteBytes(const std::string& path, const std::string& bytes)
{
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h) << path;
    DWORD written = 0;
    ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
}

inline std::string ReadBytes(const std::string& path)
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

inline DWORD ProfileValue(const char* name, DWORD missing)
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

inline void ForgetProfile()
{
    RegDeleteKeyA(HKEY_CURRENT_USER, kProfileSection);
    RegDeleteKeyA(HKEY_CURRENT_USER, kProfileRoot);
}

inline void MarkWelcomeSeen()
{
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, kProfileSection, 0, nullptr, 0, KEY_WRITE, nullptr,
                                             &key, nullptr));
    DWORD one = 1;
    RegSetValueExA(key, "FirstRun", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
    RegCloseKey(key);
}

inline std::string WindowText(HWND hwnd)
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
    // null) and child item (any when 0), waiting up to ms for it.
    HWND Window(const char* caption, DWORD ms, int item = 0) const
    {
        for (DWORD waited = 0;; waited += 100) {
            Search search = {pi_.dwProcessId, caption, item, nullptr};
            EnumWindows(&Program::FindWindowOf, reinterpret_cast<LPARAM>(&search));
            if (search.found || waited >= ms)
                return search.found;
            Sleep(100);
        }
    }
    // The main window: the one with the list (an OSD may bear the caption too).
    HWND MainWindow(DWORD ms) const { return Window("Vistrel", ms, kListId); }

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
        int item;  // a child the window must have, when not 0
        HWND found;
    };
    static BOOL CALLBACK FindWindowOf(HWND hwnd, LPARAM lParam)
    {
        auto* s = reinterpret_cast<Search*>(lParam);
        DWORD pid = 0;
        GetWindowThreadProcessId(hwnd, &pid);
        if (pid == s->pid && IsWindowVisible(hwnd) && (!s->caption || WindowText(hwnd) == s->caption) &&
            (!s->item || GetDlgItem(hwnd, s->item))) {
            s->found = hwnd;
            return FALSE;
        }
        return TRUE;
    }

    PROCESS_INFORMATION pi_ = {};
    BOOL started_ = FALSE;
};

template <class Condition>
inline bool WaitFor(Condition condition, DWORD ms)
{
    for (DWORD waited = 0; waited <= ms; waited += 50) {
        if (condition())
            return true;
        Sleep(50);
    }
    return false;
}

inline int ItemCount(HWND list)
{
    return static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
}

// The cells of the program's list, asked of the list window itself; the
// record and the text buffer live in the program's own memory.
inline std::vector<std::vector<std::string>> ReadRows(HWND list, DWORD pid, int columns)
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
inline bool SaveScreenArea(const RECT& r, const char* path)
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
inline bool SaveScreenshot(HWND hwnd, const char* path)
{
    RECT r;
    GetWindowRect(hwnd, &r);
    return SaveScreenArea(r, path);
}

// The channel choices a user would have made in the settings dialog.
inline std::string SettingsChoosing(const std::vector<std::string>& ids)
{
    std::string text = "<settings>\r\n";
    for (const std::string& id : ids)
        text += "<channel id=\"" + id + "\" on=\"1\"/>\r\n";
    return text + "</settings>\r\n";
}

// The local time secondsFromNow ahead, formatted with a strftime pattern of
// the digits and separators the settings file and the OSD use.
inline std::string LocalTimeText(int secondsFromNow, const char* pattern)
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

inline std::string LocalDate(int dayOffset)
{
    return LocalTimeText(dayOffset * 24 * 3600, "%Y-%m-%d");
}

// A visible layered top-level window of the process: an on-screen display.
inline HWND FindOsd(DWORD pid)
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

}
