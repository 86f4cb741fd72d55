// Reading schedule files into the guide: the XMLTV fields, the time rule,
// the states, the cache-miss rule, the order of the files and the hourly
// check; and the channel list. Against the project's listings server on
// 127.0.0.4.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "controls/GuideListCtrl.h"
#include "controls/HtmlLabel.h"
#include "framework/File.h"
#include "framework/Globals.h"
#include "framework/MessageBox.h"
#include "framework/Win.h"
#include "guide/Guide.h"
#include "listings/ListingsXml.h"
#include "listings/XmltvTime.h"
#include "reminders/ReminderAnnouncer.h"
#include "tests/ProgramFolder.h"
#include "tests/TextDamage.h"
#include "tests/TestPixels.h"

namespace {

const char* const kServer = "127.0.0.4";

// ctest hands the test a Central European zone with its daylight-saving rule
// through TZ, from which Wine makes the Windows zone. The C runtime would
// read TZ itself and misread the rule, so it goes from the Windows
// environment before any time is converted.
const bool g_zoneFromWindows = [] {
    _putenv("TZ=");
    _tzset();
    return true;
}();

const char kZoneNeeded[] = "the listings tests need Central European time: run them through ctest";

bool IsCentralEuropeanTime()
{
    TIME_ZONE_INFORMATION zone;
    return g_zoneFromWindows && GetTimeZoneInformation(&zone) != TIME_ZONE_ID_INVALID && zone.Bias == -60 &&
           zone.DaylightBias == -60 && zone.DaylightDate.wMonth == 3 && zone.StandardDate.wMonth == 10;
}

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

// The guide list, counting the rebuilds it sees: each one sizes the
// columns once, inside WM_SETREDRAW FALSE.
class CountingList : public CGuideListCtrl {
public:
    int rebuilds = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_SETREDRAW && !wParam)
            ++rebuilds;
        return CGuideListCtrl::WindowProc(message, wParam, lParam);
    }
};

class Schedules : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(IsCentralEuropeanTime()) << kZoneNeeded;
        INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&icc);
        HWND hwnd = CreateWindowExA(0, WC_LISTVIEWA, "", WS_POPUP | LVS_REPORT | LVS_OWNERDATA, 0, 0, 640, 300,
                                    nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(nullptr, hwnd);
        list.SubclassWindow(hwnd);
        guide.reset(new CGuide(&list, nullptr, nullptr));
        programFolder.reset(new CProgramFolder("listings", true));
        folder = programFolder->path;
        data = programFolder->data;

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
        programFolder.reset();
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

    CountingList list;
    std::unique_ptr<CGuide> guide;
    std::unique_ptr<CProgramFolder> programFolder;
    CString folder, data;
};

// "2005-03-28 20:00" in local time, or in UTC.
std::string ClockText(CTime t, bool utc = false)
{
    time_t copy = t.GetTime();
    const struct tm* parts = utc ? gmtime(&copy) : localtime(&copy);
    if (!parts)
        return "(none)";
    char text[32];
    strftime(text, sizeof text, "%Y-%m-%d %H:%M", parts);
    return text;
}

TEST(XmltvTime, OffsetsNameInstantsAndTheRestIsWallClockTime)
{
    ASSERT_TRUE(IsCentralEuropeanTime()) << kZoneNeeded;
    struct Case {
        const char* text;
        const char* utc;  // nullptr: local wall-clock time, whatever instant that is
        const char* local;
    } cases[] = {
        {"20050328200000 +0200", "2005-03-28 18:00", "2005-03-28 20:00"},
        {"20050328180000 +0000", "2005-03-28 18:00", "2005-03-28 20:00"},
        {"20050328133000 -0500", "2005-03-28 18:30", "2005-03-28 20:30"},
        {"20050328200000+0200", "2005-03-28 18:00", "2005-03-28 20:00"},
        {"20050328200059 +0200", "2005-03-28 18:00", "2005-03-28 20:00"},  // seconds are not used
        {"20050101120000 +0100", "2005-01-01 11:00", "2005-01-01 12:00"},
        // Spring: at 02:00 CET the clocks go to 03:00 CEST.
        {"20050327015900 +0100", "2005-03-27 00:59", "2005-03-27 01:59"},
        {"20050327030000 +0200", "2005-03-27 01:00", "2005-03-27 03:00"},
        {"20050327005900 +0000", "2005-03-27 00:59", "2005-03-27 01:59"},
        {"20050327010000 +0000", "2005-03-27 01:00", "2005-03-27 03:00"},
        // Autumn: at 03:00 CEST the clocks go back to 02:00 CET; 02:00-02:59 comes twice.
        {"20051030023000 +0200", "2005-10-30 00:30", "2005-10-30 02:30"},
        {"20051030021500 +0100", "2005-10-30 01:15", "2005-10-30 02:15"},
        {"20051030003000 +0000", "2005-10-30 00:30", "2005-10-30 02:30"},
        {"20051030013000 +0000", "2005-10-30 01:30", "2005-10-30 02:30"},
        {"20051030030000 +0100", "2005-10-30 02:00", "2005-10-30 03:00"},
        // Without an offset, or with one that is not "+hhmm" or "-hhmm".
        {"20050328200000", nullptr, "2005-03-28 20:00"},
        {"200503282130", nullptr, "2005-03-28 21:30"},
        {"2005032821", nullptr, "2005-03-28 21:00"},          // missing minutes count as 0
        {"20261222xx15 +0100", nullptr, "2026-12-22 00:15"},  // a non-numeric piece counts as 0
        {"2005 3282000 +0200", nullptr, "2005-03-28 20:00"},  // a piece is read as atoi reads it
        {"20050328200000 +02", nullptr, "2005-03-28 20:00"},
        {"20050328200000 0200", nullptr, "2005-03-28 20:00"},
        {"20050328200000 +2400", nullptr, "2005-03-28 20:00"},
        {"20050328200000 +0200x", nullptr, "2005-03-28 20:00"},
        {"20051030023000", nullptr, "2005-10-30 02:30"},
    };
    for (const Case& c : cases) {
        const CTime t = ParseXmltvTime(c.text);
        EXPECT_EQ(c.local, ClockText(t)) << c.text;
        if (c.utc) {
            EXPECT_EQ(c.utc, ClockText(t, true)) << c.text;
        }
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

// The clock texts of the rows follow local time where the clocks change:
// in spring the hour after 02:00 is skipped, in autumn 02:00-02:59 comes
// twice, so equal texts stand for different instants and one instant ends a
// programme and starts the next.
TEST_F(Schedules, TimeTextsFollowTheLocalClockWhereTheClocksChange)
{
    g_now = CTime(2005, 3, 26, 12, 0, 0);
    const struct {
        const char* start;  // UTC
        const char* stop;
        const char* text;
    } cases[] = {
        {"20050327003000", "20050327010000", "01:30-03:00"},
        {"20050327010000", "20050327013000", "03:00-03:30"},
        {"20051030003000", "20051030010000", "02:30-02:00"},
        {"20051030010000", "20051030013000", "02:00-02:30"},
        {"20051030013000", "20051030020000", "02:30-03:00"},
        {"20051030020000", "20051030020000", "03:00-03:00"},
    };
    std::string file = "<tv>\n";
    for (const auto& c : cases)
        file += std::string("<programme start=\"") + c.start + " +0000\" stop=\"" + c.stop +
                " +0000\" channel=\"k.se\"><title>t</title></programme>\n";
    file += "</tv>\n";
    WriteAll(data + "k.xml.gz", file);
    ASSERT_TRUE(guide->LoadScheduleFile("k.xml.gz", FALSE));
    ASSERT_EQ(6, guide->programmes.GetSize());
    for (int i = 0; i < 6; ++i)
        EXPECT_STREQ(cases[i].text, guide->programmes[i].timeText) << cases[i].start;
}

// One programme with this title under the given prolog, as a schedule file.
std::string ScheduleWithTitle(const std::string& prolog, const std::string& title)
{
    return prolog + "<tv>\n  <programme start=\"20050328200000 +0200\" stop=\"20050328210000 +0200\" channel=\"k.se\">\n"
                    "    <title>" + title + "</title>\n  </programme>\n</tv>\n";
}

// Inputs in UTF-8 as u8 literals, results as Windows-1252 bytes in escapes.
TEST_F(Schedules, ListingTextsReachTheRecordsInWindows1252)
{
    const std::string utf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    const std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n";
    struct Case {
        const char* what;
        std::string file;
        std::string title;
    } cases[] = {
        {"UTF-8 declared", ScheduleWithTitle(utf8, u8"På väg hem"), "P\xE5 v\xE4g hem"},
        {"UTF-8 undeclared", ScheduleWithTitle("", u8"Örebro & Åre"), "\xD6rebro & \xC5re"},
        {"UTF-8 with a byte-order mark", ScheduleWithTitle(u8"\uFEFF", u8"Ägget"), "\xC4gget"},
        {"Latin-1 declared", ScheduleWithTitle(latin1, "P\xE5 v\xE4g hem"), "P\xE5 v\xE4g hem"},
        {"Latin-1 undeclared", ScheduleWithTitle("", "P\xE5 v\xE4g hem"), "P\xE5 v\xE4g hem"},
        {"invalid UTF-8, undeclared", ScheduleWithTitle("", std::string(u8"å") + "\xE4"), "\xC3\xA5\xE4"},
        {"invalid UTF-8, declared", ScheduleWithTitle(utf8, std::string(u8"å") + "\xE4"), "\xE5\xE4"},
        {"outside Windows-1252", ScheduleWithTitle(utf8, u8"Łódź, 5 € – 日"), "L\xF3" "dz, 5 \x80 \x96 ?"},
        {"references", ScheduleWithTitle("", "P&#229; v&#xE4;g &#8364;&#x142;"), "P\xE5 v\xE4g \x80l"},
        {"references in a UTF-8 file", ScheduleWithTitle(utf8, u8"&#229;ä"), "\xE5\xE4"},
        {"malformed references", ScheduleWithTitle("", "&#; &#xZZ; &#1114112; &#229"), "&#; &#xZZ; &#1114112; &#229"},
        {"an escaped reference", ScheduleWithTitle("", "&amp;#229;"), "&#229;"},
    };
    for (const Case& c : cases) {
        guide->programmes.RemoveAll();
        WriteAll(data + "k.xml.gz", c.file);
        ASSERT_TRUE(guide->LoadScheduleFile("k.xml.gz", FALSE)) << c.what;
        ASSERT_EQ(1, guide->programmes.GetSize()) << c.what;
        EXPECT_EQ(c.title, guide->programmes[0].title.str()) << c.what;
    }
    EXPECT_TRUE(g_shown.empty());
}

TEST_F(Schedules, ProgrammeTimesFollowTheirZones)
{
    // A UTF-8 source in UTC beside a Swedish one, in the night the clocks go back.
    WriteAll(data + "k.xml.gz",
             u8"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n"
             u8"  <programme start=\"20051030023000 +0200\" stop=\"20051030021500 +0100\"><title>Nattöppet</title></programme>\n"
             u8"  <programme start=\"20051030003000 +0000\" stop=\"20051030013000 +0000\"><title>Världen i natt</title></programme>\n"
             u8"  <programme start=\"20051029200000 +0000\" stop=\"20051029210000 +0000\"><title>Sent i går</title></programme>\n"
             u8"  <programme start=\"20051030120000\" stop=\"20051030130000\"><title>Lokal tid</title></programme>\n"
             u8"</tv>\n");
    g_now = CTime(1130634000);  // 01:00 UTC: 02:00 CET, the second time round
    // A reminder as the settings file gives it back: local wall-clock time and
    // a title in Windows-1252.
    CReminder reminder;
    reminder.title = "Sent i g\xE5r";
    reminder.start = CTime(2005, 10, 29, 22, 0, 0);
    guide->AddReminder(reminder, FALSE);
    ASSERT_TRUE(guide->LoadScheduleFile("k.xml.gz", FALSE));

    struct Expected {
        const char* title;
        const char* timeText;
        int minutes;
        int state;
    } expected[] = {
        {"Natt\xF6ppet", "02:30-02:15", 45, PS_RUNNING},
        {"V\xE4rlden i natt", "02:30-02:30", 60, PS_RUNNING},
        {"Sent i g\xE5r", "22:00-23:00", 60, PS_REMINDER},  // ended, but a reminder points at it
        {"Lokal tid", "12:00-13:00", 60, PS_COMING},
    };
    ASSERT_EQ(4, guide->programmes.GetSize());
    for (int i = 0; i < 4; ++i) {
        const CProgramme& p = guide->programmes[i];
        EXPECT_EQ(expected[i].title, p.title.str());
        EXPECT_EQ(expected[i].timeText, p.timeText.str()) << expected[i].title;
        EXPECT_EQ(expected[i].minutes * 60, (p.stop - p.start).GetTotalSeconds()) << expected[i].title;
        EXPECT_EQ(expected[i].state, p.state) << expected[i].title;
    }
}

TEST_F(Schedules, ReminderInTheRepeatedHourKeepsItsProgrammeAfterARestart)
{
    // The settings file keeps a reminder's times as local clock digits, so a
    // reminder set at 02:30 in the night the clocks go back reads back as one
    // of the two 02:30s, whichever its programme was.
    g_now = CTime(1130630400);  // 00:00 UTC
    const struct {
        const char* start;
        const char* stop;
        time_t instant;  // of the programme
        bool matches;
    } cases[] = {
        {"20051030023000 +0200", "20051030025000 +0200", 1130632200, true},   // first time round
        {"20051030023000 +0100", "20051030025000 +0100", 1130635800, true},   // second time round
        {"20051030033000 +0100", "20051030040000 +0100", 1130639400, false},  // an hour after that
    };
    for (const auto& c : cases) {
        WriteAll(data + "settings.xml",
                 "<settings>\r\n<reminder start_time=\"20051030023000\" end_time=\"20051030025000\" "
                 "channel=\"Kanal 1\" title=\"Nattfilm\"/>\r\n</settings>\r\n");
        ASSERT_TRUE(guide->LoadSettings());
        ASSERT_EQ(1, guide->reminders.GetSize());
        const CReminder asRead = guide->reminders[0];
        WriteAll(data + "k.xml.gz", std::string("<tv>\n<programme start=\"") + c.start + "\" stop=\"" + c.stop +
                                        "\" channel=\"k.se\"><title>Nattfilm</title></programme>\n</tv>\n");
        guide->programmes.RemoveAll();
        ASSERT_TRUE(guide->LoadScheduleFile("k.xml.gz", FALSE));
        ASSERT_EQ(1, guide->programmes.GetSize());
        const CProgramme& p = guide->programmes[0];
        ASSERT_EQ(c.instant, p.start.GetTime()) << c.start;
        const CReminder& r = guide->reminders[0];
        if (c.matches) {
            EXPECT_EQ(PS_REMINDER, p.state) << c.start;
            // Due at the programme's time, and written back as it was.
            EXPECT_EQ(p.start.GetTime(), r.start.GetTime()) << c.start;
            EXPECT_EQ(p.stop.GetTime(), r.end.GetTime()) << c.start;
            EXPECT_TRUE(guide->SaveSettings());
            EXPECT_NE(std::string::npos, ReadAll((data + "settings.xml").c_str())
                                             .find("<reminder start_time=\"20051030023000\" "
                                                   "end_time=\"20051030025000\" channel=\"Kanal 1\""))
                << c.start;
        } else {
            EXPECT_EQ(PS_COMING, p.state) << c.start;
            EXPECT_EQ(asRead.start.GetTime(), r.start.GetTime()) << c.start;
            EXPECT_EQ(asRead.end.GetTime(), r.end.GetTime()) << c.start;
        }
    }
}

TEST_F(Schedules, DetailsOfAUtf8ScheduleShowItsLetters)
{
    WriteAll(data + "k.xml.gz",
             u8"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n"
             u8"  <programme start=\"20050328200000 +0200\" stop=\"20050328210000 +0200\">\n"
             u8"    <title>På väg hem</title><desc>Öland &amp; Ärla – 5 € på &#xF6;n.</desc>\n"
             u8"    <category>Dokumentär</category><episode-num system=\"onscreen\">Del 1 av 3</episode-num>\n"
             u8"  </programme>\n</tv>\n");
    ASSERT_TRUE(guide->LoadScheduleFile("k.xml.gz", FALSE));
    ASSERT_EQ(1, guide->programmes.GetSize());
    const std::string details = guide->GetDetailsText(0).str();
    for (const char* piece : {"<b>P\xE5 v\xE4g hem</b>", "find?q=P%E5%20v%E4g%20hem;", "Kategori: Dokument\xE4r",
                              "<br>\xD6land &amp; \xC4rla \x96 5 \x80 p\xE5 \xF6n."})
        EXPECT_NE(std::string::npos, details.find(piece)) << piece << " in " << details;

    // The pane as the user sees it, saved to be looked at.
    HWND hwnd = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 420, 90, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(nullptr, hwnd);
    HFONT font = CreateFontA(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             DEFAULT_QUALITY, DEFAULT_PITCH, "Tahoma");
    ::SendMessageA(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    {
        CHtmlLabel label;
        label.SubclassWindow(hwnd);
        label.SetHtmlText(details.c_str(), TRUE);
        TestCanvas canvas(420, 90);
        label.SendMessage(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(canvas.dc()), PRF_CLIENT);
        EXPECT_TRUE(canvas.SavePng("utf8_details.png"));
        EXPECT_EQ(1, label.GetLinkCount());
    }
    DestroyWindow(hwnd);
    DeleteObject(font);

    // A reminder set on it is announced with the same letters.
    CReminder reminder;
    reminder.start = guide->programmes[0].start;
    reminder.end = guide->programmes[0].stop;
    reminder.channel = "Kanal \xC5";
    reminder.title = guide->programmes[0].title;
    EXPECT_STREQ("20:00-21:00 Kanal \xC5 P\xE5 v\xE4g hem", CReminderAnnouncer::OsdText(reminder));
    EXPECT_NE(std::string::npos, CReminderAnnouncer::PopupText(reminder).str().find("P\xE5 v\xE4g hem"));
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

TEST(ListingsXml, TextWhoseIndexDoesNotFitIsRefused)
{
    // What a gzip file of a megabyte may unpack to: 240 MiB of empty
    // elements, 63 million entries, whose index cannot fit in this process.
    const size_t count = 63u << 20;
    std::string text = "<tv>";
    text.reserve(count * 4 + 16);
    for (size_t i = 0; i < count; ++i)
        text += "<a/>";
    text += "</tv>";
    CXmlDoc doc;
    EXPECT_FALSE(LoadListingsXml(doc, CString(std::move(text))));

    // The same reader goes on loading what fits.
    CXmlDoc next;
    EXPECT_TRUE(LoadListingsXml(next, CString("<tv><programme/></tv>")));
    EXPECT_TRUE(next.FindNextChild("programme"));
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
    // Nothing cached and no server: one message names each file, in the order asked.
    guide->server = "127.0.0.9";
    AddChannel("b.se", "B", true);
    AddChannel("off.se", "Av", false);
    AddChannel("a.se", "A", true);
    guide->RebuildList();
    ASSERT_EQ(1u, g_shown.size());
    EXPECT_EQ("Error", g_shown[0].caption);
    EXPECT_EQ(UINT(MB_ICONEXCLAMATION), g_shown[0].type);
    std::string expected = "Kunde inte ladda ner tablå.";
    for (const char* name : {"b.se_2005-03-27.xml.gz", "a.se_2005-03-27.xml.gz", "b.se_2005-03-28.xml.gz",
                             "a.se_2005-03-28.xml.gz"})
        expected += std::string("\r\nKunde inte läsa ") + (data + name).c_str();
    EXPECT_EQ(expected, g_shown[0].text);
    EXPECT_TRUE(guide->programmes.empty());
}

// A rebuild whose files cannot be had tells it in one message, naming the
// first few; the same failures are not told again until something changes.
TEST_F(Schedules, RebuildTellsItsFailuresOnceUntilTheyChange)
{
    for (int i = 1; i <= 8; ++i) {
        CString id;
        id.Format("saknas%d.se", i);
        AddChannel(id, id, true);
    }
    auto paths = [this](const std::string& text) {
        std::vector<std::string> found;
        for (size_t at = text.find("Kunde inte läsa "); at != std::string::npos;
             at = text.find("Kunde inte läsa ", at + 1)) {
            size_t end = text.find("\r\n", at);
            found.push_back(text.substr(at + 16, end == std::string::npos ? std::string::npos : end - at - 16));
        }
        return found;
    };
    guide->RebuildList();
    ASSERT_EQ(1u, g_shown.size());
    EXPECT_EQ("Error", g_shown[0].caption);
    EXPECT_EQ(0u, g_shown[0].text.find("Kunde inte ladda ner tablå.\r\n"));
    EXPECT_EQ(std::vector<std::string>({(data + "saknas1.se_2005-03-27.xml.gz").c_str(),
                                        (data + "saknas2.se_2005-03-27.xml.gz").c_str(),
                                        (data + "saknas3.se_2005-03-27.xml.gz").c_str(),
                                        (data + "saknas4.se_2005-03-27.xml.gz").c_str(),
                                        (data + "saknas5.se_2005-03-27.xml.gz").c_str()}),
              paths(g_shown[0].text));
    EXPECT_NE(std::string::npos, g_shown[0].text.find("\r\noch 11 filer till.")) << g_shown[0].text;

    // The same again, by a rebuild and by the hourly check (404 counts as a
    // change, so it rebuilds): nothing more is told.
    g_shown.clear();
    guide->RebuildList();
    EXPECT_TRUE(guide->UpdateSchedules());
    EXPECT_TRUE(g_shown.empty());

    // Fewer failures are no news either; a new one is told, with the rest.
    guide->channels[7].on = false;
    guide->RebuildList();
    EXPECT_TRUE(g_shown.empty());
    guide->channels[7].on = true;
    guide->RebuildList();
    ASSERT_EQ(1u, g_shown.size());
    EXPECT_NE(std::string::npos, g_shown[0].text.find("och 11 filer till."));

    // A new day names new files.
    g_shown.clear();
    g_now = CTime(2005, 3, 29, 20, 30, 0);
    guide->RebuildList();
    EXPECT_EQ(1u, g_shown.size());

    // A file that cannot be read but was not to be fetched: the words of
    // that message alone, under its caption.
    for (CChannel& c : guide->channels)
        c.on = false;
    // (The cache folder is missing: it is made, and the next file fetched.)
    AddChannel("kanal1.se", "Kanal 1", true);
    g_now = CTime(2005, 3, 28, 20, 30, 0);
    ASSERT_TRUE(RemoveDirectoryA(folder + "data"));
    g_shown.clear();
    guide->RebuildList();
    ASSERT_EQ(1u, g_shown.size());
    EXPECT_EQ("error", g_shown[0].caption);
    EXPECT_EQ(std::string("Kunde inte läsa ") + (data + "kanal1.se_2005-03-27.xml.gz").c_str(), g_shown[0].text);
    EXPECT_NE(nullptr, Find("Rapport & väder"));
}

TEST_F(Schedules, RebuildListsRunningAndComingProgrammesInStartOrder)
{
    AddChannel("kanal2.se", "Kanal 2", true);
    AddChannel("kanal1.se", "Kanal 1", true);
    // Yesterday is 24 hours back, which lands before 27 March's change to
    // summer time unless it is at least 01:00.
    g_now = CTime(2005, 3, 28, 1, 0, 0);
    EXPECT_TRUE(guide->RebuildList());
    EXPECT_TRUE(g_shown.empty());
    // Yesterday's late film (to 01:30) still runs; yesterday's other programmes ended.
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
    // The rebuild reports both of the channel's files, in one message.
    ASSERT_EQ(1u, g_shown.size());
    EXPECT_EQ(std::string("Kunde inte ladda ner tablå.\r\nKunde inte läsa ") +
                  (data + "saknas.se_2005-03-27.xml.gz").c_str() + "\r\nKunde inte läsa " +
                  (data + "saknas.se_2005-03-28.xml.gz").c_str(),
              g_shown[0].text);
}

TEST_F(Schedules, HourlyCheckWithoutServerChangesNothing)
{
    guide->server = "127.0.0.9";
    AddChannel("kanal1.se", "Kanal 1", true);
    EXPECT_FALSE(guide->UpdateSchedules());
    EXPECT_TRUE(g_shown.empty());
}

// The server away at the hourly check: the cached copies stay in use, and
// the user is told once which files could not be had, not at every check.
TEST_F(Schedules, HourlyCheckTellsAServerAwayOnceAndKeepsTheCache)
{
    AddChannel("kanal1.se", "Kanal 1", true);
    CacheFixture("channels-only.xml", "kanal1.se_2005-03-27.xml.gz");
    CacheFixture("kanal1_2005-03-28.xml.gz", "kanal1.se_2005-03-28.xml.gz");
    const std::string cached = ReadAll((data + "kanal1.se_2005-03-28.xml.gz").c_str());
    guide->server = "127.0.0.9";
    EXPECT_FALSE(guide->UpdateSchedules());
    ASSERT_EQ(1u, g_shown.size());
    EXPECT_EQ("Kunde inte ladda ner tablå.\r\nkanal1.se_2005-03-27.xml.gz\r\nkanal1.se_2005-03-28.xml.gz",
              g_shown[0].text);
    EXPECT_EQ(cached, ReadAll((data + "kanal1.se_2005-03-28.xml.gz").c_str()));
    g_shown.clear();
    EXPECT_FALSE(guide->UpdateSchedules());
    EXPECT_TRUE(g_shown.empty()) << g_shown.front().text;

    // Back, but without the files: another failure, told once again.
    guide->server = "127.0.0.2";
    guide->urlPath = "saknas";
    guide->UpdateSchedules();
    ASSERT_EQ(1u, g_shown.size());
    EXPECT_EQ(0u, g_shown[0].text.find("Kunde inte ladda ner tablå.\r\nkanal1.se_2005-03-27.xml.gz")) << g_shown[0].text;
    EXPECT_EQ(cached, ReadAll((data + "kanal1.se_2005-03-28.xml.gz").c_str()));
}

// A window whose handler runs listings operations while a download
// dispatches messages, as a timer tick of the main window would.
class Interrupter : public CWnd {
public:
    explicit Interrupter(CGuide* g, bool check, bool rebuild) : guide(g), askCheck(check), askRebuild(rebuild)
    {
        SubclassWindow(CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                       GetModuleHandleA(nullptr), nullptr));
    }
    ~Interrupter() override { DestroyWindow(); }

    CGuide* guide;
    bool askCheck, askRebuild;
    int runs = 0;
    BOOL updateResult = TRUE, rebuildResult = TRUE;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_APP) {
            ++runs;
            if (askCheck)
                updateResult = guide->UpdateSchedules();
            if (askRebuild)
                rebuildResult = guide->RebuildList();
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

TEST_F(Schedules, HandlersDuringARebuildWaitForItAndRunOnce)
{
    AddChannel("kanal1.se", "Kanal 1", true);
    CString yesterday = data + "kanal1.se_2005-03-27.xml.gz";
    CacheFixture("channels-only.xml", "kanal1.se_2005-03-27.xml.gz");
    SetModified(yesterday, CTime(2001, 1, 1, 0, 0, 0));
    Interrupter interrupter(guide.get(), true, true);
    ASSERT_NE(nullptr, interrupter.m_hWnd);
    interrupter.PostMessage(WM_APP);

    // Today's file is fetched; the posted message arrives during that fetch.
    EXPECT_TRUE(guide->RebuildList());
    EXPECT_EQ(1, interrupter.runs);
    EXPECT_FALSE(interrupter.updateResult);
    EXPECT_FALSE(interrupter.rebuildResult);
    EXPECT_TRUE(g_shown.empty());
    EXPECT_FALSE(guide->IsListingsBusy());
    // The hourly check ran once the rebuild was done: it fetched yesterday's
    // newer copy and rebuilt, which answered the rebuild asked for as well.
    EXPECT_EQ(ReadAll(std::string(TEST_DATA_DIR) + "/served/xmltv/kanal1.se_2005-03-27.xml.gz"),
              ReadAll(yesterday.c_str()));
    EXPECT_EQ(2, list.rebuilds);
    // Every row once.
    int news = 0;
    for (const CProgramme& p : guide->programmes)
        news += p.title == "Rapport & väder";
    EXPECT_EQ(1, news);
    EXPECT_EQ(guide->programmes.GetSize(), list.GetItemCount());
}

// The rows the list may show, each time window messages can be dispatched
// while a rebuild loads its files: from a message box and from a message
// posted before the rebuild, which arrives during a download.
struct CountSeen {
    int listed, rows;
    bool visible;
};
std::vector<CountSeen> g_countsSeen;
CGuide* g_countedGuide = nullptr;
CListCtrl* g_countedList = nullptr;

void RecordCount()
{
    g_countsSeen.push_back({g_countedList->GetItemCount(), g_countedGuide->programmes.GetSize(),
                            IsWindowVisible(g_countedList->m_hWnd) != FALSE});
}

int RecordCountAndMessage(HWND owner, const char* text, const char* caption, UINT type)
{
    RecordCount();
    return RecordMessage(owner, text, caption, type);
}

class CountRecorder : public CWnd {
public:
    CountRecorder()
    {
        SubclassWindow(CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                       GetModuleHandleA(nullptr), nullptr));
    }
    ~CountRecorder() override { DestroyWindow(); }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_APP) {
            RecordCount();
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

TEST_F(Schedules, RebuildTellsTheListItsRowsWheneverMessagesCanBeDispatched)
{
    // Rows first, then a file that does not parse, one rejected as too
    // short, and one that must be fetched.
    AddChannel("kanal1.se", "Kanal 1", true);
    AddChannel("trasig.se", "Trasig", true);
    AddChannel("skrap.se", "Skrap", true);
    AddChannel("kanal2.se", "Kanal 2", true);
    std::string junk("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    junk += std::string(300, '\xFF');
    for (const char* day : {"2005-03-27", "2005-03-28"}) {
        CacheFixture("kanal1_2005-03-28.xml.gz", CString("kanal1.se_") + day + ".xml.gz");
        CacheFixture("broken.xml", CString("trasig.se_") + day + ".xml.gz");
        WriteAll(data + "skrap.se_" + day + ".xml.gz", junk);
    }
    g_countsSeen.clear();
    g_countedGuide = guide.get();
    g_countedList = &list;
    SetMessageBoxHook(&RecordCountAndMessage);
    CountRecorder recorder;
    ASSERT_NE(nullptr, recorder.m_hWnd);
    recorder.PostMessage(WM_APP);
    // A list on the screen, which does not draw while its rows load.
    ShowWindow(list.m_hWnd, SW_SHOWNA);
    UpdateWindow(list.m_hWnd);

    EXPECT_TRUE(guide->RebuildList());
    // Two boxes a day, and the posted message during the first fetch.
    ASSERT_EQ(5u, g_countsSeen.size());
    for (const CountSeen& seen : g_countsSeen) {
        EXPECT_EQ(seen.rows, seen.listed);
        EXPECT_GT(seen.rows, 0);
        EXPECT_TRUE(seen.visible) << "the list may draw whenever messages are dispatched";
    }
    EXPECT_EQ(guide->programmes.GetSize(), list.GetItemCount());
    // Shown again, with the new rows to be drawn at the next paint.
    EXPECT_TRUE(IsWindowVisible(list.m_hWnd));
    RECT update;
    EXPECT_TRUE(GetUpdateRect(list.m_hWnd, &update, FALSE));
    EXPECT_NE(nullptr, Find("Sportspegeln"));  // fetched for kanal2.se
}

// A rebuild reads a file again only when its size or write time changed;
// a file it cannot read is told at each rebuild, as ever.
TEST_F(Schedules, RebuildKeepsTheTextOfFilesThatStayTheSame)
{
    AddChannel("kanal1.se", "Kanal 1", true);
    const CString today = data + "kanal1.se_2005-03-28.xml.gz";
    CacheFixture("channels-only.xml", "kanal1.se_2005-03-27.xml.gz");
    CacheFixture("kanal1_2005-03-28.xml.gz", "kanal1.se_2005-03-28.xml.gz");
    SetModified(today, CTime(2005, 3, 28, 6, 0, 0));
    ASSERT_TRUE(guide->RebuildList());
    const int rows = guide->programmes.GetSize();
    ASSERT_GT(rows, 0);

    // Held open with no sharing, it could not be opened: it is not.
    HANDLE held = CreateFileA(today, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    ASSERT_TRUE(guide->RebuildList());
    CloseHandle(held);
    EXPECT_TRUE(g_shown.empty()) << g_shown.front().text;
    EXPECT_EQ(rows, guide->programmes.GetSize());

    // Another write time: read again, and its damage told at each rebuild.
    const std::string original = ReadAll(today.c_str());
    std::string damaged = original.substr(0, 10) + std::string(original.size() - 10, '\xFF');
    WriteAll(today, damaged);
    SetModified(today, CTime(2005, 3, 28, 6, 30, 0));
    for (int round = 0; round < 2; ++round) {
        g_shown.clear();
        guide->RebuildList();
        EXPECT_EQ(1u, g_shown.size()) << round;
        EXPECT_EQ(0, guide->programmes.GetSize()) << round;
    }
    // Good again, with its old size and time: read again.
    WriteAll(today, original);
    SetModified(today, CTime(2005, 3, 28, 6, 0, 0));
    g_shown.clear();
    guide->RebuildList();
    EXPECT_TRUE(g_shown.empty());
    EXPECT_EQ(rows, guide->programmes.GetSize());
    // Another file under the same name and time, of another size (one
    // with no programme).
    CacheFixture("channels-only.xml", "kanal1.se_2005-03-28.xml.gz");
    SetModified(today, CTime(2005, 3, 28, 6, 0, 0));
    guide->RebuildList();
    EXPECT_EQ(0, guide->programmes.GetSize());
    EXPECT_TRUE(g_shown.empty());
}

// The list that draws is told its new rows as they come, at most every
// 200 ms, not after each file.
class ItemCountList : public CountingList {
public:
    int counts = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == LVM_SETITEMCOUNT)
            ++counts;
        return CountingList::WindowProc(message, wParam, lParam);
    }
};

TEST_F(Schedules, RebuildTellsTheListItsRowsAtMostEvery200Ms)
{
    ItemCountList counted;
    counted.SubclassWindow(CreateWindowExA(0, WC_LISTVIEWA, "", WS_POPUP | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA,
                                           0, 0, 640, 300, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr));
    guide->listCtrl = &counted;
    AddChannel("kanal1.se", "Kanal 1", true);
    AddChannel("kanal2.se", "Kanal 2", true);
    const DWORD start = GetTickCount();
    ASSERT_TRUE(guide->RebuildList());
    const DWORD took = GetTickCount() - start;
    guide->listCtrl = &list;
    // The count emptied at the start and the full one at the end, and one
    // for each 200 ms the fetches took.
    EXPECT_LE(counted.counts, 2 + static_cast<int>(took / 200) + 1) << took << " ms";
    EXPECT_EQ(guide->programmes.GetSize(), counted.GetItemCount());
    EXPECT_TRUE(IsWindowVisible(counted.m_hWnd));
    EXPECT_TRUE(g_shown.empty());
    counted.DestroyWindow();
}

TEST_F(Schedules, RebuildAskedForDuringAQuietHourlyCheckRunsOnceRightAfter)
{
    AddChannel("kanal1.se", "Kanal 1", true);
    CacheFixture("channels-only.xml", "kanal1.se_2005-03-27.xml.gz");
    CacheFixture("kanal1_2005-03-28.xml.gz", "kanal1.se_2005-03-28.xml.gz");
    // Older than the server's copy and held open, so that the fetched copy
    // cannot replace it: the check transfers the file, dispatching messages
    // meanwhile, and ends with nothing changed.
    CString today = data + "kanal1.se_2005-03-28.xml.gz";
    SetModified(today, CTime(2001, 1, 1, 0, 0, 0));
    HANDLE held = CreateFileA(today, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    Interrupter interrupter(guide.get(), false, true);
    interrupter.PostMessage(WM_APP);

    EXPECT_FALSE(guide->UpdateSchedules());
    EXPECT_EQ(1, interrupter.runs);
    EXPECT_FALSE(interrupter.rebuildResult);
    // The rebuild that waited ran right after the check, and only then.
    EXPECT_EQ(1, list.rebuilds);
    EXPECT_EQ(3, guide->programmes.GetSize());
    guide->RebuildList();
    EXPECT_EQ(2, list.rebuilds);
    EXPECT_EQ(3, guide->programmes.GetSize());
    EXPECT_TRUE(g_shown.empty());
    CloseHandle(held);
}

// What a hotel's or a login portal's network answers in place of any file.
const char kLoginPage[] =
    "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Logga in</title></head>\n"
    "<body><h1>V\xe4lkommen till hotellets n\xe4tverk</h1><form action=\"/login\" method=\"post\">"
    "<input name=\"rum\"><button>Logga in</button></form></body></html>\n";

// What the user is told of a channel list without a channel from server.
std::string EmptyListMessage(const char* server)
{
    return std::string("Kanallistan från http://") + server +
           "/xmltv/channels.xml.gz innehåller inga kanaler; servern kan ha svarat med en annan sida, till exempel en "
           "inloggningssida. Kanalerna och kanalvalen från förut behålls. Välj \"Uppdatera kanallistan\" i "
           "Inställningar för att hämta listan på nytt.";
}

// The channel list: the parse rules, the Swedish order, the fetch and
// every way the list can fail to arrive.
class ChannelList : public Schedules {
protected:
    void SetUp() override
    {
        Schedules::SetUp();
        // No listings server answers on this address: fetches give 0 at once.
        guide->server = "127.0.0.9";
        CString locale = setlocale(LC_ALL, "Swedish");
        ASSERT_FALSE(locale.IsEmpty()) << "the C runtime lacks the Swedish locale";
    }
    void TearDown() override
    {
        setlocale(LC_ALL, "C");
        Schedules::TearDown();
    }

    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const CChannel& c : guide->channels)
            names.push_back(c.name.c_str());
        return names;
    }
};

TEST_F(ChannelList, ReadsEachChannelAndSortsBySwedishCollation)
{
    if (GetACP() != 1252)
        GTEST_SKIP() << "the fixture's names are Windows-1252; the ANSI code page is " << GetACP();
    CacheFixture("channels.xml", "channels.xml.gz");
    ASSERT_TRUE(guide->UpdateChannelList());
    EXPECT_TRUE(g_shown.empty());
    EXPECT_TRUE(guide->statusShowsClock);

    // Å, Ä and Ö come after Z; case does not decide before the letters do.
    std::vector<std::string> expected = {"",     "alfa & omega", "Beta",  "Gamma", "Utan id",
                                         "Zeta", "\xc5land",     "\xc4ngby", "\xd6stra"};
    EXPECT_EQ(expected, Names());

    struct Expected {
        const char* id;
        const char* name;
        const char* icon;
    } channels[] = {
        {"zeta.se", "Zeta", "http://bild.example/zeta.png"},
        {"ostra.se", "\xd6stra", ""},             // no icon
        {"angby.se", "\xc4ngby", ""},             // the icon before the name is not taken
        {"aland.se", "\xc5land", "aland.png"},    // the first of two names
        {"", "Utan id", ""},
        {"tom.se", "", ""},
    };
    for (const Expected& e : channels) {
        ASSERT_EQ(1u, guide->channelIndex.count(e.id)) << e.id;
        const CChannel& c = guide->channels[guide->channelIndex[e.id]];
        EXPECT_STREQ(e.id, c.id);
        EXPECT_STREQ(e.name, c.name) << e.id;
        EXPECT_STREQ(e.icon, c.icon) << e.id;
        EXPECT_FALSE(c.on) << e.id;
    }
    // Both records of a doubled id stay; the index points to the later one.
    EXPECT_EQ(9, guide->channels.GetSize());
    EXPECT_EQ(8u, guide->channelIndex.size());
    EXPECT_STREQ("Gamma", guide->channels[guide->channelIndex["dubbel.se"]].name);
    EXPECT_STREQ("dubbel.se", guide->channels[2].id);
}

TEST_F(ChannelList, Utf8ListAndReferencesReadAsWindows1252)
{
    WriteAll(data + "channels.xml.gz",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n"
             "<channel id=\"sv.se\"><display-name>SVT \xc3\x85ret runt</display-name></channel>\n"
             "<channel id=\"ref.se\"><display-name>P&#229; v&#xE4;g &amp;#246;</display-name></channel>\n"
             "</tv>\n");
    ASSERT_TRUE(guide->UpdateChannelList());
    EXPECT_TRUE(g_shown.empty());
    ASSERT_EQ(1u, guide->channelIndex.count("sv.se"));
    EXPECT_STREQ("SVT \xc5ret runt", guide->channels[guide->channelIndex["sv.se"]].name);
    EXPECT_STREQ("P\xe5 v\xe4g &#246;", guide->channels[guide->channelIndex["ref.se"]].name);
}

TEST_F(ChannelList, MissingListIsFetched)
{
    guide->server = kServer;
    // Even without the cache folder: the fetch makes it.
    RemoveDirectoryA(folder + "data");
    ASSERT_TRUE(guide->UpdateChannelList());
    EXPECT_TRUE(g_shown.empty());
    EXPECT_TRUE(Exists(data + "channels.xml.gz"));
    EXPECT_EQ((std::vector<std::string>{"Kanal 1", "Kanal 2"}), Names());
    EXPECT_STREQ("http://bild.example/kanal1.png", guide->channels[0].icon);
    EXPECT_EQ(1, guide->channelIndex["kanal2.se"]);

    // Current on the server: read from the cache again, nothing to say.
    ASSERT_TRUE(guide->UpdateChannelList());
    EXPECT_TRUE(g_shown.empty());
    EXPECT_EQ(2, guide->channels.GetSize());
}

TEST_F(ChannelList, ListThatCannotBeHad)
{
    const std::string downloadFailed = "Kunde inte ladda ner kanallista.";
    const std::string unreadable = std::string("Kunde inte läsa ") + (data + "channels.xml.gz").c_str();
    enum Cache { none, noFolder, list, junk, broken, noChannel, portal };
    enum After { unchanged, fromCache };
    struct Case {
        const char* what;
        const char* server;
        const char* urlPath;
        Cache cache;
        BOOL result;
        std::vector<std::string> messages;
        After after;
    } cases[] = {
        {"server down, nothing cached", "127.0.0.9", "xmltv", none, FALSE, {downloadFailed}, unchanged},
        {"server down, no cache folder", "127.0.0.9", "xmltv", noFolder, FALSE, {unreadable}, unchanged},
        // Each fetch that is answered with an error says so: the check, the
        // forced fetch and the check of the one retry.
        {"not on the server, nothing cached", kServer, "saknas", none, FALSE,
         {downloadFailed, downloadFailed, downloadFailed}, unchanged},
        {"not on the server, cached", kServer, "saknas", list, TRUE, {downloadFailed}, fromCache},
        {"cached file is no text", "127.0.0.9", "xmltv", junk, FALSE, {"Error converting file to string"}, unchanged},
        // A list that cannot be read leaves the one in use, and its choices.
        {"cached file is no XML", "127.0.0.9", "xmltv", broken, FALSE, {"Error parsing XML"}, unchanged},
        {"cached list holds no channel", "127.0.0.9", "xmltv", noChannel, FALSE, {EmptyListMessage("127.0.0.9")},
         unchanged},
        {"cached login page", "127.0.0.9", "xmltv", portal, FALSE, {"Error parsing XML"}, unchanged},
    };
    std::string junkBytes("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    junkBytes.append(300, '\xff');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteFileA(data + "channels.xml.gz");
        CreateDirectoryA(folder + "data", nullptr);
        switch (c.cache) {
        case none: break;
        case noFolder: ASSERT_TRUE(RemoveDirectoryA(folder + "data")); break;
        case list: CacheFixture("channels.xml", "channels.xml.gz"); break;
        case junk: WriteAll(data + "channels.xml.gz", junkBytes); break;
        case broken: CacheFixture("broken.xml", "channels.xml.gz"); break;
        case noChannel: WriteAll(data + "channels.xml.gz", "<?xml version=\"1.0\"?>\n<tv></tv>\n"); break;
        case portal: WriteAll(data + "channels.xml.gz", kLoginPage); break;
        }
        guide->channels.RemoveAll();
        guide->channelIndex.clear();
        AddChannel("gammal.se", "Gammal", true);
        guide->server = c.server;
        guide->urlPath = c.urlPath;
        g_shown.clear();

        EXPECT_EQ(c.result, guide->UpdateChannelList());
        std::vector<std::string> messages;
        for (const Shown& s : g_shown)
            messages.push_back(s.text);
        EXPECT_EQ(c.messages, messages);
        for (const Shown& s : g_shown) {
            bool download = s.text == downloadFailed;
            EXPECT_EQ(download ? "Error" : "error", s.caption);
            EXPECT_EQ(UINT(download ? MB_ICONEXCLAMATION : MB_OK), s.type);
        }
        switch (c.after) {
        case unchanged:
            ASSERT_EQ(1, guide->channels.GetSize());
            EXPECT_STREQ("gammal.se", guide->channels[0].id);
            EXPECT_TRUE(guide->channels[0].on);
            break;
        case fromCache:
            EXPECT_EQ(9, guide->channels.GetSize());
            break;
        }
        EXPECT_TRUE(Exists(folder + "data"));
        EXPECT_TRUE(guide->statusShowsClock);
    }
}

TEST_F(ChannelList, DamagedListsGiveAMessageOrAConsistentList)
{
    const std::string original = ReadAll(std::string(TEST_DATA_DIR) + "/channels.xml");
    ASSERT_FALSE(original.empty());
    TextDamage damage(20050328);
    for (int round = 0; round < 200; ++round) {
        const std::string damaged = damage.Apply(original, 60);
        WriteAll(data + "channels.xml.gz", damaged);
        g_shown.clear();
        const int channelsBefore = guide->channels.GetSize();
        if (guide->UpdateChannelList()) {
            EXPECT_TRUE(g_shown.empty()) << "round " << round;
        } else {
            ASSERT_EQ(1u, g_shown.size()) << "round " << round;
            EXPECT_TRUE(g_shown[0].text == "Error parsing XML" || g_shown[0].text == "Error converting file to string" ||
                        g_shown[0].text == EmptyListMessage("127.0.0.9"))
                << g_shown[0].text;
            // The list read last stays in use.
            EXPECT_EQ(channelsBefore, guide->channels.GetSize()) << "round " << round;
        }
        // Every id leads to a record with that id.
        for (const CChannel& c : guide->channels) {
            ASSERT_EQ(1u, guide->channelIndex.count(c.id)) << "round " << round;
            const int at = guide->channelIndex[c.id];
            ASSERT_TRUE(at >= 0 && at < guide->channels.GetSize()) << "round " << round;
            EXPECT_EQ(c.id, guide->channels[at].id) << "round " << round;
        }
        EXPECT_LE(guide->channelIndex.size(), guide->channels.size());
    }
}

TEST_F(ChannelList, ChoicesOfChannelsTheListLacksAreKept)
{
    auto channelLines = [this] {
        std::string lines, text = ReadAll((data + "settings.xml").c_str());
        for (size_t at = text.find("<channel "); at != std::string::npos; at = text.find("<channel ", at + 1))
            lines += text.substr(at, text.find("\r\n", at) - at) + "\n";
        return lines;
    };
    // Saved while the list held all three channels.
    WriteAll(data + "settings.xml",
             "<settings>\r\n<channel id=\"kanal1.se\" on=\"1\"/>\r\n<channel id=\"kanal2.se\" on=\"0\"/>\r\n"
             "<channel id=\"borta.se\" on=\"1\"/>\r\n<days amount=\"2\"/>\r\n<column id=\"0\" justify=\"1\"/>\r\n"
             "</settings>\r\n");
    const std::string all =
        "<channel id=\"kanal1.se\" on=\"1\"/>\n<channel id=\"kanal2.se\" on=\"0\"/>\n<channel id=\"borta.se\" on=\"1\"/>\n";

    // The server is down and nothing is cached: a save keeps every choice.
    EXPECT_FALSE(guide->UpdateChannelList());
    EXPECT_TRUE(guide->channels.empty());
    EXPECT_TRUE(guide->LoadSettings());
    EXPECT_EQ(2, guide->days);
    EXPECT_TRUE(guide->SaveSettings());
    EXPECT_EQ(all, channelLines());

    // The server leaves borta.se out today: the choices apply to the listed
    // channels, and that of borta.se is written back after them.
    guide->server = kServer;
    ASSERT_TRUE(guide->UpdateChannelList());
    EXPECT_TRUE(guide->LoadSettings());
    ASSERT_EQ(2, guide->channels.GetSize());
    EXPECT_TRUE(guide->channels[0].on);
    EXPECT_FALSE(guide->channels[1].on);
    EXPECT_TRUE(guide->SaveSettings());
    EXPECT_EQ(all, channelLines());

    // Tomorrow it lists it again, chosen as before, with no load between.
    guide->server = "127.0.0.9";
    WriteAll(data + "channels.xml.gz",
             "<tv><channel id=\"borta.se\"><display-name>Borta</display-name></channel>"
             "<channel id=\"kanal1.se\"><display-name>Kanal 1</display-name></channel>"
             "<channel id=\"kanal2.se\"><display-name>Kanal 2</display-name></channel></tv>");
    ASSERT_TRUE(guide->UpdateChannelList());
    ASSERT_EQ(3, guide->channels.GetSize());
    EXPECT_STREQ("borta.se", guide->channels[0].id);
    EXPECT_TRUE(guide->channels[0].on);
    EXPECT_TRUE(guide->channels[1].on);
    EXPECT_FALSE(guide->channels[2].on);
    EXPECT_TRUE(guide->SaveSettings());
    const std::string listed =
        "<channel id=\"borta.se\" on=\"1\"/>\n<channel id=\"kanal1.se\" on=\"1\"/>\n<channel id=\"kanal2.se\" on=\"0\"/>\n";
    EXPECT_EQ(listed, channelLines());

    // Then a damaged list: the one in use stays, and so does every choice.
    CacheFixture("broken.xml", "channels.xml.gz");
    g_shown.clear();
    EXPECT_FALSE(guide->UpdateChannelList());
    EXPECT_EQ(1u, g_shown.size());
    EXPECT_EQ(3, guide->channels.GetSize());
    EXPECT_STREQ("Borta", guide->ChannelName("borta.se"));
    EXPECT_TRUE(guide->SaveSettings());
    EXPECT_EQ(listed, channelLines());
    EXPECT_TRUE(guide->LoadSettings());
    EXPECT_TRUE(guide->SaveSettings());
    EXPECT_EQ(listed, channelLines());
}

// The server answers channels.xml.gz with 200 and something that is no
// channel list (tests/http_test_server.py on 127.0.0.2): neither the cached
// list nor the settings file loses a byte, and the list stays in use.
TEST_F(ChannelList, LoginPageOrEmptyListFromTheServerCostsNothing)
{
    for (const char* answer : {"loginpage", "emptytv"}) {
        SCOPED_TRACE(answer);
        // The day before: the list read from the cache, a choice applied,
        // one kept for a channel the list lacks, and all of it saved.
        CacheFixture("channels.xml", "channels.xml.gz");
        SetModified(data + "channels.xml.gz", CTime(2005, 3, 1, 12, 0, 0));
        WriteAll(data + "settings.xml",
                 "<settings><channel id=\"zeta.se\" on=\"1\"/><channel id=\"borta.se\" on=\"1\"/>"
                 "<remind wav=\"\" minutes=\"5\" method=\"popup\"/></settings>");
        std::string savedBefore;
        {
            CGuide before(nullptr, nullptr, nullptr);
            g_programFolder = folder;
            before.server = "127.0.0.9";
            ASSERT_TRUE(before.LoadSettings());
            ASSERT_TRUE(before.UpdateChannelList());
            before.server = "127.0.0.2";
            before.urlPath = answer;
            ASSERT_TRUE(before.SaveSettings());
            savedBefore = ReadAll((data + "settings.xml").c_str());
        }
        const std::string cachedBefore = ReadAll((data + "channels.xml.gz").c_str());
        CFileStatus statusBefore;
        ASSERT_TRUE(CFile::GetStatus(data + "channels.xml.gz", statusBefore));

        // The program starts behind the portal.
        CGuide starting(nullptr, nullptr, nullptr);
        g_programFolder = folder;
        ASSERT_TRUE(starting.LoadSettings());
        ASSERT_STREQ("127.0.0.2", starting.server);
        g_shown.clear();
        starting.UpdateChannelList();
        ASSERT_EQ(9, starting.channels.GetSize());
        EXPECT_TRUE(starting.channels[starting.channelIndex["zeta.se"]].on);
        EXPECT_TRUE(starting.SaveSettings());

        EXPECT_TRUE(ReadAll((data + "settings.xml").c_str()) == savedBefore) << ReadAll((data + "settings.xml").c_str());
        EXPECT_TRUE(ReadAll((data + "channels.xml.gz").c_str()) == cachedBefore);
        // The user learns that the server sent no channel list, once.
        ASSERT_EQ(1u, g_shown.size());
        EXPECT_NE(std::string::npos, g_shown[0].text.find("innehåller inga kanaler")) << g_shown[0].text;
        EXPECT_NE(std::string::npos, g_shown[0].text.find("http://127.0.0.2/")) << g_shown[0].text;
        // Its time too: the next check still fetches a list newer than it.
        CFileStatus statusAfter;
        ASSERT_TRUE(CFile::GetStatus(data + "channels.xml.gz", statusAfter));
        EXPECT_EQ(statusBefore.m_mtime, statusAfter.m_mtime);
    }
}

}
