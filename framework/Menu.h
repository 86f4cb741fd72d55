// CMenu: owns a menu handle loaded from the resources; destroys it with itself.
#pragma once

#include "framework/Win.h"

class CMenu {
public:
    CMenu() = default;
    ~CMenu() { DestroyMenu(); }
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    HMENU m_hMenu = nullptr;
    operator HMENU() const { return m_hMenu; }

    BOOL LoadMenu(UINT id);
    BOOL DestroyMenu();
    // The popup at position pos, or null; it belongs to this menu.
    HMENU GetSubMenu(int pos) const { return m_hMenu ? ::GetSubMenu(m_hMenu, pos) : nullptr; }
};
