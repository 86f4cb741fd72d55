/*
 * Loads a menu from the resources after destroying the one held before, and clears the handle on
 * destruction so that it is not destroyed twice.
 */
#include "framework/Menu.h"

#include "framework/WinApp.h"

BOOL CMenu::LoadMenu(UINT id)
{
    DestroyMenu();
    m_hMenu = ::LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCEA(id));
    return m_hMenu != nullptr;
}

BOOL CMenu::DestroyMenu()
{
    if (!m_hMenu)
        return FALSE;
    BOOL done = ::DestroyMenu(m_hMenu);
    m_hMenu = nullptr;
    return done;
}
