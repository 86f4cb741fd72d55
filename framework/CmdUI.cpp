/*
 * Updates a popup menu by walking its items by position and letting the target window's update
 * handler enable or check each command through a temporary CCmdUI.
 */
#include "framework/CmdUI.h"

#include "framework/Wnd.h"

void CCmdUI::Enable(BOOL on)
{
    EnableMenuItem(m_hMenu, m_nIndex, MF_BYPOSITION | (on ? MF_ENABLED : MF_GRAYED));
}

void CCmdUI::SetCheck(int check)
{
    CheckMenuItem(m_hMenu, m_nIndex, MF_BYPOSITION | (check ? MF_CHECKED : MF_UNCHECKED));
}

void CCmdUI::UpdateMenu(HMENU popup, CWnd* target)
{
    if (!popup || !target)
        return;
    const int count = GetMenuItemCount(popup);
    for (int i = 0; i < count; ++i) {
        const UINT id = GetMenuItemID(popup, i);
        if (id == 0)
            continue;
        CCmdUI item;
        item.m_hMenu = popup;
        item.m_nIndex = static_cast<UINT>(i);
        // GetMenuItemID gives -1 for an item that opens a submenu.
        if (id == static_cast<UINT>(-1)) {
            HMENU sub = GetSubMenu(popup, i);
            if (!sub)
                continue;
            const UINT first = GetMenuItemID(sub, 0);
            // A submenu that is empty or starts with a separator or another submenu lends its
            // entry no id, but is still walked.
            if (first != 0 && first != static_cast<UINT>(-1)) {
                item.m_nID = first;
                target->OnUpdateCommandUI(&item);
            }
            UpdateMenu(sub, target);
            continue;
        }
        item.m_nID = id;
        target->OnUpdateCommandUI(&item);
    }
}
