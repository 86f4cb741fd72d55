// Reading schedule files into the guide: the XMLTV fields, the time rule,
// the states, the cache-miss rule, the order of the files and the hourly
// check, against the project's listings server on 127.0.0.4.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/File.h"
#include "framework/ListCtrl.h"
#include "framework/MessageBox.h"
#include "framework/Win.h"
#include "guide/Globals.h"
#include "guide/Guide.h"
#include "listings/XmltvTime.h"

namespace {

const char* const kServer = "127.0.0.4";

struct Shown {
    std::string caption, text;
    UINT type;
};
std::vector<Shown> g_shown;

int RecordMessage(HWND, const char* text, const char* caption, UINT type)
{
    g_shown.push_back({caption, text, type});
    return IDOK;
}

std::string ReadAll(const std::string& path)
{
    std::string data;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return data;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
        data.append(buffer, n);
    fclose(f);
    return data;
}

void WriteAll(const CString& path, const std::string& data)
{
    FILE* f = fopen(path, "wb");
    ASSERT_NE(nullptr, f) << path.c_str();
    fwrite(data.data(), 1, data.size(), f);
    fclose(f);
}

bool Exists(const CString& path)
{
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

void SetModified(const CString& path, CTime when)
{
    HANDLE h = CreateFileA(path, FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    ULARGE_INTEGER t;
    t.QuadPart = static_cast<unsigned long long>(when.GetTime()) * 10000000ULL + 116444736000000000ULL;
    FILETIME ft = {t.LowPart, t.HighPart};
    SetFileTime(h, nullptr, nullptr, &ft);
    CloseHandle(h);
}

class Schedules : public ::testing::Test {
protected:
    void SetUp() override
    {
        INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&icc);
        HWND hwnd = CreateWindowExA(0, WC_LISTVIEWA, "", WS_POPUP | LVS_REPORT | LVS_OWNERDATA, 0, 0, 640, 300,
                                    nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(nullptr, hwnd);
        list.SubclassWindow(hwnd);
        guide.reset(new CGuide(&list, nullptr, nullptr));

        char temp[MAX_PATH];
        GetTempPathA(sizeof temp, temp);
        static int counter = 0;
        // Wine reuses process ids, so the tick count keeps an earlier run's folder out.
        folder.Format("%svistrel-listings-%lu-%lu-%d\\", temp, GetCurrentProcessId(), GetTickCount(), ++counter);
        CreateDirectoryA(folder, nullptr);
        g_programFolder = folder;
        data = folder + "data\\";
        CreateDirectoryA(folder + "data", nullptr);

        guide->server = kServer;
        g_now = CTime(2005, 3, 28, 20, 30, 0);
        g_shown.clear();
        SetMessageBoxHook(&RecordMessage);
    }
    void TearDown() override
    {
        SetMessageBoxHook(nullptr);
        guide.reset();
        list.DestroyWindow();
    }

    void CacheFixture(const char* fixture, const CString& name)
    {
        WriteAll(data + name, ReadAll(std::string(TEST_DATA_DIR) + "/" + fixture));
    }

    void AddChannel(const char* id, const char* name, bool on)
    {
        CChannel c;
        c.id = id;
        c.name = name;
        c.on = on;
        guide->channelIndex[c.id] = guide->channels.Add(c);
    }

    const CProgramme* Find(const char* title) const
    {
        for (const CProgramme& p : guide->programmes)
            if (p.title == title)
                return &p;
        return nullptr;
    }

    CListCtrl list;
    std::unique_ptr<CGuide> guide;
    CString folder, data;
};

TEST(XmltvTime, ReadsTheWallClockAndIgnoresTheZone)
{
    struct Case {
        const char* text;
        int year, month, day, hour, minute;
    } cases[] = {
        {"20050328200000 +0200", 2005, 3, 28, 20, 0},
        {"20050328213000 -0500", 2005, 3, 28, 21, 30},
        {"200503282130", 2005, 3, 28, 21, 30},
        {"20050328213059", 2005, 3, 28, 21, 30},  // seconds are not used
        {"2005032821", 2005, 3, 28, 21, 0},       // missing minutes count as 0
        {"20261222xx15", 2026, 12, 22, 0, 15},    // a non-numeric piece counts as 0
    };
    for (const Case& c : cases) {
        CTime t = ParseXmltvTime(c.text);
        EXPECT_EQ(CTime(c.year, c.month, c.day, c.hour, c.minute, 0), t) << c.text;
        EXPECT_EQ(c.minute, t.GetMinute()) << c.text;
        EXPECT_EQ(0, t.GetSecond()) << c.text;
    }
}

TEST_F(Schedules, ReadsTheFieldsOfEachProgramme)
{
    for (const char* fixture : {"kanal1_2005-03-28.xml", "kanal1_2005-03-28.xml.gz"}) {
        guide->programmes.RemoveAll();
        CacheFixture(fixture, "kanal1.se_2005-03-28.xml.gz");
        ASSERT_TRUE(guide->LoadScheduleFile("kanal1.se_2005-03-28.xml.gz", FALSE)) << fixture;
        EXPECT_TRUE(g_shown.empty());

        // The morning show ended and the one without times reads as ended.
        ASSERT_EQ(3, guide->programmes.GetSize()) << fixture;
        EXPECT_EQ(3, list.GetItemCount());
        EXPECT_EQ(nullptr, Find("Morgonstudion"));
        EXPECT_EQ(nullptr, Find("Utan tider"));

        const CProgramme& news = guide->programmes[0];
        EXPECT_STREQ("Rapport & väder", news.title);
        EXPECT_STREQ("kanal1.se", news.channelId);
        EXPECT_STREQ("20:00-21:30", news.timeText);
        EXPECT_EQ(CTime(2005, 3, 28, 20, 0, 0), news.start);
        EXPECT_EQ(CTime(2005, 3, 28, 21, 30, 0), news.stop);
        EXPECT_STREQ("Dagens nyheter, <direkt>.", news.desc);
        EXPECT_STREQ("Avsnitt 5", news.episode);
        ASSERT_EQ(2, news.categories.GetSize());
        EXPECT_STREQ("Nyheter", news.categories[0]);
        EXPECT_STREQ("News", news.categories[1]);
        EXPECT_EQ(PS_RUNNING, news.state);

        const CProgramme& film = guide->programmes[1];
        EXPECT_STREQ("Filmklubben: Sommarnattens leende", film.title);
        EXPECT_STREQ("Del 2 av 3", film.episode);
        EXPECT_STREQ("", film.desc);
        EXPECT_TRUE(film.categories.empty());
        EXPECT_EQ(PS_COMING, film.state);

        EXPECT_STREQ("Nattfilm <R>", guide->programmes[2].title);
        EXPECT_STREQ("23:00-01:00", guide->programmes[2].timeText);
    }
}

TEST_F(Schedules, RemindersMarkTheirProgrammesEvenWhenEnded)
{
    auto remind = [this](const char* title, CTime start, bool automatic) {
        CReminder r;
        r.title = title;
        r.start = start;
        r.automatic = automatic;
        guide->AddReminder(r, FALSE);
    };
    remind("Morgon", CTime(2005, 3, 28, 6, 0, 0), false);          // ended, title starts with it
    remind("Filmklubben", CTime(2005, 3, 28, 21, 30, 0), true);     // from a favourite
    remind("", CTime(2005, 3, 28, 23, 0, 0), false);                // empty title: any at that start
    remind("Rapport", CTime(2005, 3, 28, 20, 1, 0), false);         // other start: no match
    remind("väder", CTime(2005, 3, 28, 20, 0, 0), false);           // not at the title's beginning
    CacheFixture("kanal1_2005-03-28.xml.gz", "k.xml.gz");
    ASSERT_TRUE(guide->LoadScheduleFile("k.xml.gz", FALSE));

    struct Expected {
        const char* title;
        int state;
    } expected[] = {
        {"Morgonstudion", PS_REMINDER},
        {"Filmklubben: Sommarnattens leende", PS_FAVOURITE},
        {"Nattfilm <R>", PS_REMINDER},
        {"Rapport & väder", PS_RUNNING},
    };
    for (const Expected& e : expected) {
        const CProgramme* p = Find(e.title);
        ASSERT_NE(nullptr, p) << e.title;
        EXPECT_EQ(e.state, p->state) << e.title;
    }
    EXPECT_EQ(4, guide->programmes.GetSize());
}

TEST_F(Schedules, FilesThatGiveNothing)
{
    // A gzip header followed by bytes that do not inflate: far too little text.
    std::string junk("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    for (int i = 0; i < 300; ++i)
        junk += static_cast<char>(0xFF - (i * 7) % 13);
    WriteAll(data + "junk.xml.gz", junk);
    CacheFixture("broken.xml", "broken.xml.gz");
    CacheFixture("channels-only.xml", "channels.xml.gz");

    struct Case {
        const char* name;
        BOOL result;
        const char* message;  // "" for none
    } cases[] = {
        {"junk.xml.gz", FALSE, "Error converting file to string"},
        {"broken.xml.gz", FALSE, "Error parsing XML"},
        {"channels.xml.gz", TRUE, ""},
    };
    for (const Case& c : cases) {
        g_shown.clear();
        list.SetItemCountEx(9);
        EXPECT_EQ(c.result, guide->LoadScheduleFile(c.name, FALSE)) << c.name;
        EXPECT_TRUE(guide->programmes.empty()) << c.name;
        if (*c.message) {
            ASSERT_EQ(1u, g_shown.size()) << c.name;
            EXPECT_EQ(c.message, g_shown[0].text);
            EXPECT_EQ("error", g_shown[0].caption);
            EXPECT_EQ(UINT(MB_OK), g_shown[0].type);
        } else {
            EXPECT_TRUE(g_shown.empty()) << c.name;
            EXPECT_EQ(0, list.GetItemCount()) << "the list is told the count";
        }
    }
}

TEST_F(Schedules, MissingFileIsFetchedAndRead)
{
    CString name = "kanal1.se_2005-03-28.xml.gz";
    ASSERT_FALSE(Exists(data + name));
    EXPECT_TRUE(guide->LoadScheduleFile(name, FALSE));
    EXPECT_TRUE(g_shown.empty());
    EXPECT_TRUE(Exists(data + name));
    EXPECT_EQ(3, guide->programmes.GetSize());
    EXPECT_TRUE(guide->statusShowsClock);
}

TEST_F(Schedules, FileMissingOnTheServerIsReportedTwice)
{
    CString name = "saknas.se_2005-03-28.xml.gz";
    EXPECT_FALSE(guide->LoadScheduleFile(name, FALSE));
    ASSERT_EQ(2u, g_shown.size());
    EXPECT_EQ("Kunde inte ladda ner tablå.", g_shown[0].text);
    EXPECT_EQ("Error", g_shown[0].caption);
    EXPECT_EQ(UINT(MB_ICONEXCLAMATION), g_shown[0].type);
    EXPECT_EQ(std::string("Kunde inte läsa ") + (data + name).c_str(), g_shown[1].text);
    EXPECT_EQ("error", g_shown[1].caption);
    EXPECT_FALSE(Exists(data + name));
}

TEST_F(Schedules, MissingCacheFolderIsMadeAndTheFileFetchedNextTime)
{
    RemoveDirectoryA(folder + "data");
    CString name = "kanal1.se_2005-03-28.xml.gz";
    EXPECT_FALSE(guide->LoadScheduleFile(name, FALSE));
    ASSERT_EQ(1u, g_shown.size());
    EXPECT_EQ(std::string("Kunde inte läsa ") + (data + name).c_str(), g_shown[0].text);
    EXPECT_TRUE(Exists(folder + "data"));
    EXPECT_FALSE(Exists(data + name));

    g_shown.clear();
    EXPECT_TRUE(guide->LoadScheduleFile(name, FALSE));
    EXPECT_TRUE(g_shown.empty());
}

TEST_F(Schedules, NamesThatLeaveTheCacheAreNeitherFetchedNorOpened)
{
    // A file beside the cache folder that a hostile channel id would reach.
    CacheFixture("kanal1_2005-03-28.xml.gz", "..\\outside.xml.gz");
    ASSERT_TRUE(Exists(folder + "outside.xml.gz"));
    for (const char* name : {"..\\outside.xml.gz", "../outside.xml.gz", "C:outside.xml.gz", ""}) {
        g_shown.clear();
        EXPECT_FALSE(guide->LoadScheduleFile(name, FALSE)) << name;
        ASSERT_EQ(1u, g_shown.size()) << name;
        EXPECT_EQ(0u, g_shown[0].text.find("Kunde inte läsa ")) << name;
        EXPECT_TRUE(guide->programmes.empty());
    }
}

TEST_F(Schedules, RebuildAsksForEachDayAndChannelInOrder)
{
    // Nothing cached and no server: each file reports itself, in the order asked.
    guide->server = "127.0.0.9";
    AddChannel("b.se", "B", true);
    AddChannel("off.se", "Av", false);
    AddChannel("a.se", "A", true);
    guide->RebuildList();
    std::vector<std::string> unreadable;
    for (const Shown& s : g_shown)
        if (s.caption == "error")
            unreadable.push_back(s.text.substr(s.text.rfind('\\') + 1));
    std::vector<std::string> expected = {"b.se_2005-03-27.xml.gz", "a.se_2005-03-27.xml.gz", "b.se_2005-03-28.xml.gz",
                                         "a.se_2005-03-28.xml.gz"};
    EXPECT_EQ(expected, unreadable);
    EXPECT_TRUE(guide->programmes.empty());
}

TEST_F(Schedules, RebuildListsRunningAndComingProgrammesInStartOrder)
{
    AddChannel("kanal2.se", "Kanal 2", true);
    AddChannel("kanal1.se", "Kanal 1", true);
    g_now = CTime(2005, 3, 28, 0, 30, 0);
    EXPECT_TRUE(guide->RebuildList());
    EXPECT_TRUE(g_shown.empty());
    // Yesterday's late film still runs; yesterday's other programmes ended.
    ASSERT_GE(guide->programmes.GetSize(), 2);
    EXPECT_STREQ("Nattfilm <R>", guide->programmes[0].title);
    EXPECT_EQ(CTime(2005, 3, 27, 23, 0, 0), guide->programmes[0].start);
    for (int i = 1; i < guide->programmes.GetSize(); ++i)
        EXPECT_LE(guide->programmes[i - 1].start, guide->programmes[i].start);
    EXPECT_EQ(guide->programmes.GetSize(), list.GetItemCount());
}

TEST_F(Schedules, HourlyCheckLeavesCurrentFilesAlone)
{
    AddChannel("kanal1.se", "Kanal 1", true);
    for (const char* day : {"2005-03-27", "2005-03-28"})
        CacheFixture("kanal1_2005-03-28.xml.gz", CString("kanal1.se_") + day + ".xml.gz");
    CProgramme marker;
    marker.title = "orörd";
    guide->programmes.Add(marker);

    EXPECT_FALSE(guide->UpdateSchedules());
    ASSERT_EQ(1, guide->programmes.GetSize());
    EXPECT_STREQ("orörd", guide->programmes[0].title);
    EXPECT_TRUE(g_shown.empty());
    EXPECT_TRUE(guide->statusShowsClock);
}

TEST_F(Schedules, HourlyCheckFetchesNewerFilesAndRebuilds)
{
    AddChannel("kanal2.se", "Kanal 2", true);
    CString today = data + "kanal2.se_2005-03-28.xml.gz";
    CacheFixture("channels-only.xml", "kanal2.se_2005-03-28.xml.gz");
    CacheFixture("channels-only.xml", "kanal2.se_2005-03-27.xml.gz");
    SetModified(today, CTime(2001, 1, 1, 0, 0, 0));

    EXPECT_TRUE(guide->UpdateSchedules());
    ASSERT_NE(nullptr, Find("Sportspegeln"));
    EXPECT_EQ(1, guide->programmes.GetSize());
    EXPECT_TRUE(g_shown.empty());
}

TEST_F(Schedules, HourlyCheckRebuildsOnAnErrorStatus)
{
    AddChannel("saknas.se", "Saknas", true);
    EXPECT_TRUE(guide->UpdateSchedules());
    // The rebuild reports both of the channel's files.
    ASSERT_EQ(4u, g_shown.size());
    EXPECT_EQ("Kunde inte ladda ner tablå.", g_shown[0].text);
    EXPECT_EQ(0u, g_shown[1].text.find("Kunde inte läsa "));
}

TEST_F(Schedules, HourlyCheckWithoutServerChangesNothing)
{
    guide->server = "127.0.0.9";
    AddChannel("kanal1.se", "Kanal 1", true);
    EXPECT_FALSE(guide->UpdateSchedules());
    EXPECT_TRUE(g_shown.empty());
}

// A window whose handler runs listings operations while a download
// dispatches messages, as a timer tick of the main window would.
class Interrupter : public CWnd {
public:
    CGuide* guide = nullptr;
    int runs = 0;
    BOOL updateResult = TRUE, rebuildResult = TRUE;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_APP) {
            ++runs;
            updateResult = guide->UpdateSchedules();
            rebuildResult = guide->RebuildList();
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

TEST_F(Schedules, HandlersDuringADownloadDoNotDoubleTheRows)
{
    AddChannel("kanal1.se", "Kanal 1", true);
    CacheFixture("channels-only.xml", "kanal1.se_2005-03-27.xml.gz");
    Interrupter interrupter;
    interrupter.guide = guide.get();
    ASSERT_TRUE(interrupter.SubclassWindow(CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                                           GetModuleHandleA(nullptr), nullptr)));
    interrupter.PostMessage(WM_APP);

    // Today's file is fetched; the posted message arrives during that fetch.
    EXPECT_TRUE(guide->RebuildList());
    EXPECT_EQ(1, interrupter.runs);
    EXPECT_FALSE(interrupter.updateResult);
    EXPECT_FALSE(interrupter.rebuildResult);
    EXPECT_TRUE(g_shown.empty());
    EXPECT_FALSE(guide->IsListingsBusy());
    // The deferred rebuild ran once the first was done: every row once.
    int news = 0;
    for (const CProgramme& p : guide->programmes)
        news += p.title == "Rapport & väder";
    EXPECT_EQ(1, news);
    EXPECT_EQ(guide->programmes.GetSize(), list.GetItemCount());
    interrupter.DestroyWindow();
}

}
