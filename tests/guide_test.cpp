#include <gtest/gtest.h>

#include "framework/ListCtrl.h"
#include "framework/Win.h"
#include "framework/Globals.h"
#include "guide/Guide.h"

namespace {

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
    CListCtrl list;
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

}
