/*
 * Exercises the TV guide object, CGuide, from its defaults through its reminders, favourites,
 * channels and sorting to its settings file and the list view that shows it. Plain tests build a
 * guide with null pointers and no window. The fixtures add a fixed clock, a temporary program
 * folder or a real parent and list window. Constructing a guide sets the global g_programFolder,
 * so a program folder must be set up after the guide it serves. The clock g_now, the message box
 * hook, the recorded messages in g_shown and the C locale are global too, so a test that depends
 * on one must set it and undo what would disturb the next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/GuideListCtrl.h"
#include "framework/Globals.h"
#include "framework/MessageBox.h"
#include "framework/Win.h"
#include "guide/Guide.h"
#include "tests/PngFile.h"
#include "tests/ProgramFolder.h"
#include "tests/TextDamage.h"

namespace {

// Wine takes the computer's time zone from TZ (ctest sets a zone with
// daylight saving time), but the C runtime would read TZ itself and make
// nothing of "Europe/Stockholm": it must use the system's zone.
const bool g_systemZone = [] {
    // The variable must be emptied before _tzset, which reads it. The lambda runs while the
    // globals are initialised, so the zone is settled before a test converts a local time.
    _putenv("TZ=");
    _tzset();
    return true;
}();

// Builds a half-hour reminder from raw seconds: a start of 1000 gives an end of 2800. The
// automatic flag keeps the value CReminder gives it, so a test that needs it sets it itself.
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
    // The three null pointers stand where a test with a window passes its list first, so the guide
    // must work on its data with no list to update.
    CGuide guide(nullptr, nullptr, nullptr);
    EXPECT_EQ(2, guide.osdJustify);
    EXPECT_EQ(98, guide.osdX);
    EXPECT_EQ(93, guide.osdY);
    EXPECT_EQ(1, guide.osdTime);
    EXPECT_STREQ("-37,0,0,0,700,0,0,0,0,3,2,1,34,Verdana,8388608", guide.osdFont.ToString());
    // The colour is the last number of the font string: 8388608 is 128 * 65536, and a COLORREF
    // keeps blue in its third byte, hence RGB(0, 0, 128).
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
    // With nothing else set, the address is made from the default server and path checked above.
    EXPECT_STREQ("http://localhost/xmltv", guide.GetBaseUrl());
}

TEST(GuideStore, BaseUrlJoinsServerAndPath)
{
    CGuide guide(nullptr, nullptr, nullptr);
    // Neither part carries a slash at the join or a scheme; GetBaseUrl has to supply both.
    guide.server = "tabla.example.se";
    guide.urlPath = "listor/xmltv";
    EXPECT_STREQ("http://tabla.example.se/listor/xmltv", guide.GetBaseUrl());
}

TEST(GuideStore, ProgramFolderIsTheProgramFilesFolderWithBackslash)
{
    // The guide is not used by name below: constructing it is what fills g_programFolder.
    CGuide guide(nullptr, nullptr, nullptr);
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, sizeof path);
    CString full(path);
    // ReverseFind gives the position of the last backslash, and adding 1 keeps that backslash: in
    // "C:\a\t.exe" it is at 4, so Left(5) gives "C:\a\".
    CString expected = full.Left(full.ReverseFind('\\') + 1);
    EXPECT_STREQ(expected, g_programFolder);
    // Stops the test before the next line would index an empty string at -1; a length above 3 also
    // rules out a bare drive root such as "C:\".
    ASSERT_GT(g_programFolder.GetLength(), 3);
    EXPECT_EQ('\\', g_programFolder[g_programFolder.GetLength() - 1]);
}

TEST(GuideStore, RemindersKeepTheirOrder)
{
    CGuide guide(nullptr, nullptr, nullptr);
    // RemoveReminder takes no save flag and writes the settings file itself, as
    // ChangesAreWrittenAtOnce shows, so this test needs a folder of its own to write to.
    CProgramFolder folder("guide", true);
    // The second argument asks for the settings to be saved at once; FALSE changes the list in
    // memory.
    guide.AddReminder(MakeReminder("A", 1000), FALSE);
    guide.AddReminder(MakeReminder("B", 2000), FALSE);
    guide.AddReminder(MakeReminder("C", 3000), FALSE);
    // ASSERT rather than EXPECT wherever later lines index the list: with the wrong size they
    // would read outside it.
    ASSERT_EQ(3, guide.reminders.GetSize());
    guide.RemoveReminder(1);
    ASSERT_EQ(2, guide.reminders.GetSize());
    EXPECT_STREQ("A", guide.reminders[0].title);
    EXPECT_STREQ("C", guide.reminders[1].title);
    EXPECT_EQ(CTime(3000), guide.reminders[1].start);
    // Out-of-range positions leave the list alone.
    guide.RemoveReminder(2);
    // With two reminders left the valid positions are 0 and 1, so the calls try one past the end
    // and one before the start.
    guide.RemoveReminder(-1);
    EXPECT_EQ(2, guide.reminders.GetSize());
}

TEST(GuideStore, AddedReminderIsACopy)
{
    CGuide guide(nullptr, nullptr, nullptr);
    CReminder r = MakeReminder("Rapport", 5000);
    r.automatic = true;
    guide.AddReminder(r, FALSE);
    // Were the stored reminder tied to r, this change would show up in the list below.
    r.title = "changed";
    EXPECT_STREQ("Rapport", guide.reminders[0].title);
    EXPECT_TRUE(guide.reminders[0].automatic);
    EXPECT_STREQ("SVT1", guide.reminders[0].channel);
}

// A second copy of a favourite would make a second reminder of each of its
// programmes, and the first removal would leave the title a favourite.
TEST(GuideStore, AddFavouriteRefusesATitleAlreadyAFavourite)
{
    CGuide guide(nullptr, nullptr, nullptr);
    guide.AddFavourite("Rapport", FALSE);
    guide.AddFavourite("Aktuellt", FALSE);
    guide.AddFavourite("Rapport", FALSE);
    guide.AddFavourite("rapport", FALSE);  // titles compare byte for byte
    // Four calls leave three entries: the exact repeat is refused, while "rapport" differs in its
    // first byte and is a title of its own. The refused call does not move the first "Rapport"
    // either.
    ASSERT_EQ(3, guide.favourites.GetSize());
    EXPECT_STREQ("Rapport", guide.favourites[0]);
    EXPECT_STREQ("Aktuellt", guide.favourites[1]);
    EXPECT_STREQ("rapport", guide.favourites[2]);
}

TEST(GuideStore, LookupOfAnUnknownIdEntersItAsTheFirstChannel)
{
    CGuide guide(nullptr, nullptr, nullptr);
    guide.channelIndex["svt1.svt.se"] = 0;
    guide.channelIndex["tv4.se"] = 1;
    EXPECT_EQ(1, guide.LookupChannel("tv4.se"));
    // An unknown id yields 0, the same answer as for the real first channel, so a caller cannot
    // tell the two apart by the result. ChannelName has to make that distinction itself.
    EXPECT_EQ(0, guide.LookupChannel("okand.se"));
    // Uses count because operator[] would enter the id and so prove nothing; once this holds, the
    // next line can use operator[] without adding an entry.
    ASSERT_EQ(1u, guide.channelIndex.count("okand.se"));
    EXPECT_EQ(0, guide.channelIndex["okand.se"]);
    // The two ids set above and "okand.se"; finding "tv4.se" added nothing.
    EXPECT_EQ(3u, guide.channelIndex.size());
    // Ids compare byte for byte.
    EXPECT_EQ(0, guide.LookupChannel("TV4.se"));
}

TEST(GuideStore, ConstructorSetsUpTheListColumns)
{
    // The list view window class must be registered before the window is created, or
    // CreateWindowExA returns null.
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&icc);
    // LVS_OWNERDATA makes the list virtual: it stores no rows and asks its owner for the content
    // of the cells it draws.
    HWND hwnd = CreateWindowExA(0, WC_LISTVIEWA, "", WS_POPUP | LVS_REPORT | LVS_OWNERDATA, 0, 0, 400, 200,
                                nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(nullptr, hwnd);
    CGuideListCtrl list;
    ASSERT_TRUE(list.SubclassWindow(hwnd));
    {
        // The guide lives in an inner block so that it is gone before the list window it points to
        // is destroyed.
        CGuide guide(&list, nullptr, nullptr);
        const DWORD ex = static_cast<DWORD>(list.SendMessage(LVM_GETEXTENDEDLISTVIEWSTYLE));
        // Masking with the two wanted styles lets the list carry others without failing the test.
        EXPECT_EQ(DWORD(LVS_EX_FULLROWSELECT | LVS_EX_HEADERDRAGDROP),
                  ex & (LVS_EX_FULLROWSELECT | LVS_EX_HEADERDRAGDROP));
        // The fifth header is empty: that column holds the progress bar.
        const char* headers[] = {"Datum", "Tid", "Kanal", "Program", ""};
        for (int i = 0; i < 5; ++i) {
            // Starts as "?" so that a call that writes no text cannot pass for the empty fifth
            // header.
            char text[64] = "?";
            LVCOLUMNA column = {};
            column.mask = LVCF_TEXT | LVCF_FMT | LVCF_WIDTH | LVCF_SUBITEM;
            column.pszText = text;
            column.cchTextMax = sizeof text;
            ASSERT_TRUE(list.SendMessage(LVM_GETCOLUMNA, i, reinterpret_cast<LPARAM>(&column))) << i;
            EXPECT_STREQ(headers[i], text);
            // The constructor leaves the widths at 0; SizeColumns hands out the room later, once
            // the size of the list counts.
            EXPECT_EQ(0, column.cx);
            EXPECT_EQ(i, column.iSubItem);
            // The first column of a list view is always left-aligned by the system.
            if (i > 0) {
                EXPECT_EQ(LVCFMT_CENTER, column.fmt & LVCFMT_JUSTIFYMASK) << i;
            }
        }
        LVCOLUMNA extra = {};
        extra.mask = LVCF_FMT;
        // Position 5 must fail: together with the loop this shows that there are exactly five
        // columns.
        EXPECT_FALSE(list.SendMessage(LVM_GETCOLUMNA, 5, reinterpret_cast<LPARAM>(&extra)));
        EXPECT_STREQ("Ingen data.", list.emptyText);
    }
    list.DestroyWindow();
}

// Builds a row as a loaded schedule would give it. timeText is put together from the two times, so
// 21:00 and 21:30 give "21:00-21:30". The state is taken as given and not checked against the
// clock, which lets tests set up rows whose state is out of date.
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

// Enters a channel in both places the guide keeps it: Add returns the new position, and
// channelIndex maps the id to it. The two must agree, since a lookup by id ends in an index into
// channels. The first channel gets 0, the next 1.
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
    // Two channels are in the list, so 7 points past its end: ChannelName has to compare the
    // position with the size of the list and answer with an empty name.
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
    // The dates run from yesterday through days - 1 days after today, so days = 2 on 26 March
    // names the 25th, 26th and 27th. Stepping by 24 hours fails there: 26 March 23:30 plus 24
    // hours is 28 March 00:30 summer time, past the 27th. In autumn 30 October 00:30 plus 24 hours
    // is still the 30th, at 23:30.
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
        // A settings file may hold any number: it counts as the nearest of 1 to 5.
        {CTime(2005, 3, 28, 20, 30, 0), 999999999, {"2005-03-27", "2005-03-28", "2005-03-29", "2005-03-30",
                                                    "2005-03-31", "2005-04-01"}},
        {CTime(2005, 3, 28, 20, 30, 0), 6, {"2005-03-27", "2005-03-28", "2005-03-29", "2005-03-30", "2005-03-31",
                                            "2005-04-01"}},
        {CTime(2005, 3, 28, 20, 30, 0), 0, {"2005-03-27", "2005-03-28"}},
        {CTime(2005, 3, 28, 20, 30, 0), INT_MIN, {"2005-03-27", "2005-03-28"}},
    };
    CGuide guide(nullptr, nullptr, nullptr);
    AddChannel(guide, "k.se", "K", true);
    // This channel is off, so its id must not appear among the names: nothing is needed for a
    // channel that is not shown.
    AddChannel(guide, "av.se", "Av", false);
    for (const Case& c : cases) {
        // The guide takes the present time from g_now, so each case moves the clock before it
        // asks.
        g_now = c.now;
        // The number is stored as it stands and limited where it is used: 6 and 999999999 count as
        // 5 and give six names, 0 and INT_MIN count as 1 and give two.
        guide.days = c.days;
        std::vector<std::string> names;
        for (const CString& name : guide.NeededScheduleFiles())
            names.push_back(name.c_str());
        // A name joins the channel id and the date: "k.se_2005-03-25.xml.gz". The comparison
        // covers the order too, oldest day first.
        std::vector<std::string> expected;
        for (const std::string& date : c.dates)
            expected.push_back("k.se_" + date + ".xml.gz");
        EXPECT_EQ(expected, names) << c.now.Format("%Y-%m-%d %H:%M");
    }
}

// Gives its tests a guide with one channel and the clock fixed at 20:30 on 28 March 2005. At()
// makes times on that same day, so a row's state can be read straight from its hours: a start
// after At(20, 30) has not come yet.
class GuideRows : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_now = CTime(2005, 3, 28, 20, 30, 0);
        AddChannel(guide, "k1.se", "Kanal 1", true);
    }
    CTime At(int hour, int minute) const { return CTime(2005, 3, 28, hour, minute, 0); }
    // Looks a reminder up by title and start, the pair that tells the reminders in these tests
    // apart; null if there is none. The pointer leads into the guide's list, so it must be fetched
    // again after the list changes.
    const CReminder* FindReminder(const char* title, CTime start) const
    {
        for (const CReminder& r : guide.reminders)
            if (r.title == title && r.start == start)
                return &r;
        return nullptr;
    }

    // The test framework builds a new fixture object for each test, so no favourite, reminder or
    // row carries over from the one before.
    CGuide guide{nullptr, nullptr, nullptr};
    CProgramFolder folder{"guide", true};  // after the guide, which sets g_programFolder
};

TEST_F(GuideRows, FavouritesMarkTheirRowsAndRemindOncePerProgramme)
{
    guide.programmes.Add(MakeProgramme("k1.se", "Rapport", At(21, 0), At(21, 30), PS_COMING));
    // The same title on a channel the guide does not know is still marked and still gets its
    // reminder, though with an empty channel name.
    guide.programmes.Add(MakeProgramme("okand.se", "Rapport", At(22, 0), At(22, 30), PS_COMING));
    // A title that merely begins with the favourite's must not match, nor must the next one, which
    // differs in case.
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
    // The second pass meets the rows and reminders the first one left. It must recognise its own
    // reminders, or "Rapport" at 21:00 would be announced twice.
    guide.MarkFavourites();

    // The user's own reminder on a favourite stays a reminder the menu can remove.
    const int states[] = {PS_FAVOURITE, PS_FAVOURITE, PS_COMING, PS_COMING, PS_REMINDER};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(states[i], guide.programmes[i].state) << guide.programmes[i].title.c_str();
    // One automatic reminder per programme, none beside the user's own.
    ASSERT_EQ(3, guide.reminders.GetSize());
    // Three in all: the user's own for "Nyheter" and one for each of the two "Rapport" rows, at
    // 21:00 and 22:00.
    const CReminder* first = FindReminder("Rapport", At(21, 0));
    ASSERT_NE(nullptr, first);
    EXPECT_TRUE(first->automatic);
    EXPECT_EQ(At(21, 30), first->end);
    // The reminder carries the channel's name as shown in the list, not the id "k1.se" of the row.
    EXPECT_STREQ("Kanal 1", first->channel);
    const CReminder* second = FindReminder("Rapport", At(22, 0));
    ASSERT_NE(nullptr, second);
    EXPECT_STREQ("", second->channel);  // a channel the list does not hold
    // "Nyheter" is a favourite as well, yet its reminder is still the user's: the marking neither
    // replaced it nor turned it into an automatic one.
    EXPECT_FALSE(FindReminder("Nyheter", At(20, 0))->automatic);
}

// Removing a favourite takes back the automatic reminders it made that have
// not fired, unless another favourite still names the title; the user's own
// reminders stay.
TEST_F(GuideRows, RemovingAFavouriteTakesItsAutomaticRemindersBack)
{
    guide.programmes.Add(MakeProgramme("k1.se", "Rapport", At(21, 0), At(21, 30), PS_COMING));
    guide.programmes.Add(MakeProgramme("k1.se", "Rapport", At(22, 0), At(22, 30), PS_COMING));
    // This row has the user's own reminder, added below for the same title and start, so the
    // favourite makes none for it.
    guide.programmes.Add(MakeProgramme("k1.se", "Rapport", At(23, 0), At(23, 30), PS_REMINDER));
    guide.programmes.Add(MakeProgramme("k1.se", "Nyheter", At(21, 0), At(21, 30), PS_COMING));
    CReminder own;
    own.title = "Rapport";
    own.start = At(23, 0);
    own.end = At(23, 30);
    guide.AddReminder(own, FALSE);
    guide.AddFavourite("Rapport", FALSE);
    guide.AddFavourite("Nyheter", FALSE);
    // A second copy, as a file of another writer may hold one.
    guide.favourites.Add("Nyheter");
    guide.MarkFavourites();
    // The user's own at 23:00, two automatic ones for "Rapport" at 21:00 and 22:00, and a single
    // one for "Nyheter" although that title is listed twice.
    ASSERT_EQ(4, guide.reminders.GetSize());

    // Removal goes by position. Afterwards the two copies of "Nyheter" have moved down to 0 and 1,
    // which is why the later calls pass 0 as well.
    guide.RemoveFavourite(0);  // "Rapport"
    ASSERT_EQ(2, guide.reminders.GetSize());
    EXPECT_NE(nullptr, FindReminder("Rapport", At(23, 0)));
    EXPECT_FALSE(FindReminder("Rapport", At(23, 0))->automatic);
    EXPECT_NE(nullptr, FindReminder("Nyheter", At(21, 0)));
    // The two rows that had automatic reminders go back to what the clock says, and both start
    // after 20:30. The third keeps the user's reminder, the fourth its favourite.
    const int states[] = {PS_COMING, PS_COMING, PS_REMINDER, PS_FAVOURITE};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(states[i], guide.programmes[i].state) << i;

    // One copy of "Nyheter" goes; the other still matches and keeps its reminder.
    guide.RemoveFavourite(0);
    EXPECT_NE(nullptr, FindReminder("Nyheter", At(21, 0)));
    EXPECT_EQ(PS_FAVOURITE, guide.programmes[3].state);
    guide.RemoveFavourite(0);
    EXPECT_EQ(nullptr, FindReminder("Nyheter", At(21, 0)));
    // With the last copy gone the mark goes too: the row starts at 21:00 and is simply coming.
    EXPECT_EQ(PS_COMING, guide.programmes[3].state);
    // What remains is the user's own reminder for "Rapport" at 23:00, which no favourite's removal
    // may touch.
    EXPECT_EQ(1, guide.reminders.GetSize());
}

// The rule behind the menu and its commands, wherever a programme is shown:
// the user's own reminder and the favourites decide, whatever the row's state.
TEST_F(GuideRows, WhatAProgrammesMenuOffersFollowsTheData)
{
    guide.AddFavourite("Favorit", FALSE);
    CReminder own;
    own.title = "Egen";
    // Neither a channel nor an end is set: the reminder is matched to a programme by its title and
    // start.
    own.start = At(21, 0);
    guide.AddReminder(own, FALSE);
    // The same variable can be reused because AddReminder stored a copy; the list now holds one
    // reminder for "Egen" and one for "Favorit", both at 21:00.
    own.title = "Favorit";
    guide.AddReminder(own, FALSE);
    // A title with neither reminder nor favourite can be given both. An own reminder offers its
    // removal and hides both additions. A favourite offers its removal and no new reminder, since
    // it makes its own. With both, as for "Favorit" at 21:00, both can be removed.
    struct Case {
        const char* title;
        CTime start;
        int state;  // what the row shows, which must not matter
        bool addReminder, removeReminder, addFavourite, removeFavourite;
    } const cases[] = {
        {"Annan", At(21, 0), PS_COMING, true, false, true, false},
        {"Annan", At(21, 0), PS_REMINDER, true, false, true, false},
        {"Egen", At(21, 0), PS_RUNNING, false, true, false, false},
        {"Egen", At(22, 0), PS_REMINDER, true, false, true, false},  // another start
        {"Favorit", At(22, 0), PS_RUNNING, false, false, false, true},
        {"Favorit", At(21, 0), PS_REMINDER, false, true, false, true},
    };
    for (const Case& c : cases) {
        // Builds a half-hour row (1800 seconds) that is not in the guide's list: the answer comes
        // from the guide's reminders and favourites, so the programme may be shown anywhere.
        const CProgrammeActions a =
            guide.GetProgrammeActions(MakeProgramme("k1.se", c.title, c.start, c.start + CTimeSpan(1800), c.state));
        EXPECT_EQ(c.addReminder, a.addReminder) << c.title << " " << c.state;
        EXPECT_EQ(c.removeReminder, a.removeReminder) << c.title << " " << c.state;
        EXPECT_EQ(c.addFavourite, a.addFavourite) << c.title << " " << c.state;
        EXPECT_EQ(c.removeFavourite, a.removeFavourite) << c.title << " " << c.state;
    }
}

TEST_F(GuideRows, RowsOfAFavouriteThatIsGoneFollowTheClock)
{
    // With 5 minutes' warning at 20:30, the starts at 20:33 and 20:35 lie inside and exactly on
    // the edge of the reminder's time; neither may change the state.
    guide.remindMinutes = 5;
    struct Case {
        CTime start, stop;
        int state;
    } cases[] = {
        {At(19, 0), At(20, 0), PS_ENDED},
        {At(20, 0), At(21, 0), PS_RUNNING},
        {At(20, 33), At(21, 0), PS_COMING},  // starts within the reminder's minutes
        {At(20, 35), At(21, 0), PS_COMING},
        {At(22, 0), At(23, 0), PS_COMING},
    };
    for (const Case& c : cases)
        guide.programmes.Add(MakeProgramme("k1.se", "Förr favorit", c.start, c.stop, PS_FAVOURITE));
    // No favourite is listed, so this pass has nothing to mark and must instead clear the old
    // marks: 19:00 to 20:00 has ended, 20:00 to 21:00 is running, the rest are coming.
    guide.MarkFavourites();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(cases[i].state, guide.programmes[i].state) << i;
    EXPECT_TRUE(guide.reminders.empty());
}

// What a row shows follows the clock, whatever state it was last given: a
// favourite taken away a few minutes before its start, and rows the
// per-second refresh has not looked at because they lie beyond the page.
TEST_F(GuideRows, AProgrammeThatHasNotStartedIsComing)
{
    guide.remindMinutes = 5;
    // Starts three minutes after the clock, within the reminder's five, with the mark of a
    // favourite already on it.
    guide.programmes.Add(MakeProgramme("k1.se", "Snart", At(20, 33), At(21, 0), PS_FAVOURITE));
    guide.AddFavourite("Snart", FALSE);
    guide.MarkFavourites();
    ASSERT_EQ(1, guide.reminders.GetSize());
    // Takes the favourite and its reminder away again; the row must fall back to coming, with no
    // state of its own for the minutes before a start.
    guide.RemoveFavourite(0);
    EXPECT_EQ(PS_COMING, guide.programmes[0].state);

    // These rows are added after the marking and no refresh runs, so most of their states
    // contradict the clock. GetCellInfo has to work out the look from the times.
    guide.programmes.Add(MakeProgramme("k1.se", "Kvar som pågår", At(20, 40), At(21, 0), PS_RUNNING));
    guide.programmes.Add(MakeProgramme("k1.se", "Kvar som kommande", At(20, 0), At(21, 0), PS_COMING));
    guide.programmes.Add(MakeProgramme("k1.se", "Kvar som påmind", At(19, 0), At(20, 0), PS_REMINDER));
    guide.programmes.Add(MakeProgramme("k1.se", "Påmind", At(21, 0), At(22, 0), PS_REMINDER));
    guide.programmes.Add(MakeProgramme("k1.se", "Slutar nu", At(20, 0), At(20, 30), PS_RUNNING));
    // Colours are COLORREF values, with red in the lowest byte: 0xC80000 is RGB(0, 0, 200) for a
    // running row, 0x969696 grey for an ended one and 0x0A0AFF is RGB(255, 10, 10) for a reminder.
    // Row 5 stops at 20:30, exactly now, and counts as ended: a programme covers its start but not
    // its stop.
    struct Case {
        int row;
        COLORREF text;
        bool bar;
    } cases[] = {
        {0, CLR_DEFAULT, false},
        {1, CLR_DEFAULT, false},
        {2, 0xC80000, true},   // started: running, its bar half way
        {3, 0x969696, false},  // ended: grey, whatever its mark
        {4, 0x0A0AFF, false},
        {5, 0x969696, false},  // over at its stop, not a second later
    };
    for (const Case& c : cases) {
        CListCell title, bar;
        // Column 3 holds the title and column 4 the progress bar; both are asked for since the
        // text colour and the bar must agree about the state.
        guide.GetCellInfo(title, c.row, 3);
        guide.GetCellInfo(bar, c.row, 4);
        SCOPED_TRACE(guide.programmes[c.row].title.c_str());
        EXPECT_EQ(c.text, title.textColor);
        // A progressMax of -1 means that the cell has no bar.
        EXPECT_EQ(c.bar ? 100 : -1, bar.progressMax);
        if (c.bar) {
            // 20:00 to 21:00 at 20:30: half the time has gone.
            EXPECT_EQ(50, bar.progressPos);
        }
    }
}

TEST_F(GuideRows, CellsShowTextColoursAndProgress)
{
    // The default date format begins with %a, the short weekday name, which the C runtime takes
    // from the locale: the date cell reads "mån 28/3" only under a Swedish one.
    ASSERT_NE(nullptr, setlocale(LC_ALL, "Swedish"));
    guide.programmes.Add(MakeProgramme("k1.se", "Rapport & väder", At(20, 15), At(21, 15), PS_RUNNING));
    guide.programmes.Add(MakeProgramme("okand.se", "Filmen", At(21, 0), At(23, 0), PS_COMING));
    guide.programmes.Add(MakeProgramme("k1.se", "Förut", At(19, 0), At(20, 0), PS_ENDED));
    guide.programmes.Add(MakeProgramme("k1.se", "Påmind", At(22, 0), At(23, 0), PS_REMINDER));
    guide.programmes.Add(MakeProgramme("k1.se", "Favorit", At(21, 0), At(21, 30), PS_FAVOURITE));
    guide.programmes.Add(MakeProgramme("k1.se", "Halvvägs", At(20, 0), At(21, 30), PS_RUNNING));

    // The background follows the position alone: rows 0, 2 and 4 are grey, 1 and 3 keep the list's
    // own colour. CLR_DEFAULT stands for that.
    const COLORREF none = CLR_DEFAULT, grey = 0xE6E6E6;
    // The rows take a text colour by state and a background by position. The last entry asks for
    // column 5, one past the last column: it has no text but still the colours of its row.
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
        // Column 4 is left out here because the running rows have a bar there; the loop below
        // checks those.
        if (c.column != 4) {
            EXPECT_EQ(-1, cell.progressMax);
        }
    }

    // A running programme 15 minutes into an hour shows a bar at 25; one an
    // hour into 90 minutes at 34 (the share left is cut toward zero).
    struct Bar {
        int row, pos;
    } bars[] = {{0, 25}, {5, 34}};
    // The bar is 100 less the share still to come. Row 0 has 45 of 60 minutes left, 75 percent, so
    // 25. Row 5 has 60 of 90 left: 6000 / 90 is cut to 66, so 34, where the share gone, cut the
    // same way, would give 33.
    for (const Bar& b : bars) {
        CListCell cell;
        guide.GetCellInfo(cell, b.row, 4);
        EXPECT_STREQ("", cell.text);
        EXPECT_EQ(100, cell.progressMax);
        EXPECT_EQ(b.pos, cell.progressPos);
        // 0xDCB4B4 is RGB(180, 180, 220), the colour TheListLooksAsItShould looks for on the
        // screen.
        EXPECT_EQ(COLORREF(0xDCB4B4), cell.progressColor);
        EXPECT_EQ(UINT(EDGE_BUMP), cell.progressEdge);
        EXPECT_EQ(1, cell.plainLook);
    }

    // A row the list asks for while a rebuild has emptied the rows stays blank.
    CListCell gone;
    // There are six rows, 0 to 5, so 6 is the first position past the end. Both calls must leave
    // the cell as it was made.
    guide.GetCellInfo(gone, 6, 3);
    guide.GetCellInfo(gone, -1, 3);
    EXPECT_STREQ("", gone.text);
    EXPECT_EQ(CLR_DEFAULT, gone.textColor);
    // The locale belongs to the whole process, so it is put back for the tests that follow.
    setlocale(LC_ALL, "C");
}

TEST_F(GuideRows, ChannelCellsCarryTheirCheckBox)
{
    AddChannel(guide, "k2.se", "Kanal 2", false);
    CListCell on, off, gone;
    guide.GetChannelCellInfo(on, 0);
    guide.GetChannelCellInfo(off, 1);
    // Two channels take positions 0 and 1; 2 lies past them and must leave the cell without a
    // check box.
    guide.GetChannelCellInfo(gone, 2);
    EXPECT_STREQ("Kanal 1", on.text);
    EXPECT_EQ(1, on.hasCheckbox);
    EXPECT_EQ(UINT(DFCS_BUTTONCHECK | DFCS_CHECKED), on.checkState);
    EXPECT_EQ(1, on.plainLook);
    // The channel list is striped like the programme list: even positions grey, odd ones in the
    // default colour.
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
        // The letter travels in the description, which takes no part in the sorting, so the order
        // can be read back after a sort.
        p.desc = r.name;
        guide.programmes.Add(p);
    }
    auto order = [this] {
        std::string names;
        for (const CProgramme& p : guide.programmes)
            names += p.desc.c_str();
        return names;
    };

    // The steps build on each other: each starts from the key and direction the one before left,
    // so they cannot be reordered. A key of -1 sorts again by what is set, the current key turns
    // the direction and a new key keeps it. In the first step A and B start together and k1.se
    // puts B first; C and F share start and channel, and "Alfa" puts C first.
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
        // By key 3, D is 20 of 30 minutes in, A and B are half-way and E is 5 of 60 in: D, then B
        // and A by channel, then E. C and F have not started and follow by start, channel and
        // title.
        guide.SortProgrammes(step.key);
        EXPECT_EQ(step.sortKey, guide.sortKey) << "key " << step.key;
        EXPECT_EQ(step.ascending, guide.sortAscending) << "key " << step.key;
        EXPECT_EQ(step.order, order()) << "key " << step.key;
    }
}

// "Kanal" orders by the names the list shows, not by the ids behind them: an
// unknown channel (no name) first, equal names by id.
TEST_F(GuideRows, ChannelsSortByTheNameShown)
{
    // By id the titles would come out as XYVZW. By name the unknown channel (W) comes first, then
    // "Kanal 1" (Z), the two called "SVT1" and last "TV4" (X). Of the equal names b.se (Y)
    // precedes c.se (V), although V starts an hour earlier: the id decides before the time.
    AddChannel(guide, "a.se", "TV4", true);
    AddChannel(guide, "b.se", "SVT1", true);
    AddChannel(guide, "c.se", "SVT1", true);
    const struct {
        const char* channel;
        const char* title;
        int hour;
    } rows[] = {{"a.se", "X", 20}, {"c.se", "V", 20}, {"b.se", "Y", 21}, {"k1.se", "Z", 19}, {"okand.se", "W", 22}};
    for (const auto& r : rows)
        guide.programmes.Add(MakeProgramme(r.channel, r.title, At(r.hour, 0), At(r.hour, 30), PS_COMING));
    // Key 1 is not the guide's initial key 0, so this one call keeps the initial ascending
    // direction.
    guide.SortProgrammes(1);
    std::string titles;
    for (const CProgramme& p : guide.programmes)
        titles += p.title.c_str();
    EXPECT_EQ("WZYVX", titles);
}

// Titles order as their bytes do, unsigned: the Swedish letters after Z, a
// title after the one it begins with.
TEST_F(GuideRows, TitlesSortByTheirBytes)
{
    // 0xC4 and 0xC5 lie above 'Z' (0x5A) when read as unsigned bytes; as signed chars they would
    // be negative and sort before 'A'. Bytes also put 0xC4 before 0xC5, the reverse of the Swedish
    // alphabet.
    for (const char* title : {"\xC4rligt talat", "Zorro", "Alfabet", "Alfa", "\xC5ret runt"})
        guide.programmes.Add(MakeProgramme("k1.se", title, At(21, 0), At(22, 0), PS_COMING));
    guide.SortProgrammes(2);
    std::vector<std::string> titles;
    for (const CProgramme& p : guide.programmes)
        titles.push_back(p.title.c_str());
    EXPECT_EQ((std::vector<std::string>{"Alfa", "Alfabet", "Zorro", "\xC4rligt talat", "\xC5ret runt"}), titles);
}

// One message box the guide asked for, with what the tests check about it.
struct Shown {
    std::string caption, text;
    UINT type;
};
// Global because the hook is a plain function and has no test object to write to. It outlives a
// test, so a test empties it before it counts.
std::vector<Shown> g_shown;

// Stands in for the message box: notes what would have been shown and answers OK, so no window
// waits for a user. The owner window is not recorded.
int RecordMessage(HWND, const char* text, const char* caption, UINT type)
{
    g_shown.push_back({caption, text, type});
    return IDOK;
}

// Reads the file in binary mode, so line ends and zero bytes come back as they are on disk. A
// missing or locked file gives the same empty string as an empty one; a test that must know the
// difference also asks Exists.
std::string ReadAll(const CString& path)
{
    std::string data;
    FILE* f = fopen(path, "rb");
    if (!f)
        return data;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
        data.append(buffer, n);
    fclose(f);
    return data;
}

// True for a folder as well as a file, which the tests use both to ask for the data folder and to
// make sure that no temporary file is left.
bool Exists(const CString& path)
{
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

// The file for the defaults, after the channel, reminder and favourite lines.
const std::string kDefaultTail =
    "<server server=\"localhost\" url=\"xmltv\" update=\"0\"/>\r\n"
    "<date format=\"%a %#d/%#m\"/>\r\n"
    "<days amount=\"1\"/>\r\n"
    "<remind wav=\"\" minutes=\"5\" method=\"osd\"/>\r\n"
    "<osd time=\"1\" font=\"-37,0,0,0,700,0,0,0,0,3,2,1,34,Verdana,8388608\" x=\"98\" y=\"93\" justify=\"2\"/>\r\n"
    "<column id=\"0\" justify=\"2\"/>\r\n"
    "<column id=\"1\" justify=\"2\"/>\r\n"
    "<column id=\"2\" justify=\"2\"/>\r\n"
    "<column id=\"3\" justify=\"2\"/>\r\n"
    "<column id=\"4\" justify=\"2\"/>\r\n"
    "</settings>\r\n";

// Sets up a guide with two known channels, a program folder that has no data folder yet and the
// message recorder in place of real boxes. The channels matter because the settings file stores
// just whether a known channel is on: an id the guide lacks is passed over when the file is
// loaded.
class Settings : public ::testing::Test {
protected:
    void SetUp() override
    {
        // After the guide, which sets g_programFolder; no cache folder yet.
        folder.reset(new CProgramFolder("settings", false));
        path = folder->data + "settings.xml";
        // The system has layered windows, so the on-screen display can be chosen.
        g_pSetLayeredWindowAttributes = reinterpret_cast<SetLayeredWindowAttributesProc>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), "SetLayeredWindowAttributes")));
        // Without this the guide would turn the on-screen display into a popup while loading, and
        // tests that expect method 1 would fail for the wrong reason.
        ASSERT_NE(nullptr, g_pSetLayeredWindowAttributes);
        AddChannel(guide, "kanal1", "Kanal 1", true);
        AddChannel(guide, "kanal2", "Kanal 2", false);
        // Messages recorded by an earlier test would otherwise be counted here.
        g_shown.clear();
        SetMessageBoxHook(&RecordMessage);
    }
    void TearDown() override
    {
        // The hook and the function pointer are global: left in place they would act on the tests
        // that run after this one.
        SetMessageBoxHook(nullptr);
        g_pSetLayeredWindowAttributes = nullptr;
        folder.reset();
    }

    // Puts the given bytes in the settings file, zero bytes included, since the length comes from
    // the string. CreateDirectoryA simply fails when the folder is there already. The ASSERT
    // leaves just this helper, not the test that called it.
    void WriteSettings(const std::string& bytes)
    {
        CreateDirectoryA(folder->path + "data", nullptr);
        FILE* f = fopen(path, "wb");
        ASSERT_NE(nullptr, f);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }

    CReminder Reminder(const char* title, CTime start, CTime end, const char* channel, bool automatic)
    {
        CReminder r;
        r.title = title;
        r.start = start;
        r.end = end;
        r.channel = channel;
        r.automatic = automatic;
        return r;
    }

    // The texts alone, in the order shown, so that one comparison checks both their wording and
    // their number.
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> texts;
        for (const Shown& shown : g_shown)
            texts.push_back(shown.text);
        return texts;
    }

    CGuide guide{nullptr, nullptr, nullptr};
    std::unique_ptr<CProgramFolder> folder;
    CString path;
};

TEST_F(Settings, FirstStartWritesTheDefaultsAndLoadsThem)
{
    // Without channels the file has no channel lines and can be compared with the defaults alone.
    // The index is cleared with the list, as its positions would point at nothing.
    guide.channels.RemoveAll();
    guide.channelIndex.clear();
    // The folder is missing as well as the file: the first start has to make both.
    ASSERT_FALSE(Exists(folder->path + "data"));
    EXPECT_TRUE(guide.LoadSettings());
    EXPECT_TRUE(g_shown.empty());
    // The file has to match to the byte, CRLF line ends included, so a change to the order or the
    // attributes written must be made in kDefaultTail too.
    EXPECT_EQ("<settings>\r\n" + kDefaultTail, ReadAll(path));
    EXPECT_EQ(1, guide.days);
    EXPECT_EQ(1, guide.remindMethod);
    EXPECT_STREQ("%a %#d/%#m", guide.dateFormat);
    // A save goes through this temporary name before it takes the place of the real file, and must
    // not leave it behind.
    EXPECT_FALSE(Exists(path + ".tmp"));
}

TEST_F(Settings, WritesTheFileByteForByte)
{
    guide.AddReminder(Reminder("Nyheter", CTime(2005, 3, 14, 20, 0, 0), CTime(2005, 3, 14, 21, 0, 0), "Kanal 1", false),
                      FALSE);
    // Made from a favourite at every rebuild: never written.
    guide.AddReminder(Reminder("Sporten", CTime(2005, 3, 14, 22, 0, 0), CTime(2005, 3, 14, 23, 0, 0), "Kanal 1", true),
                      FALSE);
    guide.AddFavourite("Rapport & Väder", FALSE);
    ASSERT_TRUE(guide.SaveSettings());
    EXPECT_TRUE(g_shown.empty());
    // The literal is split after \xe4 because a hex escape takes as many hex digits as follow, and
    // the "de" of "der" would be read as part of it. The expected reminder times are the year,
    // month, day, hour, minute and second run together.
    EXPECT_EQ("<settings>\r\n"
              "<channel id=\"kanal1\" on=\"1\"/>\r\n"
              "<channel id=\"kanal2\" on=\"0\"/>\r\n"
              "<reminder start_time=\"20050314200000\" end_time=\"20050314210000\" channel=\"Kanal 1\" "
              "title=\"Nyheter\"/>\r\n"
              "<favourite text=\"Rapport &amp; V\xe4" "der\"/>\r\n" +
                  kDefaultTail,
              ReadAll(path));
}

TEST_F(Settings, EveryFieldComesBack)
{
    // Holds the five characters that XML writes as entities, so one title tests both the escaping
    // and the way back.
    const char* awkward = "Tom & \"Jerry\" <'s>";
    // Both flags are turned from what the fixture set. The second guide below gets the old values,
    // so they can match only if the file was really applied.
    guide.channels[0].on = false;
    guide.channels[1].on = true;
    guide.AddReminder(Reminder(awkward, CTime(2005, 3, 14, 20, 5, 0), CTime(2005, 3, 14, 21, 35, 0), "Kanal & 2", false),
                      FALSE);
    // Empty texts must come back empty and not drop the reminder; its times also cross a year's
    // end.
    guide.AddReminder(Reminder("", CTime(2006, 12, 31, 23, 59, 0), CTime(2007, 1, 1, 0, 30, 0), "", false), FALSE);
    guide.AddFavourite(awkward, FALSE);
    guide.AddFavourite("Öppet arkiv", FALSE);
    guide.server = "tabla.example.se";
    guide.urlPath = "listor/xmltv";
    guide.checkUpdates = 1;
    guide.dateFormat = "%d \"%b\" & %Y";
    guide.days = 4;
    guide.wavFile = "C:\\Ljud\\Pling & plong.wav";
    guide.remindMinutes = 12;
    // 0 is the popup and 1 the on-screen display, so this differs from the default, as do the
    // other values set here.
    guide.remindMethod = 0;
    guide.osdTime = 7;
    guide.osdFont.FromString("-20,0,0,0,400,1,0,0,0,3,2,1,34,Arial,255");
    guide.osdX = 3;
    guide.osdY = 100;
    guide.osdJustify = 0;
    const int justify[5] = {0, 1, 2, 1, 0};
    for (int i = 0; i < 5; ++i)
        guide.columnJustify[i] = justify[i];
    ASSERT_TRUE(guide.SaveSettings());
    const std::string written = ReadAll(path);
    // Checks the escaped form on disk too: a writer and a reader that shared the same mistake
    // would still agree with each other.
    EXPECT_NE(std::string::npos, written.find("title=\"Tom &amp; &quot;Jerry&quot; &lt;&apos;s&gt;\""));

    CGuide loaded(nullptr, nullptr, nullptr);
    // Constructing the second guide has pointed g_programFolder at the test program's own folder
    // again; without this line it would look for its settings there.
    g_programFolder = folder->path;
    AddChannel(loaded, "kanal1", "Kanal 1", true);
    AddChannel(loaded, "kanal2", "Kanal 2", false);
    ASSERT_TRUE(loaded.LoadSettings());
    EXPECT_TRUE(g_shown.empty());
    EXPECT_FALSE(loaded.channels[0].on);
    EXPECT_TRUE(loaded.channels[1].on);
    ASSERT_EQ(2, loaded.reminders.GetSize());
    for (int i = 0; i < 2; ++i) {
        EXPECT_STREQ(guide.reminders[i].title, loaded.reminders[i].title);
        EXPECT_EQ(guide.reminders[i].start, loaded.reminders[i].start);
        EXPECT_EQ(guide.reminders[i].end, loaded.reminders[i].end);
        EXPECT_STREQ(guide.reminders[i].channel, loaded.reminders[i].channel);
        // Automatic reminders are not written to the file, so whatever is read from it is the
        // user's own.
        EXPECT_FALSE(loaded.reminders[i].automatic);
    }
    EXPECT_EQ(guide.favourites, loaded.favourites);
    EXPECT_STREQ("tabla.example.se", loaded.server);
    EXPECT_STREQ("listor/xmltv", loaded.urlPath);
    EXPECT_EQ(1, loaded.checkUpdates);
    EXPECT_STREQ(guide.dateFormat, loaded.dateFormat);
    EXPECT_EQ(4, loaded.days);
    EXPECT_STREQ(guide.wavFile, loaded.wavFile);
    EXPECT_EQ(12, loaded.remindMinutes);
    EXPECT_EQ(0, loaded.remindMethod);
    EXPECT_EQ(7, loaded.osdTime);
    EXPECT_STREQ("-20,0,0,0,400,1,0,0,0,3,2,1,34,Arial,255", loaded.osdFont.ToString());
    EXPECT_EQ(3, loaded.osdX);
    EXPECT_EQ(100, loaded.osdY);
    EXPECT_EQ(0, loaded.osdJustify);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(justify[i], loaded.columnJustify[i]) << i;
    // Loading must not have rewritten the file.
    EXPECT_EQ(written, ReadAll(path));
}

TEST_F(Settings, LoadingWritesNothingButTheDefaults)
{
    // Another writer's file, in its own order and layout: loading it leaves
    // every byte, though the columns and all the rest are applied.
    const std::string theirs = "<settings>\n  <column id=\"0\" justify=\"1\"/>\n  <favourite text=\"F\"/>\n"
                               "  <channel id=\"kanal2\" on=\"1\"/>\n  <days amount=\"3\"/>\n</settings>";
    WriteSettings(theirs);
    ASSERT_TRUE(guide.LoadSettings());
    EXPECT_TRUE(g_shown.empty());
    // The column element stands first in the file, before the channel and the days, and is applied
    // all the same.
    EXPECT_EQ(1, guide.columnJustify[0]);
    EXPECT_EQ(3, guide.days);
    EXPECT_EQ(theirs, ReadAll(path));
    EXPECT_FALSE(Exists(path + ".tmp"));

    // Only a missing file is written: with the values the guide holds.
    DeleteFileA(path);
    ASSERT_TRUE(guide.LoadSettings());
    // Position 0 means that the file begins with this text: the written file has the program's own
    // layout, and kanal2 is not lost but follows on the next line.
    EXPECT_EQ(0u, ReadAll(path).find("<settings>\r\n<channel id=\"kanal1\" on=\"1\"/>\r\n"));
    // The guide still holds 3 from the file loaded before, so what is written is its present
    // values and not the defaults.
    EXPECT_NE(std::string::npos, ReadAll(path).find("<days amount=\"3\"/>"));
}

TEST_F(Settings, EachElementIsReadByItsRule)
{
    // Each case pairs a small file with the check for what it must leave in a new guide. Fields
    // that the file does not mention keep their defaults, which several checks rely on.
    struct Case {
        const char* what;
        const char* text;
        std::function<void(const CGuide&)> check;
    } cases[] = {
        {"any root name", "<inst\xe4llningar><days amount=\"4\"/></inst\xe4llningar>",
         [](const CGuide& g) { EXPECT_EQ(4, g.days); }},
        {"popup", "<settings><remind wav=\"\" minutes=\"10\" method=\"popup\"/></settings>",
         [](const CGuide& g) {
             EXPECT_STREQ("", g.wavFile);
             EXPECT_EQ(10, g.remindMinutes);
             EXPECT_EQ(0, g.remindMethod);
         }},
        {"unknown method", "<settings><remind wav=\"a.wav\" minutes=\"3\" method=\"flash\"/></settings>",
         [](const CGuide& g) {
             // A method the guide does not know leaves the on-screen display chosen, and the other
             // attributes of the element still count.
             EXPECT_EQ(1, g.remindMethod);
             EXPECT_STREQ("a.wav", g.wavFile);
         }},
        {"no number", "<settings><days amount=\"x\"/></settings>", [](const CGuide& g) { EXPECT_EQ(0, g.days); }},
        {"out of range", "<settings><days amount=\"9\"/><osd x=\"-5\"/></settings>",
         [](const CGuide& g) {
             // Numbers outside the sensible range are kept as read; NeededScheduleFiles limits the
             // days when it uses them.
             EXPECT_EQ(9, g.days);
             EXPECT_EQ(-5, g.osdX);
             EXPECT_EQ(0, g.osdTime);  // an absent attribute reads as 0
         }},
        {"later wins", "<settings><days amount=\"2\"/><days amount=\"3\"/></settings>",
         [](const CGuide& g) { EXPECT_EQ(3, g.days); }},
        {"columns", "<settings><column id=\"7\" justify=\"0\"/><column id=\"1\" justify=\"0\"/></settings>",
         [](const CGuide& g) {
             // There are five columns, so id 7 must be passed over rather than written past the
             // end of the array; the valid id after it is still applied.
             const int expected[5] = {2, 0, 2, 2, 2};
             for (int i = 0; i < 5; ++i)
                 EXPECT_EQ(expected[i], g.columnJustify[i]) << i;
         }},
        {"channels", "<settings><channel id=\"okand\" on=\"1\"/><channel id=\"kanal1\" on=\"2\"/>"
                     "<channel id=\"kanal2\" on=\"1\"/></settings>",
         [](const CGuide& g) {
             // The unknown channel is not added. "2" does not count as on, so kanal1, on until
             // now, is turned off.
             ASSERT_EQ(2, g.channels.GetSize());
             EXPECT_FALSE(g.channels[0].on);
             EXPECT_TRUE(g.channels[1].on);
         }},
        {"bare reminder", "<settings><reminder start_time=\"20050314200059\"/></settings>",
         [](const CGuide& g) {
             ASSERT_EQ(1, g.reminders.GetSize());
             EXPECT_STREQ("", g.reminders[0].title);
             EXPECT_STREQ("", g.reminders[0].channel);
             EXPECT_EQ(CTime(2005, 3, 14, 20, 0, 0), g.reminders[0].start);  // the seconds are not used
         }},
        // Another writer's order: each group is found wherever it stands.
        {"groups in any order",
         "<settings><column id=\"1\" justify=\"0\"/><favourite text=\"F\"/><days amount=\"3\"/>"
         "<reminder start_time=\"20050314200000\" title=\"R\"/><channel id=\"kanal2\" on=\"1\"/>"
         "<favourite text=\"G\"/><server server=\"s.example\" url=\"u\" update=\"1\"/></settings>",
         [](const CGuide& g) {
             // The two favourites stand apart in the file with other elements between them; both
             // are found and keep their order.
             EXPECT_EQ((std::vector<CString>{"F", "G"}), std::vector<CString>(g.favourites.begin(), g.favourites.end()));
             ASSERT_EQ(1, g.reminders.GetSize());
             EXPECT_STREQ("R", g.reminders[0].title);
             EXPECT_TRUE(g.channels[1].on);
             EXPECT_EQ(3, g.days);
             EXPECT_EQ(0, g.columnJustify[1]);
             EXPECT_STREQ("s.example", g.server);
             EXPECT_EQ(1, g.checkUpdates);
         }},
        {"entities", "<settings><favourite text=\"Rapport &amp; &quot;V&apos;&lt;&gt;\"/></settings>",
         [](const CGuide& g) {
             ASSERT_EQ(1, g.favourites.GetSize());
             EXPECT_STREQ("Rapport & \"V'<>", g.favourites[0]);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new guide for each case, so that a value one file sets cannot make the check of the
        // next succeed.
        CGuide fresh(nullptr, nullptr, nullptr);
        g_programFolder = folder->path;
        AddChannel(fresh, "kanal1", "Kanal 1", true);
        AddChannel(fresh, "kanal2", "Kanal 2", false);
        WriteSettings(c.text);
        g_shown.clear();
        EXPECT_TRUE(fresh.LoadSettings());
        EXPECT_TRUE(g_shown.empty());
        c.check(fresh);
    }
}

TEST_F(Settings, WithoutLayeredWindowsTheReminderIsAPopup)
{
    // A null pointer is how the program sees a system without layered windows, which the on-screen
    // display needs.
    g_pSetLayeredWindowAttributes = nullptr;
    WriteSettings("<settings><days amount=\"2\"/></settings>");
    ASSERT_TRUE(guide.LoadSettings());
    EXPECT_EQ(1, guide.remindMethod);  // no remind element: nothing to refuse
    WriteSettings("<settings><remind wav=\"\" minutes=\"5\" method=\"osd\"/></settings>");
    ASSERT_TRUE(guide.LoadSettings());
    // The file asks for the on-screen display by name, and the guide falls back to the popup.
    EXPECT_EQ(0, guide.remindMethod);
}

TEST_F(Settings, LoadingTwiceKeepsOneCopyOfEach)
{
    guide.AddReminder(Reminder("Auto", CTime(2005, 3, 14, 22, 0, 0), CTime(2005, 3, 14, 23, 0, 0), "Kanal 1", true),
                      FALSE);
    WriteSettings("<settings><reminder start_time=\"20050314200000\" end_time=\"20050314210000\" channel=\"Kanal 1\" "
                  "title=\"Nyheter\"/><favourite text=\"Rapport\"/></settings>");
    ASSERT_TRUE(guide.LoadSettings());
    // The second load must replace what the first one read from the file instead of adding to it.
    ASSERT_TRUE(guide.LoadSettings());
    // One from the file and the automatic one. The automatic ones are not in the file, so clearing
    // the whole list would lose them until the next rebuild.
    ASSERT_EQ(2, guide.reminders.GetSize());
    EXPECT_STREQ("Auto", guide.reminders[0].title);  // automatic ones stay
    EXPECT_STREQ("Nyheter", guide.reminders[1].title);
    ASSERT_EQ(1, guide.favourites.GetSize());
    EXPECT_STREQ("Rapport", guide.favourites[0]);
}

TEST_F(Settings, UnreadableFileIsSetAsideBeforeAnySave)
{
    // A file as the program writes it, then damaged as files are.
    guide.days = 4;
    guide.AddFavourite("Behåll", FALSE);
    ASSERT_TRUE(guide.SaveSettings());
    const std::string good = ReadAll(path);
    // The length is given so that the string holds exactly the two bytes of the byte order mark.
    // The loop then follows each byte with a zero, which makes little-endian UTF-16 of it.
    std::string utf16("\xff\xfe", 2);
    for (char ch : good) {
        utf16 += ch;
        utf16 += '\0';
    }
    std::string binary;
    // The formula gives values from 1 to 255 and no zero: 1, 38, 75 and so on. This case therefore
    // tests something other than the one with zero bytes.
    for (int i = 0; i < 2000; ++i)
        binary += static_cast<char>(1 + (i * 37) % 255);
    std::string deep;
    // Five thousand elements opened inside one another and none closed: the reader must give up at
    // some depth and not exhaust the stack.
    for (int i = 0; i < 5000; ++i)
        deep += "<a>";
    // Cutting 3 bytes takes the CR, the LF and the last ">", so the end tag is left unfinished.
    // The file of 16 MiB of blanks is over the limit by the length of its tags alone and is
    // otherwise well formed. These files share one required outcome: moved aside whole, with one
    // message.
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"cut 3 bytes short", good.substr(0, good.size() - 3)},
        {"UTF-16", utf16},
        {"over 16 MiB", "<settings>" + std::string(16 * 1024 * 1024, ' ') + "</settings>"},
        {"empty file", ""},
        {"NUL early", "<settings>" + std::string(100, '\0') + "<days amount=\"4\"/></settings>"},
        {"binary", binary},
        {"nested too deep", deep},
    };
    const CString aside = path + ".damaged";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both names must be free: with the last case's file still there, this one would be set
        // aside under a numbered name.
        DeleteFileA(aside);
        DeleteFileA(aside + "2");
        WriteSettings(c.bytes);
        // The program starts: its guide holds the defaults.
        CGuide starting(nullptr, nullptr, nullptr);
        g_programFolder = folder->path;
        // Something for the failed load to leave alone: the guide must come out of it as it went
        // in.
        starting.AddReminder(Reminder("Egen", CTime(2005, 3, 14, 20, 0, 0), CTime(2005, 3, 14, 21, 0, 0), "K", false),
                             FALSE);
        g_shown.clear();
        EXPECT_FALSE(starting.LoadSettings());
        const std::string told = std::string("Inställningarna kunde inte läsas ur ") + path.c_str() +
                                 ". Programmet startar med standardinställningarna. Den gamla filen finns kvar som " +
                                 aside.c_str() + ".";
        EXPECT_EQ(std::vector<std::string>{told}, Messages());
        // Still the default, even for the file with zero bytes, which names 4 days: nothing from a
        // rejected file is applied.
        EXPECT_EQ(1, starting.days);
        EXPECT_EQ(1, starting.reminders.GetSize());
        // Compared inside EXPECT_TRUE so that a failure does not print bytes, up to 16 MiB of
        // them.
        EXPECT_TRUE(ReadAll(aside) == c.bytes) << "moved aside whole";

        // The first save writes the guide's values; the old file stays aside.
        starting.AddFavourite("Ny", TRUE);
        // After a damaged file saving is allowed, because the old one has been moved out of the
        // way. A locked file is treated differently, as the next test shows.
        EXPECT_NE(std::string::npos, ReadAll(path).find("<favourite text=\"Ny\"/>"));
        EXPECT_TRUE(ReadAll(aside) == c.bytes);
    }

    // One set aside before is kept: the next takes a number.
    WriteSettings("<settings>");
    g_shown.clear();
    EXPECT_FALSE(guide.LoadSettings());
    ASSERT_EQ(1u, g_shown.size());
    // Looking for the name with its closing full stop shows that the message gives the whole new
    // name and not the one already taken.
    EXPECT_NE(std::string::npos, g_shown[0].text.find(std::string((aside + "2").c_str()) + "."));
    EXPECT_EQ("<settings>", ReadAll(aside + "2"));
    // The file set aside by the last case above is still there and was not overwritten.
    EXPECT_FALSE(ReadAll(aside).empty());
    EXPECT_EQ("error", g_shown[0].caption);
}

TEST_F(Settings, LockedFileIsNeitherReadNorWrittenOver)
{
    const std::string theirs = "<settings><days amount=\"4\"/><favourite text=\"F\"/></settings>\r\n";
    WriteSettings(theirs);
    // Another program holds it, letting no one else read it.
    HANDLE held = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // A share mode of 0 makes other attempts to open the file fail while this handle is open;
    // without the handle the test would prove nothing.
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    EXPECT_FALSE(guide.LoadSettings());
    // Closed before the checks below, which read the file themselves and show that the guide holds
    // back even when the lock is gone.
    CloseHandle(held);
    EXPECT_EQ(std::vector<std::string>{std::string("Inställningarna kunde inte läsas ur ") + path.c_str() +
                                       ": filen används av ett annat program eller får inte läsas. Programmet startar "
                                       "med standardinställningarna. Filen lämnas orörd, och inga ändringar sparas "
                                       "förrän programmet har startats om."},
              Messages());
    EXPECT_EQ(1, guide.days);

    // Free again, it is still not written over: it may hold all of the
    // user's choices. Nothing more is said; the user has been told.
    g_shown.clear();
    guide.AddFavourite("Ny", TRUE);
    // The failed load has to be remembered by the guide: the file can be written now, so nothing
    // else would stop the save from replacing it with near defaults.
    EXPECT_FALSE(guide.SaveSettings());
    EXPECT_TRUE(g_shown.empty());
    EXPECT_EQ(theirs, ReadAll(path));
    // A file that could not be opened is not known to be damaged, so it is not moved aside either.
    EXPECT_FALSE(Exists(path + ".damaged"));
}

TEST_F(Settings, RecoveryIsTriedOnceEach)
{
    const std::string unreadable = std::string("Kunde inte läsa ") + path.c_str();
    const std::string unwritable = std::string("Kunde inte skriva ") + path.c_str();

    // The settings file is a folder: making the folder does not help.
    CreateDirectoryA(folder->path + "data", nullptr);
    // A folder with the file's name can neither be read as a file nor be taken for a missing one.
    CreateDirectoryA(path, nullptr);
    EXPECT_FALSE(guide.LoadSettings());
    // Exactly one message: a second try that fails in the same way must not tell the user twice.
    EXPECT_EQ(std::vector<std::string>{unreadable}, Messages());
    // Clears the name again, so that the next part meets a file that is missing.
    RemoveDirectoryA(path);

    // No file, and the defaults cannot be written in its place.
    g_shown.clear();
    // A folder under the temporary name keeps the new text from being written, so the defaults
    // never reach the real name.
    CreateDirectoryA(path + ".tmp", nullptr);
    EXPECT_FALSE(guide.LoadSettings());
    EXPECT_EQ(std::vector<std::string>{unwritable}, Messages());
    RemoveDirectoryA(path + ".tmp");

    // A program folder whose data folder cannot be made.
    g_shown.clear();
    // Two levels are missing, and creating a folder makes just the last one of a path, so the data
    // folder cannot be made here.
    g_programFolder = folder->path + "saknas\\djupare\\";
    CString elsewhere = g_programFolder + "data\\settings.xml";
    EXPECT_FALSE(guide.LoadSettings());
    EXPECT_EQ(std::vector<std::string>{std::string("Kunde inte läsa ") + elsewhere.c_str()}, Messages());
    EXPECT_EQ(1, guide.days);
}

TEST_F(Settings, FailedWriteLeavesTheOldFile)
{
    const std::string old = "<settings><days amount=\"4\"/></settings>\r\n";
    const std::string unwritable = std::string("Kunde inte skriva ") + path.c_str();
    // block puts one obstacle in the way and returns a handle to close afterwards, or
    // INVALID_HANDLE_VALUE if it holds nothing open.
    struct Case {
        const char* what;
        std::function<HANDLE()> block;
    } cases[] = {
        {"no room for the new text", [this] {
             CreateDirectoryA(path + ".tmp", nullptr);
             return INVALID_HANDLE_VALUE;
         }},
        {"the old file cannot be replaced", [this] {
             // Sharing for reading lets ReadAll open the file later but refuses writing, deleting
             // and replacing for as long as the handle is open. The new text can be written beside
             // it; the last step, the exchange, is what fails.
             return CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
         }},
        {"a text larger than the reader takes", [this] {
             // Put straight into the list. A file beyond 16 MiB would be refused at the next
             // start, so the save must not write it over one that can be read.
             guide.favourites.Add(CString(std::string(16 * 1024 * 1024, 'x').c_str()));
             return INVALID_HANDLE_VALUE;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Must come before block, which may hold the file open or depend on its being there.
        WriteSettings(old);
        g_shown.clear();
        HANDLE held = c.block();
        EXPECT_FALSE(guide.SaveSettings());
        EXPECT_EQ(std::vector<std::string>{unwritable}, Messages());
        EXPECT_EQ(UINT(MB_OK), g_shown[0].type);
        if (held != INVALID_HANDLE_VALUE)
            CloseHandle(held);
        // Removes the folder of the first case and does nothing in the others. It has to come
        // before the check for a leftover, since Exists also answers true for a folder.
        RemoveDirectoryA(path + ".tmp");
        EXPECT_EQ(old, ReadAll(path));
        EXPECT_FALSE(Exists(path + ".tmp"));
        // Takes the huge title out again, or the final save below would fail too.
        guide.favourites.RemoveAll();
    }
    // Once nothing is in the way the file is written, the folder made if need be.
    RemoveTree(folder->path + "data");
    EXPECT_TRUE(guide.SaveSettings());
    EXPECT_EQ(0u, ReadAll(path).find("<settings>\r\n<channel id=\"kanal1\" on=\"1\"/>"));
}

TEST_F(Settings, DateFormatOfAnyLengthIsShownOrLeftEmpty)
{
    // An edited file may hold any pattern: one that makes no text, however
    // long, leaves the column empty rather than exhausting the memory.
    std::string invalid;
    // Grows to 8 MiB of an unknown format code: below the size limit for the file, so it is loaded
    // and the trouble comes when a date is to be shown.
    while (invalid.size() < 8 * 1024 * 1024)
        invalid += "%Q";
    std::string valid;
    for (int i = 0; i < 100; ++i)
        valid += "%Y-%m-%d ";  // 2005-03-28 and a blank each
    guide.programmes.Add(MakeProgramme("kanal1", "Rapport", CTime(2005, 3, 28, 20, 0, 0),
                                       CTime(2005, 3, 28, 21, 0, 0), PS_COMING));
    struct Case {
        // A reference, so the long strings are not copied; they are declared before the table and
        // outlive it.
        const std::string& format;
        // The valid pattern yields 11 characters a hundred times, ten for "2005-03-28" and one
        // blank: 1100 in all.
        size_t shown;
    } cases[] = {{invalid, 0}, {valid, 100 * 11}};
    for (const Case& c : cases) {
        // Neither pattern contains a character that XML would need escaped, so it can be put in
        // the attribute as it is.
        WriteSettings("<settings><date format=\"" + c.format + "\"/></settings>");
        ASSERT_TRUE(guide.LoadSettings());
        // The pattern is kept in full even when it makes no text: the fault shows in the cell and
        // does not reject the settings.
        EXPECT_EQ(c.format.size(), static_cast<size_t>(guide.dateFormat.GetLength()));
        CListCell cell;
        guide.GetCellInfo(cell, 0, 0);
        EXPECT_EQ(c.shown, static_cast<size_t>(cell.text.GetLength()));
    }
}

TEST_F(Settings, DamagedFilesGiveAMessageOrALoad)
{
    // The example file, damaged in many small ways: each load either applies
    // the file quietly or sets it aside and says so.
    const std::string example =
        "<settings>\r\n<channel id=\"kanal1\" on=\"1\"/>\r\n<reminder start_time=\"20050314200000\" "
        "end_time=\"20050314210000\" channel=\"Kanal 1\" title=\"Nyheter\"/>\r\n<favourite text=\"Rapport &amp; "
        "V\xe4" "der\"/>\r\n" +
        kDefaultTail;
    const std::string setAside = std::string("Inställningarna kunde inte läsas ur ") + path.c_str() + ".";
    TextDamage damage(20050314);
    // One guide goes through all the rounds, so a load has to cope with whatever the one before
    // left in it.
    for (int round = 0; round < 3000; ++round) {
        const std::string damaged = damage.Apply(example, 40);
        WriteSettings(damaged);
        g_shown.clear();
        const BOOL loaded = guide.LoadSettings();
        if (loaded) {
            EXPECT_TRUE(g_shown.empty()) << "round " << round;
        } else {
            ASSERT_EQ(1u, g_shown.size()) << "round " << round;
            // rfind with position 0 looks at the very start alone, so this tests whether the
            // message begins with the text; the name of the moved file follows it.
            EXPECT_EQ(0u, g_shown[0].text.rfind(setAside, 0)) << g_shown[0].text;
            EXPECT_TRUE(ReadAll(path + ".damaged") == damaged) << "round " << round;
            // Frees the name, so that the next damaged file is set aside under the same one.
            DeleteFileA(path + ".damaged");
        }
        // The example holds one favourite and the damage may remove it. More than one would mean
        // that rounds add to each other instead of replacing the list.
        EXPECT_LE(guide.favourites.GetSize(), 1) << "round " << round;
    }
}

TEST_F(Settings, ChangesAreWrittenAtOnce)
{
    g_now = CTime(2005, 3, 28, 20, 30, 0);
    guide.programmes.Add(MakeProgramme("kanal1", "Rapport", CTime(2005, 3, 28, 20, 0, 0), CTime(2005, 3, 28, 21, 0, 0),
                                       PS_RUNNING));
    guide.programmes.Add(MakeProgramme("kanal1", "Rapport", CTime(2005, 3, 28, 22, 0, 0), CTime(2005, 3, 28, 22, 30, 0),
                                       PS_COMING));
    // Reads the file anew at each call, so it tells what is on disk at that moment, not what the
    // guide holds.
    auto written = [this](const char* line) { return ReadAll(path).find(line) != std::string::npos; };

    guide.AddFavourite("Rapport", TRUE);
    EXPECT_TRUE(written("<favourite text=\"Rapport\"/>"));
    guide.MarkFavourites();
    // The row began at 20:00 and is running, but MarkFavourites puts the favourite's mark over
    // that state.
    EXPECT_EQ(PS_FAVOURITE, guide.programmes[0].state);
    EXPECT_EQ(PS_FAVOURITE, guide.programmes[1].state);
    EXPECT_EQ(2, guide.reminders.GetSize());
    // Two automatic reminders exist in memory and neither is on disk: they are made anew from the
    // favourite.
    EXPECT_FALSE(written("<reminder"));

    guide.AddReminder(Reminder("Nyheter", CTime(2005, 3, 28, 23, 0, 0), CTime(2005, 3, 28, 23, 30, 0), "Kanal 1", false),
                      TRUE);
    EXPECT_TRUE(written("title=\"Nyheter\""));

    // Without the favourite its rows follow the clock again, and its
    // reminders go; the user's own stays.
    guide.RemoveFavourite(0);
    // RemoveFavourite has no flag for saving and writes the file itself.
    EXPECT_FALSE(written("<favourite"));
    // At 20:30 the first row, 20:00 to 21:00, is running and the second, at 22:00, is coming.
    EXPECT_EQ(PS_RUNNING, guide.programmes[0].state);
    EXPECT_EQ(PS_COMING, guide.programmes[1].state);
    ASSERT_EQ(1, guide.reminders.GetSize());
    EXPECT_TRUE(written("title=\"Nyheter\""));
    guide.RemoveFavourite(0);  // none left: nothing happens
    guide.RemoveReminder(0);
    EXPECT_FALSE(written("<reminder"));
    EXPECT_TRUE(guide.reminders.empty());
    EXPECT_TRUE(g_shown.empty());
}

// Run as guide_test_cut_write, under a limit on the size of the files the
// process may write (VISTREL_FILE_SIZE_LIMIT bytes): a write that runs into it
// stops half-way, as on a full disk.
TEST(CutWrite, OldSettingsSurviveAWriteCutOffHalfWay)
{
    const char* limitText = std::getenv("VISTREL_FILE_SIZE_LIMIT");
    if (!limitText)
        GTEST_SKIP() << "needs a file size limit; ctest runs it as guide_test_cut_write";
    // The limit in bytes holds for files the process writes, so the first save must fit under it
    // and the second must not.
    const size_t limit = static_cast<size_t>(std::atol(limitText));
    CGuide guide(nullptr, nullptr, nullptr);
    CProgramFolder folder("cut", true);
    const CString path = folder.data + "settings.xml";
    g_shown.clear();
    SetMessageBoxHook(&RecordMessage);

    guide.AddFavourite("Rapport", FALSE);
    ASSERT_TRUE(guide.SaveSettings());
    const std::string old = ReadAll(path);
    // Makes sure the good file was complete and not itself cut by the limit.
    ASSERT_LT(old.size(), limit);
    // Counts 40 bytes for a favourite, while the title has at least 35 characters and its element
    // 22 more. The text therefore grows past twice the limit.
    for (size_t written = 0; written < 2 * limit; written += 40) {
        CString title;
        // The number makes each title different; AddFavourite would refuse a repeat and the text
        // would not grow.
        title.Format("Favorit nummer %u med ett långt namn", static_cast<unsigned>(written));
        guide.AddFavourite(title, FALSE);
    }
    EXPECT_FALSE(guide.SaveSettings());
    EXPECT_EQ(1u, g_shown.size());
    if (!g_shown.empty()) {
        EXPECT_EQ(std::string("Kunde inte skriva ") + path.c_str(), g_shown[0].text);
    }
    // The new text goes to a temporary file first, so running out of room half-way costs that file
    // and not the old one.
    EXPECT_EQ(old, ReadAll(path));
    // The half-written file is removed as well, so it does not go on taking up room.
    EXPECT_FALSE(Exists(path + ".tmp"));
    SetMessageBoxHook(nullptr);
}

// The guide's list as the main window holds it: a parent that answers the
// list's cell requests from the guide.
class GuideParent : public CWnd {
public:
    CGuide* guide = nullptr;
    // Counts the cells the list has asked for, which tells a test whether the list has drawn
    // itself.
    int cellRequests = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // The list passes a cell with its row and column filled in and expects the rest to be
        // filled in before the call returns. With no guide set, as at the start and during
        // teardown, the message goes to the base class.
        if (message == UWM_LIST_GETCELLINFO && guide) {
            ++cellRequests;
            CListCell& cell = *reinterpret_cast<CListCell*>(lParam);
            guide->GetCellInfo(cell, cell.row, cell.column);
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// Puts the guide's list in a visible parent window, so that drawing, scroll bars and column widths
// are the system's own. Order matters on the way in: the parent, the list inside it, then the
// guide, whose constructor sets up the list's columns, and then the program folder.
class GuideInWindow : public ::testing::Test {
protected:
    // Runs once before the first test of the fixture: a window class is registered for the
    // process, and registering the same name again would fail.
    static void SetUpTestSuite()
    {
        INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&icc);
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = "GuideTestParent";
        RegisterClassA(&wc);
    }

    void SetUp() override
    {
        ASSERT_TRUE(parent.SubclassWindow(CreateWindowExA(0, "GuideTestParent", "", WS_POPUP | WS_VISIBLE, 0, 0, 530,
                                                          300, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr)));
        ASSERT_TRUE(list.SubclassWindow(CreateWindowExA(
            WS_EX_CLIENTEDGE, WC_LISTVIEWA, "",
            WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_OWNERDATA, 5, 5, 520, 290,
            parent, reinterpret_cast<HMENU>(1002), GetModuleHandleA(nullptr), nullptr)));
        guide.reset(new CGuide(&list, nullptr, nullptr));
        folder.reset(new CProgramFolder("window", true));
        parent.guide = guide.get();
        g_now = CTime(2005, 3, 28, 20, 30, 0);
        AddChannel(*guide, "k1.se", "Kanal 1", true);
        // The columns have width 0 until this call, and a cell without width could not be seen or
        // redrawn.
        guide->SizeColumns();
    }
    void TearDown() override
    {
        // Cut off before the guide is destroyed, so that a cell request sent while the windows go
        // down does not reach a deleted guide.
        parent.guide = nullptr;
        guide.reset();
        // Destroying the parent destroys the list too, being its child window.
        parent.DestroyWindow();
        folder.reset();
    }

    CTime At(int hour, int minute) const { return CTime(2005, 3, 28, hour, minute, 0); }
    void Add(const char* title, CTime start, CTime stop, int state)
    {
        guide->programmes.Add(MakeProgramme("k1.se", title, start, stop, state));
        // A virtual list knows just the number of its rows, so it must be told after each
        // addition.
        list.SetItemCountEx(guide->programmes.GetSize());
    }
    // Whether any of the cell lies in the part of the list that is to be redrawn.
    bool Invalid(HRGN region, int row, int column)
    {
        RECT cell;
        // A cell that has no rectangle counts as not invalid. RectInRegion is true as soon as a
        // part of the cell overlaps the region.
        return list.GetCellRect(row, column, &cell) && RectInRegion(region, &cell);
    }
    int ColumnWidth(int column) { return static_cast<int>(list.SendMessage(LVM_GETCOLUMNWIDTH, column)); }
    // A schedule file of k1.se: forty one-minute programmes from 21:00 on
    // the 28th, "Rad 0" to "Rad 39".
    static std::string FortyRows()
    {
        std::string rows = "<tv>\n";
        for (int i = 0; i < 40; ++i) {
            char line[160];
            // The minute runs from 00 to 39 and the stop is one later, so the last row is 21:39 to
            // 21:40 and the hour need not change. The +0200 is Central European summer time, in
            // force on that date.
            std::snprintf(line, sizeof line,
                          "<programme start=\"2005032821%02d00 +0200\" stop=\"2005032821%02d00 +0200\" "
                          "channel=\"k1.se\"><title>Rad %d</title></programme>\n",
                          i, i + 1, i);
            rows += line;
        }
        return rows + "</tv>\n";
    }
    // Writes the text as it is, though the names passed in end in .xml.gz: the rebuild also takes
    // a schedule file that is not compressed.
    void WriteData(const char* name, const std::string& text)
    {
        FILE* f = fopen(folder->data + name, "wb");
        ASSERT_NE(nullptr, f);
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }

    GuideParent parent;
    CGuideListCtrl list;
    std::unique_ptr<CGuide> guide;
    std::unique_ptr<CProgramFolder> folder;
};

TEST_F(GuideInWindow, ColumnsShareTheWidth)
{
    for (int width : {520, 40}) {
        SetWindowPos(list, nullptr, 0, 0, width, 290, SWP_NOMOVE | SWP_NOZORDER);
        guide->SizeColumns();
        RECT client;
        list.GetClientRect(&client);
        const int w = client.right;
        // The first four columns get 8, 10, 8 and 24 of 64 parts, cut to whole pixels, and the
        // last takes what is left, including the cut fractions. At a width of 500 that is 62, 78,
        // 62 and 187, which leaves 111.
        const int expected[4] = {w * 8 / 64, w * 10 / 64, w * 8 / 64, w * 24 / 64};
        int used = 0;
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(expected[i], ColumnWidth(i)) << "width " << width << ", column " << i;
            used += expected[i];
        }
        EXPECT_EQ(w - used, ColumnWidth(4)) << "width " << width;
    }
}

// A narrow list still shows each header whole, the sort arrow included: the
// widest columns give up what the narrow ones lack.
TEST_F(GuideInWindow, ColumnsAreNotNarrowerThanTheirHeaders)
{
    SetWindowPos(list, nullptr, 0, 0, 400, 290, SWP_NOMOVE | SWP_NOZORDER);
    // The arrow must be set first, as SizeColumns counts its room in the header that carries it.
    list.SetSortArrow(0, true);
    guide->SizeColumns();
    RECT client;
    list.GetClientRect(&client);
    HWND header = list.GetHeaderCtrl();
    HDC dc = GetDC(header);
    // The text must be measured in the header's own font; a device context starts with another one
    // and would give another width.
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(header, WM_GETFONT, 0, 0)));
    SIZE datum;
    GetTextExtentPoint32A(dc, "Datum", 5, &datum);
    // The font belongs to the header, so the old object is put back before the device context is
    // released.
    SelectObject(dc, old);
    ReleaseDC(header, dc);
    // Proportionally it would get an eighth of the width, too little for its
    // caption and the arrow.
    ASSERT_LT(client.right * 8 / 64, datum.cx + 14 + 20);
    // The assertion above shows that the plain share is too small, so this can hold only if
    // SizeColumns widened the column.
    EXPECT_GE(ColumnWidth(0), datum.cx + 14 + 20);
    int total = 0;
    for (int i = 0; i < 5; ++i)
        total += ColumnWidth(i);
    // What the narrow columns gained has been taken from others: the columns still fill the width
    // exactly, with no horizontal scroll bar needed.
    EXPECT_EQ(client.right, total);
    EXPECT_LT(ColumnWidth(3), client.right * 24 / 64) << "the title column gave the room";
}

TEST_F(GuideInWindow, ColumnJustifyIsShownRedrawnAndSaved)
{
    // Enough rows to fill the page, so that its last row, checked below, exists.
    for (int i = 0; i < 40; ++i)
        Add("Rad", At(21, 0), At(22, 0), PS_COMING);
    const CString settings = folder->data + "settings.xml";
    UpdateWindow(list);
    // Painting now and marking the list as drawn empties its update region; whatever is in it
    // later comes from the change of the column alone.
    ValidateRect(list, nullptr);

    guide->SetColumnJustify(3, LVCFMT_RIGHT);
    EXPECT_EQ(LVCFMT_RIGHT, guide->columnJustify[3]);
    LVCOLUMNA column = {};
    column.mask = LVCF_FMT;
    ASSERT_TRUE(list.SendMessage(LVM_GETCOLUMNA, 3, reinterpret_cast<LPARAM>(&column)));
    EXPECT_EQ(LVCFMT_RIGHT, column.fmt & LVCFMT_JUSTIFYMASK);
    // LVCFMT_RIGHT is 1, and the file stores that number. The setting is written at once, without
    // a separate save.
    EXPECT_NE(std::string::npos, ReadAll(settings).find("<column id=\"3\" justify=\"1\"/>"));
    // The column's cells on the page are redrawn, and only they.
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    // Must be read before the list paints again, since painting empties the region.
    GetUpdateRgn(list, region, FALSE);
    const int top = list.GetTopIndex(), last = top + list.GetCountPerPage() - 1;
    // The first and the last row of the page are checked, then both neighbouring columns, to catch
    // a redraw that is too small as well as one that is too wide.
    EXPECT_TRUE(Invalid(region, top, 3));
    EXPECT_TRUE(Invalid(region, last, 3));
    EXPECT_FALSE(Invalid(region, top, 2));
    EXPECT_FALSE(Invalid(region, top, 4));
    DeleteObject(region);

    // The column menu over the header beyond the last column: nothing changes.
    DeleteFileA(settings);
    // The file was just deleted and a save would bring it back, so its absence shows that nothing
    // was saved.
    for (int outside : {-1, 5, 99}) {
        guide->SetColumnJustify(outside, LVCFMT_LEFT);
        EXPECT_FALSE(Exists(settings)) << outside;
    }
    // 2 is centred, the default; column 3 keeps the 1 set above.
    const int expected[5] = {2, 2, 2, 1, 2};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(expected[i], guide->columnJustify[i]) << i;
}

TEST_F(GuideInWindow, RefreshStatesFollowsTheClockOnThePage)
{
    // Ended a minute ago and on the page, so the refresh must take this row out of the list.
    Add("Slutat", At(19, 0), At(20, 29), PS_RUNNING);
    Add("Börjat", At(20, 20), At(21, 0), PS_COMING);
    Add("Pågår", At(20, 0), At(21, 0), PS_RUNNING);
    Add("Påminnelse", At(22, 0), At(23, 0), PS_REMINDER);
    Add("Favorit som börjat", At(20, 25), At(21, 0), PS_FAVOURITE);
    Add("Snart", At(20, 33), At(21, 0), PS_RUNNING);  // a state the clock no longer bears out
    // Forty rows to push the one added after them below the page.
    for (int i = 0; i < 40; ++i)
        Add("Senare", At(23, 0), At(23, 30), PS_COMING);
    Add("Slutat utom synhåll", At(19, 0), At(20, 0), PS_RUNNING);
    const int count = guide->programmes.GetSize();
    ASSERT_LT(list.GetCountPerPage(), count - 7) << "the last row must lie beyond the page";

    guide->RefreshStates();
    // Of the two rows that have ended just the visible one is removed, and the list's own count
    // must follow.
    ASSERT_EQ(count - 1, guide->programmes.GetSize());
    EXPECT_EQ(count - 1, list.GetItemCount());
    // Positions have moved up by one, so row 0 is "Börjat". It and the favourite from 20:25 have
    // started and are now running, the reminder stays, and "Snart" goes back from running to
    // coming.
    const int states[] = {PS_RUNNING, PS_RUNNING, PS_REMINDER, PS_RUNNING, PS_COMING};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(states[i], guide->programmes[i].state) << guide->programmes[i].title.c_str();
    // A row beyond the page is not looked at.
    EXPECT_STREQ("Slutat utom synhåll", guide->programmes[count - 2].title);

    // Another second: a row whose state changes is redrawn whole, a running
    // one only where its bar is, any other not at all.
    g_now = At(20, 34);
    // The list is painted and marked as drawn after the first refresh, so the region read below
    // holds the second refresh alone.
    UpdateWindow(list);
    ValidateRect(list, nullptr);
    guide->RefreshStates();
    // "Snart" starts at 20:33 and the clock now says 20:34.
    EXPECT_EQ(PS_RUNNING, guide->programmes[4].state);
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    GetUpdateRgn(list, region, FALSE);
    for (int column = 0; column < 5; ++column)
        EXPECT_TRUE(Invalid(region, 4, column)) << column;
    // Row 1 was running before and still is: its bar may have moved, but its texts are the same.
    EXPECT_TRUE(Invalid(region, 1, 4));
    EXPECT_FALSE(Invalid(region, 1, 3));
    for (int column = 0; column < 5; ++column) {
        EXPECT_FALSE(Invalid(region, 2, column)) << "reminder, column " << column;
        EXPECT_FALSE(Invalid(region, 5, column)) << "coming, column " << column;
    }
    DeleteObject(region);
}

// A rebuild keeps the list from drawing while it loads. It draws again
// before any message box, and at the end, where it shows every row and its
// columns share the room that the scroll bar the rows brought leaves.
GuideParent* g_drawnParent = nullptr;
// The hook has no access to the fixture, so the test hands over its windows through these globals
// before it installs the hook.
HWND g_drawnList = nullptr;
int g_cellsDrawnUnderBox = -1;

// Runs at the moment a box would be on the screen. RDW_UPDATENOW makes the list paint before the
// call returns, so the requests counted afterwards belong to this drawing. A list still kept from
// drawing would ask for nothing and leave 0.
int DrawListUnderBox(HWND owner, const char* text, const char* caption, UINT type)
{
    g_drawnParent->cellRequests = 0;
    RedrawWindow(g_drawnList, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    g_cellsDrawnUnderBox = g_drawnParent->cellRequests;
    return RecordMessage(owner, text, caption, type);
}

TEST_F(GuideInWindow, RebuildLetsTheListDrawBeforeABoxAndFitsItsColumns)
{
    // One day means two files: yesterday's, the 27th, and today's, the 28th.
    guide->days = 1;
    const std::string rows = FortyRows();
    // The length is given because the bytes include zeros, at which a string made from a plain
    // literal would end.
    std::string junk("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    junk += std::string(300, '\xFF');

    // No box: the columns are fitted once the scroll bar has come.
    WriteData("k1.se_2005-03-27.xml.gz", "<tv></tv>\n");
    WriteData("k1.se_2005-03-28.xml.gz", rows);
    // No scroll bar yet, or the rebuild would not have to deal with its arrival.
    ASSERT_FALSE(GetWindowLongA(list, GWL_STYLE) & WS_VSCROLL);
    EXPECT_TRUE(guide->RebuildList());
    EXPECT_EQ(40, list.GetItemCount());
    EXPECT_TRUE(GetWindowLongA(list, GWL_STYLE) & WS_VSCROLL);
    RECT client;
    list.GetClientRect(&client);
    int used = 0;
    for (int i = 0; i < 5; ++i)
        used += ColumnWidth(i);
    // The scroll bar has narrowed the client area. Widths worked out before it came would add up
    // to more than this.
    EXPECT_EQ(client.right, used);
    EXPECT_EQ(client.right * 24 / 64, ColumnWidth(3));

    // Yesterday's rows, then a file rejected with a box: the list draws them under it.
    WriteData("k1.se_2005-03-27.xml.gz", rows);
    // The files are read oldest first, so forty rows are already loaded when this one is rejected.
    WriteData("k1.se_2005-03-28.xml.gz", junk);
    g_drawnParent = &parent;
    g_drawnList = list;
    g_shown.clear();
    SetMessageBoxHook(&DrawListUnderBox);
    EXPECT_TRUE(guide->RebuildList());
    SetMessageBoxHook(nullptr);
    ASSERT_EQ(1u, g_shown.size());
    // More than 0 means that the list was allowed to draw again before the box came up.
    EXPECT_GT(g_cellsDrawnUnderBox, 0);
    // The rejected file costs its own rows and not those loaded before it; the rebuild still
    // succeeds.
    EXPECT_EQ(40, list.GetItemCount());
}

// A copy of what the list shows, as BGRA pixels.
std::vector<uint32_t> Capture(HWND hwnd, int& width, int& height)
{
    // Paints what is waiting, or the copy would show the state before the last change.
    UpdateWindow(hwnd);
    RECT client;
    GetClientRect(hwnd, &client);
    width = client.right;
    height = client.bottom;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height asks for the top row first, so the pixel at x, y is found at y * width +
    // x.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC screen = GetDC(hwnd);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
    // GDI may hold drawing calls back; this completes the copy before the memory is read directly.
    GdiFlush();
    // The pixels are copied because the memory belongs to the bitmap and goes with it.
    std::vector<uint32_t> pixels(static_cast<const uint32_t*>(bits),
                                 static_cast<const uint32_t*>(bits) + static_cast<size_t>(width) * height);
    // A bitmap still selected into a device context cannot be deleted, so the old one goes back
    // first.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(hwnd, screen);
    return pixels;
}

// A rebuild puts the selection back on its programme; a row the user chose
// while the rows came in (here under the box about a damaged file) is the
// newer choice and stays.
CGuideListCtrl* g_choosingList = nullptr;
int g_rowChosenUnderBox = -1;

// Selects and focuses a row as a click would, while the rebuild waits for the box to be answered.
// The row comes from g_rowChosenUnderBox, which the test sets beforehand.
int ChooseRowUnderBox(HWND owner, const char* text, const char* caption, UINT type)
{
    LVITEMA item = {};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    g_choosingList->SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(g_rowChosenUnderBox),
                                reinterpret_cast<LPARAM>(&item));
    return RecordMessage(owner, text, caption, type);
}

TEST_F(GuideInWindow, RebuildKeepsTheSelectionOrTheNewerChoice)
{
    guide->days = 1;
    const std::string rows = FortyRows();
    WriteData("k1.se_2005-03-27.xml.gz", rows);
    // Yesterday's file brings the forty rows and today's is damaged, so a rebuild shows its box
    // when there are rows to choose from.
    WriteData("k1.se_2005-03-28.xml.gz", std::string(300, '\xFF'));
    auto selectedTitle = [this]() {
        // Searching from -1 starts before the first row, so this is the first selected one, or -1
        // if there is none.
        const int row = static_cast<int>(list.SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
        return row < 0 ? std::string() : std::string(guide->programmes[row].title.c_str());
    };
    SetMessageBoxHook(&RecordMessage);
    ASSERT_TRUE(guide->RebuildList());
    ASSERT_EQ(40, list.GetItemCount());
    g_choosingList = &list;
    g_rowChosenUnderBox = 5;
    // Called directly here, not as a hook, to make the choice the user had before the rebuild.
    ChooseRowUnderBox(nullptr, "", "", 0);

    EXPECT_TRUE(guide->RebuildList());
    // The rows have been emptied and loaded again in between, so the selection has to be found by
    // its programme.
    EXPECT_EQ("Rad 5", selectedTitle());

    g_rowChosenUnderBox = 12;
    // From here on the box itself makes a choice: row 12 while the rebuild still remembers "Rad
    // 5".
    SetMessageBoxHook(&ChooseRowUnderBox);
    EXPECT_TRUE(guide->RebuildList());
    SetMessageBoxHook(nullptr);
    EXPECT_EQ("Rad 12", selectedTitle());
    // Row 5 must not have been selected beside it.
    EXPECT_EQ(1, static_cast<int>(list.SendMessage(LVM_GETSELECTEDCOUNT)));
}

TEST_F(GuideInWindow, TheListLooksAsItShould)
{
    ASSERT_NE(nullptr, setlocale(LC_ALL, "Swedish"));
    guide->SizeColumns();
    int width = 0, height = 0;
    std::vector<uint32_t> empty = Capture(list, width, height);
    // The pictures are saved to be looked at; the checks below use the pixels in memory.
    SavePng("guide_list_empty.png", width, height, empty.data());

    Add("Rapport & väder", At(20, 0), At(21, 0), PS_RUNNING);
    Add("Filmen", At(21, 0), At(23, 0), PS_COMING);
    Add("Påminnelse", At(22, 0), At(23, 0), PS_REMINDER);
    Add("Favorit", At(23, 0), At(23, 30), PS_FAVOURITE);
    // The rows were added straight to the guide, so the whole list is marked for drawing before it
    // is captured.
    InvalidateRect(list, nullptr, TRUE);
    std::vector<uint32_t> rows = Capture(list, width, height);
    SavePng("guide_list.png", width, height, rows.data());
    setlocale(LC_ALL, "C");

    // Counts the pixels of one exact colour within a cell, cut to the captured area so that a cell
    // partly outside it does not index past the pixels.
    auto count = [&](int row, int column, COLORREF colour) {
        RECT cell;
        EXPECT_TRUE(list.GetCellRect(row, column, &cell));
        int n = 0;
        for (int y = std::max<LONG>(cell.top, 0); y < std::min<LONG>(cell.bottom, height); ++y)
            for (int x = std::max<LONG>(cell.left, 0); x < std::min<LONG>(cell.right, width); ++x) {
                uint32_t p = rows[static_cast<size_t>(y) * width + x];
                // A captured pixel has red in bits 16 to 23 and blue in the lowest byte, the
                // reverse of a COLORREF, so it is rebuilt with RGB; the top byte is ignored.
                n += RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF) == colour;
            }
        return n;
    };
    // The same colours as in the cell tests: 0xE6 is 230, 0xC80000 is RGB(0, 0, 200), 0xDCB4B4 is
    // RGB(180, 180, 220) and 0x0A0AFF is RGB(255, 10, 10). Text is asked for as more than 0
    // pixels, since the number depends on the font.
    EXPECT_GT(count(0, 3, RGB(230, 230, 230)), 0) << "row 0 is grey";
    EXPECT_EQ(0, count(1, 3, RGB(230, 230, 230))) << "row 1 is not";
    EXPECT_GT(count(0, 3, RGB(0, 0, 200)), 0) << "a running programme's text";
    EXPECT_GT(count(0, 4, RGB(180, 180, 220)), 0) << "its bar";
    EXPECT_GT(count(2, 3, RGB(255, 10, 10)), 0) << "a reminder's text";
    EXPECT_GT(count(3, 3, RGB(255, 10, 10)), 0) << "a favourite's text";
}

}
