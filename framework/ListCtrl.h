// CListCtrl: the system's list view.
#pragma once

#include "framework/Wnd.h"

class CListCtrl : public CWnd {
public:
    void SetItemCountEx(int count, DWORD flags = 0) { SendMessage(LVM_SETITEMCOUNT, static_cast<WPARAM>(count), flags); }
    int GetItemCount() const { return static_cast<int>(SendMessage(LVM_GETITEMCOUNT)); }
};
