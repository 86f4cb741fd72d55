// Times the real program from outside: starts Vistrel.exe, and watches its
// guide list from this process until the list holds the rows of a full
// guide; then closes the program through its close box and waits for it to
// end. Run under Wine (bench/network.sh does):
//   start_probe.exe PROGRAM.exe ROWS [TIMEOUT_S]
// ROWS 0 learns the full list's row count: the count once it has stood still
// for 4 s. Prints "RESULT seconds=... rows=... quit_s=...".
#include "framework/Win.h"

#include <commctrl.h>

#include "bench/BenchWindows.h"

#include <cstdio>
#include <cstdlib>

namespace {

using bench::Now;
using bench::Seconds;

const int kGuideList = 1002;  // the main window's list

struct Search {
    DWORD process;
    HWND found;
};

BOOL CALLBACK FindMain(HWND hwnd, LPARAM param)
{
    auto* search = reinterpret_cast<Search*>(param);
    DWORD process = 0;
    GetWindowThreadProcessId(hwnd, &process);
    if (process == search->process && GetDlgItem(hwnd, kGuideList)) {
        search->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return std::printf("usage: start_probe PROGRAM.exe ROWS [TIMEOUT_S]\n"), 2;
    const int wanted = std::atoi(argv[2]);
    const double timeout = argc > 3 ? std::atof(argv[3]) : 120;

    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    char command[MAX_PATH + 4];
    std::snprintf(command, sizeof command, "\"%s\"", argv[1]);
    const LARGE_INTEGER t0 = Now();
    if (!CreateProcessA(argv[1], command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return std::printf("cannot start %s (%lu)\n", argv[1], GetLastError()), 1;

    HWND main = nullptr, list = nullptr;
    int rows = -1, last = -1;
    LARGE_INTEGER lastChange = t0, reached = t0;
    bool done = false;
    while (!done && Seconds(t0, Now()) < timeout) {
        if (WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0)
            return std::printf("the program ended before its list was full\n"), 1;
        if (!list) {
            Search search = {pi.dwProcessId, nullptr};
            EnumWindows(FindMain, reinterpret_cast<LPARAM>(&search));
            main = search.found;
            if (main)
                list = GetDlgItem(main, kGuideList);
        }
        if (list) {
            DWORD_PTR count = 0;
            if (SendMessageTimeoutA(list, LVM_GETITEMCOUNT, 0, 0, SMTO_NORMAL, 1000, &count))
                rows = static_cast<int>(count);
            if (rows != last) {
                last = rows;
                lastChange = Now();
            }
            if (wanted > 0 && rows >= wanted) {
                reached = Now();
                done = true;
            } else if (wanted == 0 && rows > 0 && Seconds(lastChange, Now()) > 4) {
                reached = lastChange;
                done = true;
            }
        }
        Sleep(2);
    }
    double quit = -1;
    if (main) {
        const LARGE_INTEGER q = Now();
        PostMessageA(main, WM_SYSCOMMAND, SC_CLOSE, 0);
        if (WaitForSingleObject(pi.hProcess, 10000) == WAIT_OBJECT_0)
            quit = Seconds(q, Now());
    }
    if (WaitForSingleObject(pi.hProcess, 0) != WAIT_OBJECT_0)
        TerminateProcess(pi.hProcess, 1);
    if (!done)
        return std::printf("RESULT seconds=-1 rows=%d quit_s=%.3f (no full list in %.0f s)\n", rows, quit, timeout), 1;
    std::printf("RESULT seconds=%.3f rows=%d quit_s=%.3f\n", Seconds(t0, reached), rows, quit);
    return 0;
}
