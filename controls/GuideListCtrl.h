// CGuideListCtrl: an owner-data report list that draws every cell itself and
// asks its parent for each one (UWM_LIST_GETCELLINFO); cell clicks and header
// right clicks go back to the parent as messages. It keeps no row data.
#pragma once

#include "controls/ListCell.h"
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
    void RedrawCells(int firstRow, int lastRow, int column, int part, BOOL erase);

    int searchColumn = 0;  // type-ahead column; -2 switches type-ahead off
    CString emptyText;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    CListCell* cell;
};
