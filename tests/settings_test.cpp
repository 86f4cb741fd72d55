// The settings dialog and the OSD position dialog under Xvfb: what they show
// of the guide, what OK gives back, the enabling rules, the channel list, the
// OSD test, the channel list update against the listings server on
// 127.0.0.6, the font dialog's colour and the position dialog's live sample.
#include <gtest/gtest.h>

#include <clocale>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "controls/ColourFont.h"
#include "framework/ColourPicker.h"
#include "framework/Globals.h"
#include "framework/MessageBox.h"
#include "guide/Guide.h"
#include "reminders/OsdWnd.h"
#include "reminders/PositionDlg.h"
#include "res/resource.h"
#include "settings/SettingsDlg.h"

#include <mmsystem.h>
#include "tests/ProgramFolder.h"
#include "tests/WindowTest.h"

#include <dlgs.h>

namespace {

using namespace wt;

// Drives the real dialogs with window messages and synthetic mouse input, then compares their
// controls, their members and the CGuide behind them. The base fixture builds a guide with two
// channels over a program folder for the test, and the update and position fixtures extend it.
// Message boxes go to a recorder, so that no box blocks the run. Modal dialogs are worked by a
// UserScript, which must be started before the call that opens the dialog. The clock, the program
// folder and the layering function are globals shared with the code under test, so setup and
// teardown keep a fixed order. Common controls and the locale are prepared once for the whole run.
class CommonControls : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Creating a dialog fails when its template names an unregistered window class. This set
        // covers the list, slider, toolbar and progress classes, so it has to be registered before
        // a dialog opens.
        INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_WIN95_CLASSES};
        InitCommonControlsEx(&icc);
        // The C locale belongs to the whole process. Day and month names in formats such as "%A
        // %#d %B" come from it.
        setlocale(LC_ALL, "Swedish");
    }
};
// The initialiser is what matters: it registers the environment before main runs. Googletest takes
// ownership of the object and deletes it, so it must not be deleted here.
const auto* const g_controls = ::testing::AddGlobalTestEnvironment(new CommonControls);

// One message box as it was asked for. The strings are copies, because the caller's pointers need
// not outlive the call, and the owner is kept so that a test can check which window the box
// belonged to.
struct Shown {
    HWND owner;
    std::string text;
    std::string caption;
};
// Emptied in SetUp and again at the start of each table row that counts messages, so that a count
// covers one case.
std::vector<Shown> g_shown;

// Replaces the message box while the hook is set. A null text or caption is stored as "", since a
// std::string cannot be built from null, and IDOK lets the caller go on as if the user had pressed
// OK.
int RecordMessage(HWND owner, const char* text, const char* caption, UINT)
{
    g_shown.push_back({owner, text ? text : "", caption ? caption : ""});
    return IDOK;
}

// Finds the function by name in user32.dll, which is already loaded in a process with windows. The
// result is null if the export does not exist; SetUp asserts that it is there.
SetLayeredWindowAttributesProc SystemLayering()
{
    return reinterpret_cast<SetLayeredWindowAttributesProc>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), "SetLayeredWindowAttributes")));
}

// Reads at most 511 characters and cuts a longer text. The buffer starts out empty, so a window
// without text, or an invalid handle, gives "".
CString TextOf(HWND hwnd)
{
    char text[512] = "";
    GetWindowTextA(hwnd, text, sizeof text);
    return text;
}

// Clicks a button as the keyboard's Space would, through the button itself.
void Press(HWND dialog, int id)
{
    // The message is sent, not posted, so the dialog has handled the click when this returns and
    // the result can be checked on the next line. If the handler opens a modal dialog, the call
    // does not return until that dialog closes.
    SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

// The top-level windows of this thread that show an OSD (layered, visible).
int VisibleOsdWindows()
{
    // EnumThreadWindows takes a plain function, which a static member of a local struct provides.
    // The counter travels through the LPARAM.
    struct Count {
        static BOOL CALLBACK Each(HWND hwnd, LPARAM param)
        {
            if (IsWindowVisible(hwnd) && (GetWindowLongA(hwnd, GWL_EXSTYLE) & WS_EX_LAYERED))
                ++*reinterpret_cast<int*>(param);
            // TRUE continues the enumeration; FALSE would stop it at the first window and make the
            // count too small.
            return TRUE;
        }
    };
    int n = 0;
    EnumThreadWindows(GetCurrentThreadId(), &Count::Each, reinterpret_cast<LPARAM>(&n));
    return n;
}

// The controls that are enabled and disabled together with the OSD method.
// MethodAndSoundEnableTheirControls expects the number 6, so a change to this list needs a change
// there.
const int kOsdControls[] = {IDC_OSD_GROUP, IDC_OSD_SECONDS_LABEL, IDC_OSD_SECONDS,
                            IDC_TEST_OSD,  IDC_OSD_FONT,          IDC_OSD_POSITION};

class SettingsDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        guide.reset(new CGuide(nullptr, nullptr, nullptr));
        // After the guide, which sets g_programFolder itself.
        folder.reset(new CProgramFolder("settingsdlg", true));
        // The dialog takes a null pointer here to mean that layered windows are unavailable and
        // then keeps the OSD controls disabled, so the pointer must be set before a dialog opens.
        // A failed assertion on it skips the test body, but TearDown still runs.
        g_pSetLayeredWindowAttributes = SystemLayering();
        ASSERT_NE(nullptr, g_pSetLayeredWindowAttributes);
        // A fixed clock makes the sample text predictable: the OSD test shows one hour from now,
        // here "20:05-21:05".
        g_now = CTime(2005, 3, 28, 20, 5, 0);
        AddChannel("kanal1.se", "Kanal 1", true);
        AddChannel("kanal2.se", "Kanal 2", false);
        guide->server = "tv.example.se";
        guide->urlPath = "xmltv";
        g_shown.clear();
        SetMessageBoxHook(&RecordMessage);
    }
    // Takes down in the reverse order of the setup: the guide goes before the folder that holds
    // its files. The mouse is parked in the corner, clear of the next dialog, which Open places at
    // 40,40.
    void TearDown() override
    {
        SetMessageBoxHook(nullptr);
        guide.reset();
        folder.reset();
        g_pSetLayeredWindowAttributes = nullptr;
        MouseTo(POINT{2, 2});
    }

    // Add returns the position of the new entry, which is stored under the channel's id. The index
    // holds positions, so whoever empties or reorders the array must update the index too.
    void AddChannel(const char* id, const char* name, bool on)
    {
        CChannel c;
        c.id = id;
        c.name = name;
        c.on = on;
        guide->channelIndex[c.id] = guide->channels.Add(c);
    }

    // The dialog as the main window opens it, but modeless, so that the test
    // can look at it between the user's actions.
    void Open(CSettingsDlg& dialog)
    {
        // Fills the dialog's members from the guide. This comes before Create, as the controls get
        // their first contents from those members.
        dialog.ReadFromGuide();
        ASSERT_TRUE(dialog.Create(IDD_SETTINGS, nullptr));
        ShowWindow(dialog, SW_SHOW);
        // Places the dialog on top, so that synthetic clicks reach it and screenshots show it.
        // SWP_NOSIZE makes the two zeros for the size count for nothing.
        SetWindowPos(dialog, HWND_TOP, 40, 40, 0, 0, SWP_NOSIZE);
        PumpFor(50);
    }

    // Where a user clicks on a channel row: its check box, or its name.
    POINT ChannelPoint(CSettingsDlg& dialog, int row, bool checkbox)
    {
        RECT cell = {};
        EXPECT_TRUE(dialog.channelList.GetCellRect(row, 0, &cell));
        const int h = cell.bottom - cell.top;
        // The check box is taken as a square as high as the row, at the cell's left edge. In a row
        // 16 pixels high, 8 from the left hits the box and 46 hits the name.
        POINT p = {cell.left + (checkbox ? h / 2 : h + 30), (cell.top + cell.bottom) / 2};
        // GetCellRect works in the list's client coordinates, while mouse input needs screen
        // coordinates.
        ClientToScreen(dialog.channelList, &p);
        return p;
    }

    // A channel list in the cache, named "Kanal 1", "Kanal 2", ... in order.
    void CacheChannels(std::initializer_list<const char*> ids)
    {
        std::string text = "<tv>";
        int n = 0;
        for (const char* id : ids)
            text += std::string("<channel id=\"") + id + "\"><display-name>Kanal " + std::to_string(++n) +
                    "</display-name></channel>";
        text += "</tv>";
        // Plain text under a packed file's name; the reader passes text that is no gzip through
        // unchanged.
        WriteFile(folder->data + "channels.xml.gz", text);
    }
    void WriteFile(const CString& path, const std::string& bytes)
    {
        // Binary mode keeps the bytes as given, with no line-end translation. The ASSERT macros
        // need a function that returns void, so a failure to open is reported here and not through
        // a return value.
        FILE* f = fopen(path, "wb");
        ASSERT_NE(nullptr, f) << path.c_str();
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }

    // A pointer, so that SetUp can decide when the guide is built and a test can put another in
    // its place, as the midnight test does.
    std::unique_ptr<CGuide> guide;
    std::unique_ptr<CProgramFolder> folder;
};

// Days, minutes, seconds and the two positions get different numbers, so a mix-up between two of
// these fields shows as a failure.
TEST_F(SettingsDialog, ShowsTheGuidesValues)
{
    guide->days = 3;
    guide->remindMinutes = 10;
    guide->osdTime = 4;
    guide->remindMethod = 1;
    guide->dateFormat = "%A %#d %B";
    guide->checkUpdates = 1;
    guide->wavFile = "C:\\ljud\\pling.wav";
    guide->osdX = 20;
    guide->osdY = 30;
    guide->osdJustify = 1;
    guide->osdFont.FromString("-24,0,0,0,400,1,0,0,0,3,2,1,34,Liberation Serif,255");

    CSettingsDlg dialog(guide.get(), nullptr);
    Open(dialog);
    EXPECT_STREQ("Inställningar", TextOf(dialog));
    EXPECT_STREQ("3", TextOf(dialog.GetDlgItem(IDC_DAYS)));
    EXPECT_STREQ("10", TextOf(dialog.GetDlgItem(IDC_REMIND_MINUTES)));
    EXPECT_STREQ("4", TextOf(dialog.GetDlgItem(IDC_OSD_SECONDS)));
    EXPECT_STREQ("%A %#d %B", TextOf(dialog.GetDlgItem(IDC_DATE_FORMAT)));
    EXPECT_STREQ("C:\\ljud\\pling.wav", TextOf(dialog.GetDlgItem(IDC_WAV_PATH)));
    EXPECT_STREQ("http://tv.example.se/xmltv", TextOf(dialog.GetDlgItem(IDC_SERVER)));
    EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(dialog, IDC_CHECK_UPDATES));
    // No separate sound setting is given to the guide: the box is ticked because wavFile is not
    // empty.
    EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(dialog, IDC_SOUND));
    EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(dialog, IDC_METHOD_OSD));
    EXPECT_EQ(BST_UNCHECKED, IsDlgButtonChecked(dialog, IDC_METHOD_POPUP));
    for (int id : kOsdControls)
        EXPECT_TRUE(IsWindowEnabled(dialog.GetDlgItem(id))) << id;
    EXPECT_TRUE(IsWindowEnabled(dialog.GetDlgItem(IDC_WAV_PATH)));
    EXPECT_TRUE(IsWindowEnabled(dialog.GetDlgItem(IDC_BROWSE_WAV)));
    // The position and the font are the dialog's own copies.
    EXPECT_EQ(20, dialog.osdX);
    EXPECT_EQ(30, dialog.osdY);
    EXPECT_EQ(1, dialog.osdJustify);
    EXPECT_STREQ(guide->osdFont.ToString(), dialog.font.ToString());
    // The two fonts have the same description but different GDI handles. A shared handle would die
    // for both as soon as one owner deleted it.
    EXPECT_NE(static_cast<HFONT>(guide->osdFont.font), static_cast<HFONT>(dialog.font.font));
    EXPECT_NE(nullptr, static_cast<HFONT>(dialog.font.font));

    // The channel list: one column "Kanal", a row per channel with its tick.
    EXPECT_EQ(2, dialog.channelList.GetItemCount());
    char heading[32] = "";
    LVCOLUMNA column = {};
    // The mask tells the list which members to fill in. For the text, the caller must also supply
    // the buffer and its size.
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    column.pszText = heading;
    column.cchTextMax = sizeof heading;
    ASSERT_TRUE(dialog.channelList.SendMessage(LVM_GETCOLUMNA, 0, reinterpret_cast<LPARAM>(&column)));
    EXPECT_STREQ("Kanal", heading);
    EXPECT_EQ(138, column.cx);
    EXPECT_EQ(LVCFMT_LEFT, column.fmt & LVCFMT_JUSTIFYMASK);
    CListCell* cell = dialog.channelList.GetCellInfo(1, 0);
    EXPECT_STREQ("Kanal 2", cell->text);
    EXPECT_TRUE(cell->hasCheckbox);
    // The check state is a set of DFCS flags, so the ticked bit is masked out instead of comparing
    // the whole value.
    EXPECT_EQ(0u, cell->checkState & DFCS_CHECKED);
    EXPECT_NE(0u, dialog.channelList.GetCellInfo(0, 0)->checkState & DFCS_CHECKED);
    EXPECT_EQ(1, dialog.progress.step);
    // A single blank suppresses the percentage. After an update the text is "", and then the
    // percentage shows.
    EXPECT_STREQ(" ", dialog.progress.text) << "no percentage before a download";

    SaveScreenshot(dialog, "settings-dialog");
    dialog.DestroyWindow();
}

TEST_F(SettingsDialog, OkGivesTheValuesBack)
{
    struct Case {
        const char* days;
        // The days are kept within 1 to 5: "12" and "9" give 5, "0" gives 1, and "" or "fem",
        // which hold no number, also give 1.
        int storedDays;
        bool sound;
        const char* address;
        const char* server;  // null: not taken, the old one stays
        const char* urlPath;
    };
    const Case cases[] = {
        {"12", 5, true, "http://lista.example.se/tv/xmltv/", "lista.example.se", "tv/xmltv"},
        {"9", 5, false, "http://lista.example.se", "lista.example.se", ""},
        {"0", 1, true, "lista.example.se/xmltv", nullptr, nullptr},
        {"3", 3, false, "ftp://lista.example.se/xmltv", nullptr, nullptr},
        {"", 1, true, "http://:80/xmltv", nullptr, nullptr},
        {"fem", 1, true, "http://lista.example.se:8080//xmltv//", "lista.example.se", "xmltv"},
    };
    for (const Case& c : cases) {
        // The rows share one guide and WriteToGuide changes it, so the starting values are set
        // again for each row. A row without sound, for example, leaves wavFile empty.
        guide->server = "tv.example.se";
        guide->urlPath = "xmltv";
        guide->wavFile = "C:\\ljud\\pling.wav";
        guide->remindMethod = 1;
        guide->checkUpdates = 0;
        g_shown.clear();
        CSettingsDlg dialog(guide.get(), nullptr);
        Open(dialog);
        SetDlgItemTextA(dialog, IDC_DAYS, c.days);
        SetDlgItemTextA(dialog, IDC_REMIND_MINUTES, "25");
        SetDlgItemTextA(dialog, IDC_OSD_SECONDS, "3");
        SetDlgItemTextA(dialog, IDC_DATE_FORMAT, "%x");
        SetDlgItemTextA(dialog, IDC_SERVER, c.address);
        // A press toggles the box, so the result depends on the start: checkUpdates was set to 0
        // above and becomes 1.
        Press(dialog, IDC_CHECK_UPDATES);
        Press(dialog, IDC_METHOD_POPUP);
        if (!c.sound) {
            Press(dialog, IDC_SOUND);
            // The path stays in its field, greyed.
            EXPECT_STREQ("C:\\ljud\\pling.wav", TextOf(dialog.GetDlgItem(IDC_WAV_PATH)));
            EXPECT_FALSE(IsWindowEnabled(dialog.GetDlgItem(IDC_WAV_PATH)));
        }
        Press(dialog, IDOK);
        EXPECT_EQ(nullptr, dialog.m_hWnd) << "OK ends the dialog";
        // Closing with OK does not change these guide settings by itself. The caller hands the
        // values over in this second step, which works after the window is gone because OK has
        // already moved them into the dialog's members.
        dialog.WriteToGuide();

        EXPECT_EQ(c.storedDays, guide->days) << c.days;
        EXPECT_EQ(25, guide->remindMinutes);
        EXPECT_EQ(3, guide->osdTime);
        EXPECT_STREQ("%x", guide->dateFormat);
        EXPECT_EQ(1, guide->checkUpdates);
        EXPECT_EQ(0, guide->remindMethod);
        EXPECT_STREQ(c.sound ? "C:\\ljud\\pling.wav" : "", guide->wavFile) << c.days;
        EXPECT_STREQ(c.server ? c.server : "tv.example.se", guide->server) << c.address;
        EXPECT_STREQ(c.urlPath ? c.urlPath : "xmltv", guide->urlPath) << c.address;
        if (c.server) {
            EXPECT_TRUE(g_shown.empty()) << c.address;
        } else {
            ASSERT_EQ(1u, g_shown.size()) << c.address;
            // The message must name the refused address and also the one that stays in use.
            EXPECT_NE(std::string::npos, g_shown[0].text.find(c.address)) << g_shown[0].text;
            EXPECT_NE(std::string::npos, g_shown[0].text.find("http://tv.example.se/xmltv")) << g_shown[0].text;
        }
    }
}

TEST_F(SettingsDialog, CancelLeavesTheGuideButTheChannelTicksStay)
{
    guide->days = 2;
    // Open is not used here, since DoModal creates the window itself. The members must therefore
    // be filled by hand first.
    CSettingsDlg dialog(guide.get(), nullptr);
    dialog.ReadFromGuide();
    HWND shown = nullptr;
    UserScript user;
    // A step returns false while what it waits for has not happened yet, and true when it is done.
    // The lambdas capture by reference, so the dialog and the handle are declared before the
    // script.
    user.Then("the dialog is up; the user edits and ticks the second channel", [&] {
            shown = FindDialog("Inställningar");
            if (!shown)
                return false;
            SetDlgItemTextA(shown, IDC_DAYS, "5");
            SetDlgItemTextA(shown, IDC_SERVER, "http://annan.example.se/listor");
            ClickAt(ChannelPoint(dialog, 1, true));
            return true;
        })
        .Then("the tick reaches the guide at once; a click on a name only selects", [&] {
            if (!guide->channels[1].on)
                return false;
            ClickAt(ChannelPoint(dialog, 0, false));
            return true;
        })
        .Then("the first row is selected and still ticked", [&] {
            if (!(dialog.channelList.GetItemState(0, LVIS_SELECTED) & LVIS_SELECTED))
                return false;
            PumpFor(100);
            EXPECT_TRUE(guide->channels[0].on);
            SaveScreenshot(shown, "settings-ticked");
            // Posted, not sent: the step can return to the script before the click ends the modal
            // dialog.
            PostMessageA(GetDlgItem(shown, IDCANCEL), BM_CLICK, 0, 0);
            return true;
        });
    // DoModal does not return until the dialog closes, so the script has to be started first and
    // does its work inside the dialog's message loop.
    user.Start();
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
    EXPECT_EQ(2, guide->days);
    EXPECT_STREQ("tv.example.se", guide->server);
    EXPECT_STREQ("xmltv", guide->urlPath);
    EXPECT_TRUE(guide->channels[0].on);
    EXPECT_TRUE(guide->channels[1].on);

    // The tick was saved when it was made: after a restart it is still there,
    // and what "Avbryt" undid is not.
    CGuide restarted(nullptr, nullptr, nullptr);
    // The constructor above has set g_programFolder to a value of its own. It must point back to
    // the test's folder before LoadSettings looks for the file.
    g_programFolder = folder->path;
    ASSERT_TRUE(restarted.LoadSettings());
    EXPECT_STREQ("tv.example.se", restarted.server);
    EXPECT_EQ(2, restarted.days) << "the guide's own value, not the 5 typed before \"Avbryt\"";
    restarted.server = "127.0.0.9";  // nothing answers: the cached list would be read
    CacheChannels({"kanal1.se", "kanal2.se"});
    restarted.UpdateChannelList();
    ASSERT_EQ(2, restarted.channels.GetSize());
    // The cached list holds ids and names but no ticks, so these can come only from the saved
    // settings.
    EXPECT_TRUE(restarted.channels[0].on);
    EXPECT_TRUE(restarted.channels[1].on);
}

TEST_F(SettingsDialog, SpaceTicksTheFocusedChannel)
{
    CSettingsDlg dialog(guide.get(), nullptr);
    Open(dialog);
    SetForegroundWindow(dialog);
    SetFocus(dialog.channelList);
    ASSERT_EQ(dialog.channelList.m_hWnd, GetFocus());
    auto press = [&](UINT key) {
        // A key message carries the scan code from bit 16 upwards and the repeat count in the low
        // bits. The release also sets bits 30 and 31, hence 0xC0000001.
        const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyA(key, 0)) << 16;
        PostMessageA(dialog.channelList, WM_KEYDOWN, key, scan | 1);
        PostMessageA(dialog.channelList, WM_KEYUP, key, scan | 0xC0000001);
        PumpPending();
    };
    // The list focuses its first row as it gets the focus; Down goes to the second.
    press(VK_DOWN);
    // With -1 as the start, the search covers the list from its first row and returns the index of
    // the row that has the focus.
    EXPECT_EQ(1, static_cast<int>(dialog.channelList.SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED)));
    press(VK_SPACE);
    EXPECT_TRUE(guide->channels[1].on);
    // Space must act on the focused row alone; the first channel was ticked from the start and
    // stays so.
    EXPECT_TRUE(guide->channels[0].on);
    SaveScreenshot(dialog, "settings-space-ticked");
    press(VK_SPACE);
    EXPECT_FALSE(guide->channels[1].on);
    dialog.DestroyWindow();
}

TEST_F(SettingsDialog, MethodAndSoundEnableTheirControls)
{
    guide->remindMethod = 0;
    guide->wavFile = "";
    CSettingsDlg dialog(guide.get(), nullptr);
    Open(dialog);
    // Counts the enabled controls, so a group that is switched only in part gives a number between
    // 0 and 6 and fails either expectation.
    auto osdEnabled = [&] {
        int n = 0;
        for (int id : kOsdControls)
            n += IsWindowEnabled(dialog.GetDlgItem(id)) ? 1 : 0;
        return n;
    };
    EXPECT_EQ(0, osdEnabled());
    EXPECT_FALSE(IsWindowEnabled(dialog.GetDlgItem(IDC_WAV_PATH)));
    EXPECT_FALSE(IsWindowEnabled(dialog.GetDlgItem(IDC_BROWSE_WAV)));

    Press(dialog, IDC_METHOD_OSD);
    EXPECT_EQ(6, osdEnabled());
    Press(dialog, IDC_METHOD_POPUP);
    EXPECT_EQ(0, osdEnabled());

    Press(dialog, IDC_SOUND);
    EXPECT_TRUE(IsWindowEnabled(dialog.GetDlgItem(IDC_WAV_PATH)));
    EXPECT_TRUE(IsWindowEnabled(dialog.GetDlgItem(IDC_BROWSE_WAV)));
    EXPECT_EQ(1, dialog.soundOn);
    dialog.DestroyWindow();
}

TEST_F(SettingsDialog, WithoutLayeredWindowsTheOsdStaysOff)
{
    // Cleared after SetUp has set it and before the dialog opens. The guide still asks for the
    // OSD, so the dialog has to disable the controls against the stored setting.
    g_pSetLayeredWindowAttributes = nullptr;
    guide->remindMethod = 1;
    CSettingsDlg dialog(guide.get(), nullptr);
    Open(dialog);
    EXPECT_FALSE(IsWindowEnabled(dialog.GetDlgItem(IDC_METHOD_OSD)));
    for (int id : kOsdControls)
        EXPECT_FALSE(IsWindowEnabled(dialog.GetDlgItem(id))) << id;
    // Choosing the popup and back by the keyboard's way round cannot bring them.
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_METHOD_OSD, BN_CLICKED),
                       reinterpret_cast<LPARAM>(dialog.GetDlgItem(IDC_METHOD_OSD)));
    // A disabled button takes no clicks, so the notification was sent straight to the dialog. Its
    // handler must check for layering itself and not rely on the button being greyed.
    for (int id : kOsdControls)
        EXPECT_FALSE(IsWindowEnabled(dialog.GetDlgItem(id))) << id;
    dialog.DestroyWindow();
}

TEST_F(SettingsDialog, TestingTwiceLeavesOneWindowWithTheSecondText)
{
    guide->osdTime = 2;
    guide->osdX = 50;
    guide->osdY = 40;
    guide->osdJustify = 1;
    CSettingsDlg dialog(guide.get(), nullptr);
    Open(dialog);
    // The test uses what the dialog holds now, not what the guide has.
    dialog.font.SetColor(RGB(200, 0, 0));
    SetDlgItemTextA(dialog, IDC_OSD_SECONDS, "5");

    Press(dialog, IDC_TEST_OSD);
    ASSERT_NE(nullptr, dialog.testOsd);
    // The handle is kept, not the object, because the second press replaces the test window.
    // IsWindow can then tell that the old one is gone.
    HWND first = dialog.testOsd->m_hWnd;
    EXPECT_STREQ("20:05-21:05 KANAL testar OSD...", dialog.testOsd->label.GetWindowText());

    g_now = CTime(2005, 3, 28, 23, 30, 0);
    Press(dialog, IDC_TEST_OSD);
    ASSERT_NE(nullptr, dialog.testOsd);
    EXPECT_FALSE(IsWindow(first)) << "the first test window is gone";
    // One hour past 23:30 runs over midnight and must read 00:30.
    EXPECT_STREQ("23:30-00:30 KANAL testar OSD...", dialog.testOsd->label.GetWindowText());
    EXPECT_EQ(1, VisibleOsdWindows());
    // Five seconds from the dialog's field, in milliseconds. The guide's own 2 seconds would have
    // given 2000.
    EXPECT_EQ(5000, dialog.testOsd->duration);
    EXPECT_EQ(COsdWnd::KeyColorFor(RGB(200, 0, 0)), dialog.testOsd->keyColor);
    EXPECT_EQ(50, dialog.testOsd->xPercent);
    EXPECT_EQ(40, dialog.testOsd->yPercent);
    EXPECT_EQ(1, dialog.testOsd->justify);
    EXPECT_EQ(2, guide->osdTime) << "the guide is not touched";
    dialog.DestroyWindow();
}

// "Testa OSD" sounds as a reminder would: the file chosen in the dialog now,
// and nothing while the sound is off.
std::vector<std::pair<std::string, DWORD>> g_played;
// Has the signature of PlaySound and takes its place, so no sound is played. It records the path
// and the flags and reports success.
BOOL WINAPI RecordPlayed(LPCSTR sound, HMODULE, DWORD flags)
{
    g_played.push_back({sound ? sound : "", flags});
    return TRUE;
}

TEST_F(SettingsDialog, TestingPlaysTheChosenSound)
{
    guide->wavFile = "C:\\ljud\\gammal.wav";
    CSettingsDlg dialog(guide.get(), nullptr);
    Open(dialog);
    dialog.playSound = &RecordPlayed;
    g_played.clear();
    SetDlgItemTextA(dialog, IDC_WAV_PATH, "C:\\ljud\\pling.wav");
    Press(dialog, IDC_TEST_OSD);
    ASSERT_EQ(1u, g_played.size());
    EXPECT_EQ("C:\\ljud\\pling.wav", g_played[0].first);
    // The sound must not hold up the dialog (SND_ASYNC), the string is a path (SND_FILENAME), and
    // a file that cannot be found gives silence and not the system's default sound
    // (SND_NODEFAULT).
    EXPECT_EQ(static_cast<DWORD>(SND_ASYNC | SND_FILENAME | SND_NODEFAULT), g_played[0].second);

    Press(dialog, IDC_SOUND);  // off
    Press(dialog, IDC_TEST_OSD);
    // Still the one call from before: with the sound off the sample is shown but nothing is
    // played.
    EXPECT_EQ(1u, g_played.size());
    EXPECT_NE(nullptr, dialog.testOsd);
    dialog.DestroyWindow();
}

TEST_F(SettingsDialog, TestWindowGoesWithTheDialog)
{
    // Declared outside the inner block, so that the handle can be checked after both the dialog
    // window and the dialog object are gone.
    HWND osd = nullptr;
    {
        CSettingsDlg dialog(guide.get(), nullptr);
        Open(dialog);
        Press(dialog, IDC_TEST_OSD);
        ASSERT_NE(nullptr, dialog.testOsd);
        osd = dialog.testOsd->m_hWnd;
        EXPECT_TRUE(IsWindowVisible(osd));
        dialog.DestroyWindow();
    }
    EXPECT_FALSE(IsWindow(osd));
}

TEST_F(SettingsDialog, WithoutChannelsTheListSaysSo)
{
    // The array and the index are emptied together; otherwise the index would keep positions that
    // no longer exist.
    guide->channels.RemoveAll();
    guide->channelIndex.clear();
    CSettingsDlg dialog(guide.get(), nullptr);
    Open(dialog);
    EXPECT_EQ(0, dialog.channelList.GetItemCount());
    EXPECT_STREQ("Ingen kanaler hittades.", dialog.channelList.emptyText);
    // Text is drawn below the header, where the rows would be.
    RECT list = ScreenRectOf(dialog.channelList);
    RECT header = ScreenRectOf(dialog.channelList.GetHeaderCtrl());
    // Leaves out the header and a narrow edge, so that borders and heading text are not counted as
    // the message.
    list.top = header.bottom + 2;
    InflateRect(&list, -2, -2);
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    PumpFor(100);
    Shot shot = CaptureScreen(list);
    RECT all = {0, 0, shot.width, shot.height};
    // All pixels minus those in the window's background colour: what remains must be drawn text.
    // An empty list would leave close to none.
    EXPECT_GT(shot.width * shot.height - shot.Count(GetSysColor(COLOR_WINDOW), all), 40);
    SaveScreenshot(dialog, "settings-no-channels");
    dialog.DestroyWindow();
}

// The open-file dialog answered by the test, as the user would answer it.
class BrowsingSettingsDlg : public CSettingsDlg {
public:
    using CSettingsDlg::CSettingsDlg;
    // Null stands for a user who cancels; any other value is the path the user chooses.
    const char* answer = nullptr;
    OPENFILENAMEA asked = {};
    CString filter, folder;

protected:
    BOOL RunOpenFileDialog(OPENFILENAMEA& request) override
    {
        // Copies the structure but not what its pointers refer to. The strings checked later are
        // therefore copied separately, while the request is still valid.
        asked = request;
        // The filter has zeros inside it, so it is copied by length; an ordinary string copy would
        // end after the description. The part compared is 23 characters: 15 for the description, 1
        // zero, 5 for the pattern and 2 closing zeros.
        filter = CString(request.lpstrFilter, 30);
        folder = request.lpstrInitialDir;
        EXPECT_STREQ("", request.lpstrFile);
        if (!answer)
            return FALSE;
        // nMaxFile counts the closing zero, and lstrcpynA keeps within it, cutting a longer
        // answer.
        lstrcpynA(request.lpstrFile, answer, request.nMaxFile);
        return TRUE;
    }
};

TEST_F(SettingsDialog, BrowsingForTheSoundFile)
{
    guide->wavFile = "C:\\ljud\\gammal.wav";
    BrowsingSettingsDlg dialog(guide.get(), nullptr);
    Open(dialog);
    Press(dialog, IDC_BROWSE_WAV);
    EXPECT_EQ(dialog.m_hWnd, dialog.asked.hwndOwner);
    // One filter, ended by an empty string.
    EXPECT_EQ(std::string("Ljudfil (*.wav)\0*.wav\0\0", 23), std::string(dialog.filter.c_str(), 23));
    EXPECT_EQ(260u, dialog.asked.nMaxFile);
    EXPECT_STREQ("wav", dialog.asked.lpstrDefExt);
    char current[MAX_PATH] = "";
    GetCurrentDirectoryA(sizeof current, current);
    EXPECT_STREQ(current, dialog.folder);
    // The other flags are masked away, so the dialog may set more without failing this check.
    EXPECT_EQ(static_cast<DWORD>(OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT),
              dialog.asked.Flags & (OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT));
    EXPECT_STREQ("C:\\ljud\\gammal.wav", TextOf(dialog.GetDlgItem(IDC_WAV_PATH))) << "cancelled: nothing changes";

    dialog.answer = "C:\\ljud\\ny signal.wav";
    Press(dialog, IDC_BROWSE_WAV);
    EXPECT_STREQ("C:\\ljud\\ny signal.wav", TextOf(dialog.GetDlgItem(IDC_WAV_PATH)));
    Press(dialog, IDOK);
    EXPECT_STREQ("C:\\ljud\\ny signal.wav", dialog.wavPath);
}

TEST_F(SettingsDialog, HelpAsksTheMainWindowForTheFormatHelp)
{
    CSettingsDlg dialog(guide.get(), nullptr);
    int asked = 0;
    dialog.showDateFormatHelp = [&] { ++asked; };
    Open(dialog);
    Press(dialog, IDC_DATE_FORMAT_HELP);
    EXPECT_EQ(1, asked);
    dialog.DestroyWindow();
}

// FromHandlePermanent finds an object already attached to the window and does not make a temporary
// one. Without a dialog, a control or a picker the result is null, which the script reads as not
// ready yet.
CColourPicker* PickerOf(HWND dialog)
{
    return dialog ? dynamic_cast<CColourPicker*>(CWnd::FromHandlePermanent(GetDlgItem(dialog, IDC_FONT_COLOUR_PICKER)))
                  : nullptr;
}

// The entry's rectangle is in the palette's client coordinates; its centre is converted for the
// mouse.
POINT EntryOnScreen(CColourPalette& palette, int entry)
{
    RECT r = palette.GetEntryRect(entry);
    POINT p = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(palette.m_hWnd, &p);
    return p;
}

TEST_F(SettingsDialog, ColourPickedInTheFontDialogBecomesTheOsdColour)
{
    // The last number is the colour as a COLORREF, with red in the lowest byte: 8388608 is 128 *
    // 65536, so blue is 128 and the colour is RGB(0, 0, 128).
    guide->osdFont.FromString("-16,0,0,0,700,0,0,0,0,3,2,1,34,Liberation Sans,8388608");
    const int red = CColourPalette::FindColour(RGB(255, 0, 0));
    ASSERT_GE(red, 0);
    CSettingsDlg dialog(guide.get(), nullptr);
    Open(dialog);
    CColourPicker* picker = nullptr;
    HWND fonts = nullptr;
    UserScript user;
    user.Then("the font dialog is up on the OSD font", [&] {
            fonts = FindDialog("Typsnitt");
            picker = PickerOf(fonts);
            if (!picker)
                return false;
            EXPECT_EQ(RGB(0, 0, 128), picker->GetColour());
            ClickAt(CentreOf(ScreenRectOf(picker->m_hWnd)));
            return true;
        })
        .Then("the palette drops down; the user clicks red", [&] {
            if (!picker->IsPaletteOpen())
                return false;
            ClickAt(EntryOnScreen(picker->GetPalette(), red));
            return true;
        })
        .Then("red is picked; OK", [&] {
            // Waits for both: the palette must have closed and the new colour must have been
            // taken. OK before that could hand back the old colour.
            if (picker->IsPaletteOpen() || picker->GetColour() != RGB(255, 0, 0))
                return false;
            PostMessageA(GetDlgItem(fonts, IDOK), BM_CLICK, 0, 0);
            return true;
        });
    user.Start();
    // This call stays inside the font dialog until the script presses OK. Finished then confirms
    // that the steps were carried out and the dialog did not close for some other reason.
    Press(dialog, IDC_OSD_FONT);
    EXPECT_TRUE(user.Finished());
    EXPECT_EQ(RGB(255, 0, 0), dialog.font.GetColor());
    EXPECT_EQ(RGB(0, 0, 128), guide->osdFont.GetColor()) << "only OK hands it over";

    Press(dialog, IDOK);
    dialog.WriteToGuide();
    EXPECT_EQ(RGB(255, 0, 0), guide->osdFont.GetColor());
    EXPECT_STREQ("Liberation Sans", guide->osdFont.logFont.lfFaceName);
    // Asks GDI for the font that was really created, so a new description without a rebuilt font
    // would be caught.
    LOGFONTA made = {};
    ASSERT_TRUE(guide->osdFont.font.GetLogFont(&made));
    EXPECT_STREQ("Liberation Sans", made.lfFaceName);
    EXPECT_EQ(700, made.lfWeight);
}

// ---------------------------------------------------------------- channel list update

class ChannelListUpdate : public SettingsDialog {
protected:
    void SetUp() override
    {
        // The base fixture must run first, since it creates the guide that the lines below add to.
        SettingsDialog::SetUp();
        // Ticked, but not in the server's list: the update has to drop it even though the user had
        // chosen it.
        AddChannel("borta.se", "Borta", true);
        // A reminder and a favourite are there to show that replacing the channel list neither
        // loses nor doubles them.
        CReminder r;
        r.start = CTime(2005, 3, 28, 21, 0, 0);
        r.end = CTime(2005, 3, 28, 22, 0, 0);
        r.channel = "Kanal 1";
        r.title = "Rapport";
        guide->AddReminder(r, FALSE);
        guide->AddFavourite("Sportnytt", FALSE);
    }
};

TEST_F(ChannelListUpdate, RefreshesTheListAndKeepsTheChoices)
{
    CSettingsDlg dialog(guide.get(), nullptr);
    Open(dialog);
    SetDlgItemTextA(dialog, IDC_SERVER, "http://127.0.0.6/xmltv/");
    Press(dialog, IDC_UPDATE_CHANNELS);

    EXPECT_TRUE(g_shown.empty()) << (g_shown.empty() ? "" : g_shown[0].text);
    EXPECT_STREQ("127.0.0.6", guide->server);
    EXPECT_STREQ("xmltv", guide->urlPath);
    ASSERT_EQ(4, guide->channels.GetSize());
    const char* names[] = {"Kanal 1", "Kanal 2", "Kanal 3", "Örebro TV"};
    // The tick of "Kanal 1" carries over, and channels that are new in the list start without one.
    const bool on[] = {true, false, false, false};
    for (int i = 0; i < 4; ++i) {
        EXPECT_STREQ(names[i], guide->channels[i].name) << i;
        EXPECT_EQ(on[i], guide->channels[i].on) << names[i];
    }
    EXPECT_EQ(4, dialog.channelList.GetItemCount());
    EXPECT_STREQ("", dialog.progress.text) << "the percentage shows";
    EXPECT_EQ(dialog.progress.rangeMax, dialog.progress.pos) << "a full bar";
    EXPECT_STREQ("Örebro TV", dialog.channelList.GetCellInfo(3, 0)->text);
    ASSERT_EQ(1, guide->reminders.GetSize()) << "nothing doubled";
    EXPECT_STREQ("Rapport", guide->reminders[0].title);
    ASSERT_EQ(1, guide->favourites.GetSize());
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(folder->data + "channels.xml.gz"));
    // Saved before the fetch, so the file read back afterwards names the new server.
    std::string saved(4096, '\0');
    FILE* f = fopen(folder->data + "settings.xml", "rb");
    ASSERT_NE(nullptr, f);
    // Cuts the buffer to the number of bytes read. The search therefore covers the first 4096
    // bytes of the file at most.
    saved.resize(fread(&saved[0], 1, saved.size(), f));
    fclose(f);
    EXPECT_NE(std::string::npos, saved.find("<server server=\"127.0.0.6\" url=\"xmltv\"")) << saved;
    SaveScreenshot(dialog, "settings-updated");

    // Cancelled afterwards, the update stays.
    Press(dialog, IDCANCEL);
    // Pressing the update button stored the address in the guide at once, unlike an edited address
    // that waits for OK, so Cancel has nothing to take back.
    EXPECT_STREQ("127.0.0.6", guide->server);
    EXPECT_EQ(4, guide->channels.GetSize());
}

// The main window's status line, on which the guide says that it fetches
// the channel list; a new day begins just then, asking for a rebuild.
class MidnightStatus : public CStatic {
public:
    // Null until the test sets it; status texts that arrive before then are passed on without
    // asking for a rebuild.
    CGuide* guide = nullptr;
    int rebuildsAsked = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_SETTEXT && guide && lParam &&
            std::string(reinterpret_cast<const char*>(lParam)) == "Laddar ner kanalinformation...") {
            ++rebuildsAsked;
            // This runs inside UpdateChannelList, while the channel list is incomplete.
            // RebuildList must put the work off and return false, since listing now would find the
            // ticks missing.
            EXPECT_FALSE(guide->RebuildList()) << "deferred: the channel list is being replaced";
        }
        return CStatic::WindowProc(message, wParam, lParam);
    }
};

TEST_F(ChannelListUpdate, RebuildAskedForMeanwhileListsTheChosenChannels)
{
    MidnightStatus status;
    // Subclassing an existing static control sends its messages through WindowProc above, which is
    // how the status text is noticed.
    ASSERT_TRUE(status.SubclassWindow(CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 200, 20, nullptr, nullptr,
                                                      GetModuleHandleA(nullptr), nullptr)));
    // Replaces the fixture's guide, because the status line is given to the constructor. The
    // channels go with the old guide and are added again below, and the program folder is set
    // again because the constructor changes it.
    guide.reset(new CGuide(nullptr, nullptr, &status));
    g_programFolder = folder->path;
    status.guide = guide.get();
    AddChannel("kanal1.se", "Kanal 1", true);
    AddChannel("kanal2.se", "Kanal 2", false);
    // The chosen channel's files of yesterday and today are cached.
    WriteFile(folder->data + "kanal1.se_2005-03-27.xml.gz", "<tv></tv>");
    // The programme runs from 23:00 to 23:30 and the test's clock stands at 20:05, so it is still
    // to come and belongs in the list.
    WriteFile(folder->data + "kanal1.se_2005-03-28.xml.gz",
              "<tv><programme start=\"20050328230000 +0200\" stop=\"20050328233000 +0200\" channel=\"kanal1.se\">"
              "<title>Kv\xe4llsfilm</title></programme></tv>");

    CSettingsDlg dialog(guide.get(), nullptr);
    Open(dialog);
    SetDlgItemTextA(dialog, IDC_SERVER, "http://127.0.0.6/xmltv");
    Press(dialog, IDC_UPDATE_CHANNELS);
    EXPECT_TRUE(g_shown.empty()) << (g_shown.empty() ? "" : g_shown[0].text);
    ASSERT_EQ(1, status.rebuildsAsked);
    ASSERT_EQ(4, guide->channels.GetSize());
    // Looked up by id, since the new list may have put the channel at another position.
    EXPECT_TRUE(guide->channels[guide->channelIndex["kanal1.se"]].on);
    // The rebuild ran once the new list held the choices.
    ASSERT_EQ(1, guide->programmes.GetSize());
    EXPECT_STREQ("Kv\xe4llsfilm", guide->programmes[0].title);
    EXPECT_TRUE(guide->statusShowsClock);
    dialog.DestroyWindow();
    // The guide holds a pointer to the status line, a local of this test, so it must go before the
    // status window and not wait for TearDown.
    guide.reset();
    status.DestroyWindow();
}

TEST_F(ChannelListUpdate, FailuresAreTold)
{
    struct Case {
        const char* address;
        const char* firstMessage;  // its beginning
        const char* server;
        bool ownedByDialog;
    };
    // In the first row the address is well formed, so it is stored before the download fails and
    // the new server stays. In the second the address itself is refused and the old server
    // remains.
    const Case cases[] = {
        {"http://127.0.0.6/saknas", "Kunde inte ladda ner channels.xml.gz", "127.0.0.6", true},
        {"127.0.0.6/xmltv", "Serveradressen \"127.0.0.6/xmltv\"", "tv.example.se", true},
    };
    for (const Case& c : cases) {
        guide->server = "tv.example.se";
        guide->urlPath = "xmltv";
        g_shown.clear();
        CSettingsDlg dialog(guide.get(), nullptr);
        Open(dialog);
        SetDlgItemTextA(dialog, IDC_SERVER, c.address);
        Press(dialog, IDC_UPDATE_CHANNELS);
        ASSERT_FALSE(g_shown.empty()) << c.address;
        // A search from the end limited to position 0 succeeds only if the message begins with the
        // expected text.
        EXPECT_EQ(0u, g_shown[0].text.rfind(c.firstMessage, 0)) << g_shown[0].text;
        EXPECT_EQ(c.ownedByDialog ? dialog.m_hWnd : nullptr, g_shown[0].owner);
        EXPECT_STREQ(c.server, guide->server) << c.address;
        EXPECT_TRUE(IsWindowEnabled(dialog.GetDlgItem(IDC_UPDATE_CHANNELS))) << "ready for another try";
        dialog.DestroyWindow();
    }
}

// ---------------------------------------------------------------- position dialog

class PositionDialog : public SettingsDialog {
protected:
    // Where the sample's text starts, is centred, ends: the point it is set at.
    static int PointX(const COsdWnd& osd)
    {
        RECT r = ScreenRectOf(osd.m_hWnd);
        // Turns the window's left edge back into the point the text is aligned to. With the edge
        // at 100 and a text 80 wide, this gives 100 for left, 140 for centred and 180 for right.
        return r.left + (osd.justify == 0 ? 0 : osd.justify == 1 ? osd.textWidth / 2 : osd.textWidth);
    }
    static int CentreY(const COsdWnd& osd) { return ScreenRectOf(osd.m_hWnd).top + osd.textHeight / 2; }
    static int ScreenWidth() { return ScreenRectOf(GetDesktopWindow()).right; }
    static int ScreenHeight() { return ScreenRectOf(GetDesktopWindow()).bottom; }

    // The dialog is given a pointer to this font, and as a member of the fixture it outlives the
    // dialogs in the tests.
    CColourFont font;
};

TEST_F(PositionDialog, OpensOnTheValuesWithTheSample)
{
    font.FromString("-37,0,0,0,700,0,0,0,0,3,2,1,34,Liberation Sans,8388608");
    CPositionDlg dialog(&font, nullptr);
    ASSERT_NE(nullptr, dialog.preview->m_hWnd) << "the sample exists with the object";
    EXPECT_FALSE(IsWindowVisible(dialog.preview->m_hWnd));
    // The sliders, the buttons and the sample start from these members, so they are set before
    // Create.
    dialog.xPos = 98;
    dialog.yPos = 93;
    dialog.justify = 2;
    ASSERT_TRUE(dialog.Create(IDD_POSITION, nullptr));
    ShowWindow(dialog, SW_SHOW);
    SetWindowPos(dialog, HWND_TOP, 300, 250, 0, 0, SWP_NOSIZE);

    EXPECT_STREQ("Position", TextOf(dialog));
    EXPECT_EQ(98, dialog.xSlider.GetPos());
    EXPECT_EQ(93, dialog.ySlider.GetPos());
    EXPECT_EQ(0, dialog.xSlider.GetRangeMin());
    EXPECT_EQ(100, dialog.ySlider.GetRangeMax());
    EXPECT_FALSE(dialog.toolbar.IsButtonChecked(ID_OSD_JUSTIFY_LEFT));
    EXPECT_FALSE(dialog.toolbar.IsButtonChecked(ID_OSD_JUSTIFY_CENTER));
    EXPECT_TRUE(dialog.toolbar.IsButtonChecked(ID_OSD_JUSTIFY_RIGHT));

    // The bar stands where the placeholder did, which is hidden.
    EXPECT_FALSE(IsWindowVisible(dialog.frame));
    RECT frame = ScreenRectOf(dialog.frame), bar = ScreenRectOf(dialog.toolbar);
    EXPECT_EQ(frame.left, bar.left);
    EXPECT_EQ(frame.top, bar.top);
    SIZE size = dialog.toolbar.CalcFixedLayout(FALSE, TRUE);
    // The bar is 4 pixels larger than the layout of its buttons, both in width and in height.
    EXPECT_EQ(size.cx + 4, bar.right - bar.left);
    EXPECT_EQ(size.cy + 4, bar.bottom - bar.top);
    RECT client, button;
    GetClientRect(dialog, &client);
    // A RECT has the layout of two POINTs, so a count of 2 moves both corners to screen
    // coordinates.
    MapWindowPoints(dialog, nullptr, reinterpret_cast<POINT*>(&client), 2);
    ASSERT_TRUE(dialog.toolbar.GetButtonRect(ID_OSD_JUSTIFY_RIGHT, &button));
    MapWindowPoints(dialog.toolbar, nullptr, reinterpret_cast<POINT*>(&button), 2);
    EXPECT_LE(button.bottom, client.bottom) << "every button inside the dialog";

    // The sample: at full opacity, its text ending at 98 % of the width and
    // centred on 93 % of the height.
    const COsdWnd& osd = *dialog.preview;
    EXPECT_TRUE(IsWindowVisible(osd.m_hWnd));
    EXPECT_STREQ("20:05-21:05 KANAL testar OSD...", osd.label.GetWindowText());
    EXPECT_EQ(COsdWnd::PercentOf(98, ScreenWidth()), PointX(osd));
    EXPECT_EQ(COsdWnd::PercentOf(93, ScreenHeight()), CentreY(osd));
    EXPECT_EQ(2, osd.justify);

    PumpFor(200);
    RECT screen = {0, 0, ScreenWidth(), ScreenHeight()};
    Shot shot = CaptureScreen(screen);
    RECT sample = ScreenRectOf(osd.m_hWnd);
    // Counts pixels of exactly the font's colour, 8388608 or RGB(0, 0, 128), inside the sample's
    // window. This shows that the letters reached the screen and not just that the window exists.
    EXPECT_GT(shot.Count(RGB(0, 0, 128), sample), 100) << "the sample's letters in the OSD colour";
#ifdef SCREENSHOT_DIR
    shot.Save(std::string(SCREENSHOT_DIR) + "/position-dialog.png");
#endif
    dialog.DestroyWindow();
}

TEST_F(PositionDialog, SlidersAndButtonsMoveTheSample)
{
    CPositionDlg dialog(&font, nullptr);
    dialog.xPos = 50;
    dialog.yPos = 50;
    dialog.justify = 0;
    ASSERT_TRUE(dialog.Create(IDD_POSITION, nullptr));
    ShowWindow(dialog, SW_SHOW);
    SetWindowPos(dialog, HWND_TOP, 300, 250, 0, 0, SWP_NOSIZE);
    SetForegroundWindow(dialog);
    PumpFor(50);
    const COsdWnd& osd = *dialog.preview;

    // The keys move the slider, and the sample with it.
    dialog.xSlider.SendMessage(WM_KEYDOWN, VK_HOME, 0);
    // The key was sent, not posted, so both the member and the sample have moved by now. Home
    // takes the slider to its minimum, 0.
    EXPECT_EQ(0, dialog.xPos);
    EXPECT_EQ(COsdWnd::PercentOf(0, ScreenWidth()), PointX(osd));

    // Dragging the thumb: the sample follows before the button is let go.
    RECT thumb = {};
    // The slider gives the thumb's rectangle in its own client coordinates; the next call converts
    // it for the mouse.
    dialog.ySlider.SendMessage(TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    MapWindowPoints(dialog.ySlider, nullptr, reinterpret_cast<POINT*>(&thumb), 2);
    POINT at = CentreOf(thumb);
    const int startY = CentreY(osd);
    MouseTo(at);
    PumpFor(30);
    MouseButton(true);
    // The pauses let the slider handle the move and the press before the pointer goes on; without
    // them the drag might not begin on the thumb.
    PumpFor(30);
    RECT track = ScreenRectOf(dialog.ySlider);
    at.x = track.right - 4;
    MouseTo(at);
    // The exact end value depends on the slider's width in pixels, so the test waits for any value
    // above 80 and then checks the sample against the value reached.
    ASSERT_TRUE(PumpUntil([&] { return dialog.yPos > 80; }));
    EXPECT_EQ(COsdWnd::PercentOf(dialog.yPos, ScreenHeight()), CentreY(osd));
    EXPECT_NE(startY, CentreY(osd));
    MouseButton(false);
    PumpFor(50);

    // A button re-aligns the text about the same point.
    const int y = CentreY(osd);
    RECT button;
    ASSERT_TRUE(dialog.toolbar.GetButtonRect(ID_OSD_JUSTIFY_CENTER, &button));
    MapWindowPoints(dialog.toolbar, nullptr, reinterpret_cast<POINT*>(&button), 2);
    ClickAt(CentreOf(button));
    ASSERT_TRUE(PumpUntil([&] { return dialog.justify == 1; }));
    EXPECT_TRUE(dialog.toolbar.IsButtonChecked(ID_OSD_JUSTIFY_CENTER));
    EXPECT_FALSE(dialog.toolbar.IsButtonChecked(ID_OSD_JUSTIFY_LEFT));
    EXPECT_EQ(1, osd.justify);
    EXPECT_EQ(COsdWnd::PercentOf(0, ScreenWidth()), PointX(osd));
    // The point is at 0 and the text is centred on it, so half of the text lies beyond the left
    // edge of the screen. The window is not pushed back into view.
    EXPECT_EQ(ScreenRectOf(osd.m_hWnd).left, COsdWnd::PercentOf(0, ScreenWidth()) - osd.textWidth / 2);
    EXPECT_EQ(y, CentreY(osd));
    dialog.DestroyWindow();
}

TEST_F(PositionDialog, TheAlignmentBarIsATabStopWorkedByArrowsAndSpace)
{
    CPositionDlg dialog(&font, nullptr);
    dialog.justify = 0;
    ASSERT_TRUE(dialog.Create(IDD_POSITION, nullptr));
    ShowWindow(dialog, SW_SHOW);
    SetForegroundWindow(dialog);

    // Tab: the sliders, the bar where its placeholder is, then the buttons.
    std::vector<HWND> order;
    HWND item = dialog.GetDlgItem(IDC_X_SLIDER);
    // GetNextDlgTabItem starts over after the last control, so the loop is limited to the five
    // stops expected.
    for (int i = 0; i < 5 && item; ++i) {
        order.push_back(item);
        item = GetNextDlgTabItem(dialog, item, FALSE);
    }
    EXPECT_EQ((std::vector<HWND>{dialog.GetDlgItem(IDC_X_SLIDER), dialog.GetDlgItem(IDC_Y_SLIDER),
                                 dialog.toolbar.m_hWnd, dialog.GetDlgItem(IDCANCEL), dialog.GetDlgItem(IDOK)}),
              order);

    // Right arrow to the middle button, then Space presses it.
    SetFocus(dialog.toolbar);
    ASSERT_EQ(dialog.toolbar.m_hWnd, GetFocus());
    // The hot item is reported as an index and not as a command id, so the id is converted before
    // the two are compared.
    const int centre = static_cast<int>(dialog.toolbar.SendMessage(TB_COMMANDTOINDEX, ID_OSD_JUSTIFY_CENTER));
    // Presses the arrow until the middle button is hot, since the first hot button is not assumed.
    // Four presses are the limit, so a bar that ignores the key fails the check below and does not
    // hang the test.
    for (int i = 0; i < 4 && dialog.toolbar.SendMessage(TB_GETHOTITEM) != centre; ++i) {
        PostMessageA(dialog.toolbar, WM_KEYDOWN, VK_RIGHT, 1);
        PumpPending();
    }
    EXPECT_EQ(centre, dialog.toolbar.SendMessage(TB_GETHOTITEM));
    PostMessageA(dialog.toolbar, WM_KEYDOWN, VK_SPACE, 1);
    PostMessageA(dialog.toolbar, WM_KEYUP, VK_SPACE, 0xC0000001);
    PumpPending();
    EXPECT_EQ(1, dialog.justify);
    EXPECT_TRUE(dialog.toolbar.IsButtonChecked(ID_OSD_JUSTIFY_CENTER));
    dialog.DestroyWindow();
}

TEST_F(PositionDialog, SettingsTakeTheValuesOnlyOnOk)
{
    guide->osdX = 98;
    guide->osdY = 93;
    guide->osdJustify = 2;
    // WriteToGuide is not called in either round, so the second one starts from the same 98, 93
    // and right alignment.
    for (bool ok : {false, true}) {
        CSettingsDlg settings(guide.get(), nullptr);
        Open(settings);
        HWND position = nullptr;
        UserScript user;
        user.Then("the position dialog is up, owned by the settings", [&] {
                position = FindDialog("Position");
                if (!position)
                    return false;
                EXPECT_EQ(settings.m_hWnd, GetWindow(position, GW_OWNER));
                EXPECT_EQ(1, VisibleOsdWindows());
                // Home and End are sent straight to the sliders and take them to 0 and 100. The
                // alignment command is posted, and is handled when the next step pumps messages.
                SendDlgItemMessageA(position, IDC_X_SLIDER, WM_KEYDOWN, VK_HOME, 0);
                SendDlgItemMessageA(position, IDC_Y_SLIDER, WM_KEYDOWN, VK_END, 0);
                PostMessageA(position, WM_COMMAND, ID_OSD_JUSTIFY_LEFT, 0);
                return true;
            })
            .Then("moved and re-aligned; the user closes it", [&] {
                PumpFor(50);
                PostMessageA(GetDlgItem(position, ok ? IDOK : IDCANCEL), BM_CLICK, 0, 0);
                return true;
            });
        user.Start();
        Press(settings, IDC_OSD_POSITION);
        EXPECT_TRUE(user.Finished());
        EXPECT_EQ(0, VisibleOsdWindows()) << "the sample goes with the dialog";
        // OK takes over 0, 100 and left alignment; Cancel leaves 98, 93 and right alignment in the
        // settings dialog.
        EXPECT_EQ(ok ? 0 : 98, settings.osdX) << ok;
        EXPECT_EQ(ok ? 100 : 93, settings.osdY) << ok;
        EXPECT_EQ(ok ? 0 : 2, settings.osdJustify) << ok;
        EXPECT_EQ(98, guide->osdX) << "the guide waits for the settings' OK";
        settings.DestroyWindow();
    }
}

}
