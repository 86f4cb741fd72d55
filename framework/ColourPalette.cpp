/*
 * Runs a drop-down colour grid as a popup window that lives from Open until a choice or a cancel.
 * Open creates the window, measures it with Layout and takes the mouse capture; mouse messages and
 * the keys passed to HandleKey then move hot_, the one entry that mouse and keyboard share.
 * Drawing and hit testing both take their positions from GetEntryRect, so they agree. Choices and
 * cancels end in Close, which takes the window down before it reports the entry to the handler.
 */
#include "framework/ColourPalette.h"

#include "framework/DC.h"

#include <algorithm>
#include <utility>

namespace {

// Eight hues across, from dark to light down the rows; the sixteen basic
// colours of the system palette are all among them.
const COLORREF kColours[CColourPalette::ColourCount] = {
    RGB(0x00, 0x00, 0x00), RGB(0x99, 0x33, 0x00), RGB(0x33, 0x33, 0x00), RGB(0x00, 0x33, 0x00),
    RGB(0x00, 0x33, 0x66), RGB(0x00, 0x00, 0x80), RGB(0x33, 0x33, 0x99), RGB(0x33, 0x33, 0x33),

    RGB(0x80, 0x00, 0x00), RGB(0xFF, 0x66, 0x00), RGB(0x80, 0x80, 0x00), RGB(0x00, 0x80, 0x00),
    RGB(0x00, 0x80, 0x80), RGB(0x00, 0x00, 0xFF), RGB(0x66, 0x66, 0x99), RGB(0x80, 0x80, 0x80),

    RGB(0xFF, 0x00, 0x00), RGB(0xFF, 0x99, 0x00), RGB(0x99, 0xCC, 0x00), RGB(0x33, 0x99, 0x66),
    RGB(0x33, 0xCC, 0xCC), RGB(0x33, 0x66, 0xFF), RGB(0x80, 0x00, 0x80), RGB(0x99, 0x99, 0x99),

    RGB(0xFF, 0x00, 0xFF), RGB(0xFF, 0xCC, 0x00), RGB(0xFF, 0xFF, 0x00), RGB(0x00, 0xFF, 0x00),
    RGB(0x00, 0xFF, 0xFF), RGB(0x00, 0xCC, 0xFF), RGB(0x99, 0x33, 0x66), RGB(0xC0, 0xC0, 0xC0),

    RGB(0xFF, 0x99, 0xCC), RGB(0xFF, 0xCC, 0x99), RGB(0xFF, 0xFF, 0x99), RGB(0xCC, 0xFF, 0xCC),
    RGB(0xCC, 0xFF, 0xFF), RGB(0x99, 0xCC, 0xFF), RGB(0xCC, 0x99, 0xFF), RGB(0xFF, 0xFF, 0xFF),
};

const char kClassName[] = "VistrelColourPalette";
const char kAutomaticText[] = "Automatisk";
const char kMoreText[] = "Fler färger...";

bool RegisterPaletteClass()
{
    // Registered on the first call only, and the result is kept; a class already registered under
    // this name counts as success.
    static const bool registered = [] {
        WNDCLASSA wc = {};
        // Our CWnd subclasses the window once it exists; until then the
        // system's default handling is all it needs.
        wc.lpfnWndProc = ::DefWindowProcA;
        wc.hInstance = ::GetModuleHandleA(nullptr);
        wc.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
        wc.lpszClassName = kClassName;
        wc.style = CS_DROPSHADOW;
        return ::RegisterClassA(&wc) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    return registered;
}

void Frame(HDC dc, const RECT& rect, COLORREF colour)
{
    HBRUSH brush = ::CreateSolidBrush(colour);
    ::FrameRect(dc, &rect, brush);
    ::DeleteObject(brush);
}

RECT Inset(RECT rect, int by)
{
    ::InflateRect(&rect, -by, -by);
    return rect;
}

}

COLORREF CColourPalette::PaletteColour(int entry)
{
    // An entry outside the grid, such as Automatic or MoreColours, gives CLR_INVALID.
    return entry >= 0 && entry < ColourCount ? kColours[entry] : CLR_INVALID;
}

// Compares the exact RGB value: a colour one step off in one channel is already NoEntry, and the
// palette then treats it as one from the "more colours" row.
int CColourPalette::FindColour(COLORREF colour)
{
    for (int i = 0; i < ColourCount; ++i) {
        if (kColours[i] == colour)
            return i;
    }
    return NoEntry;
}

CColourPalette::~CColourPalette()
{
    if (m_hWnd) {
        // Going away with its owner: nobody is left to tell.
        open_ = false;
        onClose_ = nullptr;
        if (::GetCapture() == m_hWnd)
            ::ReleaseCapture();
        DestroyWindow();
    }
}

BOOL CColourPalette::Open(HWND owner, const RECT& anchor, COLORREF current, COLORREF automatic, HFONT font,
                          CloseHandler onClose)
{
    // One window at a time: a second Open while the window exists fails and leaves the first, with
    // its handler, as it was.
    if (m_hWnd || !RegisterPaletteClass())
        return FALSE;
    // Created hidden and without size, since the size depends on the font and resolution that
    // Layout reads through this window's own DC.
    HWND hwnd = ::CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kClassName, "", WS_POPUP | WS_BORDER, 0, 0, 0,
                                  0, owner, nullptr, ::GetModuleHandleA(nullptr), nullptr);
    if (!hwnd || !Attach(hwnd)) {
        if (hwnd)
            ::DestroyWindow(hwnd);
        return FALSE;
    }

    // Only the handle is kept, so the caller's font must stay valid until the palette has closed.
    font_ = font ? font : static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
    current_ = current;
    automatic_ = automatic;
    onClose_ = std::move(onClose);
    // The keyboard starts on the current colour, or on the last row when the grid does not hold
    // it.
    hot_ = FindColour(current);
    if (hot_ == NoEntry)
        hot_ = MoreColours;
    // The column to come back to from a text row: entry 13 gives 13 % 8 = 5, and a start on the
    // last row gives 0.
    lastColumn_ = hot_ >= 0 && hot_ < ColourCount ? hot_ % Columns : 0;

    HDC dc = ::GetDC(m_hWnd);
    Layout(dc);
    ::ReleaseDC(m_hWnd, dc);

    // Layout yields the client size; the border is added here to get the window size.
    RECT frame = {0, 0, width_, height_};
    ::AdjustWindowRectEx(&frame, WS_POPUP | WS_BORDER, FALSE, WS_EX_TOOLWINDOW | WS_EX_TOPMOST);
    int w = frame.right - frame.left, h = frame.bottom - frame.top;

    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    // The primary screen serves as the work area if the monitor cannot be queried.
    RECT work = {0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    if (::GetMonitorInfoA(::MonitorFromRect(&anchor, MONITOR_DEFAULTTONEAREST), &monitor))
        work = monitor.rcWork;
    int x = anchor.left, y = anchor.bottom;
    // Goes above the anchor only if it fits there whole; with too little room on both sides it
    // stays below.
    if (y + h > work.bottom && anchor.top - h >= work.top)
        y = anchor.top - h;
    // Pushed left until it fits; the left edge wins when the palette is wider than the work area.
    x = std::max(static_cast<int>(work.left), std::min(x, static_cast<int>(work.right) - w));

    // Set before SetCapture, so that a capture lost from here on closes the palette.
    open_ = true;
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, x, y, w, h, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    ::SetCapture(m_hWnd);
    return TRUE;
}

void CColourPalette::Cancel()
{
    if (IsOpen())
        Close(NoEntry);
}

// The common end of a choice and a cancel. The handler gets entry once; a nested or repeated call
// finds open_ false and does nothing.
void CColourPalette::Close(int entry)
{
    if (!open_)
        return;
    // Cleared first, because releasing the capture and destroying the window send
    // WM_CAPTURECHANGED and WM_DESTROY straight back here; with open_ still set they would report
    // NoEntry in place of the choice.
    open_ = false;
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
    DestroyWindow();
    // The handler may open the palette again or run a dialog: it goes last.
    CloseHandler handler = std::move(onClose_);
    // A moved-from std::function has no defined content, so it is emptied before the handler can
    // call Open and store a new one.
    onClose_ = nullptr;
    if (handler)
        handler(entry);
}

// Sets every measure that GetEntryRect and Paint use, so it must run before the window is shown.
// Text is measured in font_, the font Paint draws with.
void CColourPalette::Layout(HDC dc)
{
    int dpi = ::GetDeviceCaps(dc, LOGPIXELSY);
    if (dpi <= 0)
        dpi = 96;
    HGDIOBJ old = ::SelectObject(dc, font_);
    TEXTMETRICA tm = {};
    ::GetTextMetricsA(dc, &tm);
    SIZE automaticSize = {}, moreSize = {};
    ::GetTextExtentPoint32A(dc, kAutomaticText, static_cast<int>(sizeof kAutomaticText - 1), &automaticSize);
    ::GetTextExtentPoint32A(dc, kMoreText, static_cast<int>(sizeof kMoreText - 1), &moreSize);
    ::SelectObject(dc, old);

    // Sizes are given for 96 dpi and scaled: at 144 dpi the margin becomes 6 and a cell 27 pixels.
    margin_ = ::MulDiv(4, dpi, 96);
    cell_ = ::MulDiv(18, dpi, 96);
    // At 96 dpi at least 18 + 4 = 22 pixels, more when the font is taller than 14.
    rowHeight_ = std::max(cell_ + margin_, static_cast<int>(tm.tmHeight) + 2 * margin_);
    // A text row holds a swatch, its text and room on either side.
    int textRow = std::max(automaticSize.cx, moreSize.cx) + 2 * rowHeight_;
    // At 96 dpi the grid asks for 8 * 18 = 144 pixels, so the width is 152 unless a text row needs
    // more.
    width_ = 2 * margin_ + std::max(Columns * cell_, textRow);
    // From the top: first text row, grid, last text row, with a margin around each. At 96 dpi with
    // rows of 22 this is 4 + 22 + 4 + 90 + 4 + 22 + 4 = 150.
    height_ = margin_ + rowHeight_ + margin_ + Rows * cell_ + margin_ + rowHeight_ + margin_;
}

RECT CColourPalette::GetEntryRect(int entry) const
{
    int gridTop = margin_ + rowHeight_ + margin_;
    // Centres the grid when the text rows have made the palette wider than its columns.
    int gridLeft = (width_ - Columns * cell_) / 2;
    if (entry == Automatic)
        return RECT{margin_, margin_, width_ - margin_, margin_ + rowHeight_};
    if (entry == MoreColours) {
        int top = gridTop + Rows * cell_ + margin_;
        return RECT{margin_, top, width_ - margin_, top + rowHeight_};
    }
    if (entry >= 0 && entry < ColourCount) {
        // Entry 13 is column 5, row 1: at 96 dpi, with a width of 152 and rows of 22, its left is
        // 4 + 5 * 18 = 94 and its top 30 + 18 = 48.
        int left = gridLeft + (entry % Columns) * cell_, top = gridTop + (entry / Columns) * cell_;
        return RECT{left, top, left + cell_, top + cell_};
    }
    return RECT{0, 0, 0, 0};
}

int CColourPalette::HitTest(POINT client) const
{
    // Automatic is -1 and MoreColours is ColourCount, so one loop covers both text rows and the
    // grid. PtInRect leaves out the right and bottom edges, so neighbouring cells never both claim
    // a point; the margins give NoEntry.
    for (int entry = Automatic; entry <= MoreColours; ++entry) {
        RECT r = GetEntryRect(entry);
        if (::PtInRect(&r, client))
            return entry;
    }
    return NoEntry;
}

// Moving to a text row leaves lastColumn_ alone, so Move can return to the column the user came
// from.
void CColourPalette::SetHot(int entry)
{
    if (entry == hot_)
        return;
    hot_ = entry;
    if (hot_ >= 0 && hot_ < ColourCount)
        lastColumn_ = hot_ % Columns;
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

// Moves the hot entry by one step; dy counts only when dx is 0, and both ends stop rather than
// wrap. Down from 35 (row 4, column 3) goes to MoreColours, and up from there returns to 4 * 8 + 3
// = 35.
void CColourPalette::Move(int dx, int dy)
{
    int entry = hot_ == NoEntry ? Automatic : hot_;
    if (dx != 0) {
        // Left and right run through every entry in reading order.
        entry = std::max(static_cast<int>(Automatic), std::min(entry + dx, static_cast<int>(MoreColours)));
    } else if (dy > 0) {
        if (entry == Automatic)
            entry = lastColumn_;
        else if (entry < ColourCount - Columns)
            entry += Columns;
        else
            entry = MoreColours;
    } else if (dy < 0) {
        if (entry == MoreColours)
            entry = (Rows - 1) * Columns + lastColumn_;
        else if (entry >= Columns)
            entry -= Columns;
        else
            entry = Automatic;
    }
    SetHot(entry);
}

BOOL CColourPalette::HandleKey(UINT key, bool alt)
{
    if (!IsOpen())
        return FALSE;
    // With Alt held only the up and down arrows belong to the palette, and both close it.
    if (alt) {
        if (key == VK_UP || key == VK_DOWN) {
            Cancel();
            return TRUE;
        }
        return FALSE;
    }
    switch (key) {
    case VK_ESCAPE:
    case VK_F4:
        Cancel();
        return TRUE;
    case VK_LEFT:
        Move(-1, 0);
        return TRUE;
    case VK_RIGHT:
        Move(1, 0);
        return TRUE;
    case VK_UP:
        Move(0, -1);
        return TRUE;
    case VK_DOWN:
        Move(0, 1);
        return TRUE;
    case VK_HOME:
        SetHot(Automatic);
        return TRUE;
    case VK_END:
        SetHot(MoreColours);
        return TRUE;
    case VK_RETURN:
    case VK_SPACE:
        // The handler has already run when this returns, so the palette may even be open again.
        Close(hot_);
        return TRUE;
    }
    return FALSE;
}

void CColourPalette::DrawTextRow(HDC dc, int entry, const char* text, COLORREF swatch, bool showSwatch)
{
    RECT row = GetEntryRect(entry);
    bool hot = entry == hot_;
    if (hot)
        CDC(dc).FillSolidRect(row, ::GetSysColor(COLOR_HIGHLIGHT));
    // The row of a colour outside the grid is marked like a grid cell.
    if (entry == MoreColours && showSwatch)
        ::DrawEdge(dc, &row, BDR_SUNKENOUTER, BF_RECT);

    // The text is centred in what the swatch leaves free, or in the whole row without one.
    RECT label = row;
    if (showSwatch) {
        // A square as high as the row less its margins: 22 - 2 * 4 = 14 pixels.
        int side = row.bottom - row.top - 2 * margin_;
        RECT box = {row.left + margin_, row.top + margin_, row.left + margin_ + side, row.top + margin_ + side};
        CDC(dc).FillSolidRect(box, swatch);
        Frame(dc, box, ::GetSysColor(COLOR_BTNSHADOW));
        label.left = box.right;
    }
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, ::GetSysColor(hot ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT));
    ::DrawTextA(dc, text, -1, &label, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

void CColourPalette::Paint(HDC dc)
{
    RECT client = {0, 0, width_, height_};
    CDC(dc).FillSolidRect(client, ::GetSysColor(COLOR_BTNFACE));
    HGDIOBJ oldFont = ::SelectObject(dc, font_);

    // NoEntry for a colour outside the grid; no cell is then marked, and the last row shows the
    // colour instead.
    int current = FindColour(current_);
    DrawTextRow(dc, Automatic, kAutomaticText, automatic_, true);
    for (int i = 0; i < ColourCount; ++i) {
        RECT cell = GetEntryRect(i);
        if (i == current)
            ::DrawEdge(dc, &cell, BDR_SUNKENOUTER, BF_RECT);
        if (i == hot_) {
            // Two nested one-pixel frames make a highlight two pixels wide.
            COLORREF highlight = ::GetSysColor(COLOR_HIGHLIGHT);
            Frame(dc, cell, highlight);
            Frame(dc, Inset(cell, 1), highlight);
        }
        // Three pixels in, clear of the highlight: an 18-pixel cell holds a 12-pixel swatch.
        RECT swatch = Inset(cell, 3);
        CDC(dc).FillSolidRect(swatch, kColours[i]);
        Frame(dc, swatch, ::GetSysColor(COLOR_BTNSHADOW));
    }
    DrawTextRow(dc, MoreColours, kMoreText, current_, current == NoEntry);

    ::SelectObject(dc, oldFont);
}

LRESULT CColourPalette::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Read as signed, since under capture the mouse can be left of or above the window: a low word
    // of 0xFFFB is x = -5. Only the mouse cases use it.
    POINT pt = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(m_hWnd, &ps);
        // Drawn off screen first, so moving through the grid does not flicker.
        HDC memory = ::CreateCompatibleDC(dc);
        // Made from the window's DC: a new memory DC holds a monochrome bitmap, and one compatible
        // with it would lose the colours.
        HBITMAP bitmap = ::CreateCompatibleBitmap(dc, width_, height_);
        HGDIOBJ old = ::SelectObject(memory, bitmap);
        Paint(memory);
        ::BitBlt(dc, 0, 0, width_, height_, memory, 0, 0, SRCCOPY);
        ::SelectObject(memory, old);
        ::DeleteObject(bitmap);
        ::DeleteDC(memory);
        ::EndPaint(m_hWnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        // Paint fills the whole client area, so erasing first would only cause flicker.
        return 1;
    case WM_MOUSEACTIVATE:
        // A click must not activate the palette, or the picker would lose the focus and close it.
        return MA_NOACTIVATE;
    case WM_MOUSEMOVE: {
        int hit = HitTest(pt);
        // Over a margin or outside the window the last hot entry stays.
        if (hit != NoEntry)
            SetHot(hit);
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: {
        RECT client;
        ::GetClientRect(m_hWnd, &client);
        // The capture brings clicks from outside here too; they count as a cancel.
        if (!::PtInRect(&client, pt)) {
            Cancel();
            return 0;
        }
        int hit = HitTest(pt);
        if (hit != NoEntry)
            SetHot(hit);
        return 0;
    }
    case WM_LBUTTONUP: {
        // The choice falls on release, so the user can press, drag to another entry and let go
        // there. A release on no entry leaves the palette open.
        int hit = HitTest(pt);
        if (hit != NoEntry)
            Close(hit);
        return 0;
    }
    case WM_CANCELMODE:
        Cancel();
        return 0;
    case WM_DESTROY:
        // Gone with its owner while open: no choice was made.
        if (open_) {
            // Cleared before the handler runs, so that it finds the palette closed.
            open_ = false;
            CloseHandler handler = std::move(onClose_);
            onClose_ = nullptr;
            if (handler)
                handler(NoEntry);
        }
        break;
    case WM_CAPTURECHANGED:
        // Someone else took the mouse (another window, a system dialog):
        // a drop-down without the mouse cannot tell when to close.
        if (open_ && reinterpret_cast<HWND>(lParam) != m_hWnd)
            Cancel();
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}
