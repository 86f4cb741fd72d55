// How long the guide takes with its outside input at sizes far beyond a
// household's: the settings file (written and read back, up to the largest
// size it accepts), the channel list, and marking a favourite that matches
// every row. Built with the Windows program (build/bench/guide_bench.exe);
// run it under Wine without a network, as the tests do:
//   unshare -n bash -c 'ip link set lo up; source scripts/wine-env.sh; wine build/bench/guide_bench.exe'
#include <chrono>
#include <cstdio>
#include <string>

#include "framework/File.h"
#include "framework/Globals.h"
#include "framework/MessageBox.h"
#include "guide/Guide.h"

namespace {

// Stands in for message boxes once main has hooked it: it answers IDOK at once and shows nothing,
// so a message during a load can't halt the run to wait for a click.
int QuietMessage(HWND, const char*, const char*, UINT)
{
    return IDOK;
}

// Reads the steady clock, which a change of the system time doesn't move, so a difference is never
// negative.
double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void Write(const CString& path, const std::string& text)
{
    CFile::WriteReplacing(path, text.data(), static_cast<unsigned>(text.size()));
}

}

int main()
{
    // Hooked before the guide is built, so that a message from its constructor would be answered
    // as well.
    SetMessageBoxHook(&QuietMessage);
    CGuide guide(nullptr, nullptr, nullptr);
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    // Set after the guide is constructed, because the guide puts the program's own folder here.
    // The process id keeps runs apart, and the trailing backslash is needed since names are
    // appended directly.
    g_programFolder.Format("%svistrel-bench-%lu\\", temp, GetCurrentProcessId());
    CreateDirectoryA(g_programFolder, nullptr);
    CreateDirectoryA(g_programFolder + "data", nullptr);
    const CString settings = g_programFolder + "data\\settings.xml";
    guide.server = "127.0.0.9";  // nothing answers: the channel list comes from the cache

    std::printf("settings file with n user reminders and n favourites:\n");
    for (int n : {100, 10000, 100000}) {
        // Both lists start each round empty; otherwise the entries of the round before would add
        // to n.
        guide.reminders.RemoveAll();
        guide.favourites.RemoveAll();
        for (int i = 0; i < n; ++i) {
            CReminder r;
            r.start = CTime(2005, 3, 14, 20, 0, 0) + CTimeSpan(i * 60);
            r.end = r.start + CTimeSpan(1800);
            r.channel = "Kanal 1";
            // The number makes each title, and so each favourite, different. The ampersand has to
            // be escaped in XML, so saving and loading do that work for every title.
            r.title.Format("Program nummer %d & mer", i);
            guide.AddReminder(r, FALSE);
            guide.AddFavourite(r.title, FALSE);
        }
        auto start = std::chrono::steady_clock::now();
        guide.SaveSettings();
        double save = Seconds(start);
        // The size is read between the two timings, so this file access counts in neither.
        CFileStatus status;
        CFile::GetStatus(settings, status);
        start = std::chrono::steady_clock::now();
        BOOL loaded = guide.LoadSettings();
        double load = Seconds(start);
        std::printf("  n = %6d: %8.1f KiB, save %7.3f s, load %s in %7.3f s\n", n, status.m_size / 1024.0, save,
                    loaded ? "applied" : "refused (too large)", load);
    }

    std::printf("largest accepted settings file (16 MiB):\n");
    struct Filler {
        const char* what;
        const char* element;
    } fillers[] = {
        {"column elements", "<column id=\"3\" justify=\"1\"/>\r\n"},
        {"channel elements for ids not in the list", "<channel id=\"okand.se\" on=\"1\"/>\r\n"},
        {"reminder elements", "<reminder start_time=\"20050314200000\" end_time=\"20050314210000\" channel=\"K\" "
                              "title=\"T\"/>\r\n"},
    };
    for (const Filler& f : fillers) {
        std::string text = "<settings>\r\n";
        const std::string element = f.element;
        // 13 is the length of the closing tag with its line end, so the finished text stays just
        // under 16 MiB. The 30-byte column element, for instance, fits about 559,000 times.
        while (text.size() + element.size() + 13 < 16u * 1024 * 1024)
            text += element;
        text += "</settings>\r\n";
        Write(settings, text);
        auto start = std::chrono::steady_clock::now();
        BOOL loaded = guide.LoadSettings();
        std::printf("  %-42s load %s in %7.3f s\n", f.what, loaded ? "applied" : "refused", Seconds(start));
    }

    std::printf("channel list read from the cache, parsed and sorted:\n");
    // Holds for the rest of the run: C library functions that depend on the locale, such as
    // strcoll, follow Swedish rules from here on.
    setlocale(LC_ALL, "Swedish");
    for (int n : {1000, 100000}) {
        std::string text = "<tv>\n";
        for (int i = 0; i < n; ++i) {
            char line[160];
            // Indexing the literal gives a whole letter only if the execution character set keeps
            // Å, Ä and Ö in one byte each. 7919 shares no factor with n, so each number below n
            // comes once, out of order: with n = 1000, rows 1 and 2 get 919 and 838.
            std::snprintf(line, sizeof line, "<channel id=\"k%d.se\"><display-name>%c Kanal %d</display-name></channel>\n",
                          i, "ZAÅÄÖb"[i % 6], (i * 7919) % n);
            text += line;
        }
        text += "</tv>\n";
        // The content is plain text despite the .gz name, so the time below includes no inflating.
        Write(g_programFolder + "data\\channels.xml.gz", text);
        auto start = std::chrono::steady_clock::now();
        guide.UpdateChannelList();
        std::printf("  %6d channels: %7.3f s\n", n, Seconds(start));
    }

    std::printf("a favourite that matches every row:\n");
    for (int n : {1000, 10000}) {
        guide.reminders.RemoveAll();
        guide.favourites.RemoveAll();
        guide.programmes.RemoveAll();
        // An hour before the first row starts, so that the whole list lies ahead and agrees with
        // PS_COMING.
        g_now = CTime(2005, 3, 14, 12, 0, 0);
        for (int i = 0; i < n; ++i) {
            CProgramme p;
            p.title = "Rapport";
            p.channelId = "k1.se";
            // Each row starts when the one before it stops, so no two share a start time though
            // title and channel are the same.
            p.start = CTime(2005, 3, 14, 13, 0, 0) + CTimeSpan(i * 60);
            p.stop = p.start + CTimeSpan(60);
            p.state = PS_COMING;
            guide.programmes.Add(p);
        }
        guide.AddFavourite("Rapport", FALSE);
        auto start = std::chrono::steady_clock::now();
        guide.MarkFavourites();
        double first = Seconds(start);
        // The second call finds the rows and reminders as the first left them, so it times marking
        // what is already marked. The count printed is taken after both calls.
        start = std::chrono::steady_clock::now();
        guide.MarkFavourites();
        std::printf("  %5d rows: first marking %7.3f s (%d reminders), again %7.3f s\n", n, first,
                    guide.reminders.GetSize(), Seconds(start));
    }

    // Files go first, then the inner folder, then the outer: RemoveDirectoryA removes only empty
    // folders.
    DeleteFileA(settings);
    DeleteFileA(g_programFolder + "data\\channels.xml.gz");
    RemoveDirectoryA(g_programFolder + "data");
    RemoveDirectoryA(g_programFolder);
    return 0;
}
