// The four commands of a programme's menu, for the main list and the search
// window alike: what the guide's one rule offers, and running them.
#pragma once

#include "framework/CmdUI.h"
#include "guide/Guide.h"

// Enables cmdUI's item as offered; FALSE for an id that is no programme command.
BOOL UpdateProgrammeCommand(CCmdUI* cmdUI, const CProgrammeActions& offered);
// Runs command id on p (the guide does only what its rule offers); FALSE for
// an id that is no programme command.
BOOL RunProgrammeCommand(CGuide& guide, UINT id, const CProgramme& p);
