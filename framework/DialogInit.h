// A dialog template's initialisation data: a resource of type
// RT_DIALOG_INIT with the template's id, holding the items that its list and
// combo boxes start with. Entries follow one another, each
//     WORD control id, WORD message (CB_ADDSTRING or LB_ADDSTRING),
//     DWORD length, then that many bytes: the item text with its NUL;
// a control id of 0 ends the data.
#pragma once

#include "framework/Win.h"

constexpr WORD RT_DIALOG_INIT = 240;

// Sends each entry's message with its text to the control of dialog; entries
// of other messages, of missing controls or running past the data are skipped
// or end the walk. FALSE when the data is damaged.
BOOL ApplyDialogInit(HWND dialog, const BYTE* data, DWORD size);
