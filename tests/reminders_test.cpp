// Reminder firing, the on-screen display and the reminder popup, with a clock
// the tests set (g_now) and real windows under Xvfb.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/MessageBox.h"
#include "framework/Globals.h"
#include "guide/Guide.h"
#include "reminders/OsdWnd.h"
#include "reminders/ReminderAnnouncer.h"
#include "reminders/ReminderPopup.h"
#include "res/resource.h"
#include "tests/WindowTest.h"

namespace {

using namespace wt;

// ---------------------------------------------------------------- helpers

SetLayeredWindowAttributesProc RealSetLayered()
{
    return reinterpret_cast<SetLayeredWindowAttributesProc>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("user32.dll"), "SetLayeredWindowAttributes")));
}

// Every SetLayeredWindowAttributes call of the windows, passed on to USER32.
struct LayeredCall {
    HWND hwnd;
    COLORREF key;
    int alpha;
    DWORD flags;
};
std::vector<LayeredCall> g_layeredCalls;
BOOL WINAPI RecordSetLayered(HWND hwnd, COLORREF key, BYTE alpha, DWORD flags)
{
    g_layeredCalls.push_back({hwnd, key, alpha, flags});
    return RealSetLayered()(hwnd, key, alpha, flags);
}

struct SoundCall {
    std::string file;
    DWORD flags;
};
std::vector<SoundCall> g_sounds;
BOOL WINAPI RecordSound(LPCSTR sound, HMODULE, DWORD flags)
{
    g_sounds.push_back({sound ? sound : "", flags});
    return TRUE;
}

int IgnoreMessageBox(HWND, const char*, const char*, UINT)
{
    return IDOK;
}

RECT Desktop()
{
    return ScreenRectOf(GetDesktopWindow());
}

// A plain top-level window of one colour that counts the clicks it gets.
class Backdrop {
public:
    Backdrop(const RECT& r, COLORREF colour) : brush_(CreateSolidBrush(colour))
    {
        static ATOM atom = [] {
            WNDCLASSA wc = {};
            wc.lpfnWndProc = &Backdrop::Proc;
            wc.hInstance = GetModuleHandleA(nullptr);
            wc.lpszClassName = "VistrelTestBackdrop";
            wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
            return RegisterClassA(&wc);
        }();
        (void)atom;
        hwnd = CreateWindowExA(0, "VistrelTestBackdrop", "", WS_POPUP | WS_VISIBLE, r.left, r.top,
                               r.right - r.left, r.bottom - r.top, nullptr, nullptr, GetModuleHandleA(nullptr), this);
        PumpFor(100);
    }
    ~Backdrop()
    {
        DestroyWindow(hwnd);
        DeleteObject(brush_);
    }
    HWND hwnd = nullptr;
    int clicks = 0;

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_NCCREATE)
            SetWindowLongPtrA(hwnd, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams));
        auto* self = reinterpret_cast<Backdrop*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        switch (message) {
        case WM_LBUTTONDOWN:
            if (self)
                ++self->clicks;
            return 0;
        case WM_ERASEBKGND: {
            RECT r;
            GetClientRect(hwnd, &r);
            FillRect(reinterpret_cast<HDC>(wParam), &r, self->brush_);
            return 1;
        }
        }
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    HBRUSH brush_;
};

CReminder MakeReminder(CTime start, int minutes, const char* channel, const char* title)
{
    CReminder r;
    r.start = start;
    r.end = start + CTimeSpan(0, 0, minutes, 0);
    r.channel = channel;
    r.title = title;
    return r;
}

// Layered windows are on for every test unless one says otherwise.
class LayeredWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous_ = g_pSetLayeredWindowAttributes;
        g_pSetLayeredWindowAttributes = &RecordSetLayered;
        g_layeredCalls.clear();
    }
    void TearDown() override { g_pSetLayeredWindowAttributes = previous_; }

private:
    SetLayeredWindowAttributesProc previous_ = nullptr;
};

// ---------------------------------------------------------------- due rule

TEST(ReminderDue, FollowsLeadTimeAndTheHourAfterTheStart)
{
    const CTime start(2005, 3, 22, 20, 0, 0);
    struct Case {
        int minutes;     // lead time
        int secondsLeft; // start - now
        bool due;
    } const cases[] = {
        {5, 300, false},    // 19:55:00 exactly is not yet due
        {5, 299, true},     // 19:55:01
        {5, 1, true},
        {5, 0, true},
        {5, -3599, true},   // just under an hour after the start
        {5, -3600, false},  // an hour after
        {5, -3660, false},  // started 61 minutes ago
        {5, 86400 + 60, false},
        {0, 0, false},      // lead time 0: not at the start ...
        {0, -59, false},
        {0, -60, true},     // ... but a minute after it
        {0, -3599, true},
        {0, -3600, false},
        {1, 59, true},
        {1, 60, false},
        {60, 3599, true},
        {60, 3600, false},  // whole hours never count as minutes
    };
    for (const Case& c : cases) {
        const CReminder r = MakeReminder(start, 30, "Kanal", "Titel");
        const CTime now = start - CTimeSpan(c.secondsLeft);
        EXPECT_EQ(c.due, CReminderAnnouncer::IsDue(r, now, c.minutes))
            << "lead " << c.minutes << " min, " << c.secondsLeft << " s before the start";
    }
}

// ---------------------------------------------------------------- texts

TEST(ReminderTexts, BothTextsShowTimesChannelAndTitleWithMarkupEscaped)
{
    const CReminder plain = MakeReminder(CTime(2005, 3, 22, 20, 0, 0), 60, "SVT1", "Rapport");
    EXPECT_STREQ("20:00-21:00 SVT1 Rapport", CReminderAnnouncer::OsdText(plain));
    EXPECT_STREQ("<font size=\"+4\" face=\"Verdana\"><b>SVT1</b> (20:00-21:00 )</font><br>"
                 "<font size=\"+8\" face=\"Verdana\">Rapport</font><br>",
                 CReminderAnnouncer::PopupText(plain));

    // Listing texts come from the server: they must not add markup or links.
    const CReminder hostile = MakeReminder(CTime(2005, 3, 22, 23, 5, 0), 55, "<b>TV&4</b>",
                                           "\"Sm\xE5</font><a href=\"http://x\">st\xE4\"");
    EXPECT_STREQ("23:05-00:00 &lt;b&gt;TV&amp;4&lt;/b&gt; &quot;Sm\xE5&lt;/font&gt;&lt;a href=&quot;http://x&quot;&gt;st\xE4&quot;",
                 CReminderAnnouncer::OsdText(hostile));
    EXPECT_STREQ("<font size=\"+4\" face=\"Verdana\"><b>&lt;b&gt;TV&amp;4&lt;/b&gt;</b> (23:05-00:00 )</font><br>"
                 "<font size=\"+8\" face=\"Verdana\">&quot;Sm\xE5&lt;/font&gt;&lt;a href=&quot;http://x&quot;&gt;"
                 "st\xE4&quot;</font><br>",
                 CReminderAnnouncer::PopupText(hostile));
}

// ---------------------------------------------------------------- firing

// The main window's part: it owns an announcer and hands the windows' end
// reports to it.
class FakeMainWindow : public CReminderOwner {
public:
    FakeMainWindow() : announcer(this) {}
    void OnOsdFinished(int id) override
    {
        finished.push_back(id);
        announcer.OnOsdFinished(id);
    }
    void OnPopupClosed(int id) override
    {
        closed.push_back(id);
        announcer.OnPopupClosed(id);
    }
    CReminderAnnouncer announcer;
    std::vector<int> finished, closed;
};

class ReminderFiring : public LayeredWindows {
protected:
    void SetUp() override
    {
        LayeredWindows::SetUp();
        SetMessageBoxHook(&IgnoreMessageBox);
        guide = new CGuide(nullptr, nullptr, nullptr);
        char temp[MAX_PATH];
        GetTempPathA(sizeof temp, temp);
        folder = std::string(temp) + "vistrel-reminders-" + std::to_string(GetCurrentProcessId()) + "\\";
        CreateDirectoryA(folder.c_str(), nullptr);
        CreateDirectoryA((folder + "data").c_str(), nullptr);
        // Wine reuses process ids: no file of an earlier run may count.
        DeleteFileA((folder + "data\\settings.xml").c_str());
        g_programFolder = folder.c_str();
        g_now = CTime(2005, 3, 22, 19, 58, 0);
        guide->remindMinutes = 5;
        guide->wavFile = "C:\\ljud\\pling.wav";
        main.announcer.playSound = &RecordSound;
        g_sounds.clear();
    }
    void TearDown() override
    {
        delete guide;
        SetMessageBoxHook(nullptr);
        LayeredWindows::TearDown();
    }
    void AddDue(const char* title, int startMinute = 0)
    {
        guide->AddReminder(MakeReminder(CTime(2005, 3, 22, 20, startMinute, 0), 60, "SVT1", title), FALSE);
    }
    std::string SettingsFile() const
    {
        std::string text;
        if (FILE* f = fopen((folder + "data\\settings.xml").c_str(), "rb")) {
            char buffer[4096];
            size_t got;
            while ((got = fread(buffer, 1, sizeof buffer, f)) > 0)
                text.append(buffer, got);
            fclose(f);
        }
        return text;
    }
    std::vector<std::string> Titles() const
    {
        std::vector<std::string> titles;
        for (const CReminder& r : guide->reminders)
            titles.push_back(r.title.c_str());
        return titles;
    }

    CGuide* guide = nullptr;
    FakeMainWindow main;
    std::string folder;
};

TEST_F(ReminderFiring, DueRemindersStackOneTextHeightApartWithTheirSound)
{
    guide->remindMethod = 1;
    AddDue("Ett");
    AddDue("Tv\xE5");
    AddDue("Sent", 30);  // not due until 20:25
    AddDue("Tre");

    main.announcer.CheckReminders(*guide);

    EXPECT_EQ(std::vector<std::string>{"Sent"}, Titles());
    ASSERT_EQ(3u, g_sounds.size());
    for (const SoundCall& s : g_sounds) {
        EXPECT_EQ("C:\\ljud\\pling.wav", s.file);
        EXPECT_EQ(static_cast<DWORD>(SND_FILENAME | SND_NOSTOP | SND_ASYNC), s.flags);
    }

    const char* const titles[] = {"Ett", "Tv\xE5", "Tre"};
    COsdWnd* const* slots = main.announcer.osdWindows;
    ASSERT_TRUE(slots[0] && slots[1] && slots[2]);
    EXPECT_EQ(nullptr, slots[3]);
    const RECT first = ScreenRectOf(slots[0]->m_hWnd);
    for (int k = 0; k < 3; ++k) {
        COsdWnd* osd = slots[k];
        EXPECT_EQ(k, osd->id);
        EXPECT_TRUE(IsWindowVisible(osd->m_hWnd));
        EXPECT_STREQ((CString("20:00-21:00 SVT1 ") + titles[k]).c_str(), osd->label.GetWindowText());
        const RECT r = ScreenRectOf(osd->m_hWnd);
        // Right-justified at 98 %: every text ends at the same place.
        EXPECT_EQ(first.right, r.right) << "slot " << k;
        EXPECT_EQ(first.top - k * osd->textHeight, r.top) << "slot " << k;
    }
    EXPECT_GT(slots[0]->textHeight, 20);

    // A later tick with nothing due changes nothing.
    main.announcer.CheckReminders(*guide);
    EXPECT_EQ(3u, g_sounds.size());
    EXPECT_EQ(nullptr, slots[3]);
}

TEST_F(ReminderFiring, WithoutSoundNothingIsPlayed)
{
    guide->remindMethod = 0;
    guide->wavFile = "";
    AddDue("Ett");
    main.announcer.CheckReminders(*guide);
    EXPECT_TRUE(guide->reminders.empty());
    EXPECT_NE(nullptr, main.announcer.reminderPopups[0]);
    EXPECT_TRUE(g_sounds.empty());
}

TEST_F(ReminderFiring, AReminderFindingEverySlotTakenWaitsForAFreeOne)
{
    guide->remindMethod = 0;
    for (const char* title : {"Ett", "Tv\xE5", "Tre", "Fyra", "Fem", "Sex"})
        AddDue(title);
    AddDue("Sent", 30);

    main.announcer.CheckReminders(*guide);
    // Four popups; the fifth and sixth are kept, unannounced and silent, and
    // the scan went past them to the end. The settings file follows.
    EXPECT_EQ((std::vector<std::string>{"Fem", "Sex", "Sent"}), Titles());
    EXPECT_EQ(4u, g_sounds.size());
    const std::string saved = SettingsFile();
    EXPECT_EQ(std::string::npos, saved.find("title=\"Fyra\""));
    EXPECT_NE(std::string::npos, saved.find("title=\"Fem\""));
    EXPECT_NE(std::string::npos, saved.find("title=\"Sex\""));
    for (int k = 0; k < 4; ++k) {
        ASSERT_NE(nullptr, main.announcer.reminderPopups[k]);
        EXPECT_EQ(k, main.announcer.reminderPopups[k]->id);
    }

    // Still full a second later: still kept, still silent.
    g_now = g_now + CTimeSpan(1);
    main.announcer.CheckReminders(*guide);
    EXPECT_EQ(3u, Titles().size());
    EXPECT_EQ(4u, g_sounds.size());

    // The user closes the second popup; its slot is free at once and the
    // next tick announces the fifth reminder in it, with its sound.
    HWND second = main.announcer.reminderPopups[1]->m_hWnd;
    SendMessageA(second, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(second));
    EXPECT_EQ(std::vector<int>{1}, main.closed);
    EXPECT_EQ(nullptr, main.announcer.reminderPopups[1]);

    g_now = g_now + CTimeSpan(1);
    main.announcer.CheckReminders(*guide);
    EXPECT_EQ((std::vector<std::string>{"Sex", "Sent"}), Titles());
    EXPECT_EQ(5u, g_sounds.size());
    ASSERT_NE(nullptr, main.announcer.reminderPopups[1]);
    EXPECT_NE(-1, main.announcer.reminderPopups[1]->text.Find("Fem"));
}

TEST_F(ReminderFiring, WithoutLayeredWindowsTheOsdMethodFallsBackToThePopup)
{
    g_pSetLayeredWindowAttributes = nullptr;
    guide->remindMethod = 1;
    AddDue("Ett");
    main.announcer.CheckReminders(*guide);
    EXPECT_TRUE(guide->reminders.empty());
    EXPECT_EQ(nullptr, main.announcer.osdWindows[0]);
    EXPECT_NE(nullptr, main.announcer.reminderPopups[0]);
}

TEST_F(ReminderFiring, AFinishedOsdFreesItsSlotAndTheRestGoWithTheAnnouncer)
{
    guide->remindMethod = 1;
    guide->osdTime = 0;
    AddDue("Ett");
    AddDue("Tv\xE5");
    main.announcer.CheckReminders(*guide);
    COsdWnd* osd = main.announcer.osdWindows[0];
    ASSERT_NE(nullptr, osd);
    HWND first = osd->m_hWnd;
    HWND second = main.announcer.osdWindows[1]->m_hWnd;

    // Driven to its end by its own fade timer.
    for (DWORD waited = 0; main.finished.size() < 2 && waited < 20000; waited += 50)
        PumpFor(50);
    // Both fade on timers of the same period; on a loaded machine either may end first.
    std::vector<int> finished = main.finished;
    std::sort(finished.begin(), finished.end());
    EXPECT_EQ((std::vector<int>{0, 1}), finished);
    EXPECT_EQ(nullptr, main.announcer.osdWindows[0]);
    EXPECT_EQ(nullptr, main.announcer.osdWindows[1]);
    EXPECT_FALSE(IsWindowVisible(first));

    // The ended windows are gone after the next check.
    main.announcer.CheckReminders(*guide);
    EXPECT_FALSE(IsWindow(first));
    EXPECT_FALSE(IsWindow(second));
}

// ---------------------------------------------------------------- OSD window

class RecordingOwner : public CReminderOwner {
public:
    void OnOsdFinished(int id) override { finished.push_back(id); }
    void OnPopupClosed(int id) override { closed.push_back(id); }
    std::vector<int> finished, closed;
};

class OsdWindow : public LayeredWindows {
protected:
    void SetUp() override
    {
        LayeredWindows::SetUp();
        font.FromString("-37,0,0,0,700,0,0,0,0,3,2,1,34,Verdana,8388608");  // navy bold Verdana
    }
    CColourFont font;
    RecordingOwner owner;
};

TEST(OsdKeyColor, MovesEachComponentFiveAwayFromTheText)
{
    EXPECT_EQ(RGB(5, 5, 5), COsdWnd::KeyColorFor(RGB(0, 0, 0)));
    EXPECT_EQ(RGB(5, 5, 123), COsdWnd::KeyColorFor(RGB(0, 0, 128)));
    EXPECT_EQ(RGB(250, 1, 10), COsdWnd::KeyColorFor(RGB(255, 6, 5)));
}

TEST_F(OsdWindow, IsLayeredTopmostClickThroughAndStartsInvisible)
{
    COsdWnd osd(&owner, nullptr);
    ASSERT_TRUE(osd.Create(IDD_OSD, nullptr));
    const LONG ex = GetWindowLongA(osd.m_hWnd, GWL_EXSTYLE);
    EXPECT_TRUE(ex & WS_EX_LAYERED);
    EXPECT_TRUE(ex & WS_EX_TOPMOST);
    EXPECT_TRUE(ex & WS_EX_TRANSPARENT);
    EXPECT_FALSE(GetWindowLongA(osd.m_hWnd, GWL_STYLE) & (WS_CAPTION | WS_BORDER | WS_THICKFRAME));
    EXPECT_FALSE(IsWindowVisible(osd.m_hWnd));
    ASSERT_EQ(1u, g_layeredCalls.size());
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), g_layeredCalls[0].key);
    EXPECT_EQ(0, g_layeredCalls[0].alpha);
    EXPECT_EQ(static_cast<DWORD>(LWA_COLORKEY | LWA_ALPHA), g_layeredCalls[0].flags);
}

TEST_F(OsdWindow, WithoutLayeredWindowsNothingLayeredIsAttempted)
{
    g_pSetLayeredWindowAttributes = nullptr;
    COsdWnd osd(&owner, nullptr);
    ASSERT_TRUE(osd.Create(IDD_OSD, nullptr));
    EXPECT_FALSE(GetWindowLongA(osd.m_hWnd, GWL_EXSTYLE) & WS_EX_LAYERED);
    osd.Show("20:00-21:00 SVT1 Rapport", &font, 1, TRUE);
    EXPECT_TRUE(IsWindowVisible(osd.m_hWnd));
    EXPECT_TRUE(g_layeredCalls.empty());
}

TEST_F(OsdWindow, PlacementFollowsPercentAndJustification)
{
    const RECT desk = Desktop();
    if (desk.right - desk.left != 1024 || desk.bottom - desk.top != 768)
        GTEST_SKIP() << "needs a 1024x768 screen";
    EXPECT_EQ(511, COsdWnd::PercentOf(50, 1024));
    EXPECT_EQ(383, COsdWnd::PercentOf(50, 768));
    EXPECT_EQ(1003, COsdWnd::PercentOf(98, 1024));
    EXPECT_EQ(1023, COsdWnd::PercentOf(100, 1024));  // the factor is just under 0.01

    COsdWnd osd(&owner, nullptr);
    ASSERT_TRUE(osd.Create(IDD_OSD, nullptr));
    // Before the first Show a position is only stored.
    const RECT before = ScreenRectOf(osd.m_hWnd);
    osd.SetPosition(50, 50, 1, 0, 0);
    EXPECT_EQ(before.left, ScreenRectOf(osd.m_hWnd).left);
    EXPECT_EQ(1, osd.justify);

    osd.Show("20:00-21:00 SVT1 Rapport", &font, 1, TRUE);
    const int w = osd.textWidth, h = osd.textHeight;
    ASSERT_GT(w, 100);
    ASSERT_GT(h, 20);
    struct Case {
        int justify;
        int left;
    } const cases[] = {{0, 511}, {1, 511 - w / 2}, {2, 511 - w}};
    for (const Case& c : cases) {
        osd.SetPosition(50, 50, c.justify, 0, 0);
        const RECT r = ScreenRectOf(osd.m_hWnd);
        EXPECT_EQ(c.left, r.left) << "justify " << c.justify;
        EXPECT_EQ(383 - h / 2, r.top) << "justify " << c.justify;
        EXPECT_EQ(w + 20, r.right - r.left);
        EXPECT_EQ(h + 20, r.bottom - r.top);
    }
    // -1 keeps the justification (2), the offsets shift the window.
    osd.SetPosition(98, 93, -1, 3, -40);
    const RECT r = ScreenRectOf(osd.m_hWnd);
    EXPECT_EQ(2, osd.justify);
    EXPECT_EQ(1003 - w + 3, r.left);
    EXPECT_EQ(COsdWnd::PercentOf(93, 768) - h / 2 - 40, r.top);
    RECT label = ScreenRectOf(osd.label.m_hWnd);
    EXPECT_EQ(w + 20, label.right - label.left);
    EXPECT_EQ(h + 20, label.bottom - label.top);
}

TEST_F(OsdWindow, FadesInHoldsFadesOutThenHidesAndReports)
{
    COsdWnd osd(&owner, nullptr);
    ASSERT_TRUE(osd.Create(IDD_OSD, nullptr));
    osd.id = 2;
    osd.Show("20:00-21:00 SVT1 Rapport", &font, 1, FALSE);
    EXPECT_TRUE(IsWindowVisible(osd.m_hWnd));
    const COLORREF key = RGB(5, 5, 123);
    EXPECT_EQ(key, osd.keyColor);

    // Expected alpha per tick, or -1 where nothing is sent (the hold).
    std::vector<int> expected;
    for (int n = 1; n <= 49; ++n)
        expected.push_back(std::min(8 * n, 255));
    for (int n = 50; n <= 149; ++n)
        expected.push_back(-1);
    for (int n = 150; n <= 199; ++n)
        expected.push_back(std::max(255 - 8 * (n - 149), 0));
    for (int n = 200; n <= 249; ++n)
        expected.push_back(0);

    // The ticks are sent here, one by one, instead of waiting for the timer.
    for (size_t tick = 0; tick < expected.size(); ++tick) {
        g_layeredCalls.clear();
        SendMessageA(osd.m_hWnd, WM_TIMER, 102, 0);
        if (expected[tick] < 0) {
            EXPECT_TRUE(g_layeredCalls.empty()) << "tick " << tick + 1;
        } else {
            ASSERT_EQ(1u, g_layeredCalls.size()) << "tick " << tick + 1;
            EXPECT_EQ(expected[tick], g_layeredCalls[0].alpha) << "tick " << tick + 1;
            EXPECT_EQ(key, g_layeredCalls[0].key);
        }
        if (tick + 1 == 32) {
            EXPECT_EQ(255, osd.alpha) << "full opacity after 32 ticks";
        }
    }
    EXPECT_TRUE(IsWindowVisible(osd.m_hWnd));
    EXPECT_TRUE(owner.finished.empty());

    // Tick 250 (2.5 s): hidden and reported.
    SendMessageA(osd.m_hWnd, WM_TIMER, 102, 0);
    EXPECT_FALSE(IsWindowVisible(osd.m_hWnd));
    EXPECT_EQ(std::vector<int>{2}, owner.finished);
    EXPECT_EQ(0, osd.alpha);
    EXPECT_EQ(0, osd.elapsed);

    // Other timers are not the fade's.
    g_layeredCalls.clear();
    SendMessageA(osd.m_hWnd, WM_TIMER, 7, 0);
    EXPECT_EQ(0, osd.elapsed);
}

// The display time comes from the settings file unchecked: a huge one
// would overflow the milliseconds and end the display at once.
TEST_F(OsdWindow, DisplayTimeIsHeldToAnHour)
{
    COsdWnd osd(&owner, nullptr);
    ASSERT_TRUE(osd.Create(IDD_OSD, nullptr));
    const struct {
        int seconds;
        int duration;
    } cases[] = {{1, 1000}, {3600, 3600000}, {3601, 3600000}, {2147484, 3600000}, {INT_MAX, 3600000}, {-5, 0}};
    for (const auto& c : cases) {
        osd.Show("20:00-21:00 SVT1 Rapport", &font, c.seconds, FALSE);
        EXPECT_EQ(c.duration, osd.duration) << c.seconds;
    }
    // The longest still holds after the fade-in instead of fading out.
    osd.Show("20:00-21:00 SVT1 Rapport", &font, INT_MAX, FALSE);
    for (int tick = 0; tick < 60; ++tick)
        SendMessageA(osd.m_hWnd, WM_TIMER, osd.id + 100, 0);
    EXPECT_EQ(255, osd.alpha);
    EXPECT_TRUE(IsWindowVisible(osd.m_hWnd));
}

TEST_F(OsdWindow, NoFadeShowsAtFullOpacityAndStays)
{
    COsdWnd osd(nullptr, nullptr);
    ASSERT_TRUE(osd.Create(IDD_OSD, nullptr));
    osd.Show("KANAL testar OSD...", &font, 0, TRUE);
    ASSERT_FALSE(g_layeredCalls.empty());
    EXPECT_EQ(255, g_layeredCalls.back().alpha);
    PumpFor(300);
    EXPECT_TRUE(IsWindowVisible(osd.m_hWnd));
    EXPECT_EQ(255, g_layeredCalls.back().alpha);
    BYTE alpha = 0;
    COLORREF key = 0;
    DWORD flags = 0;
    ASSERT_TRUE(GetLayeredWindowAttributes(osd.m_hWnd, &key, &alpha, &flags));
    EXPECT_EQ(255, alpha);
    EXPECT_EQ(RGB(5, 5, 123), key);
}

TEST_F(OsdWindow, ShowingTakesNoFocusFromTheWindowInUse)
{
    Backdrop inUse(RECT{10, 10, 300, 200}, RGB(0, 128, 0));
    SetForegroundWindow(inUse.hwnd);
    SetFocus(inUse.hwnd);
    PumpFor(100);
    ASSERT_EQ(inUse.hwnd, GetForegroundWindow());

    COsdWnd osd(&owner, nullptr);
    ASSERT_TRUE(osd.Create(IDD_OSD, nullptr));
    osd.Show("20:00-21:00 SVT1 Rapport", &font, 1, FALSE);
    osd.SetPosition(50, 50, 2, 0, -40);
    PumpFor(200);
    EXPECT_TRUE(IsWindowVisible(osd.m_hWnd));
    EXPECT_EQ(inUse.hwnd, GetForegroundWindow());
    EXPECT_EQ(inUse.hwnd, GetFocus());
}

// Looking at the screen: only the letters, in the OSD colour, over what lies
// beneath; and a click on them reaches the window beneath.
TEST_F(OsdWindow, ShowsOnlyItsLettersAndLetsClicksThrough)
{
    const COLORREF backdropColour = RGB(255, 255, 255);
    const RECT desk = Desktop();
    const RECT around = {desk.right / 2 - 300, desk.bottom / 2 - 60, desk.right / 2 + 300, desk.bottom / 2 + 60};
    Backdrop backdrop(around, backdropColour);
    COsdWnd osd(&owner, nullptr);
    ASSERT_TRUE(osd.Create(IDD_OSD, nullptr));
    osd.Show("20:00-21:00 SVT1 Rapport", &font, 1, TRUE);
    osd.SetPosition(50, 50, 1, 0, 0);
    const RECT r = ScreenRectOf(osd.m_hWnd);
    ASSERT_TRUE(r.left > around.left && r.right < around.right && r.top > around.top && r.bottom < around.bottom);
    PumpFor(300);

    // REMINDERS_HOLD=ms keeps the window up for a screenshot from outside.
    if (getenv("REMINDERS_HOLD"))
        PumpFor(atoi(getenv("REMINDERS_HOLD")));
    const Shot shot = CaptureScreen(around);
    shot.Save(std::string(SCREENSHOT_DIR) + "/osd_over_window.png");
    const COLORREF text = font.GetColor();
    int textPixels = 0, backdropPixels = 0, other = 0;
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            const COLORREF c = shot.At(x, y);
            if (c == text)
                ++textPixels;
            else if (c == backdropColour)
                ++backdropPixels;
            else
                ++other;
            EXPECT_NE(osd.keyColor, c) << "key colour shows at " << x << "," << y;
            EXPECT_NE(GetSysColor(COLOR_BTNFACE), c) << "dialog face shows at " << x << "," << y;
            if (HasFailure())
                return;
        }
    }
    EXPECT_GT(textPixels, 200);
    EXPECT_GT(backdropPixels, shot.width * shot.height / 2);
    // Smoothed edges may blend, but the letters are solid.
    EXPECT_LT(other, textPixels);

    // A click in the middle of the text reaches the backdrop.
    const POINT middle = {(r.left + r.right) / 2, r.top + osd.textHeight / 2};
    EXPECT_EQ(backdrop.hwnd, WindowFromPoint(middle));
    ClickAt(middle);
    PumpFor(300);
    EXPECT_EQ(1, backdrop.clicks);
}

// ---------------------------------------------------------------- popup

class ReminderPopupWindow : public ::testing::Test {
protected:
    CString Text() const
    {
        return CReminderAnnouncer::PopupText(MakeReminder(CTime(2005, 3, 22, 20, 0, 0), 60, "SVT1", "Rapport"));
    }
    RecordingOwner owner;
};

TEST_F(ReminderPopupWindow, IsCentredOnTheDesktopAndShowsTheText)
{
    CReminderPopup popup(Text(), &owner);
    ASSERT_TRUE(popup.Create(IDD_REMINDER_POPUP, nullptr));
    popup.id = 3;
    EXPECT_TRUE(IsWindowVisible(popup.m_hWnd));
    const RECT desk = Desktop(), r = ScreenRectOf(popup.m_hWnd);
    EXPECT_NEAR((desk.left + desk.right) / 2, (r.left + r.right) / 2, 1);
    EXPECT_NEAR((desk.top + desk.bottom) / 2, (r.top + r.bottom) / 2, 1);
    EXPECT_STREQ(Text(), popup.label.GetHtmlText());
    char caption[64] = "";
    GetWindowTextA(popup.m_hWnd, caption, sizeof caption);
    EXPECT_STREQ("P\xE5minnelse", caption);
    // It keeps the focus itself, or keys would go to the label.
    EXPECT_EQ(popup.m_hWnd, GetFocus());
    // REMINDERS_HOLD=ms keeps the window up for a screenshot from outside.
    if (getenv("REMINDERS_HOLD"))
        PumpFor(atoi(getenv("REMINDERS_HOLD")));
    PumpFor(300);
    CaptureScreen(r).Save(std::string(SCREENSHOT_DIR) + "/reminder_popup.png");
}

TEST_F(ReminderPopupWindow, ClosesOnAKeyAClickOnTheTextAClickBesideItAndTheCloseBox)
{
    enum How { kKey, kKeyAfterSwitchingBack, kClickOnText, kClickOnIcon, kRightClick, kCloseBox };
    for (How how : {kKey, kKeyAfterSwitchingBack, kClickOnText, kClickOnIcon, kRightClick, kCloseBox}) {
        RecordingOwner told;
        CReminderPopup popup(Text(), &told);
        ASSERT_TRUE(popup.Create(IDD_REMINDER_POPUP, nullptr));
        popup.id = 1;
        HWND hwnd = popup.m_hWnd;
        SetForegroundWindow(hwnd);
        PumpFor(100);
        RECT text = ScreenRectOf(popup.label.m_hWnd);
        RECT icon = ScreenRectOf(GetWindow(popup.label.m_hWnd, GW_HWNDNEXT));
        switch (how) {
        case kKey:
            Type(VK_SPACE);
            break;
        case kKeyAfterSwitchingBack: {
            Backdrop elsewhere(RECT{0, 0, 100, 100}, RGB(0, 128, 0));
            SetForegroundWindow(elsewhere.hwnd);
            PumpFor(100);
            SetForegroundWindow(hwnd);
            PumpFor(100);
            Type('A');
            break;
        }
        case kClickOnText:
            ClickAt(POINT{text.right - 3, text.bottom - 3});
            break;
        case kClickOnIcon:
            ClickAt(CentreOf(icon));
            break;
        case kRightClick:
            PostMessageA(hwnd, WM_RBUTTONDOWN, 0, MAKELPARAM(5, 5));
            break;
        case kCloseBox:
            PostMessageA(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
            break;
        }
        PumpFor(300);
        EXPECT_FALSE(IsWindow(hwnd)) << "way " << how;
        EXPECT_EQ(nullptr, popup.m_hWnd);
        EXPECT_EQ(std::vector<int>{1}, told.closed) << "way " << how;
    }
}

TEST_F(ReminderPopupWindow, APopupWithoutOwnerOrDeletedByItsOwnerTellsNobody)
{
    {
        CReminderPopup orphan(Text(), nullptr);
        ASSERT_TRUE(orphan.Create(IDD_REMINDER_POPUP, nullptr));
        SendMessageA(orphan.m_hWnd, WM_KEYDOWN, VK_RETURN, 0);
        EXPECT_EQ(nullptr, orphan.m_hWnd);
    }
    HWND hwnd;
    {
        CReminderPopup deleted(Text(), &owner);
        ASSERT_TRUE(deleted.Create(IDD_REMINDER_POPUP, nullptr));
        hwnd = deleted.m_hWnd;
    }
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_TRUE(owner.closed.empty());
}

}
