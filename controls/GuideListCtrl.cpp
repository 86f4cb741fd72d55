/*
 * Draws a report-style list cell by cell and answers the list view's questions about its rows,
 * holding no row data itself. GetCellInfo asks the parent window for a cell through
 * UWM_LIST_GETCELLINFO, and painting, display info, type-ahead search and click handling all go
 * through it. The answer lands in the one shared cell object, so it is good only until the next
 * request. The small geometry helpers at the top serve drawing and hit testing alike, which keeps
 * a click on a check box or image in agreement with what is on the screen. Clicks on cells and
 * right clicks on the header are reported to the parent as messages.
 */
#include "controls/GuideListCtrl.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace {

// A background of this value fills nothing.
const COLORREF kNoFill = 0xFFFFFFFF;

// CLR_DEFAULT stands for "not set" and gives way to the system colour; other values, kNoFill among
// them, pass through unchanged.
COLORREF OrSystem(COLORREF colour, int systemColour)
{
    return colour == CLR_DEFAULT ? ::GetSysColor(systemColour) : colour;
}

void Fill(HDC hdc, const RECT& rect, COLORREF colour)
{
    if (colour == kNoFill || rect.left >= rect.right || rect.top >= rect.bottom)
        return;
    ::SetDCBrushColor(hdc, colour);
    ::FillRect(hdc, &rect, static_cast<HBRUSH>(::GetStockObject(DC_BRUSH)));
}

// The colour rules; focus: the list has the keyboard focus.
COLORREF TextColour(const CListCell& cell, bool focus, bool ignoreSelection, bool forceSelected)
{
    // Selection comes before the hot state, so a row that is both takes the selected text colour.
    if ((!ignoreSelection && cell.selected) || forceSelected)
        return OrSystem(cell.selTextColor, focus ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
    if (cell.hot)
        return OrSystem(cell.hotTextColor, COLOR_HOTLIGHT);
    return OrSystem(cell.textColor, COLOR_WINDOWTEXT);
}

COLORREF Background(const CListCell& cell, bool focus, bool plain)
{
    // A plain cell keeps its ordinary background even when its row is selected.
    if (plain || !cell.selected)
        return OrSystem(cell.bkColor, COLOR_WINDOW);
    const COLORREF colour = focus ? cell.selBkColor : cell.selBkColorNoFocus;
    if (colour != CLR_DEFAULT)
        return colour;
    // Reached only by a selected cell without a colour of its own for the current focus state; the
    // hot colour then comes before the usual selection colours.
    if (cell.hot)
        return ::GetSysColor(COLOR_HOTLIGHT);
    return ::GetSysColor(focus ? COLOR_HIGHLIGHT : COLOR_BTNFACE);
}

// The background behind the whole cell: selected only where the row is
// drawn selected as a whole.
COLORREF RowLook(const CListCell& cell, bool focus, bool fullRowSelect)
{
    return Background(cell, focus, !(fullRowSelect && !cell.plainLook));
}

// The check box: a square as high as the cell, at its left edge or centred.
RECT CheckboxSquare(const RECT& cellRect, const CListCell& cell)
{
    const int h = cellRect.bottom - cellRect.top;
    RECT square = cellRect;
    if (cell.checkboxCentered) {
        // The two halves are rounded differently so that an odd height still gives a true square:
        // in a cell from 0 to 100 that is 17 high, mid is 50 and the square runs from 42 to 59.
        const int mid = (cellRect.left + cellRect.right) / 2;
        square.left = mid - h / 2;
        square.right = mid + (h + 1) / 2;
    } else {
        square.right = square.left + h;
    }
    return square;
}

// From the cell's left edge to the square's right edge.
RECT WideCheckbox(const RECT& cellRect, const CListCell& cell)
{
    // For a centred box this takes in the empty space to its left, so filling it leaves no
    // unpainted strip, and the text can start right after it.
    RECT wide = cellRect;
    wide.right = CheckboxSquare(cellRect, cell).right;
    return wide;
}

RECT TextRect(const RECT& cellRect, const CListCell& cell)
{
    RECT text = cellRect;
    if (cell.hasCheckbox)
        text.left = WideCheckbox(cellRect, cell).right;
    return text;
}

// The image, when the cell names one: image-list size, vertically centred,
// after the check box or centred in the cell.
bool ImageRect(const RECT& cellRect, const CListCell& cell, RECT* image)
{
    if (!cell.imageList || cell.image < 0)
        return false;
    const SIZE size = cell.imageList->GetImageSize();
    const RECT area = cell.imageCentered ? cellRect : TextRect(cellRect, cell);
    // The image keeps its full size even when the cell is smaller. In a cell from 0 to 20 a
    // 16-pixel-high image goes from 2 to 18.
    image->left = cell.imageCentered ? (area.left + area.right) / 2 - size.cx / 2 : area.left;
    image->top = (area.top + area.bottom) / 2 - size.cy / 2;
    image->right = image->left + size.cx;
    image->bottom = image->top + size.cy;
    return true;
}

int BarWidth(int innerWidth, int pos, int max)
{
    if (pos <= 0 || innerWidth <= 0)
        return 0;
    // Also keeps a zero or negative max away from the division below, as pos is positive here.
    if (pos >= max)
        return innerWidth;
    // Multiplied before dividing to keep the precision, and in 64 bits so that large positions do
    // not overflow: 200 pixels at 30 of 120 gives 50.
    return static_cast<int>(static_cast<int64_t>(innerWidth) * pos / max);
}

// DrawText takes "&" as a mnemonic prefix; doubling shows it as it is.
CString DoubleAmpersands(const CString& text)
{
    if (text.Find('&') < 0)
        return text;
    std::string shown;
    shown.reserve(static_cast<size_t>(text.GetLength()) + 4);
    for (char ch : text.str()) {
        shown += ch;
        if (ch == '&')
            shown += '&';
    }
    return CString(std::move(shown));
}

// Lower case in the ANSI code page, so "Å" and "å" compare equal.
std::string Folded(const char* text, size_t length)
{
    std::string folded(text, length);
    if (!folded.empty())
        ::CharLowerBuffA(&folded[0], static_cast<DWORD>(folded.size()));
    return folded;
}

}  // namespace

CGuideListCtrl::CGuideListCtrl() : cell(new CListCell) {}

CGuideListCtrl::~CGuideListCtrl()
{
    delete cell;
}

// Reads the alignment from the header item and returns it as a DrawText flag. An unknown column or
// a missing header counts as left-aligned.
UINT CGuideListCtrl::ColumnAlignment(int column) const
{
    HWND header = GetHeaderCtrl();
    HDITEMA item = {};
    item.mask = HDI_FORMAT;
    if (column < 0 || !header || !::SendMessageA(header, HDM_GETITEMA, static_cast<WPARAM>(column),
                                                 reinterpret_cast<LPARAM>(&item)))
        return DT_LEFT;
    switch (item.fmt & HDF_JUSTIFYMASK) {
    case HDF_CENTER:
        return DT_CENTER;
    case HDF_RIGHT:
        return DT_RIGHT;
    default:
        return DT_LEFT;
    }
}

// Resets the shared cell, fills in what the list itself knows, then lets the parent complete or
// override it. SendMessage returns only after the parent has answered, so the result is ready at
// once. Callers must finish with it, or copy it, before anything calls this again.
CListCell* CGuideListCtrl::GetCellInfo(int row, int column)
{
    *cell = CListCell();
    cell->row = row;
    cell->column = column;
    const bool rowSelected = (GetItemState(row, LVIS_SELECTED) & LVIS_SELECTED) != 0;
    const bool showAlways = (::GetWindowLongA(m_hWnd, GWL_STYLE) & LVS_SHOWSELALWAYS) != 0;
    // Without full-row selection only column 0 shows as selected, and a list without the focus
    // shows its selection only with LVS_SHOWSELALWAYS.
    cell->selected = rowSelected && (column == 0 || FullRowSelect()) && (HasFocus() || showAlways);
    cell->hot = GetHotItem() == row;
    imageList.m_hImageList = GetImageList(LVSIL_SMALL);
    cell->imageList = imageList.m_hImageList ? &imageList : nullptr;
    // Added before the parent is asked, so the parent sees the column's alignment and can replace
    // it.
    cell->drawTextFormat |= ColumnAlignment(column);
    ::SendMessageA(::GetParent(m_hWnd), UWM_LIST_GETCELLINFO, reinterpret_cast<WPARAM>(m_hWnd),
                   reinterpret_cast<LPARAM>(cell));
    return cell;
}

// Column -1 means the whole row. Fails for a row or column that does not exist, leaving the caller
// without a usable rectangle.
BOOL CGuideListCtrl::GetCellRect(int row, int column, RECT* rect) const
{
    if (row < 0 || row >= GetItemCount())
        return FALSE;
    HWND header = GetHeaderCtrl();
    const int columns = header ? Header_GetItemCount(header) : 0;
    if (column < -1 || column >= columns)
        return FALSE;
    if (!GetSubItemRect(row, std::max(column, 0), LVIR_BOUNDS, rect))
        return FALSE;
    if (column == 0 && columns > 1) {
        // Sub-item 0 answers with the whole row. Column 0's own part is where
        // its header item is, which also holds when the columns were dragged
        // into another order; the row starts where the header does.
        RECT item;
        if (!Header_GetItemRect(header, 0, &item))
            return FALSE;
        // With the row starting at 0 and column 0 dragged to 120-200 in the header, the result is
        // 120-200 rather than the width of the row.
        const LONG rowLeft = rect->left;
        rect->left = rowLeft + item.left;
        rect->right = rowLeft + item.right;
    }
    return TRUE;
}

// Part 0 is the whole cell, 1 the check box, 2 the image and 3 the area after the check box. FALSE
// means that the cell has no such part. Column -1 gives the whole row whatever the part. The
// parent is asked only for parts 1 to 3 of a real column, and the shared cell is then overwritten.
BOOL CGuideListCtrl::GetPartRect(int row, int column, int part, RECT* rect)
{
    RECT cellRect;
    if (!GetCellRect(row, column, &cellRect))
        return FALSE;
    if (part == 0 || column < 0) {
        *rect = cellRect;
        return TRUE;
    }
    const CListCell& info = *GetCellInfo(row, column);
    switch (part) {
    case 1:
        if (!info.hasCheckbox)
            return FALSE;
        *rect = CheckboxSquare(cellRect, info);
        return TRUE;
    case 2:
        return ImageRect(cellRect, info, rect) ? TRUE : FALSE;
    case 3:
        *rect = TextRect(cellRect, info);
        return TRUE;
    default:
        return FALSE;
    }
}

// Takes the rows in either order and cuts the range down to those on the screen, so a caller may
// pass a long range without cost.
void CGuideListCtrl::RedrawCells(int firstRow, int lastRow, int column, int part, BOOL erase)
{
    const int count = GetItemCount();
    if (count <= 0)
        return;
    if (firstRow > lastRow)
        std::swap(firstRow, lastRow);
    const int top = GetTopIndex();
    // GetCountPerPage counts only rows that fit completely, so the sum also takes in a partly
    // visible last row: with top 10 and 20 per page, rows 10 to 30 are covered.
    const int bottom = std::min(top + GetCountPerPage(), count - 1);
    if (lastRow < top || firstRow > bottom)
        return;
    firstRow = std::max(firstRow, top);
    lastRow = std::min(lastRow, bottom);

    // Only the two end rows are measured; the union of their rectangles spans the rows between
    // them. If just one end has the part, its rectangle alone is redrawn.
    RECT first, last, area;
    const bool hasFirst = GetPartRect(firstRow, column, part, &first) != FALSE;
    const bool hasLast = GetPartRect(lastRow, column, part, &last) != FALSE;
    if (hasFirst && hasLast)
        ::UnionRect(&area, &first, &last);
    else if (hasFirst)
        area = first;
    else if (hasLast)
        area = last;
    else
        return;
    ::InvalidateRect(m_hWnd, &area, erase);
}

LRESULT CGuideListCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT: {
        // The list paints first; the message for an empty list goes on top, and drawn earlier it
        // would be painted over.
        const LRESULT result = DefWindowProc(message, wParam, lParam);
        if (GetItemCount() == 0 && !emptyText.IsEmpty())
            DrawEmptyText();
        return result;
    }
    case WM_NCCALCSIZE: {
        // Columns are sized to the width; a horizontal scroll bar would only
        // steal a row.
        const LONG style = ::GetWindowLongA(m_hWnd, GWL_STYLE);
        // Done before the list view works out its client area below, so that no room is set aside
        // for the bar.
        if (style & WS_HSCROLL)
            ::SetWindowLongA(m_hWnd, GWL_STYLE, style & ~WS_HSCROLL);
        break;
    }
    case WM_MOUSEMOVE:
        // No hot tracking: the hot row would light up under the pointer.
        return 0;
    }
    return CListCtrl::WindowProc(message, wParam, lParam);
}

// The header is a child of the list view and sends its notifications here, while the list's own go
// to the parent and are handled in OnChildNotify.
BOOL CGuideListCtrl::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header && header->code == NM_RCLICK && header->hwndFrom && header->hwndFrom == GetHeaderCtrl())
        OnHeaderRightClick();
    // The list view's own handling of its header follows in every case.
    return CListCtrl::OnNotify(wParam, lParam, result);
}

// Handles notifications that the list view sends to its parent. TRUE means the answer in result is
// final; FALSE leaves the message to the parent.
BOOL CGuideListCtrl::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message != WM_NOTIFY || !lParam)
        return FALSE;
    // The parent's windows are ANSI, so the list view asks for text in the A forms.
    NMHDR* header = reinterpret_cast<NMHDR*>(lParam);
    switch (header->code) {
    case NM_CUSTOMDRAW:
        *result = OnCustomDraw(*reinterpret_cast<NMLVCUSTOMDRAW*>(lParam));
        return TRUE;
    case LVN_GETDISPINFOA:
        OnGetDispInfo(*reinterpret_cast<NMLVDISPINFOA*>(lParam));
        *result = 0;
        return TRUE;
    case LVN_ODFINDITEMA:
    case LVN_ODFINDITEMW: {
        // A searchColumn of -2 switches this search off and leaves the request to the parent.
        if (searchColumn == -2)
            return FALSE;
        // Type-ahead may come in the wide form even to an ANSI parent.
        if (header->code == LVN_ODFINDITEMA) {
            const NMLVFINDITEMA& find = *reinterpret_cast<NMLVFINDITEMA*>(lParam);
            *result = FindItem(find.iStart, find.lvfi);
        } else {
            const NMLVFINDITEMW& find = *reinterpret_cast<NMLVFINDITEMW*>(lParam);
            *result = FindItem(find.iStart, find.lvfi);
        }
        return TRUE;
    }
    case LVN_HOTTRACK:
        // Non-zero: the row under the pointer is not selected by hovering.
        *result = -1;
        return TRUE;
    case NM_CLICK:
        OnClick(*reinterpret_cast<NMITEMACTIVATE*>(lParam));
        // The parent handles the click too.
        return FALSE;
    }
    return FALSE;
}

// The list view goes into detail only when asked: the answer for the whole list requests a call
// for each item, and that one a call for each sub-item. DrawCell then paints the cell, and
// CDRF_SKIPDEFAULT keeps the list view from drawing over it.
LRESULT CGuideListCtrl::OnCustomDraw(const NMLVCUSTOMDRAW& draw)
{
    switch (draw.nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
        return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT:
        return CDRF_NOTIFYSUBITEMDRAW;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM:
        DrawCell(draw.nmcd.hdc, static_cast<int>(draw.nmcd.dwItemSpec), draw.iSubItem);
        return CDRF_SKIPDEFAULT;
    default:
        return CDRF_DODEFAULT;
    }
}

// Paints one cell from left to right: the check box with its background, then either a progress
// bar or a plain background, then the text. The areas are filled separately rather than the whole
// cell being erased first, which avoids flicker.
void CGuideListCtrl::DrawCell(HDC hdc, int row, int column)
{
    RECT cellRect;
    if (!hdc || !GetCellRect(row, column, &cellRect))
        return;
    // Refers to the shared cell, so nothing below may call GetCellInfo before the drawing is done.
    const CListCell& info = *GetCellInfo(row, column);
    const bool focus = HasFocus();
    const COLORREF rowLook = RowLook(info, focus, FullRowSelect());
    const RECT textRect = TextRect(cellRect, info);
    // The list view's DC leaves as it came.
    const int saved = ::SaveDC(hdc);

    if (info.hasCheckbox) {
        Fill(hdc, WideCheckbox(cellRect, info), Background(info, focus, info.checkboxPlain || info.plainLook));
        RECT square = CheckboxSquare(cellRect, info);
        ::DrawFrameControl(hdc, &square, DFC_BUTTON, info.checkState);
    }

    const bool hasBar = info.progressMax > 0;
    RECT textArea = textRect;
    RECT bar = textRect;
    if (hasBar) {
        RECT outer = {textRect.left + 1, textRect.top + 1, textRect.right - 2, textRect.bottom - 1};
        RECT inner = outer;
        if (info.progressEdge)
            ::InflateRect(&inner, -2, -2);
        // The bar's area is clipped out while the row colour is filled in, so only the margin
        // around it is painted and the bar does not flash.
        const int around = ::SaveDC(hdc);
        ::ExcludeClipRect(hdc, outer.left, outer.top, outer.right, outer.bottom);
        Fill(hdc, textRect, rowLook);
        ::RestoreDC(hdc, around);
        if (info.progressEdge)
            ::DrawEdge(hdc, &outer, info.progressEdge, BF_RECT);
        Fill(hdc, inner, Background(info, focus, true));
        bar = inner;
        // With a text area from 100 to 200 and an edge, inner runs from 103 to 196; a position of
        // 30 out of 60 then gives 46 of its 93 pixels, and the bar ends at 149.
        bar.right = inner.left + BarWidth(inner.right - inner.left, info.progressPos, info.progressMax);
        if (info.progressPos > 0)
            Fill(hdc, bar, OrSystem(info.progressColor, COLOR_HIGHLIGHT));
        textArea = inner;
    }

    if (info.text.IsEmpty()) {
        // An empty cell must still be filled, or old pixels would stay; with a bar the background
        // is already painted.
        if (!hasBar)
            Fill(hdc, textArea, rowLook);
        ::RestoreDC(hdc, saved);
        return;
    }

    HFONT variant = nullptr;
    if (info.bold || info.italic) {
        LOGFONTA logFont;
        // The bold or italic font is derived from the one now in the DC, so it keeps the list's
        // face and size. If it cannot be made, the text is drawn in the current font.
        HGDIOBJ current = ::GetCurrentObject(hdc, OBJ_FONT);
        if (current && ::GetObjectA(current, sizeof logFont, &logFont)) {
            if (info.bold)
                logFont.lfWeight = FW_BOLD;
            if (info.italic)
                logFont.lfItalic = 1;
            variant = ::CreateFontIndirectA(&logFont);
            if (variant)
                ::SelectObject(hdc, variant);
        }
    }
    const CString shown = DoubleAmpersands(info.text);

    if (!hasBar) {
        Fill(hdc, textArea, rowLook);
        ::SetTextColor(hdc, TextColour(info, focus, info.plainLook, false));
        // Differs from rowLook in that a selected cell gets the selection colour behind its text
        // even when the row is not drawn selected as a whole.
        const COLORREF back = Background(info, focus, info.plainLook);
        if (back == kNoFill) {
            ::SetBkMode(hdc, TRANSPARENT);
        } else {
            ::SetBkMode(hdc, OPAQUE);
            ::SetBkColor(hdc, back);
        }
        RECT r = textArea;
        r.left += 2;
        ::DrawTextA(hdc, shown, -1, &r, info.drawTextFormat);
    } else {
        // The text changes colour where the bar ends.
        ::SetBkMode(hdc, TRANSPARENT);
        RECT r = textArea;
        // The text is drawn twice into the same rectangle, clipped first to the bar and then to
        // the rest, so the letters line up and one cut by the bar's end shows both colours.
        int clip = ::SaveDC(hdc);
        ::IntersectClipRect(hdc, bar.left, bar.top, bar.right, bar.bottom);
        ::SetTextColor(hdc, OrSystem(info.progressTextColor, COLOR_HIGHLIGHTTEXT));
        ::DrawTextA(hdc, shown, -1, &r, info.drawTextFormat);
        ::RestoreDC(hdc, clip);
        clip = ::SaveDC(hdc);
        ::IntersectClipRect(hdc, textArea.left, textArea.top, textArea.right, textArea.bottom);
        ::ExcludeClipRect(hdc, bar.left, bar.top, bar.right, bar.bottom);
        ::SetTextColor(hdc, TextColour(info, focus, true, false));
        r = textArea;
        ::DrawTextA(hdc, shown, -1, &r, info.drawTextFormat);
        ::RestoreDC(hdc, clip);
    }

    ::RestoreDC(hdc, saved);
    // Only after RestoreDC has taken the font out of the DC, since a font must not be deleted
    // while it is selected.
    if (variant)
        ::DeleteObject(variant);
}

// Answers the list view's own requests for an item from the same cell data that DrawCell uses.
// Text too long for the buffer is cut off and still terminated.
void CGuideListCtrl::OnGetDispInfo(NMLVDISPINFOA& info)
{
    LVITEMA& item = info.item;
    if (!(item.mask & (LVIF_TEXT | LVIF_IMAGE)))
        return;
    const CListCell& asked = *GetCellInfo(item.iItem, item.iSubItem);
    // An image request carries no text buffer.
    if ((item.mask & LVIF_TEXT) && item.pszText && item.cchTextMax > 0)
        ::lstrcpynA(item.pszText, asked.text, item.cchTextMax);
    if (item.mask & LVIF_IMAGE) {
        item.iImage = asked.image;
        if (asked.hasCheckbox) {
            item.mask |= LVIF_STATE;
            item.stateMask |= LVIS_STATEIMAGEMASK;
            // State images count from 1, and 0 means none: an unchecked box reports 1 and a
            // checked one 2, with the other state bits kept.
            item.state = (item.state & ~LVIS_STATEIMAGEMASK) |
                         INDEXTOSTATEIMAGEMASK((asked.checkState & DFCS_CHECKED) ? 2 : 1);
        }
    }
}

int CGuideListCtrl::FindItem(int start, const LVFINDINFOA& what)
{
    // Only a search by text carries a string.
    if (!(what.flags & (LVFI_STRING | LVFI_PARTIAL)) || !what.psz)
        return -1;
    return FindText(start, what.psz);
}

int CGuideListCtrl::FindItem(int start, const LVFINDINFOW& what)
{
    if (!(what.flags & (LVFI_STRING | LVFI_PARTIAL)) || !what.psz)
        return -1;
    // The length -1 makes the size include the terminating zero, so typed ends in an extra zero,
    // which FindText does not count.
    const int size = ::WideCharToMultiByte(CP_ACP, 0, what.psz, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return -1;
    std::string typed(static_cast<size_t>(size), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, what.psz, -1, &typed[0], size, nullptr, nullptr);
    return FindText(start, typed.c_str());
}

// Finds the first row whose text in searchColumn begins with the typed text, ignoring case, and
// returns -1 if there is none. Each row tried costs a request to the parent and overwrites the
// shared cell.
int CGuideListCtrl::FindText(int start, const char* typedText)
{
    const int count = GetItemCount();
    if (count <= 0)
        return -1;
    if (start < 0 || start >= count)
        start = 0;
    const size_t length = std::char_traits<char>::length(typedText);
    const std::string typed = Folded(typedText, length);
    // Starts at the given row and wraps round once: with 5 rows and start 3 the order is 3, 4, 0,
    // 1, 2.
    int row = start;
    do {
        const CString& text = GetCellInfo(row, searchColumn)->text;
        if (static_cast<size_t>(text.GetLength()) >= length && Folded(text, length) == typed)
            return row;
        row = row + 1 < count ? row + 1 : 0;
    } while (row != start);
    return -1;
}

void CGuideListCtrl::OnClick(const NMITEMACTIVATE& click)
{
    LVHITTESTINFO hit = {};
    hit.pt = click.ptAction;
    if (SubItemHitTest(&hit) < 0 || hit.iItem < 0)
        return;
    RECT cellRect;
    // The hit test names a row and column; this makes sure that the point also lies in the
    // rectangle the cell is drawn in.
    if (!GetCellRect(hit.iItem, hit.iSubItem, &cellRect) || !::PtInRect(&cellRect, hit.pt))
        return;
    const CListCell& info = *GetCellInfo(hit.iItem, hit.iSubItem);
    // Lives on the stack, which works because SendMessage waits for the parent; the parent must
    // copy whatever it wants to keep.
    CListCellHit report = {hit.iItem, hit.iSubItem, 0, 0};
    if (info.hasCheckbox) {
        const RECT square = CheckboxSquare(cellRect, info);
        report.onCheckbox = ::PtInRect(&square, hit.pt) ? 1 : 0;
    }
    RECT image;
    if (ImageRect(cellRect, info, &image))
        report.onImage = ::PtInRect(&image, hit.pt) ? 1 : 0;
    ::SendMessageA(::GetParent(m_hWnd), UWM_LIST_CELLCLICK, reinterpret_cast<WPARAM>(m_hWnd),
                   reinterpret_cast<LPARAM>(&report));
}

void CGuideListCtrl::OnHeaderRightClick()
{
    HWND header = GetHeaderCtrl();
    const DWORD pos = ::GetMessagePos();
    // The position is packed as two signed 16-bit values. The casts keep the sign, which matters
    // on a monitor to the left of or above the primary one: 0xFFF6 is -10, not 65526.
    CHeaderHit hit = {-1, {static_cast<short>(LOWORD(pos)), static_cast<short>(HIWORD(pos))}};
    POINT point = hit.screenPoint;
    ::ScreenToClient(header, &point);
    RECT item;
    // Ends when the header has no item i. A click beyond the last column leaves hit.column at -1,
    // and the parent is told all the same.
    for (int i = 0; Header_GetItemRect(header, i, &item); ++i) {
        if (::PtInRect(&item, point)) {
            hit.column = i;
            break;
        }
    }
    ::SendMessageA(::GetParent(m_hWnd), UWM_LIST_HEADERRCLICK, reinterpret_cast<WPARAM>(m_hWnd),
                   reinterpret_cast<LPARAM>(&hit));
}

// Uses a DC of its own, because the list view has already finished its painting when this is
// called.
void CGuideListCtrl::DrawEmptyText()
{
    HDC hdc = ::GetDC(m_hWnd);
    if (!hdc)
        return;
    const int saved = ::SaveDC(hdc);
    RECT area;
    GetClientRect(&area);
    RECT item;
    HWND header = GetHeaderCtrl();
    // The header covers the top of the client area, so the text starts below it, with a gap of 10
    // pixels more.
    if (header && Header_GetItemRect(header, 0, &item))
        area.top += item.bottom;
    area.top += 10;
    ::SetTextColor(hdc, OrSystem(GetTextColor(), COLOR_WINDOWTEXT));
    ::SetBkMode(hdc, TRANSPARENT);
    ::SelectObject(hdc, ::GetStockObject(ANSI_VAR_FONT));
    ::DrawTextA(hdc, emptyText, -1, &area, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX | DT_NOCLIP);
    ::RestoreDC(hdc, saved);
    ::ReleaseDC(m_hWnd, hdc);
}
