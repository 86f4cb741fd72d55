// CGuideListCtrl: an owner-data report list that draws every cell itself and
// asks its parent for each one (UWM_LIST_GETCELLINFO); cell clicks and header
// right clicks go back to the parent as messages. It keeps no row data.
#pragma once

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

    int searchColumn = 0;  // type-ahead column; -2 switches type-ahead off
    CString emptyText;

protected:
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
    void OnClick(const NMITEMACTIVATE& click);
    void OnHeaderRightClick();
    void DrawEmptyText();

    CListCell* cell;
    CImageList imageList;  // view of the list's small image list, handed out in cells
};
