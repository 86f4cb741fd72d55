/*
 * Draws a button that shows a colour and turns a choice from its drop-down palette into a message
 * to the parent. Clicks and draw requests come back from the parent through OnChildNotify, keys
 * come through WindowProc, and both can lead to OpenPalette. While the palette is open, this
 * button keeps the focus and feeds it the keys. The palette reports back through OnPaletteClosed,
 * and a colour chosen there or in the system dialog goes through Pick, which stores it before it
 * tells the parent.
 */
#include "framework/ColourPicker.h"

#include "framework/DC.h"
#include "framework/Win.h"

#include <commdlg.h>

namespace {

// The colour dialog's sixteen custom colours, kept for the whole session as
// the system's own colour choosers do.
COLORREF* CustomColours()
{
    // Shared by all pickers: the colour dialog reads this array and writes the user's changes back
    // into it.
    static COLORREF colours[16] = {
        RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
        RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
        RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
        RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
    };
    return colours;
}

}

// The system colour is read once, here; a later change of it does not reach this default.
CColourPicker::CColourPicker() : defaultColour_(::GetSysColor(COLOR_WINDOWTEXT)) {}

void CColourPicker::SetColour(COLORREF colour)
{
    colour_ = colour;
    if (m_hWnd)
        ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

// The button types are values, not separate bits, so the old type is cleared before BS_OWNERDRAW
// goes in; the other style bits stay.
void CColourPicker::PreSubclassWindow()
{
    // A push button from a dialog template becomes ours to draw.
    LONG style = ::GetWindowLongA(m_hWnd, GWL_STYLE);
    ::SetWindowLongA(m_hWnd, GWL_STYLE, (style & ~BS_TYPEMASK) | BS_OWNERDRAW);
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CColourPicker::OpenPalette()
{
    // The same call closes an open palette; OnPaletteClosed then gets NoEntry and only repaints.
    if (palette_.IsOpen()) {
        palette_.Cancel();
        return;
    }
    if (!m_hWnd || !::IsWindowEnabled(m_hWnd))
        return;
    // The keys for the palette arrive here.
    if (::GetFocus() != m_hWnd)
        ::SetFocus(m_hWnd);
    // Screen coordinates, as Open expects for its anchor.
    RECT anchor;
    ::GetWindowRect(m_hWnd, &anchor);
    HFONT font = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
    palette_.Open(::GetAncestor(m_hWnd, GA_ROOT), anchor, colour_, defaultColour_, font,
                  [this](int entry) { OnPaletteClosed(entry); });
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

// Runs after the palette's window is gone, so IsOpen is false and the repaint shows the button
// raised again.
void CColourPicker::OnPaletteClosed(int entry)
{
    if (m_hWnd)
        ::InvalidateRect(m_hWnd, nullptr, FALSE);
    if (entry == CColourPalette::NoEntry || !m_hWnd)
        return;
    if (entry == CColourPalette::Automatic)
        Pick(defaultColour_);
    else if (entry == CColourPalette::MoreColours)
        ChooseOtherColour();
    else
        Pick(CColourPalette::PaletteColour(entry));
}

// Runs the modal system dialog, starting at the current colour; when it is cancelled the colour
// stays and the parent hears nothing.
void CColourPicker::ChooseOtherColour()
{
    CHOOSECOLORA cc = {};
    cc.lStructSize = sizeof cc;
    cc.hwndOwner = ::GetAncestor(m_hWnd, GA_ROOT);
    cc.rgbResult = colour_;
    cc.lpCustColors = CustomColours();
    cc.Flags = CC_RGBINIT | CC_FULLOPEN | CC_ANYCOLOR;
    if (::ChooseColorA(&cc))
        Pick(cc.rgbResult);
}

void CColourPicker::Pick(COLORREF colour)
{
    // Stored first, because SendMessage runs the parent's handler before it returns, and that
    // handler may call GetColour.
    SetColour(colour);
    if (HWND parent = ::GetParent(m_hWnd))
        ::SendMessageA(parent, UWM_COLOURPICKED, colour, ::GetDlgCtrlID(m_hWnd));
}

void CColourPicker::Draw(const DRAWITEMSTRUCT& item)
{
    HDC dc = item.hDC;
    RECT rc = item.rcItem;
    // Drawn pressed for as long as the palette is open, not only while the mouse button is down.
    bool pushed = (item.itemState & ODS_SELECTED) || palette_.IsOpen();
    bool disabled = (item.itemState & ODS_DISABLED) != 0;

    ::DrawFrameControl(dc, &rc, DFC_BUTTON, DFCS_BUTTONPUSH | (pushed ? DFCS_PUSHED : 0));
    RECT content = rc;
    ::InflateRect(&content, -5, -5);
    // The content moves one pixel right and down with the pressed face.
    if (pushed)
        ::OffsetRect(&content, 1, 1);
    if (content.right <= content.left || content.bottom <= content.top)
        return;

    // The drop-down arrow on the right, behind an etched line.
    int arrowWidth = 7;
    int arrowHeight = 4;
    int arrowLeft = content.right - arrowWidth;
    int arrowTop = content.top + (content.bottom - content.top - arrowHeight) / 2;
    COLORREF ink = ::GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_BTNTEXT);
    // Four one-pixel rows, each narrower by a pixel on both sides: widths 7, 5, 3 and 1.
    for (int i = 0; i < arrowHeight; ++i) {
        RECT line = {arrowLeft + i, arrowTop + i, arrowLeft + arrowWidth - i, arrowTop + i + 1};
        CDC(dc).FillSolidRect(line, ink);
    }
    RECT separator = {arrowLeft - 5, content.top - 1, arrowLeft - 3, content.bottom + 1};
    ::DrawEdge(dc, &separator, EDGE_ETCHED, BF_LEFT);

    // The swatch ends 7 + 5 + 3 = 15 pixels before the content's right edge; in a very narrow
    // button nothing is left and it is skipped.
    RECT swatch = {content.left, content.top, separator.left - 3, content.bottom};
    if (swatch.right > swatch.left) {
        // A disabled button shows only a grey frame, without its colour.
        if (!disabled)
            CDC(dc).FillSolidRect(swatch, colour_);
        HBRUSH frame = ::CreateSolidBrush(::GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_BTNSHADOW));
        ::FrameRect(dc, &swatch, frame);
        ::DeleteObject(frame);
    }

    if ((item.itemState & ODS_FOCUS) && !(item.itemState & ODS_NOFOCUSRECT)) {
        RECT focus = rc;
        ::InflateRect(&focus, -3, -3);
        ::DrawFocusRect(dc, &focus);
    }
}

// Takes the messages the parent hands back. TRUE means handled, with the answer in result; other
// notifications return FALSE.
BOOL CColourPicker::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    switch (message) {
    case WM_DRAWITEM:
        Draw(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        *result = TRUE;
        return TRUE;
    case WM_COMMAND:
        // An owner-drawn button reports a quick second click as a double click.
        if (HIWORD(wParam) == BN_CLICKED || HIWORD(wParam) == BN_DOUBLECLICKED) {
            OpenPalette();
            *result = 0;
            return TRUE;
        }
        break;
    }
    return FALSE;
}

LRESULT CColourPicker::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_GETDLGCODE:
        // While the palette is open every key is ours, Enter and Escape too,
        // so the dialog neither ends nor moves the focus under it.
        if (palette_.IsOpen())
            return DefWindowProc(message, wParam, lParam) | DLGC_WANTALLKEYS | DLGC_WANTARROWS | DLGC_WANTCHARS;
        break;
    case WM_KEYDOWN:
        if (palette_.IsOpen() && wParam == VK_TAB) {
            // Tab leaves the control as it would without the palette.
            palette_.Cancel();
            // The wParam of WM_NEXTDLGCTL picks the direction: nonzero, here Shift held, goes to
            // the previous control.
            if (HWND parent = ::GetParent(m_hWnd))
                ::SendMessageA(parent, WM_NEXTDLGCTL, ::GetKeyState(VK_SHIFT) < 0, FALSE);
            return 0;
        }
        if (palette_.IsOpen()) {
            if (palette_.HandleKey(static_cast<UINT>(wParam), false) && wParam == VK_SPACE)
                swallowSpaceUp_ = true;
            // Keys the palette has no use for are dropped as well, so that the button does not act
            // on them under an open palette.
            return 0;
        }
        if (wParam == VK_F4) {
            OpenPalette();
            return 0;
        }
        break;
    case WM_SYSKEYDOWN:
        // Alt+Up on a closed palette does nothing but is still taken; other Alt combinations go on
        // to the default handling.
        if (wParam == VK_DOWN || wParam == VK_UP) {
            if (palette_.IsOpen())
                palette_.HandleKey(static_cast<UINT>(wParam), true);
            else if (wParam == VK_DOWN)
                OpenPalette();
            return 0;
        }
        break;
    case WM_KEYUP:
        if (wParam == VK_SPACE && swallowSpaceUp_) {
            swallowSpaceUp_ = false;
            return 0;
        }
        break;
    case WM_CHAR:
        if (palette_.IsOpen())
            return 0;
        break;
    case WM_ENABLE:
        if (!wParam)
            palette_.Cancel();
        break;
    case WM_KILLFOCUS:
    case WM_CANCELMODE:
    case WM_DESTROY:
        // The palette gets its keys through this button, so it cannot stay open once the focus is
        // gone. The message still goes on to the base class.
        palette_.Cancel();
        break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}
