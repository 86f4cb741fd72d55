/*
 * Draws a progress bar with optional text and answers the progress bar messages from its own
 * range, position, step and colours. WindowProc updates these fields and routes position changes
 * through OnSetPos, which repaints at once when the bar's pixel length changes; colour and text
 * changes invalidate the window for a later paint. OnPaint and WM_PRINTCLIENT both end in DrawBar,
 * which works everything out afresh from the fields. CLR_DEFAULT in a colour field means a colour
 * chosen while drawing.
 */
#include "controls/TextProgressCtrl.h"

#include <climits>
#include <cstring>

namespace {

// trunc(span * (pos - low) / (high - low)), worked out in integers: the x87
// unit's extra precision would otherwise make 30% of 200 pixels 59.
int ScaledPart(int pos, int low, int high, int span)
{
    // The limits must differ, so callers test rangeMin < rangeMax first. Position 30 in 0 to 100
    // over 200 pixels gives 30 * 200 / 100 = 60.
    long long part = (static_cast<long long>(pos) - low) * span / (static_cast<long long>(high) - low);
    // A position far outside a narrow range can exceed an int; it is pinned to the nearest limit
    // instead of wrapping to the other sign.
    return part > INT_MAX ? INT_MAX : part < INT_MIN ? INT_MIN : static_cast<int>(part);
}

// Sums of positions wrap around instead of overflowing.
int Add(int a, int b)
{
    return static_cast<int>(static_cast<unsigned>(a) + static_cast<unsigned>(b));
}

}  // namespace

void CTextProgressCtrl::InvalidateIfWindow()
{
    // Colours and text can be set before the window exists. InvalidateRect only marks the area, so
    // setters may call this before storing the new value.
    if (m_hWnd)
        ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

COLORREF CTextProgressCtrl::SetBarColour(COLORREF colour)
{
    COLORREF previous = barColour;
    InvalidateIfWindow();
    barColour = colour;
    return previous;
}

COLORREF CTextProgressCtrl::SetBackColour(COLORREF colour)
{
    COLORREF previous = backColour;
    InvalidateIfWindow();
    backColour = colour;
    return previous;
}

COLORREF CTextProgressCtrl::SetBarTextColour(COLORREF colour)
{
    COLORREF previous = textColour;
    InvalidateIfWindow();
    textColour = colour;
    return previous;
}

// Stores the position as given, even outside the range, and returns the previous one. Without a
// window it returns -1 and leaves the position alone.
int CTextProgressCtrl::OnSetPos(int newPos)
{
    if (!m_hWnd)
        return -1;
    int previous = pos;
    pos = newPos;
    RECT client;
    GetClientRect(&client);
    // An empty or reversed range counts as length 0, which also keeps ScaledPart from dividing by
    // zero. With 0 to 1000 over 200 pixels, positions 300 and 304 both give 60, so moving between
    // them draws nothing.
    int length = rangeMin < rangeMax ? ScaledPart(pos, rangeMin, rangeMax, client.right - client.left) : 0;
    // Only a change of a whole pixel is drawn.
    if (length != barLength) {
        barLength = length;
        // RDW_UPDATENOW paints before returning, so progress shows even while the caller is too
        // busy to handle messages.
        RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    }
    return previous;
}

LRESULT CTextProgressCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case PBM_SETRANGE:
    case PBM_SETRANGE32: {
        // Taken before the fields change. Only the low 16 bits of each limit fit into the result.
        LRESULT previous = MAKELRESULT(rangeMin, rangeMax);
        if (message == PBM_SETRANGE) {
            // PBM_SETRANGE packs two unsigned 16-bit limits into lParam, while PBM_SETRANGE32
            // passes a full signed int in each parameter.
            rangeMin = LOWORD(lParam);
            rangeMax = HIWORD(lParam);
        } else {
            rangeMin = static_cast<int>(wParam);
            rangeMax = static_cast<int>(lParam);
        }
        return previous;
    }
    case PBM_GETRANGE:
        if (lParam) {
            PBRANGE* range = reinterpret_cast<PBRANGE*>(lParam);
            range->iLow = rangeMin;
            range->iHigh = rangeMax;
        }
        return wParam ? rangeMin : rangeMax;
    case PBM_SETPOS:
        return OnSetPos(static_cast<int>(wParam));
    case PBM_DELTAPOS:
        return OnSetPos(Add(pos, static_cast<int>(wParam)));
    case PBM_STEPIT:
        return OnSetPos(Add(pos, step));
    case PBM_SETSTEP: {
        int previous = step;
        step = static_cast<int>(wParam);
        return previous;
    }
    case PBM_GETPOS:
        return pos;
    case PBM_SETBARCOLOR:
        return SetBarColour(static_cast<COLORREF>(lParam));
    case PBM_SETBKCOLOR:
        return SetBackColour(static_cast<COLORREF>(lParam));
    case UWM_BAR_TEXTCOLOUR:
        return SetBarTextColour(static_cast<COLORREF>(lParam));
    case UWM_BAR_TEXTON: {
        LRESULT result = CProgressCtrl::WindowProc(message, wParam, lParam);
        int show = static_cast<int>(wParam);
        if (show != showText)
            InvalidateIfWindow();
        showText = show;
        return result;
    }
    case WM_SETTEXT: {
        LRESULT result = CProgressCtrl::WindowProc(message, wParam, lParam);
        const char* newText = reinterpret_cast<const char*>(lParam);
        // A null text counts as empty, and setting the same text again causes no repaint.
        if (!newText ? !text.IsEmpty() : text.Compare(newText) != 0) {
            text = newText;
            InvalidateIfWindow();
        }
        return result;
    }
    case WM_GETTEXT: {
        char* buffer = reinterpret_cast<char*>(lParam);
        size_t size = static_cast<size_t>(wParam);
        if (!buffer || size == 0)
            return 0;
        size_t count = static_cast<size_t>(text.GetLength());
        // One byte is kept for the terminator: "Hello" with a size of 4 yields "Hel" and returns
        // 3.
        if (count > size - 1)
            count = size - 1;
        std::memcpy(buffer, text.c_str(), count);
        buffer[count] = '\0';
        return static_cast<LRESULT>(count);
    }
    case WM_ERASEBKGND:
        return TRUE;
    case WM_SIZE: {
        LRESULT result = CProgressCtrl::WindowProc(message, wParam, lParam);
        // No position within the range gives a negative length, so after a resize the next one set
        // is redrawn even if its length is the same as before.
        barLength = -1;
        return result;
    }
    case WM_PAINT:
        OnPaint();
        return 0;
    case WM_PRINTCLIENT: {
        RECT client;
        GetClientRect(&client);
        DrawBar(reinterpret_cast<HDC>(wParam), client);
        return 0;
    }
    }
    return CProgressCtrl::WindowProc(message, wParam, lParam);
}

void CTextProgressCtrl::OnPaint()
{
    // The paint is completed even when there is nothing to draw, or the
    // system would keep asking for it.
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hWnd, &ps);
    RECT client;
    GetClientRect(&client);
    // A printer is drawn to directly, without the off-screen bitmap used for the screen.
    if (GetDeviceCaps(dc, TECHNOLOGY) == DT_RASPRINTER) {
        DrawBar(dc, client);
        EndPaint(m_hWnd, &ps);
        return;
    }
    RECT clip;
    GetClipBox(dc, &clip);
    int width = clip.right - clip.left, height = clip.bottom - clip.top;
    HDC memory = width > 0 && height > 0 ? CreateCompatibleDC(dc) : nullptr;
    // Made from the paint DC, because a new memory DC holds a monochrome bitmap and would give a
    // monochrome result.
    HBITMAP bitmap = memory ? CreateCompatibleBitmap(dc, width, height) : nullptr;
    if (bitmap) {
        HGDIOBJ previous = SelectObject(memory, bitmap);
        // The bitmap covers only the clip box. Shifting the origin lets DrawBar keep using client
        // coordinates: with clip.left at 50, client x 50 lands on bitmap column 0. BitBlt
        // therefore reads from clip.left and clip.top too.
        SetWindowOrgEx(memory, clip.left, clip.top, nullptr);
        DrawBar(memory, client);
        BitBlt(dc, clip.left, clip.top, width, height, memory, clip.left, clip.top, SRCCOPY);
        // A bitmap cannot be deleted while it is selected into a DC.
        SelectObject(memory, previous);
        DeleteObject(bitmap);
    }
    if (memory)
        DeleteDC(memory);
    EndPaint(m_hWnd, &ps);
}

void CTextProgressCtrl::DrawBar(HDC dc, const RECT& client)
{
    if (!(rangeMin < rangeMax))
        return;
    const COLORREF bar = barColour == CLR_DEFAULT ? GetSysColor(COLOR_HIGHLIGHT) : barColour;
    const COLORREF back = backColour == CLR_DEFAULT ? GetSysColor(COLOR_WINDOW) : backColour;

    HWND parent = m_hWnd ? GetParent(m_hWnd) : nullptr;
    // The text uses the parent's font, which is only borrowed: it is selected out at the end and
    // not deleted here.
    HGDIOBJ parentFont = parent ? reinterpret_cast<HGDIOBJ>(::SendMessageA(parent, WM_GETFONT, 0, 0)) : nullptr;
    HGDIOBJ previousFont = parentFont ? SelectObject(dc, parentFont) : nullptr;

    const LONG style = m_hWnd ? GetWindowLongA(m_hWnd, GWL_STYLE) : 0;
    const bool vertical = (style & PBS_VERTICAL) != 0;
    RECT barRect = client, restRect = client;
    // The bar is held within the control; a position past either end of the
    // range fills all of it or none.
    if (vertical) {
        // A vertical bar grows upwards: 25 of 0 to 100 in a height of 100 puts its top at 75. The
        // 64-bit type holds the difference even when ScaledPart returns an int limit.
        long long top = static_cast<long long>(client.bottom) - ScaledPart(pos, rangeMin, rangeMax, client.bottom - client.top);
        barRect.top = static_cast<LONG>(top < client.top ? client.top : top > client.bottom ? client.bottom : top);
        restRect.bottom = barRect.top;
    } else {
        long long right = static_cast<long long>(client.left) + ScaledPart(pos, rangeMin, rangeMax, client.right - client.left);
        // Position 150 of 0 to 100 over 200 pixels gives 300, held at 200, which leaves restRect
        // empty.
        barRect.right = static_cast<LONG>(right < client.left ? client.left : right > client.right ? client.right : right);
        restRect.left = barRect.right;
    }
    HBRUSH barBrush = CreateSolidBrush(bar);
    HBRUSH backBrush = CreateSolidBrush(back);
    FillRect(dc, &barRect, barBrush);
    FillRect(dc, &restRect, backBrush);
    DeleteObject(barBrush);
    DeleteObject(backBrush);

    if (showText && !vertical) {
        CString shown = text;
        // Without a text of its own the control shows a percentage, such as 40% for 20 in 0 to 50.
        // It goes into a copy, so the text field stays empty and the figure follows the position.
        if (shown.IsEmpty())
            shown.Format("%d%%", ScaledPart(pos, rangeMin, rangeMax, 100));
        RECT layout = client;
        SetBkMode(dc, TRANSPARENT);
        // Both halves are laid out in the whole control, so they join at the bar's edge.
        const struct {
            const RECT* clip;
            COLORREF colour;
        } halves[] = {
            {&barRect, textColour == CLR_DEFAULT ? back : textColour},
            {&restRect, textColour == CLR_DEFAULT ? bar : textColour},
        };
        // The same text is drawn twice, each time clipped to one part. By default the colours are
        // swapped, so a letter crossing the bar's edge changes colour there and stays readable on
        // both sides.
        for (const auto& half : halves) {
            int saved = SaveDC(dc);
            IntersectClipRect(dc, half.clip->left, half.clip->top, half.clip->right, half.clip->bottom);
            ::SetTextColor(dc, half.colour);
            DrawTextA(dc, shown, shown.GetLength(), &layout, textFormat);
            // Undoes the clipping; otherwise the second part would be intersected with the first
            // and its text would vanish.
            RestoreDC(dc, saved);
        }
    }
    if (previousFont)
        SelectObject(dc, previousFont);
}
