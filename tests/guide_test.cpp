#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "controls/GuideListCtrl.h"
#include "framework/Globals.h"
#include "framework/Win.h"
#include "guide/Guide.h"
#include "tests/ProgramFolder.h"

namespace {

// Wine takes the computer's time zone from TZ (ctest sets a zone with
// daylight saving time), but the C runtime would read TZ itself and make
// nothing of "Europe/Stockholm": it must use the system's zone.
const bool g_systemZone = [] {
    _putenv("TZ=");
    _tzset();
    return true;
}();

CReminder MakeReminder(const char* title, time_t start)
{
    CReminder r;
    r.title = title;
    r.start = CTime(start);
    r.end = CTime(start + 1800);
    r.channel = "SVT1";
    return r;
}

TEST(GuideStore, FreshGuideHoldsTheDefaults)
{
    CGuide guide(nullptr, nullptr, nullptr);
    EXPECT_EQ(2, guide.osdJustify);
    EXPECT_EQ(98, guide.osdX);
    EXPECT_EQ(93, guide.osdY);
    EXPECT_EQ(1, guide.osdTime);
    EXPECT_STREQ("-37,0,0,0,700,0,0,0,0,3,2,1,34,Verdana,8388608", guide.osdFont.ToString());
    EXPECT_EQ(RGB(0, 0, 128), guide.osdFont.GetColor());
    EXPECT_TRUE(guide.statusShowsClock);
    EXPECT_STREQ("xmltv", guide.urlPath);
    EXPECT_STREQ("localhost", guide.server);
    EXPECT_EQ(0, guide.sortKey);
    EXPECT_TRUE(guide.sortAscending);
    EXPECT_EQ(5, guide.remindMinutes);
    EXPECT_EQ(1, guide.days);
    EXPECT_EQ(1, guide.remindMethod);
    EXPECT_STREQ("", guide.wavFile);
    EXPECT_STREQ("%a %#d/%#m", guide.dateFormat);
    for (int justify : guide.columnJustify)
        EXPECT_EQ(2, justify);
    EXPECT_EQ(0, guide.checkUpdates);
    EXPECT_TRUE(guide.favourites.empty());
    EXPECT_TRUE(guide.reminders.empty());
    EXPECT_TRUE(guide.programmes.empty());
    EXPECT_TRUE(guide.channels.empty());
    EXPECT_TRUE(guide.channelIndex.empty());
    EXPECT_STREQ("http://localhost/xmltv", guide.GetBaseUrl());
}

TEST(GuideStore, BaseUrlJoinsServerAndPath)
{
    CGuide guide(nullptr, nullptr, nullptr);
    guide.server = "tabla.example.se";
    guide.urlPath = "listor/xmltv";
    EXPECT_STREQ("http://tabla.example.se/listor/xmltv", guide.GetBaseUrl());
}

TEST(GuideStore, ProgramFolderIsTheProgramFilesFolderWithBackslash)
{
    CGuide guide(nullptr, nullptr, nullptr);
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, sizeof path);
    CString full(path);
    CString expected = full.Left(full.ReverseFind('\\') + 1);
    EXPECT_STREQ(expected, g_programFolder);
    ASSERT_GT(g_programFolder.GetLength(), 3);
    EXPECT_EQ('\\', g_programFolder[g_programFolder.GetLength() - 1]);
}

TEST(GuideStore, RemindersKeepTheirOrder)
{
    CGuide guide(nullptr, nullptr, nullptr);
    CProgramFolder folder("guide", true);
    guide.AddReminder(MakeReminder("A", 1000), FALSE);
    guide.AddReminder(MakeReminder("B", 2000), FALSE);
    guide.AddReminder(MakeReminder("C", 3000), FALSE);
    ASSERT_EQ(3, guide.reminders.GetSize());
    guide.RemoveReminder(1);
    ASSERT_EQ(2, guide.reminders.GetSize());
    EXPECT_STREQ("A", guide.reminders[0].title);
    EXPECT_STREQ("C", guide.reminders[1].title);
    EXPECT_EQ(CTime(3000), guide.reminders[1].start);
    // Out-of-range positions leave the list alone.
    guide.RemoveReminder(2);
    guide.RemoveReminder(-1);
    EXPECT_EQ(2, guide.reminders.GetSize());
}

TEST(GuideStore, AddedReminderIsACopy)
{
    CGuide guide(nullptr, nullptr, nullptr);
    CReminder r = MakeReminder("Rapport", 5000);
    r.automatic = true;
    guide.AddReminder(r, FALSE);
    r.title = "changed";
    EXPECT_STREQ("Rapport", guide.reminders[0].title);
    EXPECT_TRUE(guide.reminders[0].automatic);
    EXPECT_STREQ("SVT1", guide.reminders[0].channel);
}

TEST(GuideStore, FavouritesAreNotCheckedForDuplicates)
{
    CGuide guide(nullptr, nullptr, nullptr);
    guide.AddFavourite("Rapport", FALSE);
    guide.AddFavourite("Aktuellt", FALSE);
    guide.AddFavourite("Rapport", FALSE);
    ASSERT_EQ(3, guide.favourites.GetSize());
    EXPECT_STREQ("Rapport", guide.favourites[0]);
    EXPECT_STREQ("Aktuellt", guide.favourites[1]);
    EXPECT_STREQ("Rapport", guide.favourites[2]);
}

TEST(GuideStore, LookupOfAnUnknownIdEntersItAsTheFirstChannel)
{
    CGuide guide(nullptr, nullptr, nullptr);
    guide.channelIndex["svt1.svt.se"] = 0;
    guide.channelIndex["tv4.se"] = 1;
    EXPECT_EQ(1, guide.LookupChannel("tv4.se"));
    EXPECT_EQ(0, guide.LookupChannel("okand.se"));
    ASSERT_EQ(1u, guide.channelIndex.count("okand.se"));
    EXPECT_EQ(0, guide.channelIndex["okand.se"]);
    EXPECT_EQ(3u, guide.channelIndex.size());
    // Ids compare byte for byte.
    EXPECT_EQ(0, guide.LookupChannel("TV4.se"));
}

TEST(GuideStore, ConstructorSetsUpTheListColumns)
{
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&icc);
    HWND hwnd = CreateWindowExA(0, WC_LISTVIEWA, "", WS_POPUP | LVS_REPORT | LVS_OWNERDATA, 0, 0, 400, 200,
                                nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(nullptr, hwnd);
    CGuideListCtrl list;
    ASSERT_TRUE(list.SubclassWindow(hwnd));
    {
        CGuide guide(&list, nullptr, nullptr);
        const DWORD ex = static_cast<DWORD>(list.SendMessage(LVM_GETEXTENDEDLISTVIEWSTYLE));
        EXPECT_EQ(DWORD(LVS_EX_FULLROWSELECT | LVS_EX_HEADERDRAGDROP),
                  ex & (LVS_EX_FULLROWSELECT | LVS_EX_HEADERDRAGDROP));
        const char* headers[] = {"Datum", "Tid", "Kanal", "Program", ""};
        for (int i = 0; i < 5; ++i) {
            char text[64] = "?";
            LVCOLUMNA column = {};
            column.mask = LVCF_TEXT | LVCF_FMT | LVCF_WIDTH | LVCF_SUBITEM;
            column.pszText = text;
            column.cchTextMax = sizeof text;
            ASSERT_TRUE(list.SendMessage(LVM_GETCOLUMNA, i, reinterpret_cast<LPARAM>(&column))) << i;
            EXPECT_STREQ(headers[i], text);
            EXPECT_EQ(0, column.cx);
            EXPECT_EQ(i, column.iSubItem);
            // The first column of a list view is always left-aligned by the system.
            if (i > 0) {
                EXPECT_EQ(LVCFMT_CENTER, column.fmt & LVCFMT_JUSTIFYMASK) << i;
            }
        }
        LVCOLUMNA extra = {};
        extra.mask = LVCF_FMT;
        EXPECT_FALSE(list.SendMessage(LVM_GETCOLUMNA, 5, reinterpret_cast<LPARAM>(&extra)));
    }
    list.DestroyWindow();
}

CProgramme MakeProgramme(const char* channelId, const char* title, CTime start, CTime stop, int state)
{
    CProgramme p;
    p.channelId = channelId;
    p.title = title;
    p.start = start;
    p.stop = stop;
    p.timeText = start.Format("%H:%M-") + stop.Format("%H:%M");
    p.state = state;
    return p;
}

void AddChannel(CGuide& guide, const char* id, const char* name, bool on)
{
    CChannel c;
    c.id = id;
    c.name = name;
    c.on = on;
    guide.channelIndex[c.id] = guide.channels.Add(c);
}

TEST(GuideStore, ChannelNameNeverReadsPastTheList)
{
    CGuide guide(nullptr, nullptr, nullptr);
    EXPECT_STREQ("", guide.ChannelName("svt1.se"));  // empty channel list
    AddChannel(guide, "svt1.se", "SVT1", true);
    AddChannel(guide, "tv4.se", "TV4", false);
    guide.channelIndex["borta.se"] = 7;  // its entry is gone
    EXPECT_STREQ("TV4", guide.ChannelName("tv4.se"));
    EXPECT_STREQ("SVT1", guide.ChannelName("svt1.se"));
    EXPECT_STREQ("", guide.ChannelName("borta.se"));
    // An unknown id is not the first channel.
    EXPECT_STREQ("", guide.ChannelName("okand.se"));
    EXPECT_EQ(0, guide.channelIndex["okand.se"]);
}

TEST(GuideDays, NamedByTheLocalCalendar)
{
    // 27 March 2005 had 23 hours and 30 October 25 in Central Europe.
    if ((CTime(2005, 3, 27, 12, 0, 0) - CTime(2005, 3, 26, 12, 0, 0)).GetTotalSeconds() != 23 * 3600)
        GTEST_SKIP() << "needs a Central European time zone (ctest runs this with TZ=Europe/Stockholm)";
    struct Case {
        CTime now;
        int days;
        std::vector<std::string> dates;
    } cases[] = {
        // Adding 24-hour spans would skip the 27th in spring...
        {CTime(2005, 3, 26, 23, 30, 0), 2, {"2005-03-25", "2005-03-26", "2005-03-27"}},
        {CTime(2005, 3, 28, 0, 30, 0), 1, {"2005-03-27", "2005-03-28"}},
        // ...and name the 30th twice in autumn.
        {CTime(2005, 10, 30, 0, 30, 0), 2, {"2005-10-29", "2005-10-30", "2005-10-31"}},
        {CTime(2005, 1, 1, 0, 10, 0), 1, {"2004-12-31", "2005-01-01"}},
        {CTime(2005, 3, 28, 20, 30, 0), 5, {"2005-03-27", "2005-03-28", "2005-03-29", "2005-03-30", "2005-03-31",
                                            "2005-04-01"}},
    };
    CGuide guide(nullptr, nullptr, nullptr);
    AddChannel(guide, "k.se", "K", true);
    AddChannel(guide, "av.se", "Av", false);
    for (const Case& c : cases) {
        g_now = c.now;
        guide.days = c.days;
        std::vector<std::string> names;
        for (const CString& name : guide.NeededScheduleFiles())
            names.push_back(name.c_str());
        std::vector<std::string> expected;
        for (const std::string& date : c.dates)
            expected.push_back("k.se_" + date + ".xml.gz");
        EXPECT_EQ(expected, names) << c.now.Format("%Y-%m-%d %H:%M");
    }
}

class GuideRows : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_now = CTime(2005, 3, 28, 20, 30, 0);
        AddChannel(guide, "k1.se", "Kanal 1", true);
    }
    CTime At(int hour, int minute) const { return CTime(2005, 3, 28, hour, minute, 0); }
    const CReminder* FindReminder(const char* title, CTime start) const
    {
        for (const CReminder& r : guide.reminders)
            if (r.title == title && r.start == start)
                return &r;
        return nullptr;
    }

    CGuide guide{nullptr, nullptr, nullptr};
    CProgramFolder folder{"guide", true};  // after the guide, which sets g_programFolder
};

TEST_F(GuideRows, FavouritesMarkTheirRowsAndRemindOncePerProgramme)
{
    guide.programmes.Add(MakeProgramme("k1.se", "Rapport", At(21, 0), At(21, 30), PS_COMING));
    guide.programmes.Add(MakeProgramme("okand.se", "Rapport", At(22, 0), At(22, 30), PS_COMING));
    guide.programmes.Add(MakeProgramme("k1.se", "Rapport extra", At(22, 30), At(23, 0), PS_COMING));
    guide.programmes.Add(MakeProgramme("k1.se", "rapport", At(23, 0), At(23, 30), PS_COMING));
    guide.programmes.Add(MakeProgramme("k1.se", "Nyheter", At(20, 0), At(21, 0), PS_REMINDER));
    CReminder own;
    own.title = "Nyheter";
    own.start = At(20, 0);
    own.end = At(21, 0);
    guide.AddReminder(own, FALSE);
    guide.AddFavourite("Rapport", FALSE);
    guide.AddFavourite("Nyheter", FALSE);
    guide.AddFavourite("Rapport", FALSE);

    // Every rebuild marks the favourites again.
    guide.MarkFavourites();
    guide.MarkFavourites();

    const int states[] = {PS_FAVOURITE, PS_FAVOURITE, PS_COMING, PS_COMING, PS_FAVOURITE};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(states[i], guide.programmes[i].state) << guide.programmes[i].title.c_str();
    // One automatic reminder per programme, none beside the user's own.
    ASSERT_EQ(3, guide.reminders.GetSize());
    const CReminder* first = FindReminder("Rapport", At(21, 0));
    ASSERT_NE(nullptr, first);
    EXPECT_TRUE(first->automatic);
    EXPECT_EQ(At(21, 30), first->end);
    EXPECT_STREQ("Kanal 1", first->channel);
    const CReminder* second = FindReminder("Rapport", At(22, 0));
    ASSERT_NE(nullptr, second);
    EXPECT_STREQ("", second->channel);  // a channel the list does not hold
    EXPECT_FALSE(FindReminder("Nyheter", At(20, 0))->automatic);
}

TEST_F(GuideRows, RowsOfAFavouriteThatIsGoneFollowTheClock)
{
    guide.remindMinutes = 5;
    struct Case {
        CTime start, stop;
        int state;
    } cases[] = {
        {At(19, 0), At(20, 0), PS_ENDED},
        {At(20, 0), At(21, 0), PS_RUNNING},
        {At(20, 33), At(21, 0), PS_RUNNING},  // starts within the reminder's minutes
        {At(20, 35), At(21, 0), PS_COMING},
        {At(22, 0), At(23, 0), PS_COMING},
    };
    for (const Case& c : cases)
        guide.programmes.Add(MakeProgramme("k1.se", "Förr favorit", c.start, c.stop, PS_FAVOURITE));
    guide.MarkFavourites();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(cases[i].state, guide.programmes[i].state) << i;
    EXPECT_TRUE(guide.reminders.empty());
}

TEST_F(GuideRows, CellsShowTextColoursAndProgress)
{
    ASSERT_NE(nullptr, setlocale(LC_ALL, "Swedish"));
    guide.programmes.Add(MakeProgramme("k1.se", "Rapport & väder", At(20, 15), At(21, 15), PS_RUNNING));
    guide.programmes.Add(MakeProgramme("okand.se", "Filmen", At(21, 0), At(23, 0), PS_COMING));
    guide.programmes.Add(MakeProgramme("k1.se", "Förut", At(19, 0), At(20, 0), PS_ENDED));
    guide.programmes.Add(MakeProgramme("k1.se", "Påmind", At(22, 0), At(23, 0), PS_REMINDER));
    guide.programmes.Add(MakeProgramme("k1.se", "Favorit", At(20, 0), At(21, 30), PS_FAVOURITE));
    guide.programmes.Add(MakeProgramme("k1.se", "Halvvägs", At(20, 0), At(21, 30), PS_RUNNING));

    const COLORREF none = CLR_DEFAULT, grey = 0xE6E6E6;
    struct Case {
        int row, column;
        const char* text;
        COLORREF textColor, bkColor;
    } cases[] = {
        {0, 0, "mån 28/3", 0xC80000, grey},
        {0, 1, "20:15-21:15", 0xC80000, grey},
        {0, 2, "Kanal 1", 0xC80000, grey},
        {0, 3, "Rapport & väder", 0xC80000, grey},
        {1, 2, "", none, none},  // a channel the list does not hold
        {1, 3, "Filmen", none, none},
        {2, 3, "Förut", 0x969696, grey},
        {3, 3, "Påmind", 0x0A0AFF, none},
        {4, 3, "Favorit", 0x0A0AFF, grey},
        {4, 4, "", 0x0A0AFF, grey},
        {0, 5, "", 0xC80000, grey},
    };
    for (const Case& c : cases) {
        CListCell cell;
        guide.GetCellInfo(cell, c.row, c.column);
        SCOPED_TRACE(testing::Message() << "row " << c.row << " column " << c.column);
        EXPECT_STREQ(c.text, cell.text);
        EXPECT_EQ(c.textColor, cell.textColor);
        EXPECT_EQ(c.bkColor, cell.bkColor);
        if (c.column != 4) {
            EXPECT_EQ(-1, cell.progressMax);
        }
    }

    // A running programme 15 minutes into an hour shows a bar at 25; one an
    // hour into 90 minutes at 34 (the share left is cut toward zero).
    struct Bar {
        int row, pos;
    } bars[] = {{0, 25}, {5, 34}};
    for (const Bar& b : bars) {
        CListCell cell;
        guide.GetCellInfo(cell, b.row, 4);
        EXPECT_STREQ("", cell.text);
        EXPECT_EQ(100, cell.progressMax);
        EXPECT_EQ(b.pos, cell.progressPos);
        EXPECT_EQ(COLORREF(0xDCB4B4), cell.progressColor);
        EXPECT_EQ(UINT(EDGE_BUMP), cell.progressEdge);
        EXPECT_EQ(1, cell.plainLook);
    }

    // A row the list asks for while a rebuild has emptied the rows stays blank.
    CListCell gone;
    guide.GetCellInfo(gone, 6, 3);
    guide.GetCellInfo(gone, -1, 3);
    EXPECT_STREQ("", gone.text);
    EXPECT_EQ(CLR_DEFAULT, gone.textColor);
    setlocale(LC_ALL, "C");
}

TEST_F(GuideRows, ChannelCellsCarryTheirCheckBox)
{
    AddChannel(guide, "k2.se", "Kanal 2", false);
    CListCell on, off, gone;
    guide.GetChannelCellInfo(on, 0);
    guide.GetChannelCellInfo(off, 1);
    guide.GetChannelCellInfo(gone, 2);
    EXPECT_STREQ("Kanal 1", on.text);
    EXPECT_EQ(1, on.hasCheckbox);
    EXPECT_EQ(UINT(DFCS_BUTTONCHECK | DFCS_CHECKED), on.checkState);
    EXPECT_EQ(1, on.plainLook);
    EXPECT_EQ(COLORREF(0xE6E6E6), on.bkColor);
    EXPECT_STREQ("Kanal 2", off.text);
    EXPECT_EQ(UINT(DFCS_BUTTONCHECK), off.checkState);
    EXPECT_EQ(1, off.hasCheckbox);
    EXPECT_EQ(CLR_DEFAULT, off.bkColor);
    EXPECT_EQ(0, gone.hasCheckbox);
}

TEST_F(GuideRows, SortingFollowsTheHeaderClicks)
{
    AddChannel(guide, "k2.se", "Kanal 2", true);
    // Letters name the rows; at 20:30 the first four run: A and B half-way,
    // D two thirds, E a twelfth.
    struct Row {
        const char* name;
        const char* channel;
        const char* title;
        CTime start, stop;
    } rows[] = {
        {"A", "k2.se", "Beta", At(20, 0), At(21, 0)},
        {"B", "k1.se", "Alfa", At(20, 0), At(21, 0)},
        {"C", "k1.se", "Alfa", At(21, 0), At(22, 0)},
        {"D", "k1.se", "Gamma", At(20, 10), At(20, 40)},
        {"E", "k2.se", "Alfa", At(20, 25), At(21, 25)},
        {"F", "k1.se", "Beta", At(21, 0), At(21, 30)},
    };
    for (const Row& r : rows) {
        CProgramme p = MakeProgramme(r.channel, r.title, r.start, r.stop, PS_COMING);
        p.desc = r.name;
        guide.programmes.Add(p);
    }
    auto order = [this] {
        std::string names;
        for (const CProgramme& p : guide.programmes)
            names += p.desc.c_str();
        return names;
    };

    struct Step {
        int key;
        int sortKey;
        bool ascending;
        const char* order;
    } steps[] = {
        {-1, 0, true, "BADECF"},  // start, then channel id, then title
        {0, 0, false, "FCEDAB"},  // the current key again: the other way
        {1, 1, false, "EAFCDB"},  // a new key keeps the direction
        {1, 1, true, "BDCFAE"},   // channel id, then start, then title
        {2, 2, true, "BCEFAD"},   // title, then channel id, then start
        {3, 3, true, "DBAECF"},   // furthest along first; not started by start
        {3, 3, false, "FCEABD"},
        {-1, 3, false, "FCEABD"},
        {7, 7, false, "FCEABD"},  // no such key: nothing moves
    };
    for (const Step& step : steps) {
        guide.SortProgrammes(step.key);
        EXPECT_EQ(step.sortKey, guide.sortKey) << "key " << step.key;
        EXPECT_EQ(step.ascending, guide.sortAscending) << "key " << step.key;
        EXPECT_EQ(step.order, order()) << "key " << step.key;
    }
}

}
