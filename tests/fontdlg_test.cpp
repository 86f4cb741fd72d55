// The colour-picker button and the font dialog built on it, driven as a user
// would drive them: the mouse and keys go through the system's input queue,
// and the modal dialogs are worked from a timer while their own loops run.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "controls/ColourFont.h"
#include "framework/ColourPicker.h"
#include "res/resource.h"
#include "tests/WindowTest.h"

#include <colordlg.h>
#include <dlgs.h>

namespace {

using namespace wt;

// ---------------------------------------------------------------- helpers

// The middle of a palette entry, on the screen.
POINT EntryOnScreen(CColourPalette& palette, int entry)
{
    // The entry's rectangle is relative to the palette's client area, while the mouse helpers are
    // given screen points, so the centre is converted before it is returned.
    POINT p = CentreOf(palette.GetEntryRect(entry));
    ClientToScreen(palette.m_hWnd, &p);
    return p;
}

// Taking the first rectangle by value lets it serve as operand and result at once. {0,0,100,100}
// and {50,80,160,200} give {0,0,160,200}.
RECT Union(RECT a, const RECT& b)
{
    UnionRect(&a, &a, &b);
    return a;
}

CString ItemText(HWND dialog, int id)
{
    // The buffer starts as an empty string, so a control that is not there reads as "". Text
    // beyond 255 characters is cut off.
    char text[256] = "";
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return CString(text);
}

// The colour dialog behind "Fler färger...": set its red, green and blue
// fields and press OK, or Cancel.
bool AnswerColourDialog(const COLORREF* colour)
{
    // The dialog is recognised by its red field, with no title given. A false result means it is
    // not up yet, so a script step that returns this result can be tried again.
    HWND dialog = FindDialog(nullptr, COLOR_RED);
    if (!dialog)
        return false;
    if (colour) {
        SetDlgItemInt(dialog, COLOR_RED, GetRValue(*colour), FALSE);
        SetDlgItemInt(dialog, COLOR_GREEN, GetGValue(*colour), FALSE);
        SetDlgItemInt(dialog, COLOR_BLUE, GetBValue(*colour), FALSE);
    }
    // The click is posted, not sent, so this returns before the button is handled and the dialog's
    // modal loop ends. With a null colour the fields stay as they were and Cancel is the button
    // clicked.
    PostMessageA(GetDlgItem(dialog, colour ? IDOK : IDCANCEL), BM_CLICK, 0, 0);
    return true;
}

const char kScreenshots[] = SCREENSHOT_DIR;

// ---------------------------------------------------------------- the picker

// A plain top-level window holding one picker, which counts what the picker
// tells it.
class PickerHost : public CWnd {
public:
    // Builds the native windows first and attaches the C++ objects to them afterwards. When it
    // returns, the host is in front and the picker has the focus, which the keyboard tests rely
    // on.
    explicit PickerHost(POINT at = POINT{200, 150})
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = ::DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
        wc.lpszClassName = "PickerHost";
        // From the second host in the process onwards this call fails, because the class name is
        // already taken. The result is ignored, since the first registration still serves.
        RegisterClassA(&wc);
        HWND hwnd = CreateWindowExA(0, "PickerHost", "Värd", WS_POPUP | WS_CAPTION | WS_VISIBLE, at.x, at.y, 300, 200,
                                    nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        // The class was registered with plain DefWindowProc, so it is this step that brings
        // messages to WindowProc below. Without it no pick would ever be counted.
        SubclassWindow(hwnd);
        HWND button = CreateWindowExA(0, "BUTTON", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 20, 20,
                                      120, 22, hwnd, reinterpret_cast<HMENU>(IDC_FONT_COLOUR_PICKER),
                                      GetModuleHandleA(nullptr), nullptr);
        ::SendMessageA(button, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
        // The picker takes over an ordinary push button. The button's control id, passed above in
        // the menu parameter, is what a pick later reports in its lParam.
        picker.SubclassWindow(button);
        // Keys from the system's input queue go to the focus window of the foreground thread, so
        // both calls are needed. The short pump lets the activation and first painting settle
        // before a test begins.
        SetForegroundWindow(hwnd);
        SetFocus(button);
        PumpFor(50);
    }
    ~PickerHost() override
    {
        // The window goes in the destructor's body, while picker and picks still exist and
        // WindowProc is still this class's own, so messages sent during the teardown find live
        // objects. Where a test has already destroyed the window, the call just fails.
        HWND hwnd = m_hWnd;
        ::DestroyWindow(hwnd);
    }

    CColourPicker picker;
    // One pair for each UWM_COLOURPICKED received, in order of arrival: first the colour, then the
    // id of the picker's control.
    std::vector<std::pair<WPARAM, LPARAM>> picks;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // The notification ends here with the answer 1. Other messages take the normal route
        // through CWnd.
        if (message == UWM_COLOURPICKED) {
            picks.push_back({wParam, lParam});
            return 1;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

bool PaletteShows(CColourPicker& picker)
{
    // The open flag is tested first, so the palette's handle is used only when there is an open
    // palette. Being open is not enough for a test that is about to click: the window must be
    // visible too.
    return picker.IsPaletteOpen() && IsWindowVisible(picker.GetPalette().m_hWnd);
}

TEST(ColourPicker, MouseOpensThePaletteAndPicksAColour)
{
    PickerHost host;
    // Setting the colour from code is no pick. Checking that the list is still empty here means
    // that the single entry found at the end can come only from the mouse.
    host.picker.SetColour(RGB(0, 0, 0));
    ASSERT_TRUE(host.picks.empty());

    ClickAt(CentreOf(host.picker));
    ASSERT_TRUE(PumpUntil([&] { return PaletteShows(host.picker); })) << "a click opens the palette";
    CColourPalette& palette = host.picker.GetPalette();
    // With the capture, the palette also gets mouse messages for points outside its own window,
    // which is how it can notice a click elsewhere.
    EXPECT_EQ(palette.m_hWnd, GetCapture());
    // It drops below the button and does not take the focus from it.
    EXPECT_GE(ScreenRectOf(palette).top, ScreenRectOf(host.picker).bottom);
    EXPECT_EQ(host.picker.m_hWnd, GetFocus());

    // NoEntry stands for a colour outside the grid. The test stops there, because the number is
    // used next to look up a rectangle.
    const int red = CColourPalette::FindColour(RGB(255, 0, 0));
    ASSERT_NE(CColourPalette::NoEntry, red);
    // Moving and clicking are separate steps, so that the marking of the hot entry is tested
    // before the click closes the palette.
    MouseTo(EntryOnScreen(palette, red));
    ASSERT_TRUE(PumpUntil([&] { return palette.GetHotEntry() == red; })) << "the entry under the mouse is marked";
    ClickAt(EntryOnScreen(palette, red));
    ASSERT_TRUE(PumpUntil([&] { return !host.picker.IsPaletteOpen(); }));

    // A pick shows in three places: the picker's own colour, exactly one message to the parent,
    // and the mouse capture given back.
    EXPECT_EQ(RGB(255, 0, 0), host.picker.GetColour());
    ASSERT_EQ(1u, host.picks.size());
    EXPECT_EQ(static_cast<WPARAM>(RGB(255, 0, 0)), host.picks[0].first);
    EXPECT_EQ(IDC_FONT_COLOUR_PICKER, host.picks[0].second);
    EXPECT_EQ(nullptr, GetCapture());
}

TEST(ColourPicker, ClickOutsideOrOnTheButtonClosesWithoutAPick)
{
    PickerHost host;
    host.picker.SetColour(RGB(0, 128, 0));
    // Both rounds use the same host, so the second also shows that a palette closed from outside
    // can be opened again.
    for (bool onButton : {false, true}) {
        ClickAt(CentreOf(host.picker));
        ASSERT_TRUE(PumpUntil([&] { return PaletteShows(host.picker); }));
        // The host starts at x 200 and is 300 wide, so its right edge is 500 and the click lands
        // at x 540, y 160, clear of the host.
        POINT outside = {ScreenRectOf(host).right + 40, ScreenRectOf(host).top + 10};
        ClickAt(onButton ? CentreOf(host.picker) : outside);
        ASSERT_TRUE(PumpUntil([&] { return !host.picker.IsPaletteOpen(); })) << onButton;
        // The closing click may leave messages behind, such as the button-up. Waiting gives a
        // wrong reopening time to show itself before the check.
        PumpFor(100);
        // Closed it stays: the click that closed it did not reach the button.
        EXPECT_FALSE(host.picker.IsPaletteOpen()) << onButton;
    }
    EXPECT_EQ(RGB(0, 128, 0), host.picker.GetColour());
    EXPECT_TRUE(host.picks.empty());
}

TEST(ColourPicker, PaletteOpensAboveTheButtonWhereTheScreenEnds)
{
    RECT work;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    // The host's top is 80 pixels above the end of the work area. The button starts 20 below the
    // caption and is 22 high, so less than 38 pixels remain beneath it. The host is also 300 wide
    // but starts 200 from the right edge, so the palette's right side is tested as well.
    PickerHost host(POINT{work.right - 200, work.bottom - 80});
    ClickAt(CentreOf(host.picker));
    ASSERT_TRUE(PumpUntil([&] { return PaletteShows(host.picker); }));
    RECT palette = ScreenRectOf(host.picker.GetPalette());
    EXPECT_LE(palette.bottom, ScreenRectOf(host.picker).top);
    EXPECT_LE(palette.right, work.right);
    Type(VK_ESCAPE);
    EXPECT_TRUE(PumpUntil([&] { return !host.picker.IsPaletteOpen(); }));
}

TEST(ColourPicker, WindowClosingUnderAnOpenPaletteIsNoPick)
{
    // The host is on the heap so that its window can be destroyed while the C++ object, with its
    // picker and its list of picks, lives on to be examined.
    auto host = std::make_unique<PickerHost>();
    ClickAt(CentreOf(host->picker));
    ASSERT_TRUE(PumpUntil([&] { return PaletteShows(host->picker); }));
    // The handle is noted beforehand, so that it can still be asked about once the window is gone.
    HWND palette = host->picker.GetPalette().m_hWnd;
    ::DestroyWindow(host->m_hWnd);
    EXPECT_FALSE(IsWindow(palette));
    EXPECT_FALSE(host->picker.IsPaletteOpen());
    EXPECT_TRUE(host->picks.empty());
    EXPECT_EQ(nullptr, GetCapture());
    // The destructor now runs for a host without a window, and the pump afterwards lets messages
    // still in the queue be handled.
    host.reset();
    PumpFor(50);
}

// One keystroke: a virtual-key code, and whether Alt is held down with it.
struct Key {
    WORD key;
    bool alt;
};

// In each case the first key must open the palette and the last must close it, with or without a
// pick. The grid has eight columns, so Down from entry 16 reaches 24. In the first case F4 starts
// on entry 0, two Rights lead to 2, and Enter picks it. From 35 in the bottom row, Down leaves the
// grid, Up comes back to 35, and Left gives 34.
TEST(ColourPicker, KeyboardOpensMovesPicksAndCancels)
{
    // The default colour given to the picker, and so the one expected back when "Automatisk" is
    // picked.
    const COLORREF automatic = RGB(1, 2, 3);
    auto colour = [](int entry) { return CColourPalette::PaletteColour(entry); };
    struct Case {
        const char* what;
        COLORREF start;
        std::vector<Key> keys;
        bool picks;
        COLORREF expected;
    } cases[] = {
        {"F4 opens on the current colour, Right moves", colour(0), {{VK_F4, false}, {VK_RIGHT, false}, {VK_RIGHT, false}, {VK_RETURN, false}}, true, colour(2)},
        {"Alt+Down opens, Down goes a row down, Space picks", colour(16), {{VK_DOWN, true}, {VK_DOWN, false}, {VK_SPACE, false}}, true, colour(24)},
        {"Space opens, Up from the top row is Automatisk", colour(1), {{VK_SPACE, false}, {VK_UP, false}, {VK_RETURN, false}}, true, automatic},
        {"Down from the bottom row and Up again keep the column", colour(35), {{VK_F4, false}, {VK_DOWN, false}, {VK_UP, false}, {VK_LEFT, false}, {VK_RETURN, false}}, true, colour(34)},
        {"Home is Automatisk, Right from it the first colour", colour(20), {{VK_F4, false}, {VK_HOME, false}, {VK_RIGHT, false}, {VK_RETURN, false}}, true, colour(0)},
        {"Escape closes unchanged", colour(11), {{VK_F4, false}, {VK_RIGHT, false}, {VK_ESCAPE, false}}, false, colour(11)},
        {"Alt+Up closes unchanged", colour(11), {{VK_DOWN, true}, {VK_LEFT, false}, {VK_UP, true}}, false, colour(11)},
        {"F4 closes unchanged", colour(11), {{VK_F4, false}, {VK_DOWN, false}, {VK_F4, false}}, false, colour(11)},
    };
    for (const Case& c : cases) {
        // A fresh host for each case keeps the list of picks and the focus from carrying over into
        // the next.
        PickerHost host;
        host.picker.SetDefaultColour(automatic);
        host.picker.SetColour(c.start);
        ASSERT_EQ(host.picker.m_hWnd, GetFocus()) << c.what;
        for (size_t i = 0; i < c.keys.size(); ++i) {
            Type(c.keys[i].key, c.keys[i].alt);
            // Each key is handled before the next one is sent, so a failure can be tied to one
            // step of the sequence.
            PumpFor(30);
            if (i == 0) {
                EXPECT_TRUE(PaletteShows(host.picker)) << c.what;
            }
        }
        // The last key closed the palette, and its key-up did not open it again.
        PumpFor(100);
        EXPECT_FALSE(host.picker.IsPaletteOpen()) << c.what;
        EXPECT_EQ(c.expected, host.picker.GetColour()) << c.what;
        // The count is asserted before the element is read, because a cancelled case leaves the
        // list empty.
        ASSERT_EQ(c.picks ? 1u : 0u, host.picks.size()) << c.what;
        if (c.picks) {
            EXPECT_EQ(static_cast<WPARAM>(c.expected), host.picks[0].first) << c.what;
        }
        // The palette works from the keyboard without owning the focus, so closing it must leave
        // the focus on the button.
        EXPECT_EQ(host.picker.m_hWnd, GetFocus()) << c.what;
    }
}

TEST(ColourPicker, MoreColoursAsksTheColourDialogForAnyColour)
{
    const COLORREF start = RGB(200, 100, 50);
    const COLORREF chosen = RGB(12, 34, 56);
    for (bool ok : {true, false}) {
        PickerHost host;
        host.picker.SetColour(start);
        // The script step notes what the dialog showed, and the comparison waits until the dialog
        // has gone.
        CString shownRed;
        UserScript user;
        user.Then("the colour dialog opens on the current colour", [&] {
                HWND dialog = FindDialog(nullptr, COLOR_RED);
                if (!dialog)
                    return false;
                shownRed = ItemText(dialog, COLOR_RED);
                return true;
            })
            .Then("the user answers it", [&] { return AnswerColourDialog(ok ? &chosen : nullptr); });
        // The script has to be running before Enter is typed, because the colour dialog then runs
        // its own message loop and the test's code does not continue until that ends.
        user.Start();

        Type(VK_F4);
        ASSERT_TRUE(PumpUntil([&] { return PaletteShows(host.picker); }));
        // A colour outside the grid starts the keyboard on "Fler färger...".
        EXPECT_EQ(CColourPalette::MoreColours, host.picker.GetPalette().GetHotEntry());
        Type(VK_RETURN);
        // The script is finished once the button's click has been posted, which is before the
        // dialog has acted on it. So the wait is also for the dialog to disappear.
        PumpUntil([&] { return user.Finished() && !FindDialog(nullptr, COLOR_RED); });
        PumpFor(50);

        // 200 is the red part of the starting colour, so the dialog was opened on the picker's
        // colour. After Cancel the picker must still hold that colour and have reported nothing.
        EXPECT_STREQ("200", shownRed);
        EXPECT_EQ(ok ? chosen : start, host.picker.GetColour()) << ok;
        ASSERT_EQ(ok ? 1u : 0u, host.picks.size()) << ok;
        if (ok) {
            EXPECT_EQ(static_cast<WPARAM>(chosen), host.picks[0].first);
        }
    }
}

// ---------------------------------------------------------------- the font dialog

// The value the dialog starts from: Liberation Sans (which Wine's packages
// bring), bold, 12 points at 96 dots per inch, dark blue.
CColourFont StartFont()
{
    CColourFont font;
    // The first number is the height in pixels, and 16 * 72 / 96 makes 12 points. The last is the
    // COLORREF with blue in its third byte: 128 * 65536 = 8388608, which is RGB(0, 0, 128).
    font.FromString("-16,0,0,0,700,0,0,0,0,3,2,1,34,Liberation Sans,8388608");
    return font;
}

HWND FontDialog()
{
    return FindDialog("Typsnitt");
}

CColourPicker* PickerOf(HWND dialog)
{
    // The lookup finds the C++ object attached to the control. It gives null when there is no
    // dialog, no object attached yet, or one of another type, so the scripts use a non-null result
    // as the sign that the dialog is ready. The pointer is good only while the dialog is up.
    return dialog ? dynamic_cast<CColourPicker*>(CWnd::FromHandlePermanent(GetDlgItem(dialog, IDC_FONT_COLOUR_PICKER)))
                  : nullptr;
}

COLORREF ColourItem(HWND dialog)
{
    // Reads the colour stored with the first entry of the dialog's colour list. An empty list
    // gives CB_ERR, which becomes 0xFFFFFFFF and equals no RGB value.
    return static_cast<COLORREF>(SendDlgItemMessageA(dialog, cmb4, CB_GETITEMDATA, 0, 0));
}

// Pixels of exactly this colour in the dialog's sample.
int SampleShows(HWND dialog, COLORREF colour)
{
    RECT sample = ScreenRectOf(GetDlgItem(dialog, stc5));
    // The picture is taken from the screen, so whatever lies over the sample is counted as well.
    // Matches are exact, which leaves out the blended pixels at smoothed letter edges. The
    // counting rectangle starts at 0,0 because it is relative to the picture.
    Shot shot = CaptureScreen(sample);
    RECT all = {0, 0, shot.width, shot.height};
    return shot.Count(colour, all);
}

TEST(FontDialog, OpensOnTheCurrentFontAndColour)
{
    // The start font is the value's own, or the one handed in.
    LOGFONTA serif = StartFont().logFont;
    // 20 pixels at 96 dots per inch are 20 * 72 / 96 = 15 points, the size expected in the second
    // case.
    serif.lfHeight = -20;
    serif.lfWeight = FW_NORMAL;
    std::strcpy(serif.lfFaceName, "Liberation Serif");
    CFont other;
    other.CreateFontIndirect(&serif);
    struct Case {
        CFont* initial;
        const char* face;
        const char* size;
    } cases[] = {{nullptr, "Liberation Sans", "12"}, {&other, "Liberation Serif", "15"}};

    for (const Case& c : cases) {
        CColourFont font = StartFont();
        // The written form takes in font and colour together, so one comparison after Cancel
        // covers both.
        const CString before = font.ToString();
        HWND seen = nullptr;
        UserScript user;
        user.Then("the dialog shows the font and its colour", [&] {
                HWND dialog = FontDialog();
                CColourPicker* picker = PickerOf(dialog);
                // The step can run several times before the dialog is ready. The checks stand
                // below this exit, so they are made once, against a finished dialog.
                if (!picker)
                    return false;
                seen = dialog;
                EXPECT_STREQ(c.face, ItemText(dialog, cmb1));
                EXPECT_STREQ(c.size, ItemText(dialog, cmb3));
                EXPECT_EQ(RGB(0, 0, 128), picker->GetColour());
                // The hidden colour list holds the one colour the sample is drawn in.
                EXPECT_EQ(1, SendDlgItemMessageA(dialog, cmb4, CB_GETCOUNT, 0, 0));
                EXPECT_EQ(0, SendDlgItemMessageA(dialog, cmb4, CB_GETCURSEL, 0, 0));
                EXPECT_EQ(RGB(0, 0, 128), ColourItem(dialog));
                EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, cmb4)));
                EXPECT_TRUE(IsWindowVisible(picker->m_hWnd));
                EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, psh3)));
                EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, pshHelp)));
                EXPECT_STREQ("&Färg:", ItemText(dialog, stc4));
                EXPECT_STREQ("Avbryt", ItemText(dialog, IDCANCEL));
                return true;
            })
            .Then("the sample is drawn in the colour", [&] { return SampleShows(seen, RGB(0, 0, 128)) > 0; })
            .Then("the user cancels", [&] { return PostMessageA(GetDlgItem(seen, IDCANCEL), BM_CLICK, 0, 0) != 0; });
        user.Start();
        // This call does not return until the dialog closes, and the script does its work inside
        // it. It therefore has to be started first.
        EXPECT_EQ(IDCANCEL, font.ChooseFont(c.initial));
        EXPECT_STREQ(before, font.ToString());
    }
}

TEST(FontDialog, WithoutAParentIsModalToTheActiveWindow)
{
    // As the settings dialog calls it: no parent, and that dialog active.
    PickerHost host;
    ASSERT_EQ(host.m_hWnd, GetActiveWindow());
    CColourFont font = StartFont();
    UserScript user;
    user.Then("the dialog is owned by the active window, which waits", [&] {
            HWND dialog = FontDialog();
            if (!dialog)
                return false;
            // The owner and its disabled state can be seen only while the dialog is up, so they
            // are checked inside the script. That the owner is enabled again is checked after the
            // call.
            EXPECT_EQ(host.m_hWnd, GetWindow(dialog, GW_OWNER));
            EXPECT_FALSE(IsWindowEnabled(host.m_hWnd));
            PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
            return true;
        });
    user.Start();
    EXPECT_EQ(IDCANCEL, font.ChooseFont());
    EXPECT_TRUE(IsWindowEnabled(host.m_hWnd));
}

TEST(FontDialog, ColourPickedWithTheMouseBecomesTheColourOnOk)
{
    CColourFont font = StartFont();
    const int red = CColourPalette::FindColour(RGB(255, 0, 0));
    HWND dialog = nullptr;
    CColourPicker* picker = nullptr;
    UserScript user;
    user.Then("the dialog is up", [&] {
            dialog = FontDialog();
            picker = PickerOf(dialog);
            return picker != nullptr;
        })
        .Then("a click drops the palette", [&] {
            ClickAt(CentreOf(picker->m_hWnd));
            return true;
        })
        .Then("the palette shows", [&] {
            if (!PaletteShows(*picker))
                return false;
            // Moving the mouse waits until the palette is visible, because the entry's screen
            // position comes from the palette's window.
            MouseTo(EntryOnScreen(picker->GetPalette(), red));
            return true;
        })
        .Then("a screenshot of the dialog with its palette", [&] {
            // Waiting for the hot entry makes sure the mouse move has been handled, so the picture
            // shows red marked.
            if (picker->GetPalette().GetHotEntry() != red)
                return false;
            // The palette is a window of its own and can reach beyond the dialog, so the picture
            // covers both, with a margin of 8 pixels.
            RECT area = Union(ScreenRectOf(dialog), ScreenRectOf(picker->GetPalette().m_hWnd));
            InflateRect(&area, 8, 8);
            EXPECT_TRUE(CaptureScreen(area).Save(std::string(kScreenshots) + "/fontdlg_palette.png"));
            ClickAt(EntryOnScreen(picker->GetPalette(), red));
            return true;
        })
        .Then("the sample turns red", [&] {
            // Three things follow the click in turn: the palette closes, the hidden list gets the
            // new colour, and the sample is repainted. The last may come later, so the step is
            // repeated until all three hold.
            return !picker->IsPaletteOpen() && ColourItem(dialog) == RGB(255, 0, 0) &&
                   SampleShows(dialog, RGB(255, 0, 0)) > 0;
        })
        .Then("a screenshot of the dialog in its new colour", [&] {
            // No pixel of the old colour may be left, which shows that the sample was redrawn and
            // not just painted over in part.
            EXPECT_EQ(0, SampleShows(dialog, RGB(0, 0, 128)));
            EXPECT_TRUE(CaptureScreen(ScreenRectOf(dialog)).Save(std::string(kScreenshots) + "/fontdlg_red.png"));
            ClickAt(CentreOf(GetDlgItem(dialog, IDOK)));
            return true;
        });
    user.Start();
    EXPECT_EQ(IDOK, font.ChooseFont());
    // Only the colour changed, and that alone is taken.
    EXPECT_EQ(RGB(255, 0, 0), font.GetColor());
    EXPECT_STREQ("Liberation Sans", font.logFont.lfFaceName);
    EXPECT_EQ(700, font.logFont.lfWeight);
    EXPECT_EQ(-16, font.logFont.lfHeight);
    // The description in logFont and the GDI font made from it are separate, so the created font
    // is asked for its face too.
    LOGFONTA made;
    ASSERT_GT(font.font.GetLogFont(&made), 0);
    EXPECT_STREQ("Liberation Sans", made.lfFaceName);
}

TEST(FontDialog, KeyboardPickLeavesTheDialogOpenUntilOk)
{
    CColourFont font = StartFont();
    const int navy = CColourPalette::FindColour(RGB(0, 0, 128));
    // Right moves one entry on, so the expected colour is the one after navy in the palette's
    // numbering.
    const COLORREF next = CColourPalette::PaletteColour(navy + 1);
    HWND dialog = nullptr;
    CColourPicker* picker = nullptr;
    UserScript user;
    user.Then("the dialog is up; the picker takes the focus", [&] {
            dialog = FontDialog();
            picker = PickerOf(dialog);
            if (!picker)
                return false;
            SetFocus(picker->m_hWnd);
            Type(VK_DOWN, true);
            return true;
        })
        .Then("Alt+Down drops the palette on the current colour", [&] {
            if (!PaletteShows(*picker))
                return false;
            EXPECT_EQ(navy, picker->GetPalette().GetHotEntry());
            // Both keys are queued together and handled in order: Right moves the mark, and Enter
            // then picks what is marked.
            Type(VK_RIGHT);
            Type(VK_RETURN);
            return true;
        })
        .Then("Enter picks the colour to the right", [&] {
            return !picker->IsPaletteOpen() && ColourItem(dialog) == next;
        })
        .Then("and the dialog is still open", [&] {
            // Had Enter also reached the dialog's default button, the dialog would close during
            // this pause.
            PumpFor(100);
            EXPECT_EQ(dialog, FontDialog());
            EXPECT_EQ(picker->m_hWnd, GetFocus());
            Type(VK_F4);
            return true;
        })
        .Then("Tab closes the palette again and moves on", [&] {
            if (!PaletteShows(*picker))
                return false;
            Type(VK_TAB);
            return true;
        })
        .Then("to the next control, with no pick", [&] {
            // Tab has two effects, closing the palette and moving the focus, and the step waits
            // for both before it looks at the colour.
            if (picker->IsPaletteOpen() || GetFocus() == picker->m_hWnd)
                return false;
            EXPECT_EQ(next, ColourItem(dialog));
            // With the palette closed, Enter is the dialog's again.
            Type(VK_RETURN);
            return true;
        });
    user.Start();
    EXPECT_EQ(IDOK, font.ChooseFont());
    EXPECT_EQ(next, font.GetColor());
}

TEST(FontDialog, CancelLeavesFontAndColourAsTheyWere)
{
    CColourFont font = StartFont();
    const CString before = font.ToString();
    HWND dialog = nullptr;
    CColourPicker* picker = nullptr;
    UserScript user;
    user.Then("the dialog is up", [&] {
            dialog = FontDialog();
            picker = PickerOf(dialog);
            return picker != nullptr;
        })
        .Then("the user picks a colour and another size", [&] {
            SetFocus(picker->m_hWnd);
            Type(VK_F4);
            // Home marks "Automatisk", so Enter picks the default colour, which the next step
            // compares with.
            Type(VK_HOME);
            Type(VK_RETURN);
            HWND sizes = GetDlgItem(dialog, cmb3);
            // A start index of -1 searches the list from its top for an entry that begins with
            // "20".
            SendMessageA(sizes, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("20"));
            // Selecting by message sends no notification, so the dialog would not learn of the new
            // size. The test sends the one that a user's choice would cause.
            SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(cmb3, CBN_SELCHANGE), reinterpret_cast<LPARAM>(sizes));
            return true;
        })
        .Then("both show", [&] {
            // Both changes must be in place before Cancel. Otherwise an unchanged result would
            // prove nothing.
            return ColourItem(dialog) == picker->GetDefaultColour() && ItemText(dialog, cmb3) == "20";
        })
        .Then("and then cancels", [&] { return PostMessageA(GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0) != 0; });
    user.Start();
    EXPECT_EQ(IDCANCEL, font.ChooseFont());
    EXPECT_STREQ(before, font.ToString());
}

}
