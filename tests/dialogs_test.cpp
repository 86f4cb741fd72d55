// The framework's dialog pieces on the program's own templates: data
// exchange, the combo boxes' initialisation data and the toolbar.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "framework/ComboBox.h"
#include "framework/Dialog.h"
#include "framework/DialogInit.h"
#include "framework/ToolBar.h"
#include "res/resource.h"
#include "tests/WindowTest.h"

namespace {

// An environment's SetUp runs once before the first test, so the common control classes are
// registered before a toolbar is created.
class CommonControls : public ::testing::Environment {
public:
    void SetUp() override
    {
        INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_WIN95_CLASSES};
        InitCommonControlsEx(&icc);
    }
};
// The variable exists so that its initialiser runs before main, which is early enough to register
// the environment. Google Test owns the object and deletes it.
const auto* const g_controls = ::testing::AddGlobalTestEnvironment(new CommonControls);

// The settings template with a few members exchanged, shown modeless.
class ExchangeDialog : public CDialog {
public:
    ExchangeDialog() : CDialog(IDD_SETTINGS) {}
    CString days, minutes, server;
    // The index of the chosen button within its radio group: 0 for IDC_METHOD_POPUP, 1 for
    // IDC_METHOD_OSD, -1 for none.
    int method = -1;
    int sound = 0;
    CComboBox daysCombo;

protected:
    // The same list serves both directions: on creation the members are shown in the controls, and
    // UpdateData(TRUE) reads the controls back into the members. DDX_Radio is given only the first
    // button and finds the rest of the group itself.
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Control(pDX, IDC_DAYS, daysCombo);
        DDX_CBString(pDX, IDC_DAYS, days);
        DDX_CBString(pDX, IDC_REMIND_MINUTES, minutes);
        DDX_Text(pDX, IDC_SERVER, server);
        DDX_Radio(pDX, IDC_METHOD_POPUP, method);
        DDX_Check(pDX, IDC_SOUND, sound);
    }
};

// Joins the items with commas in list order, so one string comparison covers count, order and
// texts. CB_GETLBTEXT is not told the buffer size, so items must fit in 15 characters and a NUL;
// the lists used here hold one or two.
CString ComboItems(HWND combo)
{
    CString all;
    int n = static_cast<int>(SendMessageA(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        char text[16] = "";
        SendMessageA(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
        all += (i ? "," : "");
        all += text;
    }
    return all;
}

// Gives at most 255 characters, and an empty text if the window has none or the call fails.
CString TextOf(HWND hwnd)
{
    char text[256] = "";
    GetWindowTextA(hwnd, text, sizeof text);
    return text;
}

TEST(DialogInit, FillsTheCombosFromTheTemplateData)
{
    // Nothing here adds items, so what the lists hold after Create comes from the initialisation
    // data that belongs to the template.
    ExchangeDialog dialog;
    ASSERT_TRUE(dialog.Create(IDD_SETTINGS));
    EXPECT_STREQ("1,2,3,4,5", ComboItems(dialog.GetDlgItem(IDC_DAYS)));
    EXPECT_STREQ("0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20",
                 ComboItems(dialog.GetDlgItem(IDC_REMIND_MINUTES)));
    EXPECT_STREQ("1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20", ComboItems(dialog.GetDlgItem(IDC_OSD_SECONDS)));
    dialog.DestroyWindow();
}

TEST(DialogInit, StopsAtDamagedData)
{
    HWND parent = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    // The entries address a control by its id, so 77 must match the id used in the data below. The
    // drop-down style gives the combo an edit field, whose text is checked too.
    HWND combo = CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | CBS_DROPDOWN, 0, 0, 50, 80, parent,
                                 reinterpret_cast<HMENU>(77), GetModuleHandleA(nullptr), nullptr);
    ASSERT_TRUE(combo && parent);

    // Appends one packed entry: control id and message in two bytes each, the length in four, then
    // the text. The stated length and the number of bytes written are separate arguments, so that
    // a case can make them disagree.
    auto entry = [](std::vector<BYTE>& data, WORD id, WORD message, DWORD length, const char* text, size_t bytes) {
        const BYTE* p = reinterpret_cast<const BYTE*>(&id);
        data.insert(data.end(), p, p + 2);
        p = reinterpret_cast<const BYTE*>(&message);
        data.insert(data.end(), p, p + 2);
        p = reinterpret_cast<const BYTE*>(&length);
        data.insert(data.end(), p, p + 4);
        data.insert(data.end(), text, text + bytes);
    };
    struct Case {
        const char* what;
        std::vector<BYTE> data;
        BOOL result;
        const char* items;
    };
    std::vector<Case> cases;
    {
        Case c{"whole data", {}, TRUE, "a,b"};
        // The two bytes are the letter and its NUL, which makes the entry 2 + 2 + 4 + 2 = 10 bytes
        // long. The whole data is two such entries and the end mark, 22 bytes.
        entry(c.data, 77, CB_ADDSTRING, 2, "a", 2);
        entry(c.data, 77, CB_ADDSTRING, 2, "b", 2);
        // A control id of zero, two bytes, marks the end of the data.
        c.data.push_back(0), c.data.push_back(0);
        cases.push_back(c);
    }
    {
        Case c{"a length past the end", {}, FALSE, "a"};
        entry(c.data, 77, CB_ADDSTRING, 2, "a", 2);
        // The entry claims 200 bytes where 2 remain. Reading fails there, but the "a" added before
        // it stays in the list.
        entry(c.data, 77, CB_ADDSTRING, 200, "b", 2);
        cases.push_back(c);
    }
    {
        Case c{"no end mark", {}, FALSE, "a"};
        // The data stops cleanly after a complete entry, yet the result is FALSE because the zero
        // id never comes.
        entry(c.data, 77, CB_ADDSTRING, 2, "a", 2);
        cases.push_back(c);
    }
    {
        Case c{"a text without its NUL, another message, another control", {}, TRUE, "c"};
        // Each of these three entries is passed over without ending the run: the reader steps on
        // by the stated length, reaches "c" and still returns TRUE.
        entry(c.data, 77, CB_ADDSTRING, 1, "x", 1);
        entry(c.data, 77, WM_SETTEXT, 2, "y", 2);
        entry(c.data, 78, CB_ADDSTRING, 2, "z", 2);
        entry(c.data, 77, CB_ADDSTRING, 2, "c", 2);
        c.data.push_back(0), c.data.push_back(0);
        cases.push_back(c);
    }
    for (const Case& c : cases) {
        // The combo is shared by the cases, so it is emptied to let each list be judged alone.
        SendMessageA(combo, CB_RESETCONTENT, 0, 0);
        EXPECT_EQ(c.result, ApplyDialogInit(parent, c.data.data(), static_cast<DWORD>(c.data.size()))) << c.what;
        EXPECT_STREQ(c.items, ComboItems(combo)) << c.what;
        // The field stays empty, which shows that the WM_SETTEXT entry was not carried out.
        EXPECT_STREQ("", TextOf(combo)) << c.what;
    }
    // This destroys the combo as well, being a child of the parent.
    DestroyWindow(parent);
}

TEST(DataExchange, ShowsAndReadsBackComboTextsRadiosAndChecks)
{
    struct Case {
        const char* days;
        int shownItem;  // -1: typed into the field, no item selected
        const char* minutes;
        int minutesItem;
        int method;
    };
    // The days list starts at 1, so "3" is item 2, while the minutes list starts at 0, so "20" is
    // item 20. Texts must match an item whole: "05" does not select "5" but is still shown in the
    // field.
    const Case cases[] = {
        {"3", 2, "1", 1, 0},     // "1" is item 1 of 0..20, not the "10" a prefix search finds later
        {"12", -1, "20", 20, 1},
        {"", -1, "0", 0, -1},
        {"x5", -1, "05", -1, 1},
    };
    for (const Case& c : cases) {
        ExchangeDialog dialog;
        // The members have to be set before Create, which shows them in the controls.
        dialog.days = c.days;
        dialog.minutes = c.minutes;
        dialog.server = "http://example.org/xmltv";
        dialog.method = c.method;
        dialog.sound = BST_CHECKED;
        ASSERT_TRUE(dialog.Create(IDD_SETTINGS));
        HWND days = dialog.GetDlgItem(IDC_DAYS);
        EXPECT_STREQ(c.days, TextOf(days)) << c.days;
        EXPECT_EQ(c.shownItem, dialog.daysCombo.GetCurSel()) << c.days;
        EXPECT_EQ(c.minutesItem, SendDlgItemMessageA(dialog, IDC_REMIND_MINUTES, CB_GETCURSEL, 0, 0)) << c.minutes;
        EXPECT_STREQ(c.minutes, TextOf(dialog.GetDlgItem(IDC_REMIND_MINUTES)));
        // With method -1 neither this comparison nor the next one holds, so both buttons are
        // expected to be unchecked.
        EXPECT_EQ(c.method == 0 ? BST_CHECKED : BST_UNCHECKED, IsDlgButtonChecked(dialog, IDC_METHOD_POPUP)) << c.days;
        EXPECT_EQ(c.method == 1 ? BST_CHECKED : BST_UNCHECKED, IsDlgButtonChecked(dialog, IDC_METHOD_OSD)) << c.days;
        EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(dialog, IDC_SOUND));
        EXPECT_STREQ("http://example.org/xmltv", TextOf(dialog.GetDlgItem(IDC_SERVER)));

        // What the user types comes back as typed; nothing is checked.
        SetWindowTextA(days, "  7a");
        SetDlgItemTextA(dialog, IDC_SERVER, "ingen adress");
        CheckDlgButton(dialog, IDC_SOUND, BST_UNCHECKED);
        // The minutes and the radio buttons were not touched, so their members must come back with
        // the values they were shown from, including -1 for no choice.
        dialog.UpdateData(TRUE);
        EXPECT_STREQ("  7a", dialog.days);
        EXPECT_STREQ(c.minutes, dialog.minutes);
        EXPECT_STREQ("ingen adress", dialog.server);
        EXPECT_EQ(c.method, dialog.method);
        EXPECT_EQ(BST_UNCHECKED, dialog.sound);
        dialog.DestroyWindow();
    }
}

TEST(DataExchange, RadioGroupEndsAtTheNextGroup)
{
    // "Position" after the two radio buttons starts a group of its own; the
    // exchange must not count on into it or past it.
    ExchangeDialog dialog;
    // The group has indexes 0 and 1, so 2 is the first one past it and must check neither button.
    // Reading back then replaces it with 1, the button checked by hand.
    dialog.method = 2;
    ASSERT_TRUE(dialog.Create(IDD_SETTINGS));
    EXPECT_EQ(BST_UNCHECKED, IsDlgButtonChecked(dialog, IDC_METHOD_POPUP));
    EXPECT_EQ(BST_UNCHECKED, IsDlgButtonChecked(dialog, IDC_METHOD_OSD));
    CheckDlgButton(dialog, IDC_METHOD_OSD, BST_CHECKED);
    dialog.UpdateData(TRUE);
    EXPECT_EQ(1, dialog.method);
    dialog.DestroyWindow();
}

// A window that keeps the commands its toolbar sends.
class BarHost : public CWnd {
public:
    BarHost()
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = ::DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
        wc.lpszClassName = "VistrelBarHost";
        // A second host in the same process finds the class already registered. The result is not
        // needed, since CreateWindowExA looks the class up by name.
        RegisterClassA(&wc);
        HWND hwnd = CreateWindowExA(0, "VistrelBarHost", "Verktygsfält", WS_POPUP | WS_CAPTION | WS_VISIBLE, 200,
                                    200, 200, 120, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        SubclassWindow(hwnd);
    }
    ~BarHost() override
    {
        // The handle is saved before the object lets go of the window. Unsubclassing first means
        // that the messages sent during destruction no longer reach an object that is being torn
        // down.
        HWND hwnd = m_hWnd;
        UnsubclassWindow();
        ::DestroyWindow(hwnd);
    }
    std::vector<UINT> commands;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM) override
    {
        // Commands are kept in order of arrival with repeats, so a test can check both sequence
        // and number.
        commands.push_back(LOWORD(wParam));
        return TRUE;
    }
};

TEST(ToolBar, LoadsTheAlignmentButtonsAndSendsTheirCommands)
{
    // The host is declared before the bar so that the bar is destroyed first, while its parent
    // window still exists.
    BarHost host;
    CToolBar bar;
    ASSERT_TRUE(bar.Create(&host));
    EXPECT_EQ(AFX_IDW_TOOLBAR, static_cast<UINT>(GetDlgCtrlID(bar)));
    ASSERT_TRUE(bar.LoadToolBar(IDR_POSITION_TOOLBAR));
    ASSERT_EQ(3, bar.GetButtonCount());
    // A failed load must leave the three buttons in place, as the rest of the test goes on using
    // them.
    EXPECT_FALSE(bar.LoadToolBar(4711)) << "no such resource";

    // The width has to reach the right edge of the last button with less than 16 pixels to spare:
    // if that edge is at 70, widths from 70 to 85 pass.
    SIZE size = bar.CalcFixedLayout(FALSE, TRUE);
    RECT last;
    ASSERT_TRUE(bar.GetButtonRect(ID_OSD_JUSTIFY_RIGHT, &last));
    EXPECT_GE(size.cx, last.right) << "room for all three in one row";
    EXPECT_LT(size.cx, last.right + 16);
    EXPECT_GE(size.cy, 15 + 6);
    MoveWindow(bar, 10, 10, size.cx, size.cy, TRUE);

    bar.CheckButton(ID_OSD_JUSTIFY_CENTER);
    EXPECT_TRUE(bar.IsButtonChecked(ID_OSD_JUSTIFY_CENTER));
    EXPECT_FALSE(bar.IsButtonChecked(ID_OSD_JUSTIFY_LEFT));

    // The images take the system's colours: the bitmap's light grey
    // background becomes the button face (Wine's is not that grey).
    wt::PumpFor(100);
    RECT left;
    ASSERT_TRUE(bar.GetButtonRect(ID_OSD_JUSTIFY_LEFT, &left));
    // The button's rectangle is relative to the bar, but the capture needs screen coordinates. The
    // RECT is passed as two points, its top left and bottom right corners.
    MapWindowPoints(bar, nullptr, reinterpret_cast<POINT*>(&left), 2);
    wt::Shot shot = wt::CaptureScreen(left);
    RECT all = {0, 0, shot.width, shot.height};
    // If the system's button face is this very grey, finding it proves nothing, so the check is
    // left out.
    if (GetSysColor(COLOR_BTNFACE) != RGB(192, 192, 192)) {
        EXPECT_EQ(0, shot.Count(RGB(192, 192, 192), all));
    }
    // More than half of the picture must be button face, which also shows that the capture really
    // hit the button.
    EXPECT_GT(shot.Count(GetSysColor(COLOR_BTNFACE), all), shot.width * shot.height / 2);
    EXPECT_GT(shot.Count(RGB(0, 0, 0), all), 20) << "the text lines of the glyph";
    EXPECT_GT(shot.Count(RGB(0, 0, 128), all), 8) << "the point the text starts at";

    for (UINT id : {ID_OSD_JUSTIFY_RIGHT, ID_OSD_JUSTIFY_LEFT}) {
        RECT r;
        ASSERT_TRUE(bar.GetButtonRect(id, &r));
        MapWindowPoints(bar, nullptr, reinterpret_cast<POINT*>(&r), 2);
        wt::ClickAt(wt::CentreOf(r));
        // Waiting up to two seconds for this button's command before the next click keeps the
        // order certain. The comparison after the loop then also catches commands sent twice.
        wt::PumpUntil([&] { return !host.commands.empty() && host.commands.back() == id; }, 2000);
    }
    EXPECT_EQ((std::vector<UINT>{ID_OSD_JUSTIFY_RIGHT, ID_OSD_JUSTIFY_LEFT}), host.commands);
    wt::MouseTo(POINT{5, 5});
}

TEST(ToolBar, TipsAreTheCommandsStrings)
{
    BarHost host;
    CToolBar bar;
    ASSERT_TRUE(bar.Create(&host));
    ASSERT_TRUE(bar.LoadToolBar(IDR_POSITION_TOOLBAR));
    // The tooltip style is set before the tooltip control is asked for below.
    bar.SetBarStyle(CBRS_ALIGN_TOP | CBRS_TOOLTIPS | CBRS_FLYBY);

    // The test sends the tooltip's request itself instead of hovering over a button, so it does
    // not depend on timing. The sender is the bar's own tooltip control and idFrom carries the
    // command id, as in a real request.
    NMTTDISPINFOA ask = {};
    ask.hdr.hwndFrom = reinterpret_cast<HWND>(bar.SendMessage(TB_GETTOOLTIPS));
    ask.hdr.idFrom = ID_OSD_JUSTIFY_RIGHT;
    ask.hdr.code = TTN_GETDISPINFOA;
    bar.SendMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&ask));
    ASSERT_NE(nullptr, ask.lpszText);
    EXPECT_STREQ("Texten slutar vid punkten", ask.lpszText);

    // A tooltip control may ask in ANSI or in Unicode, so both forms must be answered. The code in
    // the header decides which structure is meant, and hwndFrom is carried over from the first
    // request.
    NMTTDISPINFOW wide = {};
    wide.hdr = ask.hdr;
    wide.hdr.idFrom = ID_OSD_JUSTIFY_CENTER;
    wide.hdr.code = TTN_GETDISPINFOW;
    bar.SendMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&wide));
    ASSERT_NE(nullptr, wide.lpszText);
    EXPECT_EQ(std::wstring(L"Texten centreras p\u00e5 punkten"), std::wstring(wide.lpszText));
}

}
