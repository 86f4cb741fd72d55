// The real program, started as a user would start it: from a fresh folder of
// its own, once and then again while it runs.
#include <gtest/gtest.h>

#include <string>

#include <windows.h>

namespace {

const char* const kProbeName = "UWM_ARE_YOU_ME-{3F1C9A52-6E0B-4D27-9A84-51E2C7B04D19}";

std::string FreshProgramFolder()
{
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    std::string folder = std::string(temp) + "vistrel-e2e-" + std::to_string(GetCurrentProcessId()) + "-" +
                         std::to_string(GetTickCount()) + "\\";
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

class Program {
public:
    explicit Program(const std::string& exe)
    {
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        std::string command = "\"" + exe + "\"";
        started_ = CreateProcessA(exe.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi_);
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

    // The visible top-level window of the process, waiting up to ms for it.
    HWND MainWindow(DWORD ms) const
    {
        for (DWORD waited = 0; waited <= ms; waited += 100) {
            Search search = {pi_.dwProcessId, nullptr};
            EnumWindows(&Program::FindWindowOf, reinterpret_cast<LPARAM>(&search));
            if (search.found)
                return search.found;
            Sleep(100);
        }
        return nullptr;
    }

private:
    struct Search {
        DWORD pid;
        HWND found;
    };
    static BOOL CALLBACK FindWindowOf(HWND hwnd, LPARAM lParam)
    {
        auto* s = reinterpret_cast<Search*>(lParam);
        DWORD pid = 0;
        GetWindowThreadProcessId(hwnd, &pid);
        if (pid == s->pid && IsWindowVisible(hwnd)) {
            s->found = hwnd;
            return FALSE;
        }
        return TRUE;
    }

    PROCESS_INFORMATION pi_ = {};
    BOOL started_ = FALSE;
};

bool WaitFor(bool (*condition)(HWND), HWND hwnd, DWORD ms)
{
    for (DWORD waited = 0; waited <= ms; waited += 50) {
        if (condition(hwnd))
            return true;
        Sleep(50);
    }
    return false;
}

TEST(SingleInstance, SecondStartEndsAndRestoresTheFirstCopy)
{
    std::string folder = FreshProgramFolder();
    std::string exe = folder + "Vistrel.exe";
    ASSERT_TRUE(CopyFileA(VISTREL_EXE, exe.c_str(), FALSE)) << VISTREL_EXE;

    Program first(exe);
    ASSERT_TRUE(first.Started());
    HWND window = first.MainWindow(20000);
    ASSERT_NE(nullptr, window) << "the first copy shows no window";
    char caption[64] = "";
    GetWindowTextA(window, caption, sizeof caption);
    EXPECT_STREQ("Vistrel", caption);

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
        EXPECT_EQ(nullptr, second.MainWindow(0));
    }
    EXPECT_TRUE(first.Running());

    ShowWindow(window, SW_MINIMIZE);
    ASSERT_TRUE(WaitFor([](HWND h) { return IsIconic(h) != FALSE; }, window, 5000));
    {
        Program second(exe);
        ASSERT_TRUE(second.Started());
        EXPECT_TRUE(second.EndsWithin(5000));
    }
    EXPECT_TRUE(WaitFor([](HWND h) { return IsIconic(h) == FALSE; }, window, 5000))
        << "the minimised first copy was not restored";
    EXPECT_TRUE(first.Running());

    // Escape or the close box ends the program.
    PostMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(first.EndsWithin(10000));
}

}
