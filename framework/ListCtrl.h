// CListCtrl: the system's list view.
#pragma once

#include "framework/Wnd.h"

// Each method packs its arguments into one list view message for the wrapped window and casts the
// LRESULT back to the type that message gives. Nothing is cached here, so an answer reflects the
// control as it is at the time of the call.
class CListCtrl : public CWnd {
public:
    void SetItemCountEx(int count, DWORD flags = 0) { SendMessage(LVM_SETITEMCOUNT, static_cast<WPARAM>(count), flags); }
    int GetItemCount() const { return static_cast<int>(SendMessage(LVM_GETITEMCOUNT)); }
    int GetTopIndex() const { return static_cast<int>(SendMessage(LVM_GETTOPINDEX)); }
    int GetCountPerPage() const { return static_cast<int>(SendMessage(LVM_GETCOUNTPERPAGE)); }
    int GetHotItem() const { return static_cast<int>(SendMessage(LVM_GETHOTITEM)); }
    UINT GetItemState(int item, UINT mask) const
    {
        return static_cast<UINT>(SendMessage(LVM_GETITEMSTATE, static_cast<WPARAM>(item), mask));
    }
    DWORD GetExtendedStyle() const { return static_cast<DWORD>(SendMessage(LVM_GETEXTENDEDLISTVIEWSTYLE)); }
    COLORREF GetTextColor() const { return static_cast<COLORREF>(SendMessage(LVM_GETTEXTCOLOR)); }
    HWND GetHeaderCtrl() const { return reinterpret_cast<HWND>(SendMessage(LVM_GETHEADER)); }
    HIMAGELIST GetImageList(int which) const
    {
        return reinterpret_cast<HIMAGELIST>(SendMessage(LVM_GETIMAGELIST, static_cast<WPARAM>(which)));
    }
    // code: LVIR_BOUNDS, LVIR_ICON or LVIR_LABEL. Sub-item 0 with LVIR_BOUNDS
    // is the whole row.
    BOOL GetSubItemRect(int item, int subItem, int code, RECT* rect) const
    {
        // LVM_GETSUBITEMRECT reads its input from the rectangle it is about to fill: the column in
        // top and the wanted part in left. Whatever the caller had in those two fields is lost,
        // even when the call fails.
        rect->top = subItem;
        rect->left = code;
        return SendMessage(LVM_GETSUBITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(rect)) != 0;
    }
    int SubItemHitTest(LVHITTESTINFO* info) const
    {
        // The caller sets info->pt in client coordinates; the control fills in the flags, item and
        // sub-item. The result is the item's index, or -1 when the point hits none.
        return static_cast<int>(SendMessage(LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(info)));
    }
};
