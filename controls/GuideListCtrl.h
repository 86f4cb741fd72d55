// CGuideListCtrl: an owner-data report list that draws every cell itself and
// asks its parent for each one (UWM_LIST_GETCELLINFO); cell clicks and header
// right clicks go back to the parent as messages. It keeps no row data.
//
// From the keyboard (all to the parent, wParam the list's window):
// - Space on the focused row: UWM_LIST_CELLCLICK as a click on the check box
//   of the row's first column that has one (nothing when none has).
// - Enter, when activateOnReturn is set: UWM_LIST_ROWACTIVATE for the selected
//   row (column -1); the list then keeps Enter from the dialog's default
//   button. A double click on a row sends UWM_LIST_ROWACTIVATE too. The list
//   view's own NM_RETURN and NM_DBLCLK still follow; use one or the other.
// - Shift+F10 and the menu key: WM_CONTEXTMENU with the list's window and a
//   screen point in the middle of the selected row's height (scrolled into
//   view), or below the header when no row is selected.
// The parent should pass WM_SYSCOLORCHANGE on to the list, which re-reads the
// system colours for itself, its header and its tip.
#pragma once

#include <vector>

#include "controls/ListCell.h"
#include "framework/ImageList.h"
#include "framework/ListCtrl.h"

class CGuideListCtrl : public CListCtrl {
public:
    CGuideListCtrl();
    ~CGuideListCtrl() override;

    // Resets the shared record, fills in what the list knows of the cell and
    // asks the parent for the rest; valid until the next query.
    virtual CListCell* GetCellInfo(int row, int column);
    void SetEmptyText(const CString& text) { emptyText = text; }
    // part: 0 whole cell, 1 check box, 2 image, 3 text rectangle; column -1 the whole row.
    // Only rows on the visible page are invalidated.
    void RedrawCells(int firstRow, int lastRow, int column, int part, BOOL erase);

    // The rectangle of a cell in client coordinates (column -1: the whole
    // row); FALSE for a row or column the list does not have.
    BOOL GetCellRect(int row, int column, RECT* rect) const;

    // The header's sort arrow: up (ascending) or down on column, none on
    // the others; column -1 shows none. It stays through column changes.
    void SetSortArrow(int column, bool ascending);

    // Widths the user gave columns by dragging or double-clicking a divider,
    // kept so that automatic sizing can leave them; -1 for a column the user
    // has not sized. SetUserColumnWidth sets one back (a saved width; -1
    // forgets it) without changing the column itself.
    int GetUserColumnWidth(int column) const;
    void SetUserColumnWidth(int column, int width);
    void ForgetUserColumnWidths() { userWidths.clear(); }

    // Whether a cell's text is drawn cut short (with an ellipsis).
    BOOL IsCellTextCut(int row, int column);
    // The tip that shows a cut text whole under the pointer.
    HWND GetTipWindow() const { return tip; }

    // Type-ahead column (3: the guide's title column; a list with fewer
    // columns searches column 0); -2 switches type-ahead off.
    int searchColumn = 3;
    CString emptyText;
    bool activateOnReturn = false;

protected:
    void PreSubclassWindow() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    bool HasFocus() const { return ::GetFocus() == m_hWnd; }
    bool FullRowSelect() const { return (GetExtendedStyle() & LVS_EX_FULLROWSELECT) != 0; }
    UINT ColumnAlignment(int column) const;
    BOOL GetPartRect(int row, int column, int part, RECT* rect);

    LRESULT OnCustomDraw(const NMLVCUSTOMDRAW& draw);
    void DrawCell(HDC hdc, int row, int column);
    void OnGetDispInfo(NMLVDISPINFOA& info);
    int FindItem(int start, const LVFINDINFOA& what);
    int FindItem(int start, const LVFINDINFOW& what);
    int FindText(int start, const char* typed);
    bool HitCell(POINT point, CListCellHit* report);
    void OnClick(const NMITEMACTIVATE& click);
    void OnDoubleClick(const NMITEMACTIVATE& click);
    void OnHeaderRightClick();
    void OnHeaderNotify(const NMHDR& header);
    void DrawEmptyText();
    void DrawFocusedRow(HDC hdc, int row);
    bool OnKeyDown(UINT key);
    void SendContextMenu();
    int SelectedRow() const;
    void ApplySortArrow();
    void UpdateTip(POINT point);
    void RecordUserWidth(int column);

    CListCell* cell;
    HWND tip = nullptr;
    int tipRow = -1, tipColumn = -1;
    int sortColumn = -1;
    bool sortAscending = true;
    bool swallowSpaceChar = false;
    UINT contextKeyDown = 0;  // the key whose down opened a context menu
    std::vector<int> userWidths;
    COLORREF systemWindow = 0, systemWindowText = 0;  // the system's colours as last seen
    CImageList imageList;  // view of the list's small image list, handed out in cells
};
