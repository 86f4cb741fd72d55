// Time of CGuide::RebuildList over the 180 cached benchmark files (30 chosen
// channels, yesterday and the 5 days to come), in process under Wine, with the
// guide list a real owner-data list view; and the process's working set, which
// must not grow from one rebuild to the next. Needs a display (bench/run.sh
// gives it one). Built with the Windows build; run from the repository root:
//   bash scripts/build.sh --windows-only && (source scripts/wine-env.sh && wine build/bench/rebuild_bench.exe)
#include "framework/Win.h"

#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "bench/BenchListings.h"
#include "bench/BenchWindows.h"
#include "controls/GuideListCtrl.h"
#include "framework/Globals.h"
#include "framework/MessageBox.h"
#include "guide/Guide.h"
#include "listings/CacheName.h"
#include "listings/CachedFile.h"

namespace {

using bench::Now;
using bench::Seconds;

// Messages raised during the run go to the console and are answered with IDOK at once, so an
// unattended run does not wait for a click.
int PrintMessage(HWND, const char* text, const char* caption, UINT)
{
    std::printf("message: %s: %s\n", caption, text);
    return IDOK;
}

// A snapshot of the process's memory counters. Windows requires cb to hold the structure's size
// before the call; the zeroed structure reads as 0 if the call fails.
PROCESS_MEMORY_COUNTERS Memory()
{
    PROCESS_MEMORY_COUNTERS m = {};
    m.cb = sizeof m;
    GetProcessMemoryInfo(GetCurrentProcess(), &m, sizeof m);
    return m;
}

}  // namespace

// Writes the packed files into a fresh cache folder, times ten whole rebuilds over them, then
// times loading, sorting and reading on their own to split up the cost. Returns 1 when there is no
// list window or the rows do not add up.
int main()
{
    HWND hwnd = bench::CreateGuideList();
    if (hwnd == nullptr)
        return std::printf("no list window (no display?)\n"), 1;
    CGuideListCtrl list;
    list.SubclassWindow(hwnd);
    SetMessageBoxHook(&PrintMessage);

    char temp[MAX_PATH] = "";
    GetTempPathA(sizeof temp, temp);
    char folder[MAX_PATH];
    // The process id and tick count keep runs apart. The closing backslash belongs to the value,
    // which becomes g_programFolder as it is.
    std::snprintf(folder, sizeof folder, "%srebuild-bench-%lu-%lu\\", temp, GetCurrentProcessId(), GetTickCount());
    CreateDirectoryA(folder, nullptr);

    size_t bytes = 0, packedBytes = 0;
    {
        // The guide keeps a pointer to the list, so this block ends its life before the list
        // window is destroyed.
        CGuide guide(&list, nullptr, nullptr);
        g_programFolder = folder;  // the guide takes the program's own
        CreateDirectoryA(CacheFolder(g_programFolder), nullptr);
        for (int channel = 0; channel < bench::kChannels; ++channel) {
            CChannel c;
            c.id = bench::ChannelId(channel).c_str();
            c.name.Format("Kanal %d", channel + 1);
            c.on = true;
            // Add gives the new channel's position, which the index stores under its id.
            guide.channelIndex[c.id] = guide.channels.Add(c);
            for (int day = 0; day < bench::kDays; ++day) {
                const std::string text = bench::DayText(channel, day);
                const std::string packed = bench::Gzip(text);
                bytes += text.size();
                packedBytes += packed.size();
                FILE* f = std::fopen(CachePath(g_programFolder, bench::FileName(channel, day).c_str()), "wb");
                std::fwrite(packed.data(), 1, packed.size(), f);
                std::fclose(f);
            }
        }
        // Noon on day 1: yesterday is the first day of the files, and the
        // guide shows it and the 5 days after.
        guide.days = bench::kDays - 1;
        g_now = CTime(bench::kFirstYear, bench::kFirstMonth, bench::kFirstDay + 1, 12, 0, 0);

        // Taken once the files are written, so memory used in making the listings is already in
        // the baseline.
        const PROCESS_MEMORY_COUNTERS before = Memory();
        const int rounds = 10;
        // The mean includes the slower first run: 0.9 s followed by nine runs of 0.5 s gives best
        // 0.5 and mean 0.54.
        double first = 0, best = 1e30, sum = 0;
        SIZE_T afterFirst = 0, afterLast = 0, peakFirst = 0;
        for (int r = 0; r < rounds; ++r) {
            const LARGE_INTEGER t0 = Now();
            guide.RebuildList();
            const double took = Seconds(t0, Now());
            const PROCESS_MEMORY_COUNTERS m = Memory();
            // The peak covers the process's whole life and never falls, so the first rebuild's
            // peak has to be noted before the second starts.
            if (r == 0) {
                first = took;
                afterFirst = m.WorkingSetSize;
                peakFirst = m.PeakWorkingSetSize;
            }
            afterLast = m.WorkingSetSize;
            best = std::min(best, took);
            sum += took;
        }
        const int rows = guide.programmes.GetSize();
        // With no rows the times would describe an empty rebuild; a different count in the list
        // means it was not told of the final rows.
        if (rows == 0 || list.GetItemCount() != rows)
            return std::printf("the rebuild listed %d rows, the list shows %d\n", rows, list.GetItemCount()), 1;
        std::printf("RebuildList of %d cached files (%.1f MB of text, %.1f MB packed) under Wine, %d rows:\n",
                    bench::kChannels * bench::kDays, bytes / 1e6, packedBytes / 1e6, rows);
        std::printf("  first %.4f s, best %.4f s, mean %.4f s of %d rebuilds\n", first, best, sum / rounds, rounds);
        std::printf("  working set: %.1f MB before, %.1f MB after the first rebuild (peak %.1f MB), %.1f MB after the "
                    "%dth (peak %.1f MB)\n",
                    before.WorkingSetSize / 1048576.0, afterFirst / 1048576.0, peakFirst / 1048576.0,
                    afterLast / 1048576.0, rounds, Memory().PeakWorkingSetSize / 1048576.0);
        std::printf("RESULT rebuild_best_s=%.4f\n", best);

        // Where the time goes: the files one by one, then the sort.
        guide.programmes.RemoveAll();
        // Fetched once, outside the timing, so the three loops below go over the same files.
        const CStringArray names = guide.NeededScheduleFiles();
        LARGE_INTEGER t0 = Now();
        for (const CString& name : names)
            guide.LoadScheduleFile(name, FALSE);
        const double loads = Seconds(t0, Now());
        t0 = Now();
        guide.SortProgrammes(-1);
        const double sort = Seconds(t0, Now());
        guide.programmes.RemoveAll();
        // Without a list the same loads skip the row count updates, so the difference is their
        // cost: 0.50 s with the list and 0.42 s without leave 0.08 s.
        guide.listCtrl = nullptr;
        t0 = Now();
        for (const CString& name : names)
            guide.LoadScheduleFile(name, FALSE);
        const double quiet = Seconds(t0, Now());
        guide.listCtrl = &list;
        t0 = Now();
        // Each text is released before the next file is read, and nothing is parsed.
        for (const CString& name : names) {
            CString text;
            ReadCachedFile(CachePath(g_programFolder, name), text, nullptr);
        }
        const double reads = Seconds(t0, Now());
        std::printf("  reading and unpacking the files alone %.4f s\n", reads);
        std::printf("  the same files loaded one by one outside a rebuild %.4f s (%.4f s of it telling the list its row "
                    "count after each), sorting the "
                    "rows %.4f s\n",
                    loads, loads - quiet, sort);

        // RemoveDirectoryA removes only empty folders, so the files go first, then the cache
        // folder, then the folder around it.
        for (int channel = 0; channel < bench::kChannels; ++channel)
            for (int day = 0; day < bench::kDays; ++day)
                DeleteFileA(CachePath(g_programFolder, bench::FileName(channel, day).c_str()));
        RemoveDirectoryA(CacheFolder(g_programFolder));
    }
    RemoveDirectoryA(folder);
    list.DestroyWindow();
    return 0;
}
