/*
 * Ties the menu ids to the guide in two switches: one enables an item from flags worked out
 * beforehand, the other makes the matching call on the guide.
 */
#include "app/ProgrammeCommands.h"

#include "res/resource.h"

BOOL UpdateProgrammeCommand(CCmdUI* cmdUI, const CProgrammeActions& offered)
{
    switch (cmdUI->m_nID) {
    case ID_ADD_REMINDER:
        cmdUI->Enable(offered.addReminder);
        return TRUE;
    case ID_REMOVE_REMINDER:
        cmdUI->Enable(offered.removeReminder);
        return TRUE;
    case ID_ADD_FAVOURITE:
        cmdUI->Enable(offered.addFavourite);
        return TRUE;
    case ID_REMOVE_FAVOURITE:
        cmdUI->Enable(offered.removeFavourite);
        return TRUE;
    }
    // FALSE hands the id back to the caller; the search window therefore deals with
    // ID_SHOW_IN_LIST itself beforehand.
    return FALSE;
}

BOOL RunProgrammeCommand(CGuide& guide, UINT id, const CProgramme& p)
{
    switch (id) {
    case ID_ADD_REMINDER:
        guide.AddProgrammeReminder(p);
        return TRUE;
    case ID_REMOVE_REMINDER:
        guide.RemoveProgrammeReminder(p);
        return TRUE;
    case ID_ADD_FAVOURITE:
        guide.AddProgrammeFavourite(p);
        return TRUE;
    case ID_REMOVE_FAVOURITE:
        guide.RemoveProgrammeFavourite(p);
        return TRUE;
    }
    return FALSE;
}
