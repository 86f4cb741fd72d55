// The records a CGuideListCtrl exchanges with its parent, and the private
// messages that carry them (wParam: the list's window, result ignored).
#pragma once

#include "framework/String.h"
#include "framework/Win.h"

class CImageList;

// Sent for every cell the list draws or searches; lParam: CListCell*, pre-filled.
const UINT UWM_LIST_GETCELLINFO = 0x0BBB;
// NM_CLICK that hit a cell; lParam: CListCellHit*.
const UINT UWM_LIST_CELLCLICK = 0x0BBD;
// Right click on the column header; lParam: CHeaderHit*.
const UINT UWM_LIST_HEADERRCLICK = 0x0BBE;
// A row chosen as a whole: a double click on it (lParam: CListCellHit* of the
// cell under the pointer) or Enter (CListCellHit* with column -1), when the
// list takes Enter (CGuideListCtrl::activateOnReturn).
const UINT UWM_LIST_ROWACTIVATE = 0x0BBF;
// The user set a column's width by dragging or double-clicking its divider;
// lParam: the column. CGuideListCtrl::GetUserColumnWidth gives the width.
const UINT UWM_LIST_COLUMNSIZED = 0x0BC0;

// One cell as the parent describes it. CLR_DEFAULT stands for the system
// colour; a background of 0xFFFFFFFF fills nothing.
struct CListCell {
    CString text;
    BYTE plainLook = 0;  // normal colours even when the row is selected
    BYTE bold = 0;
    BYTE italic = 0;
    UINT drawTextFormat = DT_END_ELLIPSIS | DT_SINGLELINE | DT_VCENTER;
    int image = -1;
    CImageList* imageList = nullptr;
    BYTE imagePlain = 1;
    BYTE imageCentered = 0;
    UINT imageSelectedStyle = ILD_BLEND50;
    UINT checkState = DFCS_BUTTONCHECK;  // DFCS_CHECKED added when ticked
    BYTE hasCheckbox = 0;
    BYTE checkboxCentered = 0;
    BYTE checkboxPlain = 1;
    int progressMax = -1;  // > 0: the cell shows a bar with this maximum
    int progressPos = 0;
    COLORREF progressColor = CLR_DEFAULT;
    COLORREF progressTextColor = CLR_DEFAULT;
    UINT progressEdge = EDGE_SUNKEN;  // 0: no edge
    COLORREF textColor = CLR_DEFAULT;
    COLORREF bkColor = CLR_DEFAULT;
    COLORREF hotTextColor = CLR_DEFAULT;
    COLORREF selTextColor = CLR_DEFAULT;
    COLORREF selBkColor = CLR_DEFAULT;
    COLORREF selBkColorNoFocus = CLR_DEFAULT;
    int row = 0;
    int column = 0;
    BYTE selected = 0;
    BYTE hot = 0;
};

struct CListCellHit {
    int row;
    int column;
    BYTE onImage;
    BYTE onCheckbox;
};

struct CHeaderHit {
    int column;  // -1 when no header item is under the point
    POINT screenPoint;
};
