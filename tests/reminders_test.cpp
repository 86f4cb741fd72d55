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
#include "reminders/WorkArea.h"
#include "res/resource.h"
#include "tests/WindowTest.h"

namespace {

using namespace wt;

// ---------------------------------------------------------------- helpers

SetLayeredWindowAttributesProc RealSetLayered()
{
    // The address is looked up in user32.dll at each call and not taken from
    // g_pSetLayeredWindowAttributes: during these tests that pointer holds RecordSetLayered
    // itself, so forwarding through it would recurse without end.
    return reinterpret_cast<SetLayeredWindowAttributesProc>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("user32.dll"), "SetLayeredWindowAttributes")));
}

// Every SetLayeredWindowAttributes call of the windows, passed on to USER32.
struct LayeredCall {
    HWND hwnd;
    COLORREF key;
    // Wider than the BYTE it is filled from, so it compares directly with the int expectations and
    // prints as a number in a failure message, not as a character.
    int alpha;
    DWORD flags;
};
std::vector<LayeredCall> g_layeredCalls;
// Has the signature of the real function so that it can stand in g_pSetLayeredWindowAttributes. It
// must forward as well as record: the tests that read the attributes back from USER32 or capture
// the screen need the window to be really layered.
BOOL WINAPI RecordSetLayered(HWND hwnd, COLORREF key, BYTE alpha, DWORD flags)
{
    g_layeredCalls.push_back({hwnd, key, alpha, flags});
    return RealSetLayered()(hwnd, key, alpha, flags);
}

struct SoundCall {
    std::string file;
    DWORD flags;
};
// Filled by RecordSound and emptied in ReminderFiring::SetUp, so the counts in a test run from its
// own start and add up over all its ticks.
std::vector<SoundCall> g_sounds;
// Plays nothing and reports success. A null sound name is stored as an empty string, because
// building a std::string from a null pointer is undefined.
BOOL WINAPI RecordSound(LPCSTR sound, HMODULE, DWORD flags)
{
    g_sounds.push_back({sound ? sound : "", flags});
    return TRUE;
}

// Answers at once in place of a message box. A real modal box would wait for a user and stall the
// run.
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
        // The static initialiser registers the class once per process, at the first Backdrop.
        // Later objects reuse it, since registering the same class name a second time would fail.
        static ATOM atom = [] {
            WNDCLASSA wc = {};
            wc.lpfnWndProc = &Backdrop::Proc;
            wc.hInstance = GetModuleHandleA(nullptr);
            wc.lpszClassName = "VistrelTestBackdrop";
            wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
            return RegisterClassA(&wc);
        }();
        (void)atom;
        // The object's address travels as the creation parameter, and Proc picks it up in
        // WM_NCCREATE. The window is created visible, so its messages already need the object and
        // its brush while this call is still running; brush_ is therefore set in the initialiser
        // list.
        hwnd = CreateWindowExA(0, "VistrelTestBackdrop", "", WS_POPUP | WS_VISIBLE, r.left, r.top,
                               r.right - r.left, r.bottom - r.top, nullptr, nullptr, GetModuleHandleA(nullptr), this);
        // Gives the new window time to handle its queued messages, painting among them, before a
        // test looks at the screen or changes the focus.
        PumpFor(100);
    }
    ~Backdrop()
    {
        // The window goes before the brush, as WM_ERASEBKGND still fills with it for as long as
        // the window exists.
        DestroyWindow(hwnd);
        DeleteObject(brush_);
    }
    HWND hwnd = nullptr;
    int clicks = 0;

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        // Stores the object with the window and then falls through to DefWindowProcA, whose TRUE
        // lets creation go on. Messages that come before WM_NCCREATE find no pointer, so self can
        // be null here.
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
            // A non-zero result says the background is erased. The class has no background brush,
            // so the colour comes from this fill alone.
            return 1;
        }
        }
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    HBRUSH brush_;
};

// A window of the test as a CWnd, to stand for the main window.
class AttachedWnd : public CWnd {
public:
    explicit AttachedWnd(HWND hwnd) { Attach(hwnd); }
};

// The columns of shot that hold a pixel of colour: first and last, or -1.
std::pair<int, int> ColumnsOf(const Shot& shot, COLORREF colour)
{
    int first = -1, last = -1;
    for (int x = 0; x < shot.width; ++x) {
        for (int y = 0; y < shot.height; ++y) {
            if (shot.At(x, y) == colour) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
        }
    }
    return {first, last};
}

// The length is given in minutes and may run past midnight: 23:05 with 55 minutes ends at 00:00 of
// the next day, which the text test uses.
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
        // The pointer is global to the process. It is saved here and put back in TearDown, so a
        // test may set it to null without affecting the tests that follow.
        previous_ = g_pSetLayeredWindowAttributes;
        g_pSetLayeredWindowAttributes = &RecordSetLayered;
        g_layeredCalls.clear();
    }
    void TearDown() override { g_pSetLayeredWindowAttributes = previous_; }

private:
    SetLayeredWindowAttributesProc previous_ = nullptr;
};

// ---------------------------------------------------------------- due rule

// Due once the start is at most the lead time ahead, until it is an hour
// past; counted in seconds, so neither a lead of 0 nor one of an hour or
// more is cut to whole minutes.
TEST(ReminderDue, FromTheLeadTimeBeforeTheStartToAnHourAfterIt)
{
    const CTime start(2005, 3, 22, 20, 0, 0);
    struct Case {
        int minutes;     // lead time
        int secondsLeft; // start - now
        bool due;
    } const cases[] = {
        {5, 301, false},
        {5, 300, true},     // 19:55:00
        {5, 1, true},
        {5, 0, true},
        {5, -3599, true},   // just under an hour after the start
        {5, -3600, false},  // an hour after
        {5, -3660, false},  // started 61 minutes ago
        {5, 86400 + 60, false},
        {0, 1, false},      // lead time 0: at the start
        {0, 0, true},
        {0, -59, true},
        {0, -3599, true},
        {0, -3600, false},
        {1, 60, true},
        {1, 61, false},
        {60, 3600, true},
        {90, 5400, true},   // a lead of more than an hour
        {90, 5401, false},
        {90, 3600, true},
        {24 * 60 + 30, 86400 + 60, true},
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
    // The on-screen display shows a plain line; it escapes it for its label itself.
    EXPECT_STREQ("20:00-21:00 SVT1 Rapport", CReminderAnnouncer::OsdText(plain));
    EXPECT_STREQ("<font size=\"+4\" face=\"Verdana\"><b>SVT1</b> (20:00-21:00 )</font><br>"
                 "<font size=\"+8\" face=\"Verdana\">Rapport</font><br>",
                 CReminderAnnouncer::PopupText(plain));

    // Listing texts come from the server: they must not add markup or links.
    const CReminder hostile = MakeReminder(CTime(2005, 3, 22, 23, 5, 0), 55, "<b>TV&4</b>",
                                           "\"Sm\xE5</font><a href=\"http://x\">st\xE4\"");
    EXPECT_STREQ("23:05-00:00 <b>TV&4</b> \"Sm\xE5</font><a href=\"http://x\">st\xE4\"",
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
    // The announcer gets this object as its owner, so the windows it makes report here. Each
    // report is noted first and then handed back to the announcer, which is what frees the slot.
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
        // The base SetUp comes first and the base TearDown last, so the recording layered-window
        // function is in place for everything the fixture does in between.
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
        // Two minutes before 20:00. With the lead time of 5 set below, a start at 20:00 is due,
        // one at 20:02 would be the last due minute, and one at 20:30 is not due.
        g_now = CTime(2005, 3, 22, 19, 58, 0);
        guide->remindMinutes = 5;
        guide->wavFile = "C:\\ljud\\pling.wav";
        main.announcer.playSound = &RecordSound;
        g_sounds.clear();
    }
    void TearDown() override
    {
        // The guide is freed here, but the windows left in the announcer live on until the
        // fixture's members are destroyed after TearDown. Nothing in their destruction may use the
        // guide.
        delete guide;
        SetMessageBoxHook(nullptr);
        LayeredWindows::TearDown();
    }
    // The reminder starts startMinute minutes past 20:00. The default is due at the fixture's
    // clock of 19:58, in spite of the method's name a later minute such as 30 is not.
    void AddDue(const char* title, int startMinute = 0)
    {
        guide->AddReminder(MakeReminder(CTime(2005, 3, 22, 20, startMinute, 0), 60, "SVT1", title), FALSE);
    }
    // Returns the raw bytes of the saved settings, or an empty string when the file cannot be
    // opened. A check that a title is absent would also hold for an empty string, so the caller
    // pairs it with checks for titles that must be there.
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
    // Copies the titles in list order, so a comparison checks the order of the remaining reminders
    // as well as which ones remain.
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
    // Method 1 announces in on-screen display windows and method 0, used in other tests here, in
    // popups.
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
        // The flags name a file, leave a sound that is already playing alone and return without
        // waiting for the end. Three reminders in one tick therefore make three calls that do not
        // block each other.
        EXPECT_EQ(static_cast<DWORD>(SND_FILENAME | SND_NOSTOP | SND_ASYNC), s.flags);
    }

    const char* const titles[] = {"Ett", "Tv\xE5", "Tre"};
    // Points into the announcer's own array and is no copy, so the look at slots[3] after the
    // second check sees the state of that moment.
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
        // Slot 0 is the lowest. Each further slot lies one text height higher, so slot 2 starts
        // two text heights above slot 0.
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
    // Together with the title that must be missing, these two show that the file was written after
    // the announced reminders were removed and that the waiting ones are still in it.
    EXPECT_NE(std::string::npos, saved.find("title=\"Fem\""));
    EXPECT_NE(std::string::npos, saved.find("title=\"Sex\""));
    for (int k = 0; k < 4; ++k) {
        ASSERT_NE(nullptr, main.announcer.reminderPopups[k]);
        // The id equals the slot index. The close report carries nothing but this number, so the
        // announcer frees the right slot only while the two agree.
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
    // Sent, not posted: the window is destroyed and the report has reached the announcer by the
    // time the call returns, so the checks below need no message pump.
    SendMessageA(second, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(second));
    EXPECT_EQ(std::vector<int>{1}, main.closed);
    EXPECT_EQ(nullptr, main.announcer.reminderPopups[1]);

    g_now = g_now + CTimeSpan(1);
    main.announcer.CheckReminders(*guide);
    EXPECT_EQ((std::vector<std::string>{"Sex", "Sent"}), Titles());
    EXPECT_EQ(5u, g_sounds.size());
    ASSERT_NE(nullptr, main.announcer.reminderPopups[1]);
    // Find gives -1 when the text is not there. The freed slot 1 is used again while slots 0, 2
    // and 3 stay taken.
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

// Popups that come together stand one below the other, each a step to the
// right, so that each can be read; they appear without taking the keyboard
// from the window in use, so a word typed meanwhile closes none of them.
TEST_F(ReminderFiring, PopupsCascadeAndLeaveTheKeyboardToTheWindowInUse)
{
    Backdrop inUse(RECT{10, 10, 300, 200}, RGB(0, 128, 0));
    SetForegroundWindow(inUse.hwnd);
    SetFocus(inUse.hwnd);
    PumpFor(100);
    ASSERT_EQ(inUse.hwnd, GetForegroundWindow());

    guide->remindMethod = 0;
    for (const char* title : {"Ett", "Tv\xE5", "Tre", "Fyra"})
        AddDue(title);
    main.announcer.CheckReminders(*guide);
    PumpFor(200);
    EXPECT_EQ(inUse.hwnd, GetForegroundWindow());
    EXPECT_EQ(inUse.hwnd, GetFocus());

    const RECT desk = Desktop();
    RECT previous = {};
    for (int k = 0; k < 4; ++k) {
        ASSERT_NE(nullptr, main.announcer.reminderPopups[k]);
        HWND hwnd = main.announcer.reminderPopups[k]->m_hWnd;
        EXPECT_TRUE(IsWindowVisible(hwnd));
        const RECT r = ScreenRectOf(hwnd);
        if (k == 0) {
            // The first stands in the middle of the screen.
            EXPECT_NEAR((desk.left + desk.right) / 2, (r.left + r.right) / 2, 1);
            EXPECT_NEAR((desk.top + desk.bottom) / 2, (r.top + r.bottom) / 2, 1);
        } else {
            EXPECT_GT(r.left, previous.left) << k;
            EXPECT_LT(r.left, previous.left + 40) << k;
            EXPECT_GE(r.top, previous.bottom) << k;
            EXPECT_LT(r.top, previous.bottom + 10) << k;
            EXPECT_EQ(previous.right - previous.left, r.right - r.left) << k;
        }
        EXPECT_LE(r.bottom, desk.bottom) << k;
        EXPECT_LE(r.right, desk.right) << k;
        previous = r;
    }

    Type('A');
    Type(VK_RETURN);
    PumpFor(200);
    for (int k = 0; k < 4; ++k)
        EXPECT_NE(nullptr, main.announcer.reminderPopups[k]) << k;
    CaptureScreen(desk).Save(std::string(SCREENSHOT_DIR) + "/popups_cascade.png");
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
    // The handles are copied while the slots are filled. Once a display ends, its slot is null and
    // the object behind osd may be deleted, so neither can be used to reach the window later.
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
    // This is false for a hidden window and for a destroyed one alike. The destruction itself is
    // checked with IsWindow after the next CheckReminders.
    EXPECT_FALSE(IsWindowVisible(first));

    // The ended windows are gone after the next check.
    main.announcer.CheckReminders(*guide);
    EXPECT_FALSE(IsWindow(first));
    EXPECT_FALSE(IsWindow(second));
}

// The lead times of the settings, through the announcer at the moment each
// should first be announced, and a second earlier.
TEST_F(ReminderFiring, ALeadOfNoneOrOfMoreThanAnHourIsAnnouncedOnTime)
{
    guide->remindMethod = 0;
    const CTime start(2005, 3, 22, 20, 0, 0);
    for (int lead : {0, 5, 90}) {
        guide->remindMinutes = lead;
        guide->AddReminder(MakeReminder(start, 60, "SVT1", "Rapport"), FALSE);
        g_now = start - CTimeSpan(0, 0, lead, 1);
        main.announcer.CheckReminders(*guide);
        EXPECT_EQ(1, guide->reminders.GetSize()) << "lead " << lead;
        g_now = start - CTimeSpan(0, 0, lead, 0);
        main.announcer.CheckReminders(*guide);
        EXPECT_TRUE(guide->reminders.empty()) << "lead " << lead;
        guide->reminders.clear();
    }
    EXPECT_EQ(3u, g_sounds.size());
}

// A reminder missed by an hour or more (the program was not running) is
// dropped at the next check, without a window or a sound, and the settings
// file loses it; one missed by less is still announced.
TEST_F(ReminderFiring, AReminderMissedByAnHourGoesUnannounced)
{
    guide->remindMethod = 0;
    g_now = CTime(2005, 3, 22, 21, 1, 0);
    guide->AddReminder(MakeReminder(CTime(2005, 3, 22, 20, 0, 0), 120, "SVT1", "Missad"), FALSE);
    guide->AddReminder(MakeReminder(CTime(2005, 3, 22, 20, 1, 0), 60, "SVT1", "Precis"), FALSE);
    guide->AddReminder(MakeReminder(CTime(2005, 3, 22, 20, 2, 0), 60, "SVT1", "Sen"), FALSE);
    guide->AddReminder(MakeReminder(CTime(2005, 3, 23, 20, 0, 0), 60, "SVT1", "I morgon"), TRUE);
    ASSERT_NE(std::string::npos, SettingsFile().find("title=\"Missad\""));

    main.announcer.CheckReminders(*guide);
    EXPECT_EQ(std::vector<std::string>{"I morgon"}, Titles());
    ASSERT_NE(nullptr, main.announcer.reminderPopups[0]);
    EXPECT_NE(-1, main.announcer.reminderPopups[0]->text.Find("Sen"));
    EXPECT_EQ(nullptr, main.announcer.reminderPopups[1]);
    EXPECT_EQ(1u, g_sounds.size());
    const std::string saved = SettingsFile();
    EXPECT_EQ(std::string::npos, saved.find("title=\"Missad\"")) << saved;
    EXPECT_EQ(std::string::npos, saved.find("title=\"Precis\"")) << saved;
    EXPECT_NE(std::string::npos, saved.find("title=\"I morgon\"")) << saved;
}

// Every rebuild marks the favourites again: a programme that has been
// announced, for a favourite or by the user's own reminder, is not given a
// new automatic reminder, so it is not announced a second time.
TEST_F(ReminderFiring, AnAnnouncedProgrammeOfAFavouriteIsNotRemindedAgain)
{
    guide->remindMethod = 0;
    CChannel channel;
    channel.id = "svt1.se";
    channel.name = "SVT1";
    channel.on = true;
    guide->channels.Add(channel);
    guide->channelIndex["svt1.se"] = 0;
    auto row = [](const char* title, CTime start) {
        CProgramme p;
        p.channelId = "svt1.se";
        p.title = title;
        p.start = start;
        p.stop = start + CTimeSpan(0, 0, 30, 0);
        p.state = PS_COMING;
        return p;
    };
    guide->programmes.Add(row("Rapport", CTime(2005, 3, 22, 20, 0, 0)));
    guide->programmes.Add(row("Rapport", CTime(2005, 3, 22, 22, 0, 0)));
    guide->programmes.Add(row("Aktuellt", CTime(2005, 3, 22, 20, 0, 0)));
    guide->favourites.Add("Rapport");
    guide->favourites.Add("Aktuellt");
    guide->AddReminder(MakeReminder(CTime(2005, 3, 22, 20, 0, 0), 30, "SVT1", "Aktuellt"), FALSE);
    guide->MarkFavourites();
    ASSERT_EQ(3, guide->reminders.GetSize());

    main.announcer.CheckReminders(*guide);
    EXPECT_EQ(2u, g_sounds.size());
    // The rebuilds of the next minutes (the settings closed, the hourly
    // check), the 20:00 programmes still listed.
    for (int minute = 1; minute <= 40; minute += 13) {
        g_now = CTime(2005, 3, 22, 19, 58, 0) + CTimeSpan(0, 0, minute, 0);
        guide->MarkFavourites();
        main.announcer.CheckReminders(*guide);
    }
    EXPECT_EQ(2u, g_sounds.size());
    ASSERT_EQ(1, guide->reminders.GetSize());
    EXPECT_EQ(CTime(2005, 3, 22, 22, 0, 0), guide->reminders[0].start);
    EXPECT_TRUE(guide->reminders[0].automatic);
}

// A title with "&" and "<" stands where a plain one would: the display is
// measured by the letters its label draws, not by the entities that carry
// them to the label.
TEST_F(ReminderFiring, AnOsdIsMeasuredAndPlacedByTheLettersItDraws)
{
    const RECT desk = Desktop();
    const RECT around = {0, desk.bottom / 2 - 90, desk.right, desk.bottom / 2 + 90};
    Backdrop backdrop(around, RGB(255, 255, 255));
    guide->remindMethod = 1;
    guide->osdX = 50;
    guide->osdY = 50;
    guide->osdJustify = 1;
    guide->osdTime = 10;
    AddDue("Rock & <Roll> & \"Blues\"");
    main.announcer.CheckReminders(*guide);
    COsdWnd* osd = main.announcer.osdWindows[0];
    ASSERT_NE(nullptr, osd);
    for (int tick = 0; tick < 40; ++tick)  // faded in
        SendMessageA(osd->m_hWnd, WM_TIMER, osd->id + 100, 0);

    const CString drawn = "20:00-21:00 SVT1 Rock & <Roll> & \"Blues\"";
    EXPECT_EQ(osd->label.MeasureText(drawn).cx, osd->textWidth);
    PumpFor(300);
    if (getenv("REMINDERS_HOLD"))
        PumpFor(atoi(getenv("REMINDERS_HOLD")));
    const Shot shot = CaptureScreen(around);
    shot.Save(std::string(SCREENSHOT_DIR) + "/osd_ampersand.png");

    // The letters lie centred on the 50 % mark, 10 pixels inside the window
    // on each side (less a letter's own bearing).
    const RECT r = ScreenRectOf(osd->m_hWnd);
    const std::pair<int, int> columns = ColumnsOf(shot, guide->osdFont.GetColor());
    ASSERT_GE(columns.first, 0);
    EXPECT_LE(columns.first - r.left, 14);
    EXPECT_GE(columns.first - r.left, 4);
    EXPECT_LE(r.right - 1 - columns.second, 14);
    EXPECT_GE(r.right - 1 - columns.second, 4);
}

// The announcer's displays belong to the main window, and still show while
// that window is hidden in the tray.
TEST_F(ReminderFiring, AnOsdIsOwnedByTheMainWindowAndShowsWhileItIsInTheTray)
{
    Backdrop mainWindow(RECT{10, 10, 300, 200}, RGB(0, 128, 0));
    AttachedWnd mainWnd(mainWindow.hwnd);
    CReminderAnnouncer announcer(&main, &mainWnd);
    announcer.playSound = &RecordSound;
    ShowWindow(mainWindow.hwnd, SW_MINIMIZE);
    ShowWindow(mainWindow.hwnd, SW_HIDE);
    PumpFor(100);
    guide->remindMethod = 1;
    AddDue("Ett");
    announcer.CheckReminders(*guide);
    ASSERT_NE(nullptr, announcer.osdWindows[0]);
    HWND osd = announcer.osdWindows[0]->m_hWnd;
    EXPECT_EQ(mainWindow.hwnd, GetWindow(osd, GW_OWNER));
    EXPECT_TRUE(GetWindowLongA(osd, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    PumpFor(100);
    EXPECT_TRUE(IsWindowVisible(osd));
}

// ---------------------------------------------------------------- OSD window

class RecordingOwner : public CReminderOwner {
public:
    // Notes the ids and does nothing more. No slot is freed and no object deleted, so the tests
    // using it can keep their windows on the stack.
    void OnOsdFinished(int id) override { finished.push_back(id); }
    void OnPopupClosed(int id) override { closed.push_back(id); }
    std::vector<int> finished, closed;
};

class OsdWindow : public LayeredWindows {
protected:
    void SetUp() override
    {
        LayeredWindows::SetUp();
        // The last number is the text colour: 8388608 is 128 * 65536, so blue is 128 and red and
        // green are 0. The key colour RGB(5, 5, 123) in the tests below follows from it.
        font.FromString("-37,0,0,0,700,0,0,0,0,3,2,1,34,Verdana,8388608");  // navy bold Verdana
    }
    CColourFont font;
    RecordingOwner owner;
};

TEST(OsdKeyColor, MovesEachComponentFiveAwayFromTheText)
{
    // The key must differ from the text or the letters would vanish too. A component above 5 goes
    // down by 5 and any other goes up: 128 gives 123, 6 gives 1, 5 gives 10. That keeps every
    // result within 0 to 255.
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
    // Create sets the attributes once, with alpha 0 and the dialog face as the key. The key made
    // from the text colour comes with Show, which is when the font is known.
    ASSERT_EQ(1u, g_layeredCalls.size());
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), g_layeredCalls[0].key);
    EXPECT_EQ(0, g_layeredCalls[0].alpha);
    EXPECT_EQ(static_cast<DWORD>(LWA_COLORKEY | LWA_ALPHA), g_layeredCalls[0].flags);
}

// Only its letters show: no taskbar button and no Alt+Tab entry (a tool
// window owned by the main window) and never the active window.
TEST_F(OsdWindow, IsAnOwnedToolWindowThatIsNeverActivated)
{
    Backdrop mainWindow(RECT{10, 10, 300, 200}, RGB(0, 128, 0));
    AttachedWnd mainWnd(mainWindow.hwnd);
    COsdWnd osd(&owner, &mainWnd);
    ASSERT_TRUE(osd.Create(IDD_OSD, &mainWnd));
    const LONG ex = GetWindowLongA(osd.m_hWnd, GWL_EXSTYLE);
    EXPECT_TRUE(ex & WS_EX_TOOLWINDOW);
    EXPECT_TRUE(ex & WS_EX_NOACTIVATE);
    EXPECT_FALSE(ex & WS_EX_APPWINDOW);
    EXPECT_EQ(mainWindow.hwnd, GetWindow(osd.m_hWnd, GW_OWNER));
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
    // The expected pixel positions are worked out for this one screen size, so the test is skipped
    // on any other.
    if (desk.right - desk.left != 1024 || desk.bottom - desk.top != 768)
        GTEST_SKIP() << "needs a 1024x768 screen";
    // The product is cut to a whole number. As the factor is a little too small, 50 % of 1024
    // falls just short of 512 and gives 511, while 98 % is about 1003.5 and gives 1003.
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
    // The justification says which part of the text sits at the 50 % point, x = 511: 0 its left
    // edge, 1 its centre, 2 its right edge. Vertically the text is centred on the point in all
    // three cases.
    for (const Case& c : cases) {
        osd.SetPosition(50, 50, c.justify, 0, 0);
        const RECT r = ScreenRectOf(osd.m_hWnd);
        EXPECT_EQ(c.left, r.left) << "justify " << c.justify;
        EXPECT_EQ(383 - h / 2, r.top) << "justify " << c.justify;
        // The window is 20 pixels larger than the text each way, but the position is reckoned from
        // the text size alone. The extra space lies to the right and below.
        EXPECT_EQ(w + 20, r.right - r.left);
        EXPECT_EQ(h + 20, r.bottom - r.top);
    }
    // -1 keeps the justification (2), the offsets shift the window.
    osd.SetPosition(98, 93, -1, 3, -40);
    const RECT r = ScreenRectOf(osd.m_hWnd);
    EXPECT_EQ(2, osd.justify);
    EXPECT_EQ(1003 - w + 3, r.left);
    // 93 % of 768 is about 714.2, cut to 714. Half the text height goes off for the centring and
    // the offset of -40 moves the window up.
    EXPECT_EQ(COsdWnd::PercentOf(93, 768) - h / 2 - 40, r.top);
    RECT label = ScreenRectOf(osd.label.m_hWnd);
    EXPECT_EQ(w + 20, label.right - label.left);
    EXPECT_EQ(h + 20, label.bottom - label.top);
}

// The announcements go to the work area of the main window's monitor. Xvfb
// gives Wine one monitor, so a second one is given as its rectangle: one to
// the right of the primary, with a taskbar of 30 pixels at its bottom.
TEST(AnnouncementPlacement, OnTheWorkAreaOfTheMonitorGiven)
{
    const RECT second = {1024, 0, 2304, 994};
    POINT at = COsdWnd::Origin(second, 50, 50, 1, 200, 30);
    EXPECT_EQ(1024 + COsdWnd::PercentOf(50, 1280) - 100, at.x);
    EXPECT_EQ(COsdWnd::PercentOf(50, 994) - 15, at.y);
    at = COsdWnd::Origin(second, 0, 100, 0, 200, 30);
    EXPECT_EQ(1024, at.x);
    EXPECT_EQ(COsdWnd::PercentOf(100, 994) - 15, at.y);
    // A monitor left of and above the primary has negative coordinates.
    const RECT left = {-1280, -200, 0, 824};
    at = COsdWnd::Origin(left, 100, 0, 2, 200, 30);
    EXPECT_EQ(-1280 + COsdWnd::PercentOf(100, 1280) - 200, at.x);
    EXPECT_EQ(-200 - 15, at.y);

    // Popups: the first centred, each further slot a window lower and a step
    // to the right, held within the area.
    const struct {
        int slot;
        POINT at;
    } popups[] = {{0, {1024 + 490, 447}}, {1, {1024 + 510, 547}}, {3, {1024 + 550, 747}}, {9, {1024 + 670, 894}}};
    for (const auto& p : popups) {
        const POINT got = CReminderPopup::CascadeOrigin(second, 300, 100, p.slot, 20);
        EXPECT_EQ(p.at.x, got.x) << p.slot;
        EXPECT_EQ(p.at.y, got.y) << p.slot;
    }
}

// A real window's monitor is the one it is on: with Xvfb's one screen, the
// primary's work area, which the popup of an owner there centres in.
TEST_F(OsdWindow, TheMonitorOfAWindowIsTheOneItIsOn)
{
    COsdWnd osd(&owner, nullptr);
    ASSERT_TRUE(osd.Create(IDD_OSD, nullptr));
    RECT work = {};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    const RECT got = MonitorWorkArea(osd.m_hWnd);
    EXPECT_TRUE(EqualRect(&work, &got));
    const RECT none = MonitorWorkArea(nullptr);
    EXPECT_TRUE(EqualRect(&work, &none));
}

TEST_F(OsdWindow, FadesInHoldsFadesOutThenHidesAndReports)
{
    COsdWnd osd(&owner, nullptr);
    ASSERT_TRUE(osd.Create(IDD_OSD, nullptr));
    // Set before Show, because the fade timer's number is the id plus 100: the ticks sent below
    // carry 102.
    osd.id = 2;
    osd.Show("20:00-21:00 SVT1 Rapport", &font, 1, FALSE);
    EXPECT_TRUE(IsWindowVisible(osd.m_hWnd));
    const COLORREF key = RGB(5, 5, 123);
    EXPECT_EQ(key, osd.keyColor);

    // Expected alpha per tick, or -1 where nothing is sent (the hold).
    std::vector<int> expected;
    // Each tick is 10 ms and adds 8 to the opacity. Tick 31 gives 248, and tick 32 would give 256
    // and is held at 255.
    for (int n = 1; n <= 49; ++n)
        expected.push_back(std::min(8 * n, 255));
    // The one second passed to Show is 100 ticks. No attribute call is expected in them, since the
    // opacity does not change.
    for (int n = 50; n <= 149; ++n)
        expected.push_back(-1);
    // The way down mirrors the way up: tick 150 gives 247, and tick 181 would give -1 and is held
    // at 0. The window stays shown at 0 until the full half second of fading and the half second
    // after it have passed.
    for (int n = 150; n <= 199; ++n)
        expected.push_back(std::max(255 - 8 * (n - 149), 0));
    for (int n = 200; n <= 249; ++n)
        expected.push_back(0);

    // The ticks are sent here, one by one, instead of waiting for the timer.
    for (size_t tick = 0; tick < expected.size(); ++tick) {
        // Emptied before each tick, so the size afterwards tells what this one tick sent. No
        // messages are pumped in the loop, so the window's real timer cannot add ticks of its own.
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
    // Opacity and elapsed time are back at zero, so the same window can be shown again from the
    // start.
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
    // 2147484 is the first whole second whose milliseconds, 2147484000, no longer fit an int
    // (2147483647). The limit has to be applied before the multiplication. A negative time becomes
    // 0.
    for (const auto& c : cases) {
        osd.Show("20:00-21:00 SVT1 Rapport", &font, c.seconds, FALSE);
        EXPECT_EQ(c.duration, osd.duration) << c.seconds;
    }
    // The longest still holds after the fade-in instead of fading out.
    osd.Show("20:00-21:00 SVT1 Rapport", &font, INT_MAX, FALSE);
    // Sixty ticks go beyond the 49 of the fade-in. With no hold, the opacity would by then have
    // dropped to 255 - 8 * 11 = 167, so 255 below shows that the hold is on.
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
    // Long enough for some 30 ticks of 10 ms. A fade timer running by mistake would have changed
    // the opacity by the checks below.
    PumpFor(300);
    EXPECT_TRUE(IsWindowVisible(osd.m_hWnd));
    EXPECT_EQ(255, g_layeredCalls.back().alpha);
    BYTE alpha = 0;
    COLORREF key = 0;
    DWORD flags = 0;
    // Asks USER32 what the window really has, where the lines above look at what was passed to the
    // recorder.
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
    // A precondition: if the backdrop never got the foreground, the checks at the end would say
    // nothing about the display.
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
    // Shown without a fade, so the letters have full opacity and the exact text colour when the
    // screen is captured.
    osd.Show("20:00-21:00 SVT1 Rapport", &font, 1, TRUE);
    osd.SetPosition(50, 50, 1, 0, 0);
    const RECT r = ScreenRectOf(osd.m_hWnd);
    // The window must lie wholly inside the white backdrop. Otherwise the capture would take in
    // pixels of the desktop and the counts below would mean nothing.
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
            // Ends at the first wrong pixel; a key colour that shows would otherwise report a
            // failure for each of its pixels.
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
    // REMINDERS_HOLD=ms keeps the window up for a screenshot from outside.
    if (getenv("REMINDERS_HOLD"))
        PumpFor(atoi(getenv("REMINDERS_HOLD")));
    PumpFor(300);
    CaptureScreen(r).Save(std::string(SCREENSHOT_DIR) + "/reminder_popup.png");
}

// As the program's own message loop does while a download runs: keys go
// through the dialog manager of the dialog they are for.
void PumpThroughDialogManager(DWORD ms)
{
    const DWORD end = GetTickCount() + ms;
    do {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            HWND dialog = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
            if (dialog && IsDialogMessageA(dialog, &msg))
                continue;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        Sleep(5);
    } while (static_cast<LONG>(GetTickCount() - end) < 0);
}

// Enter, Escape, a click or the close box close it; another key, typed
// while it has the keyboard, does not, so that a word typed as it appears
// does not dismiss it unread.
TEST_F(ReminderPopupWindow, ClosesOnEnterEscapeAClickOrTheCloseBoxButNotOnAnyKey)
{
    enum How { kEnter, kEscape, kEnterAfterSwitchingBack, kClickOnText, kClickOnIcon, kRightClick, kCloseBox };
    struct Case {
        How how;
        bool dialogManager;  // the keys pass the dialog manager first
    } const cases[] = {
        {kEnter, false},      {kEnter, true},       {kEscape, false},   {kEscape, true},
        {kEnterAfterSwitchingBack, false},          {kClickOnText, false}, {kClickOnIcon, false},
        {kRightClick, false}, {kCloseBox, false},
    };
    for (const Case& c : cases) {
        const How how = c.how;
        auto pump = [&c](DWORD ms) { c.dialogManager ? PumpThroughDialogManager(ms) : PumpFor(ms); };
        RecordingOwner told;
        CReminderPopup popup(Text(), &told);
        ASSERT_TRUE(popup.Create(IDD_REMINDER_POPUP, nullptr));
        popup.id = 1;
        HWND hwnd = popup.m_hWnd;
        SetForegroundWindow(hwnd);
        pump(100);
        ASSERT_EQ(hwnd, GetFocus()) << "way " << how;
        // Other keys leave it open.
        for (WORD key : {WORD('A'), WORD(VK_SPACE), WORD(VK_TAB), WORD(VK_DOWN)}) {
            Type(key);
            pump(50);
        }
        ASSERT_TRUE(IsWindow(hwnd)) << "way " << how << (c.dialogManager ? " through the dialog manager" : "");
        RECT text = ScreenRectOf(popup.label.m_hWnd);
        RECT icon = ScreenRectOf(GetWindow(popup.label.m_hWnd, GW_HWNDNEXT));
        switch (how) {
        case kEnter:
            Type(VK_RETURN);
            break;
        case kEscape:
            Type(VK_ESCAPE);
            break;
        case kEnterAfterSwitchingBack: {
            Backdrop elsewhere(RECT{0, 0, 100, 100}, RGB(0, 128, 0));
            SetForegroundWindow(elsewhere.hwnd);
            pump(100);
            SetForegroundWindow(hwnd);
            pump(100);
            Type(VK_RETURN);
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
        pump(300);
        EXPECT_FALSE(IsWindow(hwnd)) << "way " << how << (c.dialogManager ? " through the dialog manager" : "");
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
    // Leaving the block ran the destructor with the window still open. It destroys the window but
    // sends no report, so an owner that deletes its popups is not called back in the middle of
    // doing so.
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_TRUE(owner.closed.empty());
}

}
