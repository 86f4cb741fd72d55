// The guide list control in a real window under Xvfb: a parent window that
// answers the cell requests, the list as its child, and the pixels it paints.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "controls/GuideListCtrl.h"
#include "tests/WindowTest.h"

namespace {

using namespace wt;

// The pixel checks compare exact COLORREF values, so these four must differ from one another and
// from the system colours they appear beside in a picture.
const COLORREF kGrey = RGB(230, 230, 230);
const COLORREF kRed = RGB(255, 10, 10);
const COLORREF kBlue = RGB(0, 0, 200);
const COLORREF kBar = RGB(180, 180, 220);

// The parent answers every cell request through `provide` and keeps what
// the list reports.
class TestParent : public CWnd {
public:
    // An empty function is allowed: the request is then answered with the record as the list
    // pre-filled it, and the tests that set nullptr depend on that.
    std::function<void(CListCell&)> provide;
    CListCell lastAsked;  // the record as the list pre-filled it
    std::vector<CListCellHit> cellClicks;
    std::vector<CHeaderHit> headerClicks;
    std::vector<CListCellHit> activations;
    std::vector<POINT> contextMenus;  // screen points
    std::vector<int> sizedColumns;
    // Counted apart from cellClicks, so that a test can tell the list's own report from the
    // notification the list view itself sends.
    int clicksSeen = 0;  // NM_CLICK that reached the parent itself

protected:
    // Each record behind lParam belongs to the sender, so copies are stored and no pointer is
    // kept. The list's own messages and WM_CONTEXTMENU end here with 0. All others, WM_NOTIFY
    // included, go on to the base class.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        switch (message) {
        case UWM_LIST_GETCELLINFO: {
            CListCell& cell = *reinterpret_cast<CListCell*>(lParam);
            // The copy has to come before provide runs. After it, lastAsked would show the
            // parent's answer instead of the defaults.
            lastAsked = cell;
            if (provide)
                provide(cell);
            return 0;
        }
        case UWM_LIST_CELLCLICK:
            cellClicks.push_back(*reinterpret_cast<CListCellHit*>(lParam));
            return 0;
        case UWM_LIST_HEADERRCLICK:
            headerClicks.push_back(*reinterpret_cast<CHeaderHit*>(lParam));
            return 0;
        case UWM_LIST_ROWACTIVATE:
            activations.push_back(*reinterpret_cast<CListCellHit*>(lParam));
            return 0;
        case UWM_LIST_COLUMNSIZED:
            sizedColumns.push_back(static_cast<int>(lParam));
            return 0;
        case WM_CONTEXTMENU:
            // The two halves are signed 16-bit numbers. Without the casts to short, a screen x of
            // -10 would arrive as 65526.
            contextMenus.push_back(POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
    // FALSE reports the notification as not handled here, so counting a click does not take it
    // from whatever handles it next.
    BOOL OnNotify(WPARAM, LPARAM lParam, LRESULT*) override
    {
        if (reinterpret_cast<NMHDR*>(lParam)->code == NM_CLICK)
            ++clicksSeen;
        return FALSE;
    }
};

// Each test gets a new parent window with a new five-column list in it. The tests set
// parent.provide, give the list a row count with SetRows, and then either read pixels from a
// captured picture or read what the parent collected.
class GuideListCtrlTest : public ::testing::Test {
protected:
    // Runs once for the suite, before the first SetUp: the list view class must be loaded and the
    // parent's class registered under the name SetUp passes to CreateWindowExA.
    static void SetUpTestSuite()
    {
        INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_LISTVIEW_CLASSES};
        ::InitCommonControlsEx(&icc);
        WNDCLASSA wc = {};
        wc.lpfnWndProc = ::DefWindowProcA;
        wc.hInstance = ::GetModuleHandleA(nullptr);
        // A system colour index is given as index plus one here, so that index 0 cannot be
        // confused with a null brush.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = "GuideListCtrlTestParent";
        ::RegisterClassA(&wc);
    }

    // The parent is subclassed before the list is created, so it can already answer messages the
    // child sends while it is being set up. A failed ASSERT in here keeps the test body from
    // running.
    void SetUp() override
    {
        // A popup without a border has a client area as large as itself. The list at 5,5 with size
        // 460 by 320 therefore leaves a margin of 5 pixels on each side of 470 by 330.
        HWND hwnd = ::CreateWindowExA(0, "GuideListCtrlTestParent", "", WS_POPUP | WS_VISIBLE, 0, 0, 470, 330,
                                      nullptr, nullptr, ::GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(nullptr, hwnd);
        ASSERT_TRUE(parent.SubclassWindow(hwnd));
        // The main window's list: report, single selection, selection always shown, owner data.
        HWND listWnd = ::CreateWindowExA(WS_EX_CLIENTEDGE, WC_LISTVIEWA, "",
                                         WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS |
                                             LVS_OWNERDATA,
                                         5, 5, 460, 320, hwnd, reinterpret_cast<HMENU>(1002),
                                         ::GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(nullptr, listWnd);
        ASSERT_TRUE(list.SubclassWindow(listWnd));
        // The first argument is the mask of bits to change and the second their new values, so
        // other extended styles stay as they are.
        list.SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
        const char* headers[] = {"Datum", "Tid", "Kanal", "Program", ""};
        // The sum is 60 + 80 + 70 + 140 + 100 = 450. With two-pixel client edges the list has 456
        // pixels inside, which leaves the narrow strip beyond the last column that the header
        // click test needs. Wider columns would remove it.
        const int widths[] = {60, 80, 70, 140, 100};
        for (int i = 0; i < 5; ++i) {
            LVCOLUMNA column = {};
            column.mask = LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM | LVCF_FMT;
            column.fmt = LVCFMT_LEFT;
            column.cx = widths[i];
            column.pszText = const_cast<char*>(headers[i]);
            column.iSubItem = i;
            list.SendMessage(LVM_INSERTCOLUMNA, i, reinterpret_cast<LPARAM>(&column));
        }
        // The default answer names its own row and column, so no two cells share a text.
        parent.provide = [](CListCell& cell) { cell.text.Format("r%d c%d", cell.row, cell.column); };
    }

    // GoogleTest calls this even when SetUp failed, hence the check for a window. Destroying the
    // parent destroys the list with it, as its child.
    void TearDown() override
    {
        if (parent.m_hWnd)
            parent.DestroyWindow();
    }

    // An owner data list stores a count and no rows. The whole window is invalidated as well,
    // because a test may have changed what provide answers while the count stays the same.
    void SetRows(int count)
    {
        list.SetItemCountEx(count);
        ::InvalidateRect(list, nullptr, TRUE);
    }

    // Column -1 asks for the whole row. A failed lookup is recorded but does not stop the test,
    // and the caller then goes on with an empty rectangle.
    RECT Cell(int row, int column)
    {
        RECT r = {};
        EXPECT_TRUE(list.GetCellRect(row, column, &r)) << row << "," << column;
        return r;
    }

    // Moves the selection and the focused row together. The list is single selection, so the row
    // selected before loses its state.
    void Select(int row)
    {
        LVITEMA state = {};
        state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        state.state = LVIS_SELECTED | LVIS_FOCUSED;
        list.SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&state));
    }

    // An ASSERT in a helper returns from the helper alone: the failure is recorded and the calling
    // test continues. The list is repainted because the look of a selected row depends on the
    // focus.
    void Focus(HWND hwnd)
    {
        ::SetForegroundWindow(parent);
        ::SetFocus(hwnd);
        ASSERT_EQ(hwnd, ::GetFocus());
        ::InvalidateRect(list, nullptr, TRUE);
    }

    // A click as the mouse gives it, in list client coordinates.
    void Click(POINT point)
    {
        // The pointer is moved to the clicked spot too, so that code reading the cursor position
        // and code reading lParam see the same point. Both button messages are queued before any
        // is dispatched, because a list view waits inside its button-down handling for what the
        // mouse does next.
        POINT screen = point;
        ::ClientToScreen(list, &screen);
        ::SetCursorPos(screen.x, screen.y);
        ::PostMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(point.x, point.y));
        ::PostMessageA(list, WM_LBUTTONUP, 0, MAKELPARAM(point.x, point.y));
        PumpPending();
    }

    // A right click on the header, in header client coordinates.
    void RightClickHeader(POINT point)
    {
        HWND header = list.GetHeaderCtrl();
        // The pointer goes to the same place as the message. The header test later compares the
        // reported screen point with this conversion.
        POINT screen = point;
        ::ClientToScreen(header, &screen);
        ::SetCursorPos(screen.x, screen.y);
        ::PostMessageA(header, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(point.x, point.y));
        ::PostMessageA(header, WM_RBUTTONUP, 0, MAKELPARAM(point.x, point.y));
        PumpPending();
    }

    // LVN_ODFINDITEM as the list view sends it while the user types, in the
    // ANSI or the wide form.
    int Find(int start, const char* typed, bool wide = false)
    {
        if (wide) {
            // Room for 63 characters and the terminator, which the length -1 makes the conversion
            // copy as well. Bytes above 127 are read in the system's ANSI code page.
            wchar_t text[64];
            ::MultiByteToWideChar(CP_ACP, 0, typed, -1, text, 64);
            NMLVFINDITEMW find = {};
            find.hdr.hwndFrom = list;
            find.hdr.idFrom = 1002;
            find.hdr.code = LVN_ODFINDITEMW;
            find.iStart = start;
            // A partial search accepts a text that begins with the typed string, and wrap
            // continues at row 0 after the last row.
            find.lvfi.flags = LVFI_STRING | LVFI_PARTIAL | LVFI_WRAP;
            find.lvfi.psz = text;
            return static_cast<int>(::SendMessageA(parent, WM_NOTIFY, 1002, reinterpret_cast<LPARAM>(&find)));
        }
        NMLVFINDITEMA find = {};
        find.hdr.hwndFrom = list;
        find.hdr.idFrom = 1002;
        find.hdr.code = LVN_ODFINDITEMA;
        find.iStart = start;
        find.lvfi.flags = LVFI_STRING | LVFI_PARTIAL | LVFI_WRAP;
        find.lvfi.psz = typed;
        return static_cast<int>(::SendMessageA(parent, WM_NOTIFY, 1002, reinterpret_cast<LPARAM>(&find)));
    }

    // The order of these two matters at the end: members are destroyed in reverse, so the list
    // object goes before the parent object.
    TestParent parent;
    CGuideListCtrl list;
};

// What a cell's pixels show: background at the cell's right end (past its
// short text) and some pixels in the text colour.
void ExpectCellLook(const Shot& picture, const RECT& cell, COLORREF back, COLORREF text, const char* what)
{
    // Sampled 3 pixels inside the right edge at half height. A text long enough to reach that
    // point would make the check read ink instead of background.
    EXPECT_EQ(back, picture.At(cell.right - 3, (cell.top + cell.bottom) / 2)) << what;
    // Only pixels of exactly the text colour count, so smoothed glyph edges are left out and the
    // threshold can stay low.
    EXPECT_GT(picture.Count(text, cell), 3) << what;
}

// Takes two pictures of the same four rows: one with the focus in the list, one with the focus in
// the parent and row 1 hot. Row 2 is selected in both, so the pair shows how focus changes the
// selected look while the other rows keep theirs.
TEST_F(GuideListCtrlTest, PaintsEachCellInItsLook)
{
    const COLORREF green = RGB(0, 128, 0);
    parent.provide = [&](CListCell& cell) {
        static const char* titles[] = {"Rapport", "Aktuellt", "Sportnytt", "Vetenskapens v\xE4rld"};
        // Only column 3 has long texts. The short time in the others leaves their right end free
        // for the background sample in ExpectCellLook.
        cell.text = cell.column == 3 ? titles[cell.row % 4] : "20:00";
        if (cell.row % 2 == 0)
            cell.bkColor = kGrey;
        if (cell.row == 0)
            cell.textColor = kRed;
        if (cell.row == 3)
            cell.textColor = kBlue;
        // This cell lies in the selected row but must keep its grey background and normal text
        // colour.
        if (cell.row == 2 && cell.column == 4)
            cell.plainLook = 1;
        // Replaces the button face colour that a selected cell otherwise gets while the list lacks
        // the focus. The second picture checks it.
        if (cell.row == 2 && cell.column == 3)
            cell.selBkColorNoFocus = green;
        if (cell.row == 1 && cell.column == 4) {
            // A running programme, as the guide shows it.
            cell.text = "";
            cell.textColor = kBlue;
            cell.progressMax = 100;
            cell.progressPos = 25;
            cell.progressColor = kBar;
            cell.progressEdge = EDGE_BUMP;
            cell.plainLook = 1;
        }
    };
    SetRows(4);
    Select(2);
    Focus(list);
    Shot focused = CaptureWindow(list);
    focused.Save("listctrl_looks.png");
    const COLORREF window = ::GetSysColor(COLOR_WINDOW), windowText = ::GetSysColor(COLOR_WINDOWTEXT);
    ExpectCellLook(focused, Cell(0, 1), kGrey, kRed, "grey row, red text");
    ExpectCellLook(focused, Cell(1, 1), window, windowText, "default row");
    ExpectCellLook(focused, Cell(3, 1), window, kBlue, "blue text");
    ExpectCellLook(focused, Cell(2, 1), ::GetSysColor(COLOR_HIGHLIGHT), ::GetSysColor(COLOR_HIGHLIGHTTEXT),
                   "selected, focused");
    ExpectCellLook(focused, Cell(2, 0), ::GetSysColor(COLOR_HIGHLIGHT), ::GetSysColor(COLOR_HIGHLIGHTTEXT),
                   "selected, focused, column 0");
    ExpectCellLook(focused, Cell(2, 4), kGrey, windowText, "plain cell in the selected row");

    // The selection stays visible without the focus because the list was created with
    // LVS_SHOWSELALWAYS.
    Focus(parent);
    // The hot row is set by message, so the result does not depend on where the pointer happens to
    // be.
    list.SendMessage(LVM_SETHOTITEM, 1);
    ::InvalidateRect(list, nullptr, TRUE);
    Shot unfocused = CaptureWindow(list);
    ExpectCellLook(unfocused, Cell(2, 1), ::GetSysColor(COLOR_BTNFACE), windowText, "selected, no focus");
    ExpectCellLook(unfocused, Cell(2, 3), green, windowText, "selected, no focus, own colour");
    ExpectCellLook(unfocused, Cell(1, 1), window, ::GetSysColor(COLOR_HOTLIGHT), "hot row");
    ExpectCellLook(unfocused, Cell(0, 1), kGrey, kRed, "grey row without focus");
}

// Row i of column 4 shows case i. The test works out the bar's rectangle on its own and then
// counts bar pixels along one line through the middle of it, which gives the filled width
// directly.
TEST_F(GuideListCtrlTest, ProgressBarFillsItsShareOfTheInnerRectangle)
{
    struct Case {
        int pos, max;
        // Zero means a bar without a frame, so the fill may use the whole outer rectangle.
        UINT edge;
    } cases[] = {
        {0, 100, EDGE_SUNKEN}, {25, 100, EDGE_SUNKEN}, {50, 100, EDGE_BUMP},
        {100, 100, EDGE_SUNKEN}, {150, 100, 0},      {-5, 100, EDGE_BUMP},
        {2, 3, 0},
        {2000000000, 2100000000, 0},  // the product overflows 32 bits
    };
    const int n = static_cast<int>(sizeof cases / sizeof cases[0]);
    parent.provide = [&](CListCell& cell) {
        cell.bkColor = kGrey;
        if (cell.column == 4) {
            const Case& c = cases[cell.row];
            cell.progressMax = c.max;
            cell.progressPos = c.pos;
            cell.progressEdge = c.edge;
            cell.progressColor = kBar;
            // Yellow marks the unfilled part. The bar's colour and the row's grey would both be
            // ambiguous there.
            cell.bkColor = RGB(255, 255, 0);
        }
    };
    SetRows(n);
    // Row 0 has an empty bar and is selected, so one row shows both the highlight around the bar
    // and the cell's own background inside it.
    Select(0);
    Focus(list);
    Shot picture = CaptureWindow(list);
    picture.Save("listctrl_bars.png");
    for (int i = 0; i < n; ++i) {
        const RECT text = Cell(i, 4);
        // The bar stays off the cell's borders by 1 pixel at the left, top and bottom and by 2 at
        // the right. A cell 100 wide gives a bar 97 wide.
        RECT outer = {text.left + 1, text.top + 1, text.right - 2, text.bottom - 1};
        RECT inner = outer;
        // A frame takes 2 pixels on each side, which leaves 93 of the 97 for the fill.
        if (cases[i].edge)
            ::InflateRect(&inner, -2, -2);
        const int width = inner.right - inner.left;
        // Positions outside the range are clamped and fractions cut off. With width 93, 25 of 100
        // gives 23. With width 97, 2 of 3 gives 64, and 2000000000 of 2100000000 gives 92, where
        // the product 194000000000 needs the 64-bit type.
        const int expected = cases[i].pos <= 0               ? 0
                             : cases[i].pos >= cases[i].max ? width
                                                            : static_cast<int>(int64_t(width) * cases[i].pos / cases[i].max);
        const int y = (inner.top + inner.bottom) / 2;
        RECT line = {inner.left, y, inner.right, y + 1};
        EXPECT_EQ(expected, picture.Count(kBar, line)) << "case " << i;
        // The count alone would accept a bar in the wrong place. The first pixel must be bar
        // colour and the pixel right after the fill background, so both ends are fixed. An empty
        // or a full bar has just one of the two.
        if (expected > 0) {
            EXPECT_EQ(kBar, picture.At(inner.left, y)) << "case " << i;
        }
        if (expected < width) {
            EXPECT_EQ(RGB(255, 255, 0), picture.At(inner.left + expected, y)) << "case " << i;
        }
        // Around the bar: the row's own look (row 0 is selected across).
        const COLORREF rowLook = i == 0 ? ::GetSysColor(COLOR_HIGHLIGHT) : RGB(255, 255, 0);
        // These two pixels are in the margin just outside the bar, at the cell's first and last
        // column of pixels.
        EXPECT_EQ(rowLook, picture.At(text.left, y)) << "case " << i;
        EXPECT_EQ(rowLook, picture.At(text.right - 1, y)) << "case " << i;
        if (!cases[i].edge) {
            // Pixels that are not bar colour, minus the yellow ones, leaves whatever else was
            // drawn. Zero means no frame and no stray text.
            EXPECT_EQ(0, picture.CountOther(kBar, outer) - picture.Count(RGB(255, 255, 0), outer)) << "case " << i;
        }
    }
}

// The same long text is drawn over a half-filled bar in an unselected and a selected row. Each
// half may contain its own text colour and none of the other's, so a glyph crossing the bar's end
// must change colour within itself.
TEST_F(GuideListCtrlTest, TextOverABarChangesColourWhereTheBarEnds)
{
    const COLORREF white = RGB(255, 255, 255);
    parent.provide = [&](CListCell& cell) {
        cell.bkColor = kGrey;
        if (cell.column == 4) {
            // Long enough to cover both halves of the column, with wide letters that give enough
            // pixels of full colour to count.
            cell.text = "MMMMMMMMMMMMMMMMMMMM";
            cell.progressMax = 100;
            cell.progressPos = 50;
            cell.progressColor = kBar;
            cell.progressTextColor = white;
            cell.textColor = kBlue;
            cell.selTextColor = kRed;  // over a bar the text ignores the selection
        }
    };
    SetRows(2);
    Select(1);
    Focus(list);
    Shot picture = CaptureWindow(list);
    picture.Save("listctrl_bar_text.png");
    for (int row = 0; row < 2; ++row) {
        const RECT text = Cell(row, 4);
        // This is the inner rectangle of a framed bar: margin plus frame gives 3 at the left and 4
        // at the right.
        RECT inner = {text.left + 3, text.top + 3, text.right - 4, text.bottom - 3};
        RECT filled = inner, rest = inner;
        // In a cell 100 wide the halves meet at 3 + 93 / 2 = 49 pixels from the left. A bar
        // without a frame ends at the same place, 1 + 97 / 2 = 49.
        filled.right = rest.left = inner.left + (inner.right - inner.left) / 2;
        EXPECT_GT(picture.Count(white, filled), 5) << row;
        EXPECT_EQ(0, picture.Count(kBlue, filled)) << row;
        EXPECT_GT(picture.Count(kBar, filled), 5) << row;
        EXPECT_GT(picture.Count(kBlue, rest), 5) << row;
        EXPECT_EQ(0, picture.Count(white, rest)) << row;
        EXPECT_EQ(0, picture.Count(kRed, inner)) << row;
    }
}

TEST_F(GuideListCtrlTest, DrawsTheCheckBoxBeforeTheText)
{
    parent.provide = [](CListCell& cell) {
        cell.text = "Kanal";
        if (cell.column == 2) {
            cell.hasCheckbox = 1;
            // Row 0 is ticked and row 1 is not, with everything else equal, so a difference
            // between their squares comes from the check mark.
            cell.checkState = cell.row == 0 ? (DFCS_BUTTONCHECK | DFCS_CHECKED) : DFCS_BUTTONCHECK;
            cell.bkColor = kGrey;
        }
    };
    SetRows(2);
    Shot picture = CaptureWindow(list);
    picture.Save("listctrl_checkboxes.png");
    const COLORREF window = ::GetSysColor(COLOR_WINDOW), ink = ::GetSysColor(COLOR_WINDOWTEXT);
    int marks[2];
    for (int row = 0; row < 2; ++row) {
        const RECT cell = Cell(row, 2);
        const int h = cell.bottom - cell.top;
        // The check box occupies a square at the cell's left end, as wide as the row is high. The
        // click and redraw tests count on the same geometry.
        RECT square = {cell.left, cell.top, cell.left + h, cell.bottom};
        // A frame around a box that is the window colour inside.
        EXPECT_GT(picture.CountOther(window, square), 2 * h) << row;
        RECT inside = square;
        ::InflateRect(&inside, -3, -3);
        // The square is shrunk by 3 pixels on each side first, which cuts off the frame. What
        // remains in the ink colour is the check mark, and an unticked box must have none.
        marks[row] = picture.Count(ink, inside);
        // The text starts past the square.
        RECT after = {square.right + 2, cell.top, cell.right, cell.bottom};
        EXPECT_GT(picture.Count(ink, after), 5) << row;
        // The cell's own background continues to the right of the box and the text.
        EXPECT_EQ(kGrey, picture.At(cell.right - 2, (cell.top + cell.bottom) / 2)) << row;
    }
    EXPECT_GT(marks[0], marks[1] + 4) << "the ticked box shows a check mark";
    EXPECT_EQ(0, marks[1]);
}

// The ampersand check draws a reference in memory and compares every pixel of the cell with it. If
// the list drew with prefixes on, the ampersand would vanish and the next character be underlined.
// Rows 1 and 2 share a text, so that bold is the only difference between them.
TEST_F(GuideListCtrlTest, ShowsOneAmpersandAndTheBoldVariant)
{
    parent.provide = [](CListCell& cell) {
        cell.text = cell.row == 0 ? "A & B" : "Mmm Www";
        cell.bold = cell.row == 2;
    };
    SetRows(3);
    Shot picture = CaptureWindow(list);
    const RECT cell = Cell(0, 3);
    // The same text drawn by itself, with prefixes off, in the list's font.
    const int w = cell.right - cell.left, h = cell.bottom - cell.top;
    HDC screen = ::GetDC(list);
    HDC memory = ::CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    // The negative height makes the bitmap top-down, so row y starts at index y * w. At 32 bits a
    // pixel the rows need no padding.
    info.bmiHeader = {sizeof info.bmiHeader, w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // The earlier objects are kept so they can be selected back before clean-up: a bitmap still
    // selected into a device context cannot be deleted.
    HGDIOBJ oldBitmap = ::SelectObject(memory, bitmap);
    HGDIOBJ oldFont = ::SelectObject(memory, reinterpret_cast<HFONT>(list.SendMessage(WM_GETFONT)));
    RECT area = {0, 0, w, h};
    ::SetDCBrushColor(memory, ::GetSysColor(COLOR_WINDOW));
    ::FillRect(memory, &area, static_cast<HBRUSH>(::GetStockObject(DC_BRUSH)));
    ::SetTextColor(memory, ::GetSysColor(COLOR_WINDOWTEXT));
    ::SetBkMode(memory, TRANSPARENT);
    // The text starts 2 pixels inside the cell. A change of that margin in the list has to be
    // repeated here.
    RECT textArea = {2, 0, w, h};
    ::DrawTextA(memory, "A & B", -1, &textArea, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
    ::GdiFlush();
    int differing = 0;
    // The bits may be read only after the GdiFlush above, since GDI can hold drawing calls back in
    // a batch.
    const uint32_t* reference = static_cast<const uint32_t*>(bits);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t p = reference[y * w + x];
            // The bitmap stores red in bits 16 to 23 while a COLORREF has red in the lowest byte,
            // so the channels are taken apart and put together again. The comparison adds 1 for
            // each pixel that differs.
            differing += picture.At(cell.left + x, cell.top + y) != RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
        }
    ::SelectObject(memory, oldFont);
    ::SelectObject(memory, oldBitmap);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(list, screen);
    EXPECT_EQ(0, differing);

    const COLORREF window = ::GetSysColor(COLOR_WINDOW);
    EXPECT_GT(picture.CountOther(window, Cell(2, 3)), picture.CountOther(window, Cell(1, 3)) + 10)
        << "bold has more ink";
}

// Clicks points just inside and just outside both kinds of check box, and checks that one click
// gives one report with the right cell.
TEST_F(GuideListCtrlTest, ClickReportsTheCellAndWhetherItHitTheCheckBox)
{
    parent.provide = [](CListCell& cell) {
        cell.text = "Kanal";
        // Column 2 has its box at the left and column 3 has it centred, so both hit areas are
        // tested in one list.
        cell.hasCheckbox = cell.column == 2 || cell.column == 3;
        cell.checkboxCentered = cell.column == 3;
    };
    SetRows(3);
    const RECT left = Cell(1, 2), centred = Cell(2, 3), plain = Cell(0, 1);
    const int h = left.bottom - left.top;
    const int mid = (centred.left + centred.right) / 2;
    struct Case {
        const char* what;
        POINT point;
        // For a row 16 high the left box covers offsets 0 to 15 from the cell's edge: offsets 8
        // and 15 hit it and 17 does not. The centred box reaches 8 to either side of the middle,
        // so 9 to the left misses.
        int row, column;  // row -1: no cell report
        BYTE onCheckbox;
    } cases[] = {
        {"left square", {left.left + h / 2, left.top + h / 2}, 1, 2, 1},
        {"left square, last pixel", {left.left + h - 1, left.bottom - 1}, 1, 2, 1},
        {"beside the left square", {left.left + h + 1, left.top + h / 2}, 1, 2, 0},
        {"centred square", {mid, centred.top + h / 2}, 2, 3, 1},
        {"left of the centred square", {mid - h / 2 - 1, centred.top + h / 2}, 2, 3, 0},
        {"cell without a box", {plain.left + 3, plain.top + 3}, 0, 1, 0},
        {"below the rows", {left.left + 3, Cell(2, 2).bottom + 20}, -1, 0, 0},
    };
    for (const Case& c : cases) {
        parent.cellClicks.clear();
        // The counter is not cleared between cases, so the click is measured as a difference from
        // this value.
        const int seen = parent.clicksSeen;
        Click(c.point);
        if (c.row < 0) {
            // A click below the last row belongs to no cell, so nothing may be reported for it.
            EXPECT_TRUE(parent.cellClicks.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(1u, parent.cellClicks.size()) << c.what;
        const CListCellHit& hit = parent.cellClicks[0];
        EXPECT_EQ(c.row, hit.row) << c.what;
        EXPECT_EQ(c.column, hit.column) << c.what;
        EXPECT_EQ(c.onCheckbox, hit.onCheckbox) << c.what;
        EXPECT_EQ(0, hit.onImage) << c.what;
        EXPECT_EQ(seen + 1, parent.clicksSeen) << c.what << ": the parent sees the click too";
    }
}

// Each case starts from a window with nothing left to paint, calls RedrawCells and reads the
// update rectangle Windows gathered. That shows what was invalidated without painting anything.
TEST_F(GuideListCtrlTest, RedrawCellsInvalidatesThePartOnTheVisiblePage)
{
    parent.provide = [](CListCell& cell) {
        cell.text = "x";
        cell.hasCheckbox = cell.column == 2;
    };
    SetRows(200);
    // Scrolls to the middle so that rows exist both above and below the visible page for the
    // clamping cases.
    list.SendMessage(LVM_ENSUREVISIBLE, 100, FALSE);
    const int top = list.GetTopIndex();
    // GetCountPerPage counts rows that fit completely, so this is the row after the last complete
    // one. It may be partly visible and must still be redrawn.
    const int bottom = top + list.GetCountPerPage();
    // These two limits keep top - 5 and bottom + 1 among the existing rows.
    ASSERT_GT(top, 10);
    ASSERT_LT(bottom, 190);
    // The check box part of a cell in column 2.
    auto square = [&](int row) {
        RECT r = Cell(row, 2);
        r.right = r.left + (r.bottom - r.top);
        return r;
    };
    // The rest of the same cell, from the end of the square to the right edge. Column 2 must have
    // a check box for the two to be separate.
    auto textRect = [&](int row) {
        RECT r = Cell(row, 2);
        r.left = square(row).right;
        return r;
    };
    auto unite = [](RECT a, RECT b) {
        RECT u;
        ::UnionRect(&u, &a, &b);
        return u;
    };
    // An empty update region is reported as all zeros, so the cases that expect no redraw can be
    // compared in the same way.
    const RECT none = {0, 0, 0, 0};
    // A list view's own rectangle for subitem 0 covers the whole row, so column 0 needs separate
    // treatment and gets its own check.
    RECT column0 = Cell(top + 1, 0);
    EXPECT_EQ(Cell(top + 1, 1).left, column0.right) << "column 0 ends where column 1 begins";
    struct Case {
        const char* what;
        // Column -1 stands for the whole row. Part 0 is the whole cell, 1 the check box, and 3 the
        // text or bar.
        int first, last, column, part;
        RECT expected;
    } cases[] = {
        {"whole row", top + 1, top + 1, -1, 0, Cell(top + 1, -1)},
        {"column 0", top + 1, top + 1, 0, 0, column0},
        {"bar part of column 4", top + 2, top + 2, 4, 3, Cell(top + 2, 4)},
        {"check box", top + 3, top + 3, 2, 1, square(top + 3)},
        {"text beside the check box", top + 3, top + 3, 2, 3, textRect(top + 3)},
        {"no check box in column 1", top + 3, top + 3, 1, 1, none},
        {"two rows", top + 2, top + 5, 3, 0, unite(Cell(top + 2, 3), Cell(top + 5, 3))},
        {"rows given backwards", top + 5, top + 2, 3, 0, unite(Cell(top + 2, 3), Cell(top + 5, 3))},
        {"above the page", 0, top - 1, -1, 0, none},
        {"below the page", bottom + 1, 199, -1, 0, none},
        {"clamped at the top", top - 5, top + 1, 1, 0, unite(Cell(top, 1), Cell(top + 1, 1))},
        {"clamped at both ends", 0, 199, 1, 0, unite(Cell(top, 1), Cell(bottom, 1))},
        {"no such column", top, top, 5, 0, none},
    };
    RECT client;
    list.GetClientRect(&client);
    // Taken by reference because the expected rectangle is cut to the client area first. Painting
    // and validating then empty the update region, or an earlier case would leak into this one.
    for (Case& c : cases) {
        // Windows keep only the part of an invalid rectangle that lies in them.
        ::IntersectRect(&c.expected, &c.expected, &client);
        ::UpdateWindow(list);
        ::ValidateRect(list, nullptr);
        list.RedrawCells(c.first, c.last, c.column, c.part, FALSE);
        RECT update;
        ::GetUpdateRect(list, &update, FALSE);
        EXPECT_TRUE(::EqualRect(&c.expected, &update))
            << c.what << ": " << update.left << "," << update.top << "," << update.right << "," << update.bottom
            << " instead of " << c.expected.left << "," << c.expected.top << "," << c.expected.right << ","
            << c.expected.bottom;
    }

    // The new count invalidates the window, so it is painted once more before the call whose
    // result is checked.
    SetRows(0);
    ::UpdateWindow(list);
    list.RedrawCells(0, 5, -1, 0, FALSE);
    RECT update;
    EXPECT_FALSE(::GetUpdateRect(list, &update, FALSE)) << "an empty list redraws nothing";
}

TEST_F(GuideListCtrlTest, TypeAheadFindsTheFirstMatchFromTheStartRowWithWrap)
{
    // A hex escape takes in every hex digit that follows. It ends correctly here because the next
    // letter is r; a letter from a to f would become part of the number.
    static const char* titles[] = {"Rapport", "Aktuellt", "Bolibompa", "rapport", "\xC5ret runt", "Aktuellt"};
    parent.provide = [](CListCell& cell) {
        cell.text = cell.column == 3 ? titles[cell.row] : "";
    };
    SetRows(6);
    list.searchColumn = 3;
    // Case is ignored and the start row itself is included: "RAP" from row 1 finds "rapport" in
    // row 3. From row 4, "rap" wraps round to row 0. Start rows outside the list, 99 and -1, begin
    // at row 0, and "rapporten" fails because it is longer than the title.
    struct Case {
        int start;
        const char* typed;
        int expected;
    } cases[] = {
        {0, "rap", 0},  {1, "RAP", 3},   {4, "rap", 0},     {5, "bo", 2},    {0, "akt", 1},
        {2, "akt", 5},  {0, "\xE5r", 4}, {0, "rapporten", -1}, {0, "x", -1}, {99, "rap", 0},
        {-1, "bo", 2},  {3, "", 3},
    };
    // Both forms of the notification must give the same answer for the same text.
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, Find(c.start, c.typed)) << c.start << " '" << c.typed << "'";
        EXPECT_EQ(c.expected, Find(c.start, c.typed, true)) << c.start << " '" << c.typed << "', wide";
    }

    // Typing into the list selects the row found.
    Focus(list);
    Select(0);
    ::PostMessageA(list, WM_CHAR, 'b', 1);  // repeat count 1, as from the keyboard
    PumpPending();
    // From row 0 the letter b leads to "Bolibompa" in row 2.
    EXPECT_EQ(2, static_cast<int>(list.SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED)));

    // A search by item data carries no string to read.
    NMLVFINDITEMA byData = {};
    byData.hdr.hwndFrom = list;
    byData.hdr.idFrom = 1002;
    byData.hdr.code = LVN_ODFINDITEMA;
    byData.lvfi.flags = LVFI_PARAM;
    // Address 1 cannot be read, so a handler that followed this pointer without looking at the
    // flags would crash the test.
    byData.lvfi.psz = reinterpret_cast<const char*>(1);
    byData.lvfi.lParam = 1;
    EXPECT_EQ(-1, ::SendMessageA(parent, WM_NOTIFY, 1002, reinterpret_cast<LPARAM>(&byData)));

    list.searchColumn = -2;
    // Row 0 is "Rapport", so this 0 is no match but the plain result of a notification nobody
    // answered. With the search on, the answer would be 2.
    EXPECT_EQ(0, Find(0, "bo")) << "switched off: left to the parent";
}

// The smallest rectangle around the pixels of colour within area.
RECT InkBounds(const Shot& shot, COLORREF colour, const RECT& area)
{
    // Starts inside out, so the first pixel found sets all four sides. If none is found it is
    // returned this way, with left greater than right.
    RECT bounds = {shot.width, shot.height, -1, -1};
    for (int y = std::max(0L, area.top); y < std::min(static_cast<LONG>(shot.height), area.bottom); ++y)
        for (int x = std::max(0L, area.left); x < std::min(static_cast<LONG>(shot.width), area.right); ++x)
            if (shot.At(x, y) == colour) {
                bounds.left = std::min(bounds.left, static_cast<LONG>(x));
                bounds.top = std::min(bounds.top, static_cast<LONG>(y));
                // Right and bottom are exclusive, as in any RECT, hence the added 1.
                bounds.right = std::max(bounds.right, static_cast<LONG>(x) + 1);
                bounds.bottom = std::max(bounds.bottom, static_cast<LONG>(y) + 1);
            }
    return bounds;
}

// Checks the text's vertical place by bands under the header, its centring by measuring the string
// separately, and that it disappears once the list has a row.
TEST_F(GuideListCtrlTest, EmptyListShowsItsTextBelowTheHeader)
{
    list.SetEmptyText("Ingen data.");
    SetRows(0);
    Shot empty = CaptureWindow(list);
    empty.Save("listctrl_empty.png");
    RECT headerItem;
    ASSERT_TRUE(Header_GetItemRect(list.GetHeaderCtrl(), 0, &headerItem));
    const COLORREF ink = ::GetSysColor(COLOR_WINDOWTEXT);
    // The first 10 pixels under the header must stay free of ink; the text has to show in the 20
    // after them.
    RECT gap = {0, headerItem.bottom, empty.width, headerItem.bottom + 10};
    RECT band = {0, headerItem.bottom + 10, empty.width, headerItem.bottom + 30};
    EXPECT_EQ(0, empty.Count(ink, gap));
    EXPECT_GT(empty.Count(ink, band), 20);
    // Centred by its measured width: the ink starts where that puts it and
    // stays within it (a glyph's ink may end before its advance does).
    const RECT inked = InkBounds(empty, ink, band);
    HDC dc = GetDC(list.m_hWnd);
    HFONT font = reinterpret_cast<HFONT>(list.SendMessage(WM_GETFONT));
    // A null font handle means that no font was set, and the GUI font takes its place for the
    // measurement.
    HGDIOBJ old = SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
    SIZE extent;
    GetTextExtentPoint32A(dc, "Ingen data.", 11, &extent);
    SelectObject(dc, old);
    ReleaseDC(list.m_hWnd, dc);
    // In a picture 456 wide, a text 60 wide should start at 198 and end by 258. Two pixels are
    // allowed because a glyph need not begin exactly at its origin.
    EXPECT_NEAR((empty.width - extent.cx) / 2, inked.left, 2);
    EXPECT_LE(inked.right, (empty.width + extent.cx) / 2 + 1);
    EXPECT_GT(inked.right, empty.width / 2);

    SetRows(1);
    Shot withRows = CaptureWindow(list);
    // Begins under the only row, so that the row's own text is not counted as empty text.
    RECT below = {0, Cell(0, -1).bottom, withRows.width, headerItem.bottom + 40};
    EXPECT_EQ(0, withRows.Count(ink, below)) << "with rows there is no empty text";

    list.SetEmptyText("");
    SetRows(0);
    Shot noText = CaptureWindow(list);
    EXPECT_EQ(0, noText.Count(ink, band));
}

// The reported point is compared with the clicked one after conversion, so the list has to report
// screen coordinates and not the header's own.
TEST_F(GuideListCtrlTest, HeaderRightClickReportsTheColumnOrMinusOne)
{
    HWND header = list.GetHeaderCtrl();
    RECT item1, item4;
    ASSERT_TRUE(Header_GetItemRect(header, 1, &item1));
    ASSERT_TRUE(Header_GetItemRect(header, 4, &item4));
    RECT headerClient;
    ::GetClientRect(header, &headerClient);
    // The click for -1 lands 3 pixels past the last column and needs the header to extend that
    // far. Widening the columns in SetUp would break it.
    ASSERT_LT(item4.right + 5, headerClient.right) << "room beyond the last column";
    struct Case {
        POINT point;  // header client coordinates
        int column;
    } cases[] = {
        {{item1.left + 3, 4}, 1},
        {{item4.right - 2, 4}, 4},
        {{item4.right + 3, 4}, -1},
    };
    for (const Case& c : cases) {
        parent.headerClicks.clear();
        POINT screen = c.point;
        ::ClientToScreen(header, &screen);
        RightClickHeader(c.point);
        ASSERT_EQ(1u, parent.headerClicks.size()) << c.column;
        EXPECT_EQ(c.column, parent.headerClicks[0].column);
        EXPECT_EQ(screen.x, parent.headerClicks[0].screenPoint.x);
        EXPECT_EQ(screen.y, parent.headerClicks[0].screenPoint.y);
    }
}

// Three parts: the text format follows the header, nothing survives from the previous request, and
// the selected and hot flags follow the state of the list.
TEST_F(GuideListCtrlTest, CellRecordArrivesPrefilled)
{
    // Without a provider nothing changes the record, so what is read back is the list's own
    // preparation.
    parent.provide = nullptr;
    SetRows(3);
    // Alignment from the column's header format.
    struct Align {
        int fmt;
        UINT dt;
    } aligns[] = {{LVCFMT_CENTER, DT_CENTER}, {LVCFMT_RIGHT, DT_RIGHT}, {LVCFMT_LEFT, DT_LEFT}};
    for (const Align& a : aligns) {
        LVCOLUMNA column = {};
        // With just this bit in the mask the column keeps its width and title.
        column.mask = LVCF_FMT;
        column.fmt = a.fmt;
        list.SendMessage(LVM_SETCOLUMNA, 2, reinterpret_cast<LPARAM>(&column));
        list.GetCellInfo(1, 2);
        // lastAsked was copied on arrival, so it shows the format the parent was offered. DT_LEFT
        // is 0 and adds nothing to the common flags.
        EXPECT_EQ(UINT(DT_END_ELLIPSIS | DT_SINGLELINE | DT_VCENTER | a.dt), parent.lastAsked.drawTextFormat);
        EXPECT_EQ(1, parent.lastAsked.row);
        EXPECT_EQ(2, parent.lastAsked.column);
    }
    EXPECT_EQ(nullptr, parent.lastAsked.imageList);

    // The record starts from the defaults again whatever the parent left in it.
    parent.provide = [](CListCell& cell) {
        cell.text = "kvar";
        cell.hasCheckbox = 1;
        cell.progressMax = 7;
    };
    list.GetCellInfo(0, 1);
    parent.provide = nullptr;
    const CListCell* fresh = list.GetCellInfo(0, 1);
    EXPECT_STREQ("", fresh->text);
    EXPECT_EQ(0, fresh->hasCheckbox);
    // -1 is the value for a cell without a progress bar.
    EXPECT_EQ(-1, fresh->progressMax);

    // The selected look: selected row, column 0 or full-row select, focus or
    // selection always shown.
    Select(1);
    // A cell counts as selected when its row is selected, and it is in column 0 or full-row select
    // is on, and the list has the focus or always shows its selection. Without focus and without
    // the style, even column 0 of the selected row gives 0.
    struct Sel {
        bool fullRow, focus, showAlways;
        int row, column;
        BYTE selected;
    } cases[] = {
        {true, true, true, 1, 3, 1},   {true, false, true, 1, 3, 1},  {true, false, false, 1, 3, 0},
        {true, true, false, 1, 3, 1},  {false, true, true, 1, 3, 0},  {false, true, true, 1, 0, 1},
        {false, false, false, 1, 0, 0}, {true, true, true, 2, 3, 0},
    };
    // Read once before the loop, so each case starts from the same style and switches only the one
    // bit.
    const LONG style = ::GetWindowLongA(list, GWL_STYLE);
    for (const Sel& c : cases) {
        list.SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, c.fullRow ? LVS_EX_FULLROWSELECT : 0);
        ::SetWindowLongA(list, GWL_STYLE, c.showAlways ? style | LVS_SHOWSELALWAYS : style & ~LVS_SHOWSELALWAYS);
        Focus(c.focus ? list.m_hWnd : parent.m_hWnd);
        EXPECT_EQ(c.selected, list.GetCellInfo(c.row, c.column)->selected)
            << c.fullRow << c.focus << c.showAlways << " row " << c.row << " column " << c.column;
    }
    list.SendMessage(LVM_SETHOTITEM, 2);
    EXPECT_EQ(1, list.GetCellInfo(2, 1)->hot);
    EXPECT_EQ(0, list.GetCellInfo(1, 1)->hot);
}

TEST_F(GuideListCtrlTest, AnswersTextAndCheckStateRequests)
{
    parent.provide = [](CListCell& cell) {
        cell.text = "Vetenskapens v\xE4rld";
        cell.hasCheckbox = cell.column == 0;
        // Adds the tick to the state already in the record instead of replacing it.
        if (cell.row == 1)
            cell.checkState |= DFCS_CHECKED;
    };
    SetRows(2);
    char buffer[8] = "";
    LVITEMA item = {};
    item.iSubItem = 3;
    item.pszText = buffer;
    item.cchTextMax = sizeof buffer;
    // The buffer of 8 has room for 7 characters and the terminator, so the title is cut to
    // "Vetensk" and the result is the 7 characters copied.
    EXPECT_EQ(7, static_cast<int>(list.SendMessage(LVM_GETITEMTEXTA, 0, reinterpret_cast<LPARAM>(&item))));
    EXPECT_STREQ("Vetensk", buffer);

    for (int row = 0; row < 2; ++row) {
        LVITEMA state = {};
        state.mask = LVIF_IMAGE | LVIF_STATE;
        state.iItem = row;
        state.stateMask = LVIS_STATEIMAGEMASK;
        ASSERT_TRUE(list.SendMessage(LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&state)));
        // State image 1 is the empty box and 2 the ticked one. The index is stored from bit 12 up,
        // which makes the two values 0x1000 and 0x2000.
        EXPECT_EQ(UINT(INDEXTOSTATEIMAGEMASK(row == 1 ? 2 : 1)), state.state & LVIS_STATEIMAGEMASK) << row;
        EXPECT_EQ(-1, state.iImage);
    }

    // A request for the image alone leaves whatever the text pointer points at alone.
    char untouched[16] = "unchanged";
    // Built by hand and sent straight to the parent, so the exact mask and text pointer are known.
    NMLVDISPINFOA request = {};
    request.hdr.hwndFrom = list;
    request.hdr.idFrom = 1002;
    request.hdr.code = LVN_GETDISPINFOA;
    request.item.mask = LVIF_IMAGE;
    request.item.pszText = untouched;
    request.item.cchTextMax = sizeof untouched;
    ::SendMessageA(parent, WM_NOTIFY, 1002, reinterpret_cast<LPARAM>(&request));
    EXPECT_STREQ("unchanged", untouched);
    // The answer adds LVIF_STATE to the mask although only the image was requested.
    EXPECT_EQ(UINT(LVIF_IMAGE | LVIF_STATE), request.item.mask);
}

TEST_F(GuideListCtrlTest, NeverShowsAHorizontalScrollBar)
{
    RECT before;
    list.GetClientRect(&before);
    // The columns now need 60 + 80 + 70 + 2000 + 100 = 2310 pixels, far more than the list has.
    list.SendMessage(LVM_SETCOLUMNWIDTH, 3, MAKELPARAM(2000, 0));
    SetRows(3);
    CaptureWindow(list);
    EXPECT_EQ(0, ::GetWindowLongA(list, GWL_STYLE) & WS_HSCROLL);
    RECT after;
    list.GetClientRect(&after);
    // A scroll bar would take its height from the client area, so an unchanged bottom confirms the
    // style check.
    EXPECT_EQ(before.bottom, after.bottom);
}

TEST_F(GuideListCtrlTest, ColumnZeroFollowsItsHeaderWhenColumnsAreReordered)
{
    // Column 0 is now shown third. From the left, column 1 takes 0 to 80, column 2 goes to 150,
    // column 0 to 210, and column 3 follows.
    int order[] = {1, 2, 0, 3, 4};
    ASSERT_TRUE(list.SendMessage(LVM_SETCOLUMNORDERARRAY, 5, reinterpret_cast<LPARAM>(order)));
    parent.provide = [](CListCell& cell) {
        cell.text = "MMM";
        cell.textColor = cell.column == 0 ? kRed : kBlue;
    };
    SetRows(2);
    const RECT zero = Cell(1, 0);
    EXPECT_EQ(Cell(1, 2).right, zero.left);
    EXPECT_EQ(Cell(1, 3).left, zero.right);
    Shot picture = CaptureWindow(list);
    EXPECT_GT(picture.Count(kRed, zero), 5);
    // A blue pixel in here would mean that a neighbour was drawn into column 0's place.
    EXPECT_EQ(0, picture.Count(kBlue, zero));
}

// A key as the keyboard sends it to the focused list: down, then up, through
// the queue, where TranslateMessage makes its character.
void PressKey(HWND hwnd, UINT key, bool shift = false)
{
    // A posted key message does not change the thread's key state, so Shift is set by hand for
    // code that asks for it while the key is handled.
    BYTE keys[256];
    ::GetKeyboardState(keys);
    const BYTE shiftBefore = keys[VK_SHIFT];
    // The high bit, 0x80, marks a key as held down.
    keys[VK_SHIFT] = shift ? 0x80 : 0;
    ::SetKeyboardState(keys);
    // Windows delivers F10 as a system key, even without Alt.
    const bool system = key == VK_F10;
    // The scan code goes in bits 16 to 23 and the repeat count 1 in the low word. The key-up
    // message also sets the two top bits: the key was down before and is now being released.
    const LPARAM scan = static_cast<LPARAM>(::MapVirtualKeyA(key, 0)) << 16;
    ::PostMessageA(hwnd, system ? WM_SYSKEYDOWN : WM_KEYDOWN, key, scan | 1);
    ::PostMessageA(hwnd, system ? WM_SYSKEYUP : WM_KEYUP, key, scan | 1 | 0xC0000000);
    PumpPending();
    // Shift is put back only after pumping, because the posted messages are handled inside
    // PumpPending.
    keys[VK_SHIFT] = shiftBefore;
    ::SetKeyboardState(keys);
}

int SelectedRowOf(CGuideListCtrl& list)
{
    // Starting from -1 includes row 0 in the search. The result is -1 when no row is selected.
    return static_cast<int>(list.SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

TEST_F(GuideListCtrlTest, TypeAheadSearchesTheTitleColumnUnlessTheListHasNone)
{
    static const char* titles[] = {"Aktuellt", "Rapport", "Bolibompa"};
    parent.provide = [](CListCell& cell) {
        // "Datum" starts with "R" on row 2: only the title column may match.
        cell.text = cell.column == 3 ? titles[cell.row] : cell.column == 0 ? (cell.row == 2 ? "Ren" : "tis") : "";
    };
    SetRows(3);
    // searchColumn has not been set here, so this is the list's default choice of column.
    EXPECT_EQ(1, Find(0, "rap"));
    Focus(list);
    Select(0);
    // Queued together, so the letters arrive without a pause and are collected into one search
    // string.
    for (char c : {'R', 'a', 'p'})
        ::PostMessageA(list, WM_CHAR, static_cast<WPARAM>(c), 1);
    PumpPending();
    EXPECT_EQ(1, SelectedRowOf(list));

    // The settings dialog's channel list has one column: it searches that.
    for (int i = 4; i >= 1; --i)
        list.SendMessage(LVM_DELETECOLUMN, static_cast<WPARAM>(i));
    // With column 0 as the only one left, "Ren" in row 2 can now be found. The columns were
    // deleted from the last to the first, as each deletion renumbers those after it.
    EXPECT_EQ(2, Find(0, "re"));
}

TEST_F(GuideListCtrlTest, KeysReachTheParentAsCellClicksActivationsAndContextMenus)
{
    parent.provide = [](CListCell& cell) {
        cell.text.Format("r%d c%d", cell.row, cell.column);
        // Column 1 holds the only check box, so it is the column the Space key must report.
        cell.hasCheckbox = cell.column == 1;
    };
    SetRows(100);
    Focus(list);
    Select(4);

    // Space: a click on the focused row's check box; its character searches nothing.
    PressKey(list, VK_SPACE);
    ASSERT_EQ(1u, parent.cellClicks.size());
    EXPECT_EQ(4, parent.cellClicks[0].row);
    EXPECT_EQ(1, parent.cellClicks[0].column);
    EXPECT_EQ(1, parent.cellClicks[0].onCheckbox);
    EXPECT_EQ(4, SelectedRowOf(list));

    // Enter only when the list is asked to take it, and then also from the dialog manager.
    MSG enter = {};
    enter.hwnd = list;
    enter.message = WM_KEYDOWN;
    enter.wParam = VK_RETURN;
    EXPECT_EQ(0, list.SendMessage(WM_GETDLGCODE, VK_RETURN, reinterpret_cast<LPARAM>(&enter)) & DLGC_WANTMESSAGE);
    PressKey(list, VK_RETURN);
    EXPECT_TRUE(parent.activations.empty());
    list.activateOnReturn = true;
    EXPECT_NE(0, list.SendMessage(WM_GETDLGCODE, VK_RETURN, reinterpret_cast<LPARAM>(&enter)) & DLGC_WANTMESSAGE);
    PressKey(list, VK_RETURN);
    ASSERT_EQ(1u, parent.activations.size());
    EXPECT_EQ(4, parent.activations[0].row);
    // A key activates the row without pointing at a cell, so the column is -1, unlike the double
    // click below.
    EXPECT_EQ(-1, parent.activations[0].column);

    // A double click: the cell under the pointer.
    const RECT cell = Cell(6, 3);
    // The four messages follow the order Windows produces for a double click: down, up, double
    // click, up.
    const LPARAM at = MAKELPARAM(cell.left + 5, (cell.top + cell.bottom) / 2);
    ::PostMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
    ::PostMessageA(list, WM_LBUTTONUP, 0, at);
    ::PostMessageA(list, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    ::PostMessageA(list, WM_LBUTTONUP, 0, at);
    PumpPending();
    ASSERT_EQ(2u, parent.activations.size());
    EXPECT_EQ(6, parent.activations[1].row);
    EXPECT_EQ(3, parent.activations[1].column);

    // Shift+F10 and the menu key: one context menu each, on the selected row,
    // which is scrolled into view first.
    Select(60);
    // Row 60 of 100 was selected without being scrolled to. Three keys follow and two menus are
    // expected, since F10 without Shift gives none.
    PressKey(list, VK_F10, true);
    PressKey(list, VK_APPS);
    PressKey(list, VK_F10);  // F10 alone is the menu bar's
    ASSERT_EQ(2u, parent.contextMenus.size());
    for (POINT screen : parent.contextMenus) {
        POINT client = screen;
        ::ScreenToClient(list, &client);
        LVHITTESTINFO hit = {};
        hit.pt = client;
        // Turning the menu's screen point back into a row shows both that the row was scrolled
        // into view and that the menu belongs to it.
        EXPECT_EQ(60, list.SubItemHitTest(&hit)) << client.x << "," << client.y;
    }
}

TEST_F(GuideListCtrlTest, TheFocusedRowIsDrawnWhileTheListHasTheFocus)
{
    parent.provide = [](CListCell& cell) { cell.text = "x"; };
    SetRows(4);
    // Only the focused state is set. A selected row would be filled with the highlight colour, and
    // its top line could not be told from the focus rectangle.
    LVITEMA state = {};
    state.stateMask = LVIS_FOCUSED;
    state.state = LVIS_FOCUSED;
    list.SendMessage(LVM_SETITEMSTATE, 2, reinterpret_cast<LPARAM>(&state));
    const COLORREF window = ::GetSysColor(COLOR_WINDOW);
    // Counts the pixels in a row's top line that are not background. The text is too low to reach
    // that line, so what is counted is the focus rectangle.
    auto edgeInk = [&](const Shot& shot, int row) {
        const RECT r = Cell(row, -1);
        RECT top = {r.left, r.top, r.right, r.top + 1};
        return shot.CountOther(window, top);
    };
    Focus(list);
    Shot focused = CaptureWindow(list);
    focused.Save("listctrl_focus.png");
    EXPECT_GT(edgeInk(focused, 2), 50) << "a dotted line along the focused row";
    EXPECT_EQ(0, edgeInk(focused, 1));
    Focus(parent);
    EXPECT_EQ(0, edgeInk(CaptureWindow(list), 2)) << "none without the focus";

    // A list that gets the focus with no focused row focuses one, for Space to act on.
    state.state = 0;
    // Takes the focus mark from row 2, which leaves the list with no focused row before it gets
    // the keyboard focus.
    list.SendMessage(LVM_SETITEMSTATE, 2, reinterpret_cast<LPARAM>(&state));
    Focus(list);
    EXPECT_EQ(0, static_cast<int>(list.SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED)));
}

TEST_F(GuideListCtrlTest, ACutTextShowsWholeInATip)
{
    // Far too long for column 3's 140 pixels, while "kort" fits in its column.
    const char* longTitle = "Vetenskapens v\xE4rld: Universums f\xF6rsta sekunder och allt som h\xE4nde sedan";
    parent.provide = [&](CListCell& cell) { cell.text = cell.column == 3 ? longTitle : "kort"; };
    SetRows(3);
    EXPECT_TRUE(list.IsCellTextCut(1, 3));
    EXPECT_FALSE(list.IsCellTextCut(1, 0));
    HWND tip = list.GetTipWindow();
    ASSERT_NE(nullptr, tip);
    // Reads the text registered for the list's tool. It changes as soon as the pointer enters
    // another cell, so it can be checked before the tip window appears.
    auto toolText = [&] {
        char text[256] = "";
        TTTOOLINFOA tool = {};
        // The shorter form of the structure, without the last field, which older versions of the
        // common controls accept too.
        tool.cbSize = TTTOOLINFOA_V2_SIZE;
        tool.hwnd = list;
        tool.uId = 1;
        tool.lpszText = text;
        ::SendMessageA(tip, TTM_GETTEXTA, sizeof text, reinterpret_cast<LPARAM>(&tool));
        return std::string(text);
    };
    auto moveTo = [&](const RECT& cell) {
        POINT point = {cell.left + 10, (cell.top + cell.bottom) / 2};
        POINT screen = point;
        ::ClientToScreen(list, &screen);
        ::SetCursorPos(screen.x, screen.y);
        ::PostMessageA(list, WM_MOUSEMOVE, 0, MAKELPARAM(point.x, point.y));
        PumpPending();
    };
    moveTo(Cell(1, 3));
    EXPECT_EQ(longTitle, toolText());
    // Tips appear after a delay, so the test waits for up to 3 seconds instead of checking once.
    EXPECT_TRUE(PumpUntil([&] { return ::IsWindowVisible(tip) != FALSE; }, 3000)) << "the tip comes up";
    SaveScreenshot(parent, "listctrl_tip");
    moveTo(Cell(1, 0));
    EXPECT_EQ("", toolText()) << "a whole text has no tip";
    EXPECT_TRUE(PumpUntil([&] { return !::IsWindowVisible(tip); }, 3000));
}

TEST_F(GuideListCtrlTest, TheSortArrowStaysOnItsColumnThroughFormatChanges)
{
    HWND header = list.GetHeaderCtrl();
    // Returns only the two arrow bits of a header item, so alignment bits do not disturb the
    // comparison.
    auto arrows = [&](int column) {
        HDITEMA item = {};
        item.mask = HDI_FORMAT;
        ::SendMessageA(header, HDM_GETITEMA, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&item));
        return item.fmt & (HDF_SORTUP | HDF_SORTDOWN);
    };
    list.SetSortArrow(2, true);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(i == 2 ? HDF_SORTUP : 0, arrows(i)) << i;
    // The column justification menu sets the format.
    LVCOLUMNA column = {};
    column.mask = LVCF_FMT;
    // The arrow is kept in the same header format field as the alignment, and this value has no
    // arrow bit. The list must restore the arrow when the format is replaced.
    column.fmt = LVCFMT_RIGHT;
    list.SendMessage(LVM_SETCOLUMNA, 2, reinterpret_cast<LPARAM>(&column));
    EXPECT_EQ(HDF_SORTUP, arrows(2));
    // Setting an arrow on one column must clear it from the one that had it. True gives the upward
    // arrow and false the downward one.
    list.SetSortArrow(3, false);
    EXPECT_EQ(0, arrows(2));
    EXPECT_EQ(HDF_SORTDOWN, arrows(3));
    SetRows(2);
    SaveScreenshot(parent, "listctrl_sort_arrow");
    // Column -1 removes the arrow altogether.
    list.SetSortArrow(-1, true);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(0, arrows(i)) << i;
}

TEST_F(GuideListCtrlTest, EmptyTextIsDrawnInTheListsFont)
{
    LOGFONTA big = {};
    // A negative height asks for a character height of 28 pixels, without the font's internal
    // leading.
    big.lfHeight = -28;
    lstrcpyA(big.lfFaceName, "Tahoma");
    HFONT font = ::CreateFontIndirectA(&big);
    list.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    list.SetEmptyText("Ingen data.");
    SetRows(0);
    Shot empty = CaptureWindow(list);
    empty.Save("listctrl_empty_font.png");
    const COLORREF ink = ::GetSysColor(COLOR_WINDOWTEXT);
    RECT headerItem;
    ASSERT_TRUE(Header_GetItemRect(list.GetHeaderCtrl(), 0, &headerItem));
    // Searches everything below the header, as a larger font also reaches further down.
    const RECT inked = InkBounds(empty, ink, {0, headerItem.bottom, empty.width, empty.height});
    EXPECT_GE(inked.bottom - inked.top, 19) << "letters as tall as the list's font";
    // The list uses the font handle without owning it, so it has to let go of it before the font
    // is deleted.
    list.SendMessage(WM_SETFONT, 0, FALSE);
    ::DeleteObject(font);
}

// Drags a header divider like a user, then sizes columns by message, and checks that only the drag
// changes the width the list remembers.
TEST_F(GuideListCtrlTest, WidthsTheUserDragsAreKeptApartFromProgramSizing)
{
    HWND header = list.GetHeaderCtrl();
    RECT item1;
    ASSERT_TRUE(Header_GetItemRect(header, 1, &item1));
    const int y = (item1.top + item1.bottom) / 2;
    // A drag of the divider after "Tid" by 30 pixels.
    POINT screen = {item1.right - 1, y};
    ::ClientToScreen(header, &screen);
    ::SetCursorPos(screen.x, screen.y);
    ::PostMessageA(header, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(item1.right - 1, y));
    ::PostMessageA(header, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(item1.right + 14, y));
    ::PostMessageA(header, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(item1.right + 29, y));
    ::PostMessageA(header, WM_LBUTTONUP, 0, MAKELPARAM(item1.right + 29, y));
    PumpFor(50);
    // The button goes down at right - 1 and up at right + 29, a distance of 30, so the 80-pixel
    // column becomes 110.
    EXPECT_EQ(110, list.SendMessage(LVM_GETCOLUMNWIDTH, 1));
    EXPECT_EQ(110, list.GetUserColumnWidth(1));
    // One report for the whole drag, although the mouse moved twice on the way.
    EXPECT_EQ(std::vector<int>{1}, parent.sizedColumns);

    // Sizing by the program is not the user's.
    list.SendMessage(LVM_SETCOLUMNWIDTH, 2, MAKELPARAM(90, 0));
    list.SendMessage(LVM_SETCOLUMNWIDTH, 1, MAKELPARAM(50, 0));
    PumpFor(20);
    EXPECT_EQ(-1, list.GetUserColumnWidth(2));
    // The column is now 50 pixels wide, yet the remembered width stays at the 110 the user chose.
    EXPECT_EQ(110, list.GetUserColumnWidth(1));
    // A column that does not exist gives -1, the same answer as a column the user has not sized.
    EXPECT_EQ(-1, list.GetUserColumnWidth(7));

    list.SetUserColumnWidth(3, 200);
    EXPECT_EQ(200, list.GetUserColumnWidth(3));
    // Storing -1 removes the remembered width of this one column.
    list.SetUserColumnWidth(3, -1);
    EXPECT_EQ(-1, list.GetUserColumnWidth(3));
    list.ForgetUserColumnWidths();
    EXPECT_EQ(-1, list.GetUserColumnWidth(1));
}

TEST_F(GuideListCtrlTest, AColourChangeOfTheSystemReachesTheList)
{
    const int element = COLOR_WINDOW;
    const COLORREF before = ::GetSysColor(element);
    const COLORREF changed = RGB(200, 230, 200);
    // This changes the colour for the whole session, not just for this window. The old value is
    // therefore put back right after the picture is taken, before the check that may fail.
    ASSERT_TRUE(::SetSysColors(1, &element, &changed));
    // Windows sends this message to top-level windows only, so the test passes it to the child
    // itself.
    list.SendMessage(WM_SYSCOLORCHANGE);
    SetRows(0);
    Shot shot = CaptureWindow(list);
    ::SetSysColors(1, &element, &before);
    list.SendMessage(WM_SYSCOLORCHANGE);
    // Near the bottom of an empty list there is only background, so this pixel shows which window
    // colour the list used.
    EXPECT_EQ(changed, shot.At(shot.width / 2, shot.height - 5));
}
}  // namespace
