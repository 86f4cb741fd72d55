/*
 * Runs a list view that asks its parent window for a cell's contents whenever they are needed, for
 * drawing, tool tips, type-ahead search or hit tests. GetCellInfo is the centre of this: it resets
 * one shared cell object, fills in what the list itself knows, sends it to the parent and returns
 * it, so a result holds good until the next call. List notifications arrive through OnChildNotify,
 * header notifications through OnNotify and keys and system messages through WindowProc, which
 * between them report clicks, activation, context menus and new column widths to the parent.
 * Drawing, measuring and hit testing share the same rectangle helpers and must stay in step with
 * each other.
 */
#include "controls/GuideListCtrl.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include <commctrl.h>

#include "controls/Dpi.h"

namespace {

// Posted to the list itself once the header's handling of a divider is done.
const UINT kRecordWidth = WM_APP + 0x3A1;

// A background of this value fills nothing.
const COLORREF kNoFill = 0xFFFFFFFF;

// CLR_DEFAULT stands for the system colour here. kNoFill is a different value, so it passes
// through unchanged and still reaches Fill as a request to draw nothing.
COLORREF OrSystem(COLORREF colour, int systemColour)
{
    return colour == CLR_DEFAULT ? ::GetSysColor(systemColour) : colour;
}

// Uses the stock DC brush, whose colour belongs to the device context, so there is no brush to
// create or delete for each cell.
void Fill(HDC hdc, const RECT& rect, COLORREF colour)
{
    // A column dragged to no width, or a bar at position 0, gives an empty rectangle, which ends
    // here.
    if (colour == kNoFill || rect.left >= rect.right || rect.top >= rect.bottom)
        return;
    ::SetDCBrushColor(hdc, colour);
    ::FillRect(hdc, &rect, static_cast<HBRUSH>(::GetStockObject(DC_BRUSH)));
}

// The colour rules; focus: the list has the keyboard focus.
COLORREF TextColour(const CListCell& cell, bool focus, bool ignoreSelection, bool forceSelected)
{
    // Selection outranks the hot state, and forceSelected wins even over ignoreSelection. Without
    // focus the default is the ordinary text colour, because the default selected background is
    // then the button face and not the highlight.
    if ((!ignoreSelection && cell.selected) || forceSelected)
        return OrSystem(cell.selTextColor, focus ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
    if (cell.hot)
        return OrSystem(cell.hotTextColor, COLOR_HOTLIGHT);
    return OrSystem(cell.textColor, COLOR_WINDOWTEXT);
}

// With plain set, the cell gets its unselected background even in a selected row; callers use this
// for parts that must not take the highlight.
COLORREF Background(const CListCell& cell, bool focus, bool plain)
{
    if (plain || !cell.selected)
        return OrSystem(cell.bkColor, COLOR_WINDOW);
    // The cell has separate selected backgrounds for a list with and without focus. An explicit
    // colour is used as it is; CLR_DEFAULT falls through to the system choices below.
    const COLORREF colour = focus ? cell.selBkColor : cell.selBkColorNoFocus;
    if (colour != CLR_DEFAULT)
        return colour;
    if (cell.hot)
        return ::GetSysColor(COLOR_HOTLIGHT);
    return ::GetSysColor(focus ? COLOR_HIGHLIGHT : COLOR_BTNFACE);
}

// The background behind the whole cell: selected only where the row is
// drawn selected as a whole.
COLORREF RowLook(const CListCell& cell, bool focus, bool fullRowSelect)
{
    // With full-row selection off, or for a cell with plainLook, this gives the unselected
    // background, so at most the text itself is then highlighted in DrawCell.
    return Background(cell, focus, !(fullRowSelect && !cell.plainLook));
}

// The check box: a square as high as the cell, at its left edge or centred.
RECT CheckboxSquare(const RECT& cellRect, const CListCell& cell)
{
    const int h = cellRect.bottom - cellRect.top;
    RECT square = cellRect;
    if (cell.checkboxCentered) {
        // The odd pixel goes to the right half, so the width equals the height: in a cell from 0
        // to 100 with height 17, mid is 50 and the square runs from 42 to 59.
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
    RECT wide = cellRect;
    // For a centred box the strip includes the gap on its left, so filling it leaves no unpainted
    // background: with the square at 42 to 59 in a cell starting at 0, the strip is 0 to 59.
    wide.right = CheckboxSquare(cellRect, cell).right;
    return wide;
}

// The text starts where the check box strip ends. DrawCell, IsCellTextCut and GetPartRect all take
// the text area from here, so a change moves all three together.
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
    // A negative index means no image. On false the caller's rectangle is left unwritten and must
    // not be read.
    if (!cell.imageList || cell.image < 0)
        return false;
    const SIZE size = cell.imageList->GetImageSize();
    const RECT area = cell.imageCentered ? cellRect : TextRect(cellRect, cell);
    // Centring uses the whole cell and ignores a check box: a 16-pixel image in a cell from 0 to
    // 100 runs from 42 to 58.
    image->left = cell.imageCentered ? (area.left + area.right) / 2 - size.cx / 2 : area.left;
    image->top = (area.top + area.bottom) / 2 - size.cy / 2;
    image->right = image->left + size.cx;
    image->bottom = image->top + size.cy;
    return true;
}

// Gives the filled part of a progress bar, held between 0 and innerWidth.
int BarWidth(int innerWidth, int pos, int max)
{
    if (pos <= 0 || innerWidth <= 0)
        return 0;
    // This test also keeps the division below from a zero max: pos is at least 1 here, so a max of
    // 0 or less returns the full width.
    if (pos >= max)
        return innerWidth;
    // The product is formed in 64 bits because width times position can exceed an int. For
    // example, width 200 at position 30 of 120 gives 6000 / 120 = 50.
    return static_cast<int>(static_cast<int64_t>(innerWidth) * pos / max);
}

// DrawText takes "&" as a mnemonic prefix; doubling shows it as it is.
CString DoubleAmpersands(const CString& text)
{
    if (text.Find('&') < 0)
        return text;
    // "Fish & Chips" becomes "Fish && Chips", which DrawText shows with a single ampersand.
    // Measuring must use the doubled form too, or the width would not match what is drawn.
    std::string shown;
    shown.reserve(static_cast<size_t>(text.GetLength()) + 4);
    for (char ch : text.str()) {
        shown += ch;
        if (ch == '&')
            shown += '&';
    }
    return CString(std::move(shown));
}

// The bold or italic form of the dc's font that the cell asks for, selected
// into the dc; null when the cell asks for neither (or it cannot be made).
// The caller deletes it once it is no longer selected.
HFONT SelectCellFont(HDC hdc, const CListCell& cell)
{
    if (!cell.bold && !cell.italic)
        return nullptr;
    LOGFONTA logFont;
    HGDIOBJ current = ::GetCurrentObject(hdc, OBJ_FONT);
    // The variant is derived from the font now in the dc, so the list's own font must be selected
    // before this is called.
    if (!current || !::GetObjectA(current, sizeof logFont, &logFont))
        return nullptr;
    if (cell.bold)
        logFont.lfWeight = FW_BOLD;
    if (cell.italic)
        logFont.lfItalic = 1;
    HFONT variant = ::CreateFontIndirectA(&logFont);
    // The font replaced here is not handed back. The caller must restore it, through RestoreDC or
    // SelectObject, before deleting the variant.
    if (variant)
        ::SelectObject(hdc, variant);
    return variant;
}

// Lower case in the ANSI code page, so "Å" and "å" compare equal.
std::string Folded(const char* text, size_t length)
{
    // Exactly length bytes are copied, so FindText can fold just the start of a longer cell text
    // and compare it with what was typed.
    std::string folded(text, length);
    if (!folded.empty())
        ::CharLowerBuffA(&folded[0], static_cast<DWORD>(folded.size()));
    return folded;
}

}  // namespace

// The one cell object lives as long as the control and is refilled in place, so painting does not
// allocate a new one for each cell.
CGuideListCtrl::CGuideListCtrl() : cell(new CListCell) {}

CGuideListCtrl::~CGuideListCtrl()
{
    delete cell;
}

// Returns the header item's alignment as a DrawText flag. DT_LEFT is zero, so a missing header or
// column adds nothing when GetCellInfo combines the result with the cell's format.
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

// The reset at the top matters: without it a cell would inherit text, colours or a check box from
// whichever cell was asked for before. The pointer returned is the shared object, so copy out what
// must outlive the next call.
CListCell* CGuideListCtrl::GetCellInfo(int row, int column)
{
    *cell = CListCell();
    cell->row = row;
    cell->column = column;
    const bool rowSelected = (GetItemState(row, LVIS_SELECTED) & LVIS_SELECTED) != 0;
    const bool showAlways = (::GetWindowLongA(m_hWnd, GWL_STYLE) & LVS_SHOWSELALWAYS) != 0;
    // Outside full-row mode only column 0 can look selected. A list without focus shows its
    // selection only if it has the LVS_SHOWSELALWAYS style.
    cell->selected = rowSelected && (column == 0 || FullRowSelect()) && (HasFocus() || showAlways);
    cell->hot = GetHotItem() == row;
    // The handle is fetched anew for each request, so an image list set or replaced later is
    // picked up. With none set the cell gets a null pointer, which ImageRect takes as no image.
    imageList.m_hImageList = GetImageList(LVSIL_SMALL);
    cell->imageList = imageList.m_hImageList ? &imageList : nullptr;
    // This is set before the message below goes out, so the parent sees the column's alignment and
    // can still change it for a single cell.
    cell->drawTextFormat |= ColumnAlignment(column);
    ::SendMessageA(::GetParent(m_hWnd), UWM_LIST_GETCELLINFO, reinterpret_cast<WPARAM>(m_hWnd),
                   reinterpret_cast<LPARAM>(cell));
    return cell;
}

// Column -1 asks for the whole row. Rows and columns that do not exist give FALSE, so callers may
// pass a hit-test result or a remembered index without checking it first.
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
    // With a single column the whole row is already the right answer, so the header is not asked.
    if (column == 0 && columns > 1) {
        // Sub-item 0 answers with the whole row. Column 0's own part is where
        // its header item is, which also holds when the columns were dragged
        // into another order; the row starts where the header does.
        RECT item;
        if (!Header_GetItemRect(header, 0, &item))
            return FALSE;
        // The left edge is kept aside because the next line overwrites it. With the list scrolled
        // 50 pixels, rowLeft is -50, and a header item from 80 to 200 gives a cell from 30 to 150.
        const LONG rowLeft = rect->left;
        rect->left = rowLeft + item.left;
        rect->right = rowLeft + item.right;
    }
    return TRUE;
}

// Part 0 is the cell, 1 the check box square, 2 the image and 3 the text area. FALSE means that
// the cell does not exist or lacks that part.
BOOL CGuideListCtrl::GetPartRect(int row, int column, int part, RECT* rect)
{
    RECT cellRect;
    if (!GetCellRect(row, column, &cellRect))
        return FALSE;
    // A whole row has no single cell to ask the parent about, so its part number is ignored.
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

// The rows may be given in either order and may lie partly outside the view. Only the visible
// stretch is invalidated, so a large range costs no more than a screenful.
void CGuideListCtrl::RedrawCells(int firstRow, int lastRow, int column, int part, BOOL erase)
{
    const int count = GetItemCount();
    if (count <= 0)
        return;
    if (firstRow > lastRow)
        std::swap(firstRow, lastRow);
    const int top = GetTopIndex();
    // GetCountPerPage counts rows that fit completely, so this includes the partly visible one
    // beneath them: with top row 10 and 20 per page, rows 10 to 30 are considered, as far as they
    // exist.
    const int bottom = std::min(top + GetCountPerPage(), count - 1);
    if (lastRow < top || firstRow > bottom)
        return;
    firstRow = std::max(firstRow, top);
    lastRow = std::min(lastRow, bottom);

    RECT first, last, area;
    const bool hasFirst = GetPartRect(firstRow, column, part, &first) != FALSE;
    const bool hasLast = GetPartRect(lastRow, column, part, &last) != FALSE;
    // The union also covers the rows between the two, so they need not be asked for one by one.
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

void CGuideListCtrl::PreSubclassWindow()
{
    CListCtrl::PreSubclassWindow();
    // These are the system colours the list starts with. WM_SYSCOLORCHANGE compares against them
    // to tell a system colour from one that was set on purpose.
    systemWindow = ::GetSysColor(COLOR_WINDOW);
    systemWindowText = ::GetSysColor(COLOR_WINDOWTEXT);
    // One tool over the cell under the pointer, moved as the pointer moves;
    // mouse messages pass through the tip to the list beneath.
    tip = ::CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                            CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, m_hWnd, nullptr,
                            ::GetModuleHandleA(nullptr), nullptr);
    // The list works without a tip; the code that uses the handle tests it first.
    if (!tip)
        return;
    TTTOOLINFOA tool = {};
    // This size leaves out the structure's last field. Older common controls reject the full size,
    // while newer ones accept both.
    tool.cbSize = TTTOOLINFOA_V2_SIZE;
    tool.uFlags = TTF_TRANSPARENT;
    tool.hwnd = m_hWnd;
    // The window and this id together name the tool. UpdateTip must use the same pair, or its
    // changes would reach no tool.
    tool.uId = 1;
    // A tool with empty text shows no tip, which is how UpdateTip keeps quiet over cells that fit.
    tool.lpszText = const_cast<char*>("");
    ::SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
    // A very long title wraps rather than running off the screen.
    ::SendMessageA(tip, TTM_SETMAXTIPWIDTH, 0, ScaleForDpi(480));
}

// Cases that return have dealt with the message themselves; those that break fall through to the
// base class at the end. Where the base is called first, the code after it needs the state the
// list view leaves behind.
LRESULT CGuideListCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT: {
        // The default painting must finish first, or it would erase the empty-list text drawn
        // after it.
        const LRESULT result = DefWindowProc(message, wParam, lParam);
        if (GetItemCount() == 0 && !emptyText.IsEmpty())
            DrawEmptyText();
        return result;
    }
    case WM_NCCALCSIZE: {
        // Columns are sized to the width; a horizontal scroll bar would only
        // steal a row.
        const LONG style = ::GetWindowLongA(m_hWnd, GWL_STYLE);
        // The style is cleared before the message goes on, so the list view works out its client
        // area without the bar.
        if (style & WS_HSCROLL)
            ::SetWindowLongA(m_hWnd, GWL_STYLE, style & ~WS_HSCROLL);
        break;
    }
    case WM_MOUSEMOVE:
        // The coordinates are signed: with the mouse captured the pointer can lie left of or above
        // the list, and 0xFFFB must then read as -5, not 65531.
        UpdateTip(POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
        // No hot tracking: the hot row would light up under the pointer.
        return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MOUSEWHEEL:
        if (tip)
            ::SendMessageA(tip, TTM_POP, 0, 0);
        // Forgetting the cell makes the next mouse move count as entering a new one, so the tip is
        // set up again even if the pointer is still over the same cell.
        tipRow = tipColumn = -1;
        break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
        // OnKeyDown comes first because keys it has handled must not reach the list view.
        if (OnKeyDown(static_cast<UINT>(wParam)))
            return 0;
        if (message == WM_KEYDOWN && wParam == VK_SPACE) {
            // The list view's own handling (selection) first, then the tick.
            const LRESULT result = CListCtrl::WindowProc(message, wParam, lParam);
            const int row = static_cast<int>(SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
            HWND header = GetHeaderCtrl();
            const int columns = header ? Header_GetItemCount(header) : 0;
            // The first column with a check box in the focused row gets the click, reported by the
            // same message as a mouse click, so the parent needs no separate code for the
            // keyboard.
            for (int column = 0; row >= 0 && column < columns; ++column) {
                if (GetCellInfo(row, column)->hasCheckbox) {
                    CListCellHit report = {row, column, 0, 1};
                    ::SendMessageA(::GetParent(m_hWnd), UWM_LIST_CELLCLICK, reinterpret_cast<WPARAM>(m_hWnd),
                                   reinterpret_cast<LPARAM>(&report));
                    // Its character would start a type-ahead search for " ".
                    swallowSpaceChar = true;
                    break;
                }
            }
            return result;
        }
        // Any other key ends the wait for the space's character, so a stale flag cannot swallow a
        // later one.
        swallowSpaceChar = false;
        break;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP:
        // The key-down was handled in OnKeyDown, which recorded the key. Only the release of that
        // same key is held back.
        if (contextKeyDown && wParam == contextKeyDown) {
            // Its default handling would open the menu bar (F10) or send
            // another context menu (the menu key).
            contextKeyDown = 0;
            return 0;
        }
        break;
    case WM_CHAR:
        if (wParam == ' ' && swallowSpaceChar) {
            swallowSpaceChar = false;
            return 0;
        }
        break;
    case WM_CONTEXTMENU:
        if (lParam == -1) {
            // From the keyboard, by way of the default handling.
            SendContextMenu();
            return 0;
        }
        break;
    case WM_GETDLGCODE: {
        LRESULT code = CListCtrl::WindowProc(message, wParam, lParam);
        const MSG* msg = reinterpret_cast<const MSG*>(lParam);
        // In a dialog, Enter would otherwise go to the default button and never arrive here as a
        // key press. The message pointer is null when the question is a general one, hence the
        // test.
        if (activateOnReturn && msg && msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN)
            code |= DLGC_WANTMESSAGE;
        return code;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
        const LRESULT result = CListCtrl::WindowProc(message, wParam, lParam);
        int focused = static_cast<int>(SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
        // Only a list that has rows but no focused one is changed. The selected row is preferred,
        // and row 0 is taken when SelectedRow finds none.
        if (message == WM_SETFOCUS && focused < 0 && GetItemCount() > 0) {
            // Keys act on the focused row: one is there from the start.
            focused = std::max(SelectedRow(), 0);
            LVITEMA state = {};
            state.stateMask = LVIS_FOCUSED;
            state.state = LVIS_FOCUSED;
            SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(focused), reinterpret_cast<LPARAM>(&state));
        }
        // The focus rectangle is drawn only while the list has the focus, so the row must be
        // repainted on gaining and on losing it.
        if (focused >= 0)
            RedrawCells(focused, focused, -1, 0, FALSE);
        return result;
    }
    case WM_SYSCOLORCHANGE: {
        const LRESULT result = CListCtrl::WindowProc(message, wParam, lParam);
        // The list view keeps the window colours it was made with; colours
        // that were the system's follow it.
        const COLORREF window = ::GetSysColor(COLOR_WINDOW), windowText = ::GetSysColor(COLOR_WINDOWTEXT);
        // A colour equal to the old system colour follows the new one; any other was set by the
        // program and stays.
        if (static_cast<COLORREF>(SendMessage(LVM_GETBKCOLOR)) == systemWindow)
            SendMessage(LVM_SETBKCOLOR, 0, window);
        if (static_cast<COLORREF>(SendMessage(LVM_GETTEXTBKCOLOR)) == systemWindow)
            SendMessage(LVM_SETTEXTBKCOLOR, 0, window);
        if (static_cast<COLORREF>(SendMessage(LVM_GETTEXTCOLOR)) == systemWindowText)
            SendMessage(LVM_SETTEXTCOLOR, 0, windowText);
        // The remembered colours are replaced only after the three comparisons, which need the old
        // values.
        systemWindow = window;
        systemWindowText = windowText;
        // Windows sends this message to top-level windows only, so the header and the tip have to
        // be told from here.
        if (HWND header = GetHeaderCtrl())
            ::SendMessageA(header, message, wParam, lParam);
        if (tip)
            ::SendMessageA(tip, message, wParam, lParam);
        Invalidate(TRUE);
        return result;
    }
    case LVM_SETCOLUMNA:
    case LVM_SETCOLUMNW:
    case LVM_INSERTCOLUMNA:
    case LVM_INSERTCOLUMNW: {
        // The list view sets the header's format from the column's, without
        // the sort arrow.
        const LRESULT result = CListCtrl::WindowProc(message, wParam, lParam);
        // Setting a column has just overwritten the header item's format. The arrow is put back
        // through the header itself and not through a column message, so this case is not entered
        // again.
        if (sortColumn >= 0)
            ApplySortArrow();
        return result;
    }
    case kRecordWidth:
        RecordUserWidth(static_cast<int>(wParam));
        return 0;
    case WM_DESTROY:
        if (tip) {
            ::DestroyWindow(tip);
            // Clearing the handle makes any message that arrives later in the destruction skip the
            // tip.
            tip = nullptr;
        }
        break;
    }
    return CListCtrl::WindowProc(message, wParam, lParam);
}

// Returns true when the key has been dealt with and must go no further.
bool CGuideListCtrl::OnKeyDown(UINT key)
{
    const bool shift = (::GetKeyState(VK_SHIFT) & 0x8000) != 0;
    if (key == VK_APPS || (key == VK_F10 && shift)) {
        // Remembered so that WindowProc can also swallow the matching key-up.
        contextKeyDown = key;
        SendContextMenu();
        return true;
    }
    if (key == VK_RETURN && activateOnReturn) {
        const int row = SelectedRow();
        if (row >= 0) {
            // Column -1 says that the row as a whole was activated, with no particular cell,
            // unlike a double-click, which names its cell.
            CListCellHit report = {row, -1, 0, 0};
            ::SendMessageA(::GetParent(m_hWnd), UWM_LIST_ROWACTIVATE, reinterpret_cast<WPARAM>(m_hWnd),
                           reinterpret_cast<LPARAM>(&report));
        }
        // NM_RETURN follows from the list view.
        return false;
    }
    return false;
}

// Takes the first selected row from the top, then the focused one, and gives -1 when there is
// neither. Callers must allow for -1.
int CGuideListCtrl::SelectedRow() const
{
    int row = static_cast<int>(SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    if (row < 0)
        row = static_cast<int>(SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
    return row;
}

// Gives the parent a real screen position for a menu asked for by keyboard, where Windows itself
// would pass -1.
void CGuideListCtrl::SendContextMenu()
{
    RECT client;
    GetClientRect(&client);
    RECT headerRect = {};
    if (HWND header = GetHeaderCtrl())
        ::GetClientRect(header, &headerRect);
    // This place just under the header serves when no row is selected or focused, or when the
    // row's rectangle cannot be had.
    POINT at = {client.left + 8, headerRect.bottom + 8};
    const int row = SelectedRow();
    RECT rowRect;
    if (row >= 0) {
        // The row is scrolled into view before its rectangle is read; otherwise the menu could
        // open outside the list.
        SendMessage(LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
        if (GetCellRect(row, -1, &rowRect)) {
            const LONG height = rowRect.bottom - rowRect.top;
            // The point lies one row height in from the visible left edge: a row starting at -50
            // and 18 high, in a client area starting at 0, gives x = 18. The outer minimum keeps
            // it inside a very narrow list.
            at.x = std::min(std::max(rowRect.left, client.left) + height, client.right - 1);
            at.y = (rowRect.top + rowRect.bottom) / 2;
        }
    }
    ::ClientToScreen(m_hWnd, &at);
    ::SendMessageA(::GetParent(m_hWnd), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(m_hWnd), MAKELPARAM(at.x, at.y));
}

void CGuideListCtrl::SetSortArrow(int column, bool ascending)
{
    // A column of -1 takes the arrow away: no header item matches it, and ApplySortArrow strips
    // the arrow from all of them.
    sortColumn = column;
    sortAscending = ascending;
    ApplySortArrow();
}

void CGuideListCtrl::ApplySortArrow()
{
    HWND header = GetHeaderCtrl();
    const int count = header ? Header_GetItemCount(header) : 0;
    for (int i = 0; i < count; ++i) {
        HDITEMA item = {};
        item.mask = HDI_FORMAT;
        if (!::SendMessageA(header, HDM_GETITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item)))
            continue;
        // Only the two arrow bits are cleared; the alignment and other format bits must survive,
        // as ColumnAlignment reads them from here.
        int format = item.fmt & ~(HDF_SORTUP | HDF_SORTDOWN);
        if (i == sortColumn)
            format |= sortAscending ? HDF_SORTUP : HDF_SORTDOWN;
        // Writing only real changes spares the header needless repainting.
        if (format != item.fmt) {
            item.fmt = format;
            ::SendMessageA(header, HDM_SETITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
        }
    }
}

// Gives -1 for a column that has no recorded user width, including one beyond the end of the
// vector.
int CGuideListCtrl::GetUserColumnWidth(int column) const
{
    return column >= 0 && static_cast<size_t>(column) < userWidths.size() ? userWidths[static_cast<size_t>(column)]
                                                                          : -1;
}

void CGuideListCtrl::SetUserColumnWidth(int column, int width)
{
    if (column < 0)
        return;
    // Gaps are filled with -1, meaning no width: setting column 3 in an empty vector leaves
    // columns 0 to 2 at -1.
    if (static_cast<size_t>(column) >= userWidths.size())
        userWidths.resize(static_cast<size_t>(column) + 1, -1);
    userWidths[static_cast<size_t>(column)] = width < 0 ? -1 : width;
}

void CGuideListCtrl::RecordUserWidth(int column)
{
    HWND header = GetHeaderCtrl();
    // This runs from a posted message, so the columns may have changed since the divider was let
    // go.
    if (!header || column < 0 || column >= Header_GetItemCount(header))
        return;
    // The width is stored before the parent is told, so the parent can read it with
    // GetUserColumnWidth while handling the message.
    SetUserColumnWidth(column, static_cast<int>(SendMessage(LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column))));
    ::SendMessageA(::GetParent(m_hWnd), UWM_LIST_COLUMNSIZED, reinterpret_cast<WPARAM>(m_hWnd), column);
}

void CGuideListCtrl::OnHeaderNotify(const NMHDR& header)
{
    // Each code is listed in its ANSI and wide form, since the header may use either. The item
    // index sits at the same place in both structures.
    switch (header.code) {
    case HDN_ENDTRACKA:
    case HDN_ENDTRACKW:
    case HDN_DIVIDERDBLCLICKA:
    case HDN_DIVIDERDBLCLICKW:
        // The width is the column's once the list view has handled the end.
        PostMessage(kRecordWidth, static_cast<WPARAM>(reinterpret_cast<const NMHEADERA&>(header).iItem));
        break;
    }
}

// The width text takes in the font a cell is drawn in.
static int TextWidth(HWND list, const CListCell& info, const CString& shown)
{
    HDC dc = ::GetDC(list);
    if (!dc)
        return 0;
    // The list's font goes into the dc before SelectCellFont, which builds the bold or italic form
    // from whatever font is selected there.
    HFONT base = reinterpret_cast<HFONT>(::SendMessageA(list, WM_GETFONT, 0, 0));
    HGDIOBJ previous = ::SelectObject(dc, base ? static_cast<HGDIOBJ>(base) : ::GetStockObject(DEFAULT_GUI_FONT));
    HFONT variant = SelectCellFont(dc, info);
    RECT measured = {0, 0, 0, 0};
    ::DrawTextA(dc, shown, -1, &measured, DT_CALCRECT | DT_SINGLELINE);
    ::SelectObject(dc, previous);
    // The old font is already back in the dc, so the variant is free to be deleted.
    if (variant)
        ::DeleteObject(variant);
    ::ReleaseDC(list, dc);
    return measured.right - measured.left;
}

// Tells whether the text needs more room than DrawCell gives it. The margins below repeat those of
// DrawCell and have to change with them.
BOOL CGuideListCtrl::IsCellTextCut(int row, int column)
{
    RECT cellRect;
    if (column < 0 || !GetCellRect(row, column, &cellRect))
        return FALSE;
    const CListCell& info = *GetCellInfo(row, column);
    if (info.text.IsEmpty())
        return FALSE;
    RECT room = TextRect(cellRect, info);
    // The bar is inset by 1 on the left and 2 on the right, and its edge takes 2 more on each
    // side, which makes 3 and 4.
    if (info.progressMax > 0)
        room = {room.left + 3, room.top, room.right - 4, room.bottom};  // inside the bar's edge
    else
        room.left += ScaleForDpi(2);
    // At 96 dpi a right-aligned text in an area 100 wide has 96 pixels, so a text of 97 counts as
    // cut.
    if (!(info.progressMax > 0) && (info.drawTextFormat & DT_RIGHT))
        room.right -= ScaleForDpi(2);
    return TextWidth(m_hWnd, info, DoubleAmpersands(info.text)) > room.right - room.left;
}

// Sets the tip's area and text when the pointer enters another cell, then passes every move on to
// the tip, which times its appearance by them.
void CGuideListCtrl::UpdateTip(POINT point)
{
    if (!tip)
        return;
    LVHITTESTINFO hit = {};
    hit.pt = point;
    int row = -1, column = -1;
    // Over the empty area row and column stay at -1, which counts as a cell of its own, so leaving
    // the rows also takes the old tip away.
    if (SubItemHitTest(&hit) >= 0 && hit.iItem >= 0) {
        row = hit.iItem;
        column = hit.iSubItem;
    }
    if (row != tipRow || column != tipColumn) {
        tipRow = row;
        tipColumn = column;
        TTTOOLINFOA tool = {};
        tool.cbSize = TTTOOLINFOA_V2_SIZE;
        tool.hwnd = m_hWnd;
        tool.uId = 1;
        CString text;
        RECT cellRect;
        // When the text fits, the rectangle and the text both stay empty, and that switches the
        // tip off for this cell.
        if (row >= 0 && IsCellTextCut(row, column) && GetCellRect(row, column, &cellRect)) {
            // The text is copied because the shared cell may be refilled while the tip is being
            // updated.
            text = GetCellInfo(row, column)->text;
            tool.rect = cellRect;
        }
        ::SendMessageA(tip, TTM_POP, 0, 0);
        ::SendMessageA(tip, TTM_NEWTOOLRECTA, 0, reinterpret_cast<LPARAM>(&tool));
        tool.lpszText = const_cast<char*>(text.c_str());
        ::SendMessageA(tip, TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&tool));
    }
    MSG relayed = {};
    // The tip was made with its own tool and gets no mouse input from the list, so a move message
    // is rebuilt for it: lParam in client coordinates, pt in screen coordinates.
    relayed.hwnd = m_hWnd;
    relayed.message = WM_MOUSEMOVE;
    relayed.lParam = MAKELPARAM(point.x, point.y);
    relayed.time = ::GetMessageTime();
    relayed.pt = point;
    ::ClientToScreen(m_hWnd, &relayed.pt);
    ::SendMessageA(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relayed));
}

void CGuideListCtrl::DrawFocusedRow(HDC hdc, int row)
{
    RECT rowRect;
    // The item's focused state remains when the list loses the keyboard focus, so both have to be
    // tested.
    if (!hdc || !HasFocus() || !(GetItemState(row, LVIS_FOCUSED) & LVIS_FOCUSED) || !GetCellRect(row, -1, &rowRect))
        return;
    // The dotted rectangle is an inversion: the same colours give the same look on every row.
    // Inside the row's ends, clear of the cells' edges.
    ::InflateRect(&rowRect, -1, 0);
    const int saved = ::SaveDC(hdc);
    ::SetTextColor(hdc, RGB(0, 0, 0));
    ::SetBkColor(hdc, RGB(255, 255, 255));
    ::DrawFocusRect(hdc, &rowRect);
    ::RestoreDC(hdc, saved);
}

BOOL CGuideListCtrl::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
    // Header notifications come here because the list view is the header's parent. The test for a
    // non-null sender keeps a missing header from matching.
    if (header && header->hwndFrom && header->hwndFrom == GetHeaderCtrl()) {
        if (header->code == NM_RCLICK)
            OnHeaderRightClick();
        else
            OnHeaderNotify(*header);
    }
    // The list view's own handling of its header follows in every case.
    return CListCtrl::OnNotify(wParam, lParam, result);
}

// Receives the notifications the list sends to its parent. TRUE ends the matter with the result
// given here; FALSE leaves the notification to the parent.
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
        // A searchColumn of -2 turns the search here off and leaves the question to the parent.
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
    case NM_DBLCLK:
        OnDoubleClick(*reinterpret_cast<NMITEMACTIVATE*>(lParam));
        return FALSE;
    }
    return FALSE;
}

// Each stage asks for the next: the list for its rows, the row for its cells and for a call after
// they are drawn. Dropping one of these flags would leave the later stages uncalled.
LRESULT CGuideListCtrl::OnCustomDraw(const NMLVCUSTOMDRAW& draw)
{
    switch (draw.nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
        return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT:
        // The cells skip the default drawing, focus rectangle and all: it is
        // drawn after them.
        return CDRF_NOTIFYSUBITEMDRAW | CDRF_NOTIFYPOSTPAINT;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM:
        DrawCell(draw.nmcd.hdc, static_cast<int>(draw.nmcd.dwItemSpec), draw.iSubItem);
        return CDRF_SKIPDEFAULT;
    case CDDS_ITEMPOSTPAINT:
        DrawFocusedRow(draw.nmcd.hdc, static_cast<int>(draw.nmcd.dwItemSpec));
        return CDRF_DODEFAULT;
    default:
        return CDRF_DODEFAULT;
    }
}

// Paints the cell in separate parts, check box strip, bar and text, with each background filled
// only where it shows. The cell object stays valid throughout because none of the helpers called
// here asks for another cell.
void CGuideListCtrl::DrawCell(HDC hdc, int row, int column)
{
    RECT cellRect;
    if (!hdc || !GetCellRect(row, column, &cellRect))
        return;
    const CListCell& info = *GetCellInfo(row, column);
    const bool focus = HasFocus();
    const COLORREF rowLook = RowLook(info, focus, FullRowSelect());
    const RECT textRect = TextRect(cellRect, info);
    // The list view's DC leaves as it came.
    const int saved = ::SaveDC(hdc);

    if (info.hasCheckbox) {
        // The strip can be kept plain by itself through checkboxPlain while the rest of a selected
        // cell is highlighted.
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
        // The margin around the bar is painted with the bar's own area clipped out, so that area
        // is not filled in the row colour first and then painted over, which would flicker.
        const int around = ::SaveDC(hdc);
        ::ExcludeClipRect(hdc, outer.left, outer.top, outer.right, outer.bottom);
        Fill(hdc, textRect, rowLook);
        ::RestoreDC(hdc, around);
        if (info.progressEdge)
            ::DrawEdge(hdc, &outer, info.progressEdge, BF_RECT);
        // The unfilled part of the bar keeps the plain background even in a selected row, so the
        // bar's length stays readable.
        Fill(hdc, inner, Background(info, focus, true));
        bar = inner;
        // With an inner width of 94 and position 1 of 2, the bar ends 47 pixels from the inner
        // left edge.
        bar.right = inner.left + BarWidth(inner.right - inner.left, info.progressPos, info.progressMax);
        if (info.progressPos > 0)
            Fill(hdc, bar, OrSystem(info.progressColor, COLOR_HIGHLIGHT));
        textArea = inner;
    }

    if (info.text.IsEmpty()) {
        // With a bar, the whole area has been painted by now, and filling it again would wipe the
        // bar out.
        if (!hasBar)
            Fill(hdc, textArea, rowLook);
        ::RestoreDC(hdc, saved);
        return;
    }

    // Selected after the outer SaveDC, so the final RestoreDC takes the variant out of the dc
    // again.
    HFONT variant = SelectCellFont(hdc, info);
    const CString shown = DoubleAmpersands(info.text);

    if (!hasBar) {
        Fill(hdc, textArea, rowLook);
        ::SetTextColor(hdc, TextColour(info, focus, info.plainLook, false));
        // This can differ from rowLook: without full-row selection a selected cell has a plain
        // area, and only the strip directly behind its text is highlighted.
        const COLORREF back = Background(info, focus, info.plainLook);
        if (back == kNoFill) {
            ::SetBkMode(hdc, TRANSPARENT);
        } else {
            ::SetBkMode(hdc, OPAQUE);
            ::SetBkColor(hdc, back);
        }
        RECT r = textArea;
        r.left += ScaleForDpi(2);
        // A right-aligned text keeps the same gap from the next column.
        if (info.drawTextFormat & DT_RIGHT)
            r.right -= ScaleForDpi(2);
        ::DrawTextA(hdc, shown, -1, &r, info.drawTextFormat);
    } else {
        // The text changes colour where the bar ends.
        ::SetBkMode(hdc, TRANSPARENT);
        RECT r = textArea;
        // The text is drawn twice at the same position under clips that complement each other, so
        // a letter crossing the end of the bar is split cleanly between the two colours.
        int clip = ::SaveDC(hdc);
        ::IntersectClipRect(hdc, bar.left, bar.top, bar.right, bar.bottom);
        ::SetTextColor(hdc, OrSystem(info.progressTextColor, COLOR_HIGHLIGHTTEXT));
        ::DrawTextA(hdc, shown, -1, &r, info.drawTextFormat);
        ::RestoreDC(hdc, clip);
        clip = ::SaveDC(hdc);
        ::IntersectClipRect(hdc, textArea.left, textArea.top, textArea.right, textArea.bottom);
        ::ExcludeClipRect(hdc, bar.left, bar.top, bar.right, bar.bottom);
        ::SetTextColor(hdc, TextColour(info, focus, true, false));
        // Both passes must start from the same rectangle, or the halves of a split letter would
        // not meet.
        r = textArea;
        ::DrawTextA(hdc, shown, -1, &r, info.drawTextFormat);
        ::RestoreDC(hdc, clip);
    }

    ::RestoreDC(hdc, saved);
    // Deleted only after RestoreDC has put the former font back, as a font should not be deleted
    // while selected.
    if (variant)
        ::DeleteObject(variant);
}

void CGuideListCtrl::OnGetDispInfo(NMLVDISPINFOA& info)
{
    LVITEMA& item = info.item;
    // Requests for anything else do not cost a question to the parent.
    if (!(item.mask & (LVIF_TEXT | LVIF_IMAGE)))
        return;
    // The text is copied out below at once, cut to the caller's buffer with room for its
    // terminator.
    const CListCell& asked = *GetCellInfo(item.iItem, item.iSubItem);
    // An image request carries no text buffer.
    if ((item.mask & LVIF_TEXT) && item.pszText && item.cchTextMax > 0)
        ::lstrcpynA(item.pszText, asked.text, item.cchTextMax);
    if (item.mask & LVIF_IMAGE) {
        item.iImage = asked.image;
        if (asked.hasCheckbox) {
            // The check box is also reported as a state image, number 2 for checked and 1 for
            // unchecked, so that code asking for the item's state sees the tick although the
            // drawing here does not use it.
            item.mask |= LVIF_STATE;
            item.stateMask |= LVIS_STATEIMAGEMASK;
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
    // The first call only measures. The size includes the terminator because the length is given
    // as -1.
    const int size = ::WideCharToMultiByte(CP_ACP, 0, what.psz, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return -1;
    std::string typed(static_cast<size_t>(size), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, what.psz, -1, &typed[0], size, nullptr, nullptr);
    // The string holds a converted terminator as its last character; passing c_str() lets FindText
    // measure the text without it.
    return FindText(start, typed.c_str());
}

// Looks for a row whose text begins with what was typed, ignoring case, and gives -1 when there is
// none.
int CGuideListCtrl::FindText(int start, const char* typedText)
{
    const int count = GetItemCount();
    if (count <= 0)
        return -1;
    // A start outside the list, such as one past the last row, begins again at the top.
    if (start < 0 || start >= count)
        start = 0;
    const size_t length = std::char_traits<char>::length(typedText);
    const std::string typed = Folded(typedText, length);
    HWND header = GetHeaderCtrl();
    const int columns = header ? Header_GetItemCount(header) : 0;
    // A search column that is negative or no longer exists falls back to column 0.
    const int column = searchColumn >= 0 && searchColumn < columns ? searchColumn : 0;
    int row = start;
    do {
        const CString& text = GetCellInfo(row, column)->text;
        // The length test comes first because Folded reads exactly length bytes from the cell's
        // text.
        if (static_cast<size_t>(text.GetLength()) >= length && Folded(text, length) == typed)
            return row;
        // The search wraps and stops when it is back at its start: with 10 rows and a start of 7
        // it tries 7, 8, 9 and then 0 to 6.
        row = row + 1 < count ? row + 1 : 0;
    } while (row != start);
    return -1;
}

bool CGuideListCtrl::HitCell(POINT point, CListCellHit* report)
{
    LVHITTESTINFO hit = {};
    hit.pt = point;
    if (SubItemHitTest(&hit) < 0 || hit.iItem < 0)
        return false;
    RECT cellRect;
    // The hit test's answer is checked against this file's own cell rectangle, so a click is
    // reported only for a cell that is drawn under it.
    if (!GetCellRect(hit.iItem, hit.iSubItem, &cellRect) || !::PtInRect(&cellRect, hit.pt))
        return false;
    const CListCell& info = *GetCellInfo(hit.iItem, hit.iSubItem);
    *report = {hit.iItem, hit.iSubItem, 0, 0};
    // The square alone counts as the check box; a click in the gap beside a centred one belongs to
    // the cell.
    if (info.hasCheckbox) {
        const RECT square = CheckboxSquare(cellRect, info);
        report->onCheckbox = ::PtInRect(&square, hit.pt) ? 1 : 0;
    }
    RECT image;
    if (ImageRect(cellRect, info, &image))
        report->onImage = ::PtInRect(&image, hit.pt) ? 1 : 0;
    return true;
}

void CGuideListCtrl::OnClick(const NMITEMACTIVATE& click)
{
    CListCellHit report;
    // A click that meets no cell sends nothing to the parent.
    if (HitCell(click.ptAction, &report))
        ::SendMessageA(::GetParent(m_hWnd), UWM_LIST_CELLCLICK, reinterpret_cast<WPARAM>(m_hWnd),
                       reinterpret_cast<LPARAM>(&report));
}

void CGuideListCtrl::OnDoubleClick(const NMITEMACTIVATE& click)
{
    CListCellHit report;
    if (HitCell(click.ptAction, &report))
        ::SendMessageA(::GetParent(m_hWnd), UWM_LIST_ROWACTIVATE, reinterpret_cast<WPARAM>(m_hWnd),
                       reinterpret_cast<LPARAM>(&report));
}

void CGuideListCtrl::OnHeaderRightClick()
{
    HWND header = GetHeaderCtrl();
    const DWORD pos = ::GetMessagePos();
    // The position is in screen coordinates and signed, since monitors left of or above the main
    // one have negative ones. Column -1 stands for the empty part of the header.
    CHeaderHit hit = {-1, {static_cast<short>(LOWORD(pos)), static_cast<short>(HIWORD(pos))}};
    // A copy is converted for the hit test, so the parent still gets the screen position, where it
    // can open a menu.
    POINT point = hit.screenPoint;
    ::ScreenToClient(header, &point);
    RECT item;
    // Asking for an item past the last one fails, and that ends the loop.
    for (int i = 0; Header_GetItemRect(header, i, &item); ++i) {
        if (::PtInRect(&item, point)) {
            hit.column = i;
            break;
        }
    }
    ::SendMessageA(::GetParent(m_hWnd), UWM_LIST_HEADERRCLICK, reinterpret_cast<WPARAM>(m_hWnd),
                   reinterpret_cast<LPARAM>(&hit));
}

void CGuideListCtrl::DrawEmptyText()
{
    // A plain window dc is used because the paint cycle has already ended in the default handling.
    HDC hdc = ::GetDC(m_hWnd);
    if (!hdc)
        return;
    const int saved = ::SaveDC(hdc);
    RECT area;
    GetClientRect(&area);
    RECT item;
    HWND header = GetHeaderCtrl();
    // The client area includes the header, so the text must start beneath it.
    if (header && Header_GetItemRect(header, 0, &item))
        area.top += item.bottom;
    // The gap follows the screen's DPI, like the text margins in the cells.
    area.top += ScaleForDpi(10);
    ::SetTextColor(hdc, OrSystem(GetTextColor(), COLOR_WINDOWTEXT));
    ::SetBkMode(hdc, TRANSPARENT);
    // The list's own font, as its rows have.
    HFONT font = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
    ::SelectObject(hdc, font ? static_cast<HGDIOBJ>(font) : ::GetStockObject(DEFAULT_GUI_FONT));
    ::DrawTextA(hdc, emptyText, -1, &area, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX | DT_NOCLIP);
    ::RestoreDC(hdc, saved);
    ::ReleaseDC(m_hWnd, hdc);
}
