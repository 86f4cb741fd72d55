// The resizable-dialog kit: anchored layout, the smallest size, and the window
// placement kept in the profile with its mends. Part of framework_test.
#include <gtest/gtest.h>

#include <vector>

#include "framework/ResizableDialog.h"
#include "framework/WinApp.h"
#include "res/resource.h"

namespace {

// The profile section that the dialog saves its placement in, and that the Placement tests read
// and write directly.
const char* const kSection = "Vistrel";

// The dialog under test. Its four anchored controls cover stretching both ways, stretching across
// only, following the centre and moving whole with the corner.
class AnchoredDialog : public CResizableDialog {
public:
    AnchoredDialog() : CResizableDialog(IDD_VISTREL_DIALOG) {}
    // Has to be set before Create, because OnInitDialog reads it during that call.
    bool saveRestore = false;

    BOOL OnInitDialog() override
    {
        CResizableDialog::OnInitDialog();
        AddAnchor(IDC_GUIDE_LIST, ANCHOR_TOP_LEFT, ANCHOR_BOTTOM_RIGHT);
        AddAnchor(IDC_DETAILS, ANCHOR_BOTTOM_LEFT, ANCHOR_BOTTOM_RIGHT);
        AddAnchor(IDC_STATUS, ANCHOR_TOP_CENTER, ANCHOR_BOTTOM_CENTER);
        AddAnchor(IDC_PROGRESS, ANCHOR_BOTTOM_RIGHT, ANCHOR_BOTTOM_RIGHT);
        // The anchors come first, so the layout is tied to the template's size before a stored
        // placement can resize the window.
        if (saveRestore)
            EnableSaveRestore(kSection);
        return TRUE;
    }

    RECT ChildRect(int id) const
    {
        RECT r;
        ::GetWindowRect(GetDlgItem(id), &r);
        // A RECT is laid out as two POINTs, so both corners are converted from screen to client
        // coordinates in one call. Client coordinates stay comparable when the dialog itself
        // moves.
        MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
        return r;
    }
};

// Moves each edge by its own amount. Equal amounts on opposite edges shift the rectangle, and
// different ones change its size.
RECT Grown(RECT r, int left, int top, int right, int bottom)
{
    return RECT{r.left + left, r.top + top, r.right + right, r.bottom + bottom};
}

::testing::AssertionResult SameRect(const RECT& expected, const RECT& actual)
{
    // EqualRect alone would report just true or false, so the failure message spells out both
    // rectangles.
    if (EqualRect(&expected, &actual))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected {" << expected.left << "," << expected.top << ","
                                         << expected.right << "," << expected.bottom << "} got {" << actual.left
                                         << "," << actual.top << "," << actual.right << "," << actual.bottom << "}";
}

void ResizeBy(HWND hwnd, int dx, int dy)
{
    RECT w;
    GetWindowRect(hwnd, &w);
    // The change is added to the outer size. The frame stays the same, so the client area changes
    // by the same amount.
    SetWindowPos(hwnd, nullptr, 0, 0, w.right - w.left + dx, w.bottom - w.top + dy, SWP_NOMOVE | SWP_NOZORDER);
}

TEST(ResizableDialog, CornersFollowTheirShareOfTheChange)
{
    AnchoredDialog dialog;
    ASSERT_TRUE(dialog.Create(IDD_VISTREL_DIALOG));
    const RECT list = dialog.ChildRect(IDC_GUIDE_LIST), details = dialog.ChildRect(IDC_DETAILS);
    const RECT status = dialog.ChildRect(IDC_STATUS), progress = dialog.ChildRect(IDC_PROGRESS);

    // The odd height is chosen to bring rounding into play for the centred control.
    ResizeBy(dialog.m_hWnd, 200, 101);
    EXPECT_TRUE(SameRect(Grown(list, 0, 0, 200, 101), dialog.ChildRect(IDC_GUIDE_LIST)));
    // Both corners of the details follow the bottom edge, so they move down 101 without growing
    // taller, while the right edge alone moves 200. The progress control has both corners at the
    // bottom right and keeps its size.
    EXPECT_TRUE(SameRect(Grown(details, 0, 101, 200, 101), dialog.ChildRect(IDC_DETAILS)));
    EXPECT_TRUE(SameRect(Grown(progress, 200, 101, 200, 101), dialog.ChildRect(IDC_PROGRESS)));
    // Half of 200 across; half of 101 rounds to 51 for both corners alike, so
    // the height stays.
    EXPECT_TRUE(SameRect(Grown(status, 100, 0, 100, 101), dialog.ChildRect(IDC_STATUS)));

    // Sizes are measured from the first layout, so going back leaves no drift.
    ResizeBy(dialog.m_hWnd, -150, -77);
    // The two steps add up to -200 and -101, and their odd parts would leave an error behind if
    // each step were rounded on its own.
    ResizeBy(dialog.m_hWnd, -50, -24);
    EXPECT_TRUE(SameRect(list, dialog.ChildRect(IDC_GUIDE_LIST)));
    EXPECT_TRUE(SameRect(status, dialog.ChildRect(IDC_STATUS)));
    EXPECT_TRUE(SameRect(progress, dialog.ChildRect(IDC_PROGRESS)));

    // Minimising does not squash the layout.
    ShowWindow(dialog.m_hWnd, SW_MINIMIZE);
    ShowWindow(dialog.m_hWnd, SW_RESTORE);
    EXPECT_TRUE(SameRect(list, dialog.ChildRect(IDC_GUIDE_LIST)));
    dialog.DestroyWindow();
}

TEST(ResizableDialog, CannotBeMadeSmallerThanItsTemplate)
{
    AnchoredDialog dialog;
    ASSERT_TRUE(dialog.Create(IDD_VISTREL_DIALOG));
    RECT before;
    GetWindowRect(dialog.m_hWnd, &before);
    // The structure starts at zero, so the minimum size read back is what the dialog itself filled
    // in.
    MINMAXINFO info = {};
    dialog.SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(before.right - before.left, info.ptMinTrackSize.x);
    EXPECT_EQ(before.bottom - before.top, info.ptMinTrackSize.y);
    dialog.DestroyWindow();
}

TEST(ResizableDialog, FitIntoWorkAreaBringsLostWindowsBack)
{
    const RECT screen = {0, 0, 1024, 768};
    const RECT belowTaskbar = {0, 30, 1024, 768};
    // The caption's height comes from the system, so the bottom case works with any theme. Its
    // window top is at 769 less the caption, which puts the caption's lower edge one pixel past
    // the work area.
    const int caption = GetSystemMetrics(SM_CYCAPTION);
    // A window that must come in keeps its size and moves as little as needed. One 600 wide at x
    // 3000 ends at 1024 - 600 = 424, and one 400 high below the screen ends at 768 - 400 = 368.
    // One of 2000 by 1500 is cut down to the 1024 by 768 of the work area.
    struct Case {
        const char* what;
        RECT work, window, expected;
    } cases[] = {
        {"inside stays", screen, {100, 100, 700, 500}, {100, 100, 700, 500}},
        {"100 pixels showing on the left stays", screen, {-500, 100, 100, 500}, {-500, 100, 100, 500}},
        {"a narrow window wholly inside stays", screen, {900, 10, 980, 60}, {900, 10, 980, 60}},
        {"only 20 pixels showing comes in", screen, {-580, 100, 20, 500}, {0, 100, 600, 500}},
        {"off a removed right-hand screen", screen, {3000, 100, 3600, 500}, {424, 100, 1024, 500}},
        {"below the screen", screen, {100, 2000, 700, 2400}, {100, 368, 700, 768}},
        {"caption above the top", screen, {100, -50, 700, 350}, {100, 0, 700, 400}},
        {"caption at the very bottom", screen, {100, 769 - caption, 700, 1169 - caption}, {100, 368, 700, 768}},
        {"bigger than the screen and off it", screen, {-3000, -3000, -1000, -1500}, {0, 0, 1024, 768}},
        {"under a taskbar at the top", belowTaskbar, {100, 10, 700, 410}, {100, 30, 700, 430}},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(SameRect(c.expected, CResizableDialog::FitIntoWorkArea(c.window, c.work))) << c.what;
}

// Each test gets a registry key of its own and leaves nothing behind.
class Placement : public ::testing::Test {
protected:
    void SetUp() override
    {
        app = AfxGetApp();
        ASSERT_NE(nullptr, app);
        // The key in use is kept so that TearDown can put it back for tests that run later in the
        // same process.
        previousKey = app->m_pszRegistryKey;
        app->SetRegistryKey("VistrelPlacementTest");
    }
    void TearDown() override
    {
        CString base = "Software\\VistrelPlacementTest\\" + app->m_pszAppName;
        // RegDeleteKey refuses a key that still has subkeys, so the section goes first, then the
        // application's key, then the root.
        RegDeleteKeyA(HKEY_CURRENT_USER, base + "\\" + kSection);
        RegDeleteKeyA(HKEY_CURRENT_USER, base);
        RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\VistrelPlacementTest");
        app->SetRegistryKey(previousKey);
    }
    WINDOWPLACEMENT Stored()
    {
        // A missing value, or one of the wrong size, leaves the structure at zero, so a length of
        // 0 tells the caller that nothing usable was stored.
        WINDOWPLACEMENT wp = {};
        std::vector<BYTE> data;
        if (app->GetProfileBinary(kSection, CResizableDialog::kPlacementEntry, data) && data.size() == sizeof wp)
            memcpy(&wp, data.data(), sizeof wp);
        return wp;
    }
    // Takes raw bytes and a free size, so that damaged values can be written as well as sound
    // ones.
    void Store(const void* data, UINT size)
    {
        ASSERT_TRUE(app->WriteProfileBinary(kSection, CResizableDialog::kPlacementEntry, data, size));
    }
    WINDOWPLACEMENT Current(HWND hwnd)
    {
        WINDOWPLACEMENT wp = {};
        // GetWindowPlacement needs the length filled in beforehand. The normal rectangle it gives
        // is the restored one, even while the window is maximised or minimised.
        wp.length = sizeof wp;
        GetWindowPlacement(hwnd, &wp);
        return wp;
    }
    CWinApp* app = nullptr;
    CString previousKey;
};

TEST_F(Placement, SavedOnDestroyAndRestoredOnTheNextStart)
{
    RECT moved;
    {
        AnchoredDialog dialog;
        dialog.saveRestore = true;
        ASSERT_TRUE(dialog.Create(IDD_VISTREL_DIALOG));
        SetWindowPos(dialog.m_hWnd, nullptr, 120, 90, 640, 480, SWP_NOZORDER);
        moved = Current(dialog.m_hWnd).rcNormalPosition;
        // Destroying the window is what writes the placement. The rectangle is noted just before,
        // while the window still exists.
        dialog.DestroyWindow();
    }
    WINDOWPLACEMENT stored = Stored();
    ASSERT_EQ(sizeof stored, stored.length);
    EXPECT_TRUE(SameRect(moved, stored.rcNormalPosition));

    AnchoredDialog again;
    again.saveRestore = true;
    ASSERT_TRUE(again.Create(IDD_VISTREL_DIALOG));
    EXPECT_TRUE(SameRect(moved, Current(again.m_hWnd).rcNormalPosition));
    // The layout follows the restored size.
    RECT client, list;
    again.GetClientRect(&client);
    list = again.ChildRect(IDC_GUIDE_LIST);
    // The list's right edge must lie within 20 pixels of the client area's edge, which a list
    // still at its template width would miss in the wider window.
    EXPECT_GT(list.right, client.right - 20);
    EXPECT_LT(list.right, client.right);

    // Maximised stays maximised, with the normal rectangle kept for later.
    ShowWindow(again.m_hWnd, SW_MAXIMIZE);
    // The placement is saved while the window is maximised, so the third dialog is tested on both
    // the state and the normal rectangle beneath it.
    again.DestroyWindow();
    AnchoredDialog third;
    third.saveRestore = true;
    ASSERT_TRUE(third.Create(IDD_VISTREL_DIALOG));
    EXPECT_TRUE(IsZoomed(third.m_hWnd));
    EXPECT_TRUE(SameRect(moved, Current(third.m_hWnd).rcNormalPosition));
    third.DestroyWindow();
}

TEST_F(Placement, MinimisedAtExitStartsShown)
{
    WINDOWPLACEMENT wp = {};
    wp.length = sizeof wp;
    // The stored state says minimised, as if the program had been closed from the taskbar. The
    // rectangle must be used and the state must not.
    wp.showCmd = SW_SHOWMINIMIZED;
    wp.rcNormalPosition = {50, 60, 650, 500};
    Store(&wp, sizeof wp);
    {
        AnchoredDialog dialog;
        dialog.saveRestore = true;
        ASSERT_TRUE(dialog.Create(IDD_VISTREL_DIALOG));
        EXPECT_FALSE(IsIconic(dialog.m_hWnd));
        EXPECT_FALSE(IsZoomed(dialog.m_hWnd));
        EXPECT_TRUE(SameRect(wp.rcNormalPosition, Current(dialog.m_hWnd).rcNormalPosition));
        dialog.DestroyWindow();
    }
    // Minimised from maximised comes back maximised.
    wp.flags = WPF_RESTORETOMAXIMIZED;
    Store(&wp, sizeof wp);
    AnchoredDialog dialog;
    dialog.saveRestore = true;
    ASSERT_TRUE(dialog.Create(IDD_VISTREL_DIALOG));
    EXPECT_FALSE(IsIconic(dialog.m_hWnd));
    EXPECT_TRUE(IsZoomed(dialog.m_hWnd));
    dialog.DestroyWindow();
}

TEST_F(Placement, OffScreenPlacementComesBackOntoTheScreen)
{
    WINDOWPLACEMENT wp = {};
    wp.length = sizeof wp;
    wp.showCmd = SW_SHOWNORMAL;
    // The screen it was on is gone: only 20 pixels and no caption show.
    wp.rcNormalPosition = {-680, -200, 20, 300};
    Store(&wp, sizeof wp);
    AnchoredDialog dialog;
    dialog.saveRestore = true;
    ASSERT_TRUE(dialog.Create(IDD_VISTREL_DIALOG));
    RECT window, work;
    GetWindowRect(dialog.m_hWnd, &window);
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    // The stored rectangle is 700 wide, from -680 to 20, and 500 high, from -200 to 300. The size
    // is kept, and the window moves to the work area's top left corner.
    EXPECT_EQ(700, window.right - window.left);
    EXPECT_EQ(500, window.bottom - window.top);
    EXPECT_EQ(work.left, window.left);
    EXPECT_EQ(work.top, window.top);
    dialog.DestroyWindow();
}

TEST_F(Placement, DamagedValueIsIgnored)
{
    // A dialog without saving and restoring shows where the template puts the window, which is the
    // expected place whenever a stored value is refused.
    AnchoredDialog plain;
    ASSERT_TRUE(plain.Create(IDD_VISTREL_DIALOG));
    const RECT templatePlace = Current(plain.m_hWnd).rcNormalPosition;
    plain.DestroyWindow();

    WINDOWPLACEMENT good = {};
    good.length = sizeof good;
    good.showCmd = SW_SHOWNORMAL;
    good.rcNormalPosition = {10, 10, 900, 700};
    WINDOWPLACEMENT wrongLength = good;
    wrongLength.length = 12;
    WINDOWPLACEMENT empty = good;
    // Left and right are both 300 and the bottom lies above the top, so the rectangle has no area
    // although size and length field are right.
    empty.rcNormalPosition = {300, 300, 300, 200};
    // The first bytes are a sound placement and eight more follow, so the total size is the one
    // thing wrong with it.
    BYTE longer[sizeof good + 8] = {};
    memcpy(longer, &good, sizeof good);
    struct Case {
        const char* what;
        const void* data;
        UINT size;
    } cases[] = {
        {"too short", &good, 10},
        {"too long", longer, sizeof longer},
        {"length field wrong", &wrongLength, sizeof wrongLength},
        {"empty rectangle", &empty, sizeof empty},
    };
    for (const Case& c : cases) {
        Store(c.data, c.size);
        AnchoredDialog dialog;
        dialog.saveRestore = true;
        ASSERT_TRUE(dialog.Create(IDD_VISTREL_DIALOG));
        EXPECT_TRUE(SameRect(templatePlace, Current(dialog.m_hWnd).rcNormalPosition)) << c.what;
        // The next exit writes a sound value over the damaged one.
        dialog.DestroyWindow();
        // Stored gives a length of 0 for a value of the wrong size, so the full length here shows
        // that the damaged one was replaced.
        EXPECT_EQ(sizeof(WINDOWPLACEMENT), Stored().length) << c.what;
    }
}

}
