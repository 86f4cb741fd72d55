// The hourly check of the guide against a real listings server, in process
// under Wine: "fill" builds the guide of every channel of the server's list
// (days 5) in FOLDER, fetching what is missing; "check" then runs the hourly
// check over the same cache and prints its time and what it found. The bytes
// the server sent are counted from its access log by bench/network.sh.
//   hourly_bench.exe SERVER FOLDER fill|check
#include "framework/Win.h"

#include <cstdio>
#include <cstring>

#include "bench/BenchWindows.h"
#include "controls/GuideListCtrl.h"
#include "framework/Globals.h"
#include "framework/MessageBox.h"
#include "guide/Guide.h"

namespace {

int messages = 0;

int CountMessage(HWND, const char* text, const char* caption, UINT)
{
    if (++messages <= 3)
        std::printf("message: %s: %s\n", caption, text);
    return IDOK;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return std::printf("usage: hourly_bench SERVER FOLDER fill|check\n"), 2;
    HWND hwnd = bench::CreateGuideList();
    if (hwnd == nullptr)
        return std::printf("no list window (no display?)\n"), 1;
    CGuideListCtrl list;
    list.SubclassWindow(hwnd);
    SetMessageBoxHook(&CountMessage);

    int rc = 0;
    {
        CGuide guide(&list, nullptr, nullptr);
        CString folder = argv[2];
        if (folder.Right(1) != "\\")
            folder += "\\";
        g_programFolder = folder;
        CreateDirectoryA(folder, nullptr);
        guide.server = argv[1];
        g_now = CTime::GetCurrentTime();
        guide.UpdateChannelList();
        for (CChannel& c : guide.channels)
            c.on = true;
        guide.days = 5;
        const bool check = std::strcmp(argv[3], "check") == 0;
        const LARGE_INTEGER t0 = bench::Now();
        BOOL changed = FALSE;
        if (check)
            changed = guide.UpdateSchedules();
        else
            guide.RebuildList();
        const LARGE_INTEGER t1 = bench::Now();
        std::printf("%s: %d files, %d rows, %.3f s, %s, %d messages\n", argv[3],
                    static_cast<int>(guide.NeededScheduleFiles().size()), guide.programmes.GetSize(),
                    bench::Seconds(t0, t1), check ? (changed ? "rebuilt" : "nothing changed") : "built", messages);
        std::printf("RESULT %s_s=%.3f\n", argv[3], bench::Seconds(t0, t1));
        if (guide.channels.empty())
            rc = 1;
    }
    list.DestroyWindow();
    return rc;
}
