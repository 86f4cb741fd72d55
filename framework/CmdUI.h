// CCmdUI: one menu item as a command's update handler sees it. A dialog gets
// no automatic updates of its popup menus, so it runs UpdateMenu on a popup
// just before it shows it.
#pragma once

#include "framework/Win.h"

class CWnd;

class CCmdUI {
public:
    UINT m_nID = 0;
    UINT m_nIndex = 0;  // position in m_hMenu
    HMENU m_hMenu = nullptr;

    void Enable(BOOL on = TRUE);
    // 0 no check mark, 1 a check mark.
    void SetCheck(int check = 1);

    // For each item of popup: separators are skipped; an item that opens a
    // submenu is updated under the id of that submenu's first item and the
    // submenu is then updated in turn; any other item is offered to target,
    // and items without an update handler stay as the resource has them.
    static void UpdateMenu(HMENU popup, CWnd* target);
};
